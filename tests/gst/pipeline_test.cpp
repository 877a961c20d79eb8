// SPDX-License-Identifier: BSD-2-Clause
// Real pipelines on clips made with ffmpeg: a decoded file equal frame for
// frame to qzproc, playbin with both elements to the end, and a window under
// Xvfb showing the processed picture.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "audio/tone_analysis.h"
#include "gst_support.h"
#include "support/xvfb.h"
#include "media/image.h"

namespace {

using namespace qzgsttest;

// The result is empty on success and otherwise the whole command, so a failed comparison with ""
// prints what was run. -nostdin and -y keep ffmpeg from waiting for an answer. The arguments reach
// the shell as they are, so a caller quotes what the shell would interpret; the output path must
// hold no single quote.
std::string Ffmpeg(const std::string& args, const std::string& out) {
    const std::string command = "ffmpeg -nostdin -loglevel error -y " + args + " '" + out + "'";
    return Shell(command) == 0 ? "" : "failed: " + command;
}

// Both strings must describe the same processing, each in its own program's syntax. {png} in
// either is replaced by the path of the watermark.
struct FileCase {
    const char* name;
    const char* properties;  // qzvideoprocess
    const char* options;     // qzproc video
};

// GoogleTest finds this by argument type and uses it to show the parameter in place of raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name << ": " << c.properties; }

// The clip is 176x144. The element's crop counts from each edge, while --crop gives left, top,
// right and bottom positions: right 176 - 32 = 144 and bottom 144 - 16 = 128, which leaves
// 128x120.
const FileCase kFiles[] = {
    {"ScaledSepia", "width=160 height=120 brightness=20 filters=sepia", "--size 160x120 --brightness 20 --filter sepia"},
    {"CroppedMirrored", "crop-left=16 crop-top=8 crop-right=32 crop-bottom=16 mirror=true contrast=50",
     "--crop 16,8,144,128 --mirror --contrast 50"},
    {"Watermarked", "watermark={png} watermark-position=bottom-right aspect=16-9 width=200 height=150",
     "--watermark {png} --watermark-pos bottom-right --aspect 16:9 --size 200x150"},
    // Bands on several threads give the bytes of one.
    {"EightThreads", "n-threads=8 width=200 height=150 filters=emboss flip=true watermark={png} brightness=-10",
     "--threads 1 --size 200x150 --filter emboss --flip --watermark {png} --brightness -10"},
    {"FourThreadsAdjusted", "n-threads=4 width=88 height=72 method=bilinear brightness=20 contrast=30 saturation=40",
     "--threads 1 --size 88x72 --scale bilinear --brightness 20 --contrast 30 --saturation 40"},
};

class GstDecodedFile : public testing::TestWithParam<FileCase> {};

TEST_P(GstDecodedFile, EqualsQzprocFrameForFrame) {
#ifndef QZ_GST_QZPROC
    // Without a path to qzproc the test counts as skipped, and the body below is not compiled.
    GTEST_SKIP() << "qzproc is not built";
#else
    TempDir dir;
    const std::string clip = dir / "clip.mp4", png = dir / "logo.png";
    WriteWatermarkPng(png);
    ASSERT_EQ(Ffmpeg("-f lavfi -i testsrc2=size=176x144:rate=10 -frames:v 12 -c:v libx264 -pix_fmt yuv420p", clip), "");
    const std::string props = Substitute(GetParam().properties, "png", png);
    const std::string options = Substitute(GetParam().options, "png", png);
    // The element sees frames decoded by avdec_h264, whereas qzproc is given the clip itself; both
    // write YUV4MPEG2, so only the bytes after each FRAME line are compared.
    ASSERT_EQ(RunPipeline("filesrc location=" + clip + " ! qtdemux ! h264parse ! avdec_h264 ! qzvideoprocess " + props +
                          " ! y4menc ! filesink location=" + (dir / "gst.y4m")),
              "");
    ASSERT_EQ(Shell(std::string(QZ_GST_QZPROC) + " video '" + clip + "' -o '" + (dir / "qzproc.y4m") + "' --quiet " + options +
                    " >/dev/null"),
              0);
    const std::vector<std::string> gst = Y4mFrames(ReadFile(dir / "gst.y4m"));
    const std::vector<std::string> qzproc = Y4mFrames(ReadFile(dir / "qzproc.y4m"));
    // The count is fixed by -frames:v 12. Checking it first keeps two empty outputs from passing
    // as equal.
    ASSERT_EQ(qzproc.size(), 12u);
    ASSERT_EQ(gst.size(), qzproc.size());
    // Equal sizes were asserted above, so i is valid in both. EXPECT_TRUE keeps a failure from
    // printing whole frames, 38016 bytes each at 176x144.
    for (size_t i = 0; i < gst.size(); ++i) EXPECT_TRUE(gst[i] == qzproc[i]) << "frame " << i << " differs";
#endif
}

// The returned names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(, GstDecodedFile, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<FileCase>& i) { return std::string(i.param.name); });

// The samples of a 16-bit WAV file's data chunk.
std::vector<int16_t> WavSamples(const std::string& bytes) {
    // The chunks start after the 12 bytes of RIFF, the file size and WAVE.
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            // The declared size is cut to the bytes that follow the chunk header, so a header
            // promising more than the file holds does not cause a read past its end. Halving drops
            // an odd last byte.
            std::vector<int16_t> s(std::min<size_t>(size, bytes.size() - at - 8) / 2);
            std::memcpy(s.data(), bytes.data() + at + 8, s.size() * 2);
            return s;
        }
        // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    // Without a data chunk the result is empty, which the callers' length checks turn into a
    // failure.
    return {};
}

// A tone file through qzaudioprocess at its default quality, through qzproc,
// and through GStreamer's own audioresample at its best quality: qzproc gives
// the same bytes, the length is the one the ratio asks for, and beside
// audioresample the tones keep their level, their instants and more of
// their purity.
TEST(GstAudioPipeline, HighQualityEqualsQzprocAndAgreesWithAudioresample) {
#ifndef QZ_GST_QZPROC
    GTEST_SKIP() << "qzproc is not built";
#else
    TempDir dir;
    const std::string tone = dir / "tone.wav";
    // The bar separates the channels: 997.3 Hz on the first and 5003.1 Hz on the second. The
    // single quotes keep the shell from reading the bar and the brackets.
    ASSERT_EQ(Ffmpeg("-f lavfi -i aevalsrc='0.89*sin(2*PI*997.3*t)|0.5*sin(2*PI*5003.1*t)':s=44100:d=1 -c:a pcm_s16le",
                     tone),
              "");
    const std::string head = "filesrc location=" + tone + " ! wavparse ! ";
    const std::string tail = "audio/x-raw,format=S16LE,rate=48000,channels=2 ! wavenc ! filesink location=";
    ASSERT_EQ(RunPipeline(head + "qzaudioprocess ! " + tail + (dir / "qz.wav")), "");
    ASSERT_EQ(RunPipeline(head + "audioresample quality=10 ! " + tail + (dir / "resample.wav")), "");
    ASSERT_EQ(Shell(std::string(QZ_GST_QZPROC) + " audio '" + tone + "' -o '" + (dir / "qzproc.wav") +
                    "' --rate 48000 --quiet"),
              0);
    const std::vector<int16_t> qz = WavSamples(ReadFile(dir / "qz.wav"));
    const std::vector<int16_t> qzproc = WavSamples(ReadFile(dir / "qzproc.wav"));
    const std::vector<int16_t> resample = WavSamples(ReadFile(dir / "resample.wav"));
    // One second at 48000 Hz in two interleaved channels makes 96000 samples.
    EXPECT_EQ(qz.size(), 2u * 48000);
    EXPECT_TRUE(qz == qzproc) << "the element and qzproc differ";
    // Four samples are two frames, the room given to audioresample for ending its stream
    // differently.
    ASSERT_NEAR(double(resample.size()), double(qz.size()), 4.0);
    // Each channel's tone fitted in both: the same level, no delay (the input
    // tone starts at phase 0), and no more noise and distortion than
    // audioresample's best.
    const double hz[2] = {997.3, 5003.1};
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(hz[c]);
        std::vector<double> a, b;
        // The samples are interleaved, so channel c starts at index c and takes every second one.
        for (size_t i = size_t(c); i < qz.size(); i += 2) a.push_back(qz[i]);
        for (size_t i = size_t(c); i < resample.size(); i += 2) b.push_back(resample[i]);
        qztest::ToneFit fa, fb;
        // 4800 samples are a tenth of a second at 48 kHz. The frequency is passed in cycles per
        // sample, about 0.0208 for 997.3 Hz.
        const double snrA = qztest::ToneSnr(a, 4800, a.size() - 4800, hz[c] / 48000, &fa);
        const double snrB = qztest::ToneSnr(b, 4800, b.size() - 4800, hz[c] / 48000, &fb);
        // A hundredth of a decibel is a difference in level of about 0.12 percent.
        EXPECT_NEAR(20 * std::log10(fa.Amplitude() / fb.Amplitude()), 0.0, 0.01);
        // A sine starting at zero is a cosine with phase -pi/2, so adding pi/2 leaves only the
        // shift. remainder brings it into -pi to pi, and dividing by the radians per sample turns
        // it into output samples; at 997.3 Hz the limit of 0.05 is about 0.0065 radians.
        const double delay = std::remainder(fa.Phase() + qztest::kPi / 2, 2 * qztest::kPi) / (2 * qztest::kPi * hz[c] / 48000);
        EXPECT_LE(std::fabs(delay), 0.05);
        EXPECT_GE(snrA, snrB);
    }
#endif
}

// Buffers that leave an element's source pad.
struct Counter {
    // The probe runs on a streaming thread, hence the atomic increment. The test reads the count
    // only after the pipeline has been set to NULL.
    int buffers = 0;
    // Returning OK lets the buffer go on and keeps the probe installed for the next one.
    static GstPadProbeReturn Count(GstPad*, GstPadProbeInfo*, gpointer data) {
        g_atomic_int_inc(&static_cast<Counter*>(data)->buffers);
        return GST_PAD_PROBE_OK;
    }
    void Watch(GstElement* element) {
        GstPad* pad = gst_element_get_static_pad(element, "src");
        // The probe keeps a bare pointer to this Counter, so the Counter must live until the
        // element stops passing buffers.
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, Count, this, nullptr);
        gst_object_unref(pad);
    }
};

TEST(GstPlaybin, PlaysAClipThroughBothElementsToTheEnd) {
    TempDir dir;
    const std::string clip = dir / "av.mp4";
    ASSERT_EQ(Ffmpeg("-f lavfi -i testsrc2=size=176x144:rate=10 -f lavfi -i sine=frequency=440:sample_rate=44100 "
                     "-t 1 -c:v libx264 -pix_fmt yuv420p -c:a aac",
                     clip),
              "");
    GstElement* video = gst_element_factory_make("qzvideoprocess", nullptr);
    GstElement* audio = gst_element_factory_make("qzaudioprocess", nullptr);
    ASSERT_TRUE(video && audio);
    SetProperties(video, "brightness=20 filters=sepia width=320 height=240");
    SetProperties(audio, "volume=50");
    Counter frames, blocks;
    frames.Watch(video);
    blocks.Watch(audio);
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    gchar* uri = gst_filename_to_uri(clip.c_str(), nullptr);
    // With sync=false the sinks do not wait for the clock, so the clip runs as fast as it decodes.
    // TRUE gives each bin a ghost pad for the unlinked sink pad, by which playbin links it.
    g_object_set(playbin, "uri", uri, "video-filter", video, "audio-filter", audio, "video-sink",
                 gst_parse_bin_from_description("fakesink sync=false", TRUE, nullptr), "audio-sink",
                 gst_parse_bin_from_description("fakesink sync=false", TRUE, nullptr), nullptr);
    g_free(uri);
    ASSERT_NE(gst_element_set_state(playbin, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    GstBus* bus = gst_element_get_bus(playbin);
    // This waits on the bus without a main loop and discards messages of other types. Null means
    // that neither the end nor an error came in time.
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                 GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_NE(msg, nullptr) << "no end of stream within a minute";
    // An error is recorded without leaving the test, so the shutdown below still runs.
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
        GError* e = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(msg, &e, &debug);
        ADD_FAILURE() << e->message << " (" << (debug ? debug : "") << ")";
        g_error_free(e);
        g_free(debug);
    }
    gst_message_unref(msg);
    gst_object_unref(bus);
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    // One second at 10 frames a second gives ten video buffers. AAC packs 1024 samples to a frame,
    // about 43 for a second at 44100 Hz, so the audio count must be well above ten.
    EXPECT_EQ(frames.buffers, 10);
    EXPECT_GT(blocks.buffers, 10);
}

// Both ends of each range are accepted. The ranges leave room for what the codec and the colour
// conversions change.
struct ScreenCase {
    const char* name;
    const char* properties;
    int minR, maxR, minG, maxG, minB, maxB;  // the window's centre pixel
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name << ": " << c.properties; }

const ScreenCase kScreens[] = {
    {"RedUntouched", "", 200, 255, 0, 40, 0, 40},
    // Red is Y 81: grey keeps the luma and drops the chroma, (81 - 16) * 1.164 = 76.
    {"RedThroughGreyIsGrey", "filters=grey", 66, 86, 66, 86, 66, 86},
};

class GstScreen : public testing::TestWithParam<ScreenCase> {};

TEST_P(GstScreen, XimagesinkShowsTheProcessedPicture) {
    qztest::Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempDir dir;
    const std::string clip = dir / "red.mp4";
    ASSERT_EQ(Ffmpeg("-f lavfi -i color=c=red:size=320x240:rate=10 -t 30 -c:v libx264 -pix_fmt yuv420p", clip), "");
    gchar* uri = gst_filename_to_uri(clip.c_str(), nullptr);
    // The inner quotes keep the element and its properties together as one value, which the parser
    // turns into the filter.
    const std::string line = std::string("playbin uri=") + uri + " video-filter=\"qzvideoprocess " +
                             GetParam().properties + "\" video-sink=\"ximagesink display=" + x.display() + "\"";
    g_free(uri);
    GError* error = nullptr;
    GstElement* playbin = gst_parse_launch(line.c_str(), &error);
    // gst_parse_launch can return a pipeline and set an error as well, so both are checked.
    ASSERT_TRUE(playbin != nullptr && error == nullptr) << (error ? error->message : "");
    ASSERT_NE(gst_element_set_state(playbin, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // The state change may finish asynchronously; this waits up to 30 s for it before any
    // screenshot is taken.
    ASSERT_EQ(gst_element_get_state(playbin, nullptr, nullptr, 30 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    // Screenshots until the window shows the expected colour, for at most 20 s
    // of the 30 s clip: a loaded machine maps the window late.
    const ScreenCase& c = GetParam();
    // The case name in the path keeps one case from overwriting another's picture, and the failure
    // message below points to it.
    const std::string shot = std::string(QZ_GST_TEST_OUT) + "/xvfb-" + c.name + ".png";
    auto inRange = [&](const uint8_t* p) {
        return p[0] >= c.minR && p[0] <= c.maxR && p[1] >= c.minG && p[1] <= c.maxG && p[2] >= c.minB &&
               p[2] <= c.maxB;
    };
    // This holds the last centre pixel read, for the failure message; it stays 0,0,0 when no
    // usable screenshot was made.
    uint8_t seen[3] = {0, 0, 0};
    bool shown = false;
    for (int attempt = 0; attempt < 40 && !shown; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (Shell("xwd -root -silent -display " + x.display() + " | convert xwd:- png:'" + shot + "'") != 0) continue;
        qzproc::RgbaImage image;
        std::string readError;
        // A screenshot smaller than the video is passed over, which also keeps the pixel offset
        // below inside the image.
        if (!qzproc::ReadPng(shot, &image, &readError) || image.width < 320 || image.height < 240) continue;
        // An undecorated window at the screen's corner, as large as the video.
        const uint8_t* p = image.pixels.data() + (size_t(120) * image.width + 160) * 4;
        std::copy(p, p + 3, seen);
        shown = inRange(p);
    }
    // The pipeline is stopped before the verdict, whether or not the colour appeared, and while
    // the display it draws on still exists.
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    EXPECT_TRUE(shown) << "centre pixel " << int(seen[0]) << "," << int(seen[1]) << "," << int(seen[2]) << " in "
                       << shot;
}

INSTANTIATE_TEST_SUITE_P(, GstScreen, testing::ValuesIn(kScreens),
                         [](const testing::TestParamInfo<ScreenCase>& i) { return std::string(i.param.name); });

}  // namespace
