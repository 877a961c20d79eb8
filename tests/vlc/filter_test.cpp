// SPDX-License-Identifier: BSD-2-Clause
// The qzdataprocess module inside VLC: its pictures against qzproc's on the
// same clips with the same settings, byte for byte.
#include <vlc_common.h>
#include <vlc_configuration.h>
#include <vlc_modules.h>
#include <vlc_plugin.h>
#include <vlc_variables.h>

#include <cstring>

#include "host_settings.h"
#include "media/watermark_file.h"
#include "vlc_support.h"

namespace qzvlc {
namespace {

// The two option texts must mean the same settings. qzproc's is a function because some of its
// options, such as the crop, can be written only when the clip's size is known.
struct Case {
    const char* name;
    const char* filter;  // options of qzdataprocess{...}
    // qzproc's options for a clip of w x h.
    std::function<std::string(int w, int h)> qzproc;
};

// For cases whose qzproc options are the same for every clip size.
std::string Fixed(const char* args) { return args; }

// Test names show the case, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string kCrop = "crop-left=10,crop-top=6,crop-right=30,crop-bottom=20";
// The module takes the crop as margins from each edge, qzproc as a rectangle of left, top, right
// and bottom. For a 256x192 clip the margins 30 and 20 become 256 - 30 = 226 and 192 - 20 = 172,
// so the result is "--crop 10,6,226,172". The numbers have to stay equal to those in kCrop and in
// the crop cases below.
std::string QzCrop(int w, int h) {
    return "--crop 10,6," + std::to_string(w - 30) + "," + std::to_string(h - 20);
}

// Inside the braces a comma ends an option, so a list of filters is either quoted or joined with a
// plus sign. The aspect is written 16-9 there and 16:9 for qzproc. The names become part of the
// gtest names and so may hold only letters, digits and underscores.
const Case kCases[] = {
    {"size", "width=160,height=120", [](int, int) { return Fixed("--size 160x120"); }},
    {"aspect_source", "width=200,height=200,aspect=source",
     [](int, int) { return Fixed("--size 200x200 --aspect source"); }},
    {"aspect_16_9", "width=200,height=150,aspect=16-9", [](int, int) { return Fixed("--size 200x150 --aspect 16:9"); }},
    {"aspect_4_3", "width=240,height=120,aspect=4-3", [](int, int) { return Fixed("--size 240x120 --aspect 4:3"); }},
    {"aspect_fill", "width=120,height=160,aspect=fill", [](int, int) { return Fixed("--size 120x160 --aspect fill"); }},
    {"nearest_upscale", "width=480,height=360,method=nearest",
     [](int, int) { return Fixed("--size 480x360 --scale nearest"); }},
    {"crop", "crop-left=10,crop-top=6,crop-right=30,crop-bottom=20", QzCrop},
    {"crop_and_size", "crop-left=10,crop-top=6,crop-right=30,crop-bottom=20,width=160,height=160,aspect=source",
     [](int w, int h) { return QzCrop(w, h) + " --size 160x160 --aspect source"; }},
    {"adjust", "brightness=20,contrast=30,saturation=-40",
     [](int, int) { return Fixed("--brightness 20 --contrast 30 --saturation -40"); }},
    {"adjust_strong", "brightness=-30,contrast=-50,saturation=200",
     [](int, int) { return Fixed("--brightness -30 --contrast -50 --saturation 200"); }},
    {"grey", "filters=grey", [](int, int) { return Fixed("--filter grey"); }},
    {"emboss", "filters=emboss", [](int, int) { return Fixed("--filter emboss"); }},
    {"invert", "filters=invert", [](int, int) { return Fixed("--filter invert"); }},
    {"threshold", "filters=threshold", [](int, int) { return Fixed("--filter threshold"); }},
    {"inverse_threshold", "filters=inverse-threshold", [](int, int) { return Fixed("--filter inverse-threshold"); }},
    {"sepia", "filters=sepia", [](int, int) { return Fixed("--filter sepia"); }},
    {"filter_list", "filters=\"grey,emboss\"", [](int, int) { return Fixed("--filter grey,emboss"); }},
    {"mirror", "mirror=1", [](int, int) { return Fixed("--mirror"); }},
    {"flip", "flip=1", [](int, int) { return Fixed("--flip"); }},
    {"everything", "width=200,height=150,aspect=16-9,brightness=10,filters=sepia+invert,mirror=1,flip=1",
     [](int, int) { return Fixed("--size 200x150 --aspect 16:9 --brightness 10 --filter sepia,invert --mirror --flip"); }},
};

// The watermark cases need the file's path.
struct WatermarkCase {
    // The test compares this name with "watermark_on_crop" to decide whether to add the crop, so
    // renaming that case means changing the test as well.
    const char* name;
    std::string filter, qzproc;
};
// A function and not a constant table, because the path comes from WatermarkPng() at run time. The
// last case has no crop in its qzproc options; the test adds it once it knows the clip's size.
std::vector<WatermarkCase> WatermarkCases() {
    const std::string wm = WatermarkPng();
    return {
        {"watermark_position", "watermark='" + wm + "',watermark-position=bottom-right,watermark-opacity=60",
         "--watermark '" + wm + "' --watermark-pos bottom-right --watermark-opacity 60"},
        {"watermark_rect", "watermark='" + wm + "',watermark-rect=\"10,10,90,50\"",
         "--watermark '" + wm + "' --watermark-rect 10,10,90,50"},
        {"watermark_on_crop", "watermark='" + wm + "',watermark-position=top-left," + kCrop,
         "--watermark '" + wm + "' --watermark-pos top-left"},
    };
}

// Any name other than "h264" selects the Y4M clip, so a misspelt name does not fail here.
const Clip& ClipNamed(const std::string& name) { return name == "h264" ? H264Clip() : Y4mClip(); }
// VLC's converter may drop frames of an H.264 file; it keeps every Y4M frame.
size_t MissingAllowed(const std::string& clip) { return clip == "h264" ? 3 : 0; }

// qzproc runs first, because its output size is also the size handed to Convert(). That way the
// expected size of a crop or a scaled picture is not worked out a second time in the test.
void ExpectConverterMatches(const std::string& clipName, const std::string& name, const std::string& filter,
                            const std::string& qzproc) {
    const Clip& clip = ClipNamed(clipName);
    const Reference ref = QzprocFrames(clip, qzproc, name);
    // Without a complete reference, frames lost by qzproc itself could not be told from frames
    // dropped by VLC.
    ASSERT_EQ(ref.frames.size(), size_t(clip.frames));
    Vlc vlc;
    const std::vector<std::string> got =
        Convert(vlc, clip, "qzdataprocess{" + filter + "}", ref.width, ref.height, name);
    EXPECT_TRUE(FramesMatch(got, ref.frames, MissingAllowed(clipName))) << "qzdataprocess{" << filter << "}";
}

class VlcConverter : public ::testing::TestWithParam<std::tuple<std::string, Case>> {};

TEST_P(VlcConverter, FramesEqualQzproc) {
    const std::string& clipName = std::get<0>(GetParam());
    const Case& c = std::get<1>(GetParam());
    const Clip& clip = ClipNamed(clipName);
    ExpectConverterMatches(clipName, clipName + "-" + c.name, c.filter, c.qzproc(clip.width, clip.height));
}

INSTANTIATE_TEST_SUITE_P(, VlcConverter,
                         ::testing::Combine(::testing::Values("h264", "y4m"), ::testing::ValuesIn(kCases)),
                         [](const ::testing::TestParamInfo<VlcConverter::ParamType>& info) {
                             // A name such as "h264_aspect_16_9" comes out; gtest does not accept
                             // a dash here, unlike the label used for the run.
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                         });

// Only the clip is a parameter. The cases are looped over in the test body because they need the
// watermark's path, which is not there yet when gtest collects the parameters.
class VlcConverterWatermark : public ::testing::TestWithParam<std::string> {};

TEST_P(VlcConverterWatermark, FramesEqualQzproc) {
    const Clip& clip = ClipNamed(GetParam());
    for (const WatermarkCase& c : WatermarkCases()) {
        SCOPED_TRACE(c.name);
        std::string qz = c.qzproc;
        if (std::string(c.name) == "watermark_on_crop") qz += " " + QzCrop(clip.width, clip.height);
        ExpectConverterMatches(GetParam(), GetParam() + "-" + c.name, c.filter, qz);
    }
}

INSTANTIATE_TEST_SUITE_P(, VlcConverterWatermark, ::testing::Values("h264", "y4m"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The player drops a late frame when the machine is loaded.
constexpr size_t kPlayerDrops = 5;

// What the yuv output wrote: a YUV4MPEG2-like stream at the clip's size.
std::vector<std::string> ReadPlayerOutput(const std::string& path, const Clip& clip) {
    int w = 0, h = 0;
    std::vector<std::string> frames = ReadY4m(path, &w, &h);
    // The yuv output is expected at the clip's size even when the filter has another target size,
    // so a change of the display size shows up here first.
    EXPECT_EQ(w, clip.width);
    EXPECT_EQ(h, clip.height);
    return frames;
}

// The player: the filter in VLC's display chain, written by the yuv output.
TEST(VlcPlayer, SameSizeSettingsEqualQzproc) {
    // These settings leave the picture size alone, so whole output frames can be compared with
    // qzproc's.
    const struct {
        const char* filter;
        const char* qzproc;
    } cases[] = {
        {"brightness=20,contrast=30,saturation=-40", "--brightness 20 --contrast 30 --saturation -40"},
        {"filters=sepia,mirror=1", "--filter sepia --mirror"},
        {"filters=emboss,flip=1", "--filter emboss --flip"},
    };
    for (const char* clipName : {"h264", "y4m"}) {
        const Clip& clip = ClipNamed(clipName);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(clipName) + " qzdataprocess{" + c.filter + "}");
            const Reference ref = QzprocFrames(clip, c.qzproc, "player");
            const std::string out = Dir() / "player.yuv";
            Vlc vlc(PlayerArgs(std::string("qzdataprocess{") + c.filter + "}", out));
            // A failed run is recorded and the loop goes on, so the other combinations are still
            // tried. The file is read only after Play() has returned.
            EXPECT_TRUE(vlc.Play(clip.path, {})) << vlc.log();
            const std::vector<std::string> got = ReadPlayerOutput(out, clip);
            EXPECT_TRUE(FramesMatch(got, ref.frames, kPlayerDrops));
            // The next run uses the same path; removing the file keeps old frames from being read
            // as the new run's.
            unlink(out.c_str());
        }
    }
}

// VLC's display keeps the size it opened with: a 16:9 target inside the 4:3
// clip shows as black bars above and below the picture.
TEST(VlcPlayer, TargetSizeIsApplied) {
    const Clip& clip = Y4mClip();
    const std::string out = Dir() / "letterbox.yuv";
    Vlc vlc(PlayerArgs("qzdataprocess{width=256,height=192,aspect=16-9}", out));
    ASSERT_TRUE(vlc.Play(clip.path, {})) << vlc.log();
    const std::vector<std::string> got = ReadPlayerOutput(out, clip);
    ASSERT_FALSE(got.empty());
    // 256x192 at 16:9 is 256x144: 24 black rows above and below.
    for (const std::string& frame : got) {
        // Row 10 lies in the upper bar, which covers rows 0 to 23, and row 96 is the middle of the
        // picture, 24 + 144 / 2. 16 is the luma of black in limited range. The upper row must be
        // black across its full width, while the middle one may have some black pixels but fewer
        // than half.
        int blackTop = 0, blackMiddle = 0;
        for (int x = 0; x < clip.width; ++x) {
            blackTop += frame[size_t(10) * clip.width + x] == 16;
            blackMiddle += frame[size_t(96) * clip.width + x] == 16;
        }
        EXPECT_EQ(blackTop, clip.width);
        EXPECT_LT(blackMiddle, clip.width / 2);
    }
}

// The video output of a player: where VLC puts the module's variables.
vlc_object_t* FindVout(vlc_object_t* object) {
    // Searches the object tree depth first and returns the first match with a reference held, or
    // null. The caller has to release what it gets.
    vlc_list_t* children = vlc_list_children(object);
    vlc_object_t* found = nullptr;
    for (int i = 0; children != nullptr && i < children->i_count && found == nullptr; ++i) {
        vlc_object_t* child = static_cast<vlc_object_t*>(children->p_values[i].p_address);
        // var_Type() gives 0 for a variable that does not exist, so a video output on which the
        // module has not yet created its variables is passed over. The callers then get null and
        // can try again later in the playback.
        if (std::strcmp(child->obj.object_type, "video output") == 0 &&
            var_Type(child, "qzdataprocess-brightness") != 0)
            found = static_cast<vlc_object_t*>(vlc_object_hold(child));
        else
            found = FindVout(child);
    }
    // Releasing the list drops the references it holds on the children, which is why the match was
    // held separately before this point.
    if (children != nullptr) vlc_list_release(children);
    return found;
}

// In VLC 3 the media player is itself a VLC object.
vlc_object_t* PlayerVout(libvlc_media_player_t* player) {
    return FindVout(reinterpret_cast<vlc_object_t*>(player));
}

TEST(VlcPlayer, VariableChangeTakesEffectAtOnce) {
    // The long clip leaves frames to play both before and after the change.
    const Clip& clip = LongY4mClip();
    const Reference before = QzprocFrames(clip, "--filter grey", "before");
    const Reference after = QzprocFrames(clip, "--filter grey,sepia --brightness 40 --mirror", "after");
    const std::string out = Dir() / "change.yuv";
    const size_t frameSize = FrameSize(clip.width, clip.height);
    Vlc vlc(PlayerArgs("qzdataprocess{filters=grey}", out));
    // -1 means the variables are not set yet. Afterwards it holds the number of frames written at
    // the time of the change, which bounds the check at the end.
    long writtenAtChange = -1;
    ASSERT_TRUE(vlc.Play(clip.path, {}, [&](libvlc_media_player_t* player) {
        // The yuv output writes a stream header, then a FRAME line before each frame.
        const long written = (FileSize(out) - 29) / long(frameSize + 6);
        // The division counts whole frames: at 256x192 a frame is 73728 bytes, 73734 with its
        // FRAME line, so a file of 29 + 737340 bytes counts as 10. Waiting for ten makes sure that
        // frames with the old settings exist, and the first condition lets the change happen only
        // once.
        if (writtenAtChange >= 0 || written < 10) return;
        vlc_object_t* vout = PlayerVout(player);
        // writtenAtChange is still -1 here, so a later call tries again.
        if (vout == nullptr) return;
        // The count is taken before the first variable is set, so the change cannot be earlier
        // than this frame.
        writtenAtChange = written;
        var_SetInteger(vout, "qzdataprocess-brightness", 40);
        var_SetString(vout, "qzdataprocess-filters", "grey+sepia");
        var_SetBool(vout, "qzdataprocess-mirror", true);
        vlc_object_release(vout);
    })) << vlc.log();
    ASSERT_GE(writtenAtChange, 10) << "the variables were never set";
    const std::vector<std::string> got = ReadPlayerOutput(out, clip);
    // A loaded machine may make the player drop a late frame: match in order.
    ASSERT_GE(got.size() + kPlayerDrops, size_t(clip.frames));
    // i walks the player's frames and j the clip's. When the player dropped clip frame 12, the
    // picture at i = 12 equals neither version of frame 12, so j moves on to 13 and stays one
    // ahead from there. firstAfter starts at got.size(), which stands for no frame with the new
    // settings so far.
    size_t firstAfter = got.size(), j = 0;
    for (size_t i = 0; i < got.size(); ++i, ++j) {
        while (j < before.frames.size() && got[i] != before.frames[j] && got[i] != after.frames[j]) ++j;
        // j runs to the end when a picture matches no remaining frame, such as one with only part
        // of the new settings or one out of order.
        ASSERT_LT(j, before.frames.size()) << "frame " << i << " matches neither the old nor the new settings";
        // A picture that is the same under both settings counts as old, so it cannot mark the
        // change too early.
        const bool isAfter = got[i] == after.frames[j] && got[i] != before.frames[j];
        if (isAfter && firstAfter == got.size()) firstAfter = j;
        if (!isAfter) {
            // Once a frame with the new settings has been seen, firstAfter differs from
            // got.size(), and every later old frame fails here.
            EXPECT_EQ(firstAfter, got.size()) << "frame " << j << " has the old settings after the new";
        }
    }
    // With 10 frames written at the change, clip frame 12 is the latest that may be the first with
    // the new settings. The two frames of slack cover pictures already on their way to the output.
    EXPECT_LE(firstAfter, size_t(writtenAtChange) + 2) << "set while frame " << writtenAtChange << " was written";
}

// A geometry change while playing goes through VLC's own filter restart: the
// module opens again with the new size, and the variable says what is in effect.
// (It used to be refused with a warning, leaving the variable at a value not in effect.)
TEST(VlcPlayer, GeometryChangeWhilePlayingRestartsTheFilter) {
    const Clip& clip = LongY4mClip();
    const std::string out = Dir() / "restart.yuv";
    Vlc vlc(PlayerArgs("qzdataprocess{filters=grey}", out));
    bool set = false;
    int64_t seen = -1;
    ASSERT_TRUE(vlc.Play(clip.path, {}, [&](libvlc_media_player_t* player) {
        // The change waits for 400 ms of playing time, so the filter is already running with its
        // first size, and set keeps it from being made twice.
        if (set || libvlc_media_player_get_time(player) < 400) return;
        if (vlc_object_t* vout = PlayerVout(player)) {
            var_SetInteger(vout, "qzdataprocess-width", 128);
            var_SetInteger(vout, "qzdataprocess-height", 96);
            // Read back at once, while the object is still held: the variable must show the new
            // value and not the one from before.
            seen = var_GetInteger(vout, "qzdataprocess-width");
            vlc_object_release(vout);
            set = true;
        }
    })) << vlc.log();
    ASSERT_TRUE(set);
    EXPECT_EQ(seen, 128);
    const std::string log = vlc.log();
    EXPECT_EQ(log.find("cannot change while playing"), std::string::npos) << log;
    // The module reports its sizes when it opens, so this line with 128x96 proves that it was
    // opened again after the change.
    EXPECT_NE(log.find("256x192 I420 in, 128x96 out"), std::string::npos) << log;
}

// A value out of range set while playing is clamped with a warning, as the chain's values are.
TEST(VlcPlayer, OutOfRangeWhilePlayingWarns) {
    const Clip& clip = LongY4mClip();
    Vlc vlc(PlayerArgs("qzdataprocess{filters=grey}", Dir() / "range.yuv"));
    bool set = false;
    ASSERT_TRUE(vlc.Play(clip.path, {}, [&](libvlc_media_player_t* player) {
        // Waiting until playback is under way makes this a change at run time and not a value from
        // the filter chain.
        if (set || libvlc_media_player_get_time(player) < 200) return;
        if (vlc_object_t* vout = PlayerVout(player)) {
            var_SetInteger(vout, "qzdataprocess-brightness", 999);
            vlc_object_release(vout);
            set = true;
        }
    })) << vlc.log();
    ASSERT_TRUE(set);
    EXPECT_NE(vlc.log().find("brightness 999 is out of range -255..255, using 255"), std::string::npos) << vlc.log();
}

// The library's capture of one frame, driven directly with the same settings.
std::string LibraryCapture(const std::string& frame, int w, int h, const qzhost::Settings& s, const std::string& path) {
    // The frame is const but the planes are passed as writable pointers, so the host works on a
    // copy.
    std::string copy = frame;
    uint8_t* y = reinterpret_cast<uint8_t*>(&copy[0]);
    // Rounding up gives an odd size its last chroma column and row: a width of 5 has 3 chroma
    // columns. 256x192 gives 128x96.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    // The planes lie one after another without padding, so each stride is the plane's own width.
    // At 256x192 the chroma planes start at 49152 and 49152 + 12288 = 61440.
    qzhost::StridedFrame f{w, h, {y, w}, {y + size_t(w) * h, cw}, {y + size_t(w) * h + size_t(cw) * ch, cw}};
    // Any message from the host fails the test, because these settings should give it nothing to
    // report.
    qzhost::HostProcess host([](const std::string& line) { ADD_FAILURE() << line; });
    host.SetWatermarkReader(qzhost::ReadWatermarkFile);
    host.Configure(s);
    // Process() has to come first, as Snapshot() names only a path and captures the picture that
    // was handed over before.
    EXPECT_NE(host.Process(f), nullptr);
    EXPECT_TRUE(host.Snapshot(path));
    return ReadFile(path);
}

TEST(VlcSnapshot, OptionWritesTheLibrarysCaptureOfTheFirstPicture) {
    const Clip& clip = Y4mClip();
    const std::string shot = Dir() / "first.bmp", ref = Dir() / "first-ref.bmp";
    std::string log;
    // qzproc writes the reference with the same three settings; --at 0 is the first picture, the
    // one the module's snapshot option is expected to take.
    ASSERT_EQ(Shell(std::string("'") + QZPROC_PATH + "' video '" + clip.path + "' --snapshot '" + ref +
                        "' --at 0 --brightness 20 --filter sepia --mirror",
                    &log),
              0)
        << log;
    Vlc vlc;
    Convert(vlc, clip, "qzdataprocess{brightness=20,filters=sepia,mirror=1,snapshot-picture=source,snapshot='" + shot + "'}", clip.width,
            clip.height, "snapshot");
    EXPECT_NE(vlc.log().find("snapshot written to '" + shot + "'"), std::string::npos) << vlc.log();
    const std::string got = ReadFile(shot);
    // An empty result is ruled out first, so that two empty files cannot pass as equal.
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(got == ReadFile(ref)) << "the module's BMP differs from qzproc's";
}

TEST(VlcSnapshot, VariableWritesTheLibrarysCaptureOfThePicture) {
    const Clip& clip = LongY4mClip();
    // Without options qzproc gives the clip's pictures unchanged. They are the input from which
    // the library's captures are made below.
    const Reference source = QzprocFrames(clip, "", "source");
    const std::string shot = Dir() / "playing.bmp";
    Vlc vlc(PlayerArgs("qzdataprocess{contrast=50,filters=emboss,snapshot-picture=source}", Dir() / "snapshot-player.yuv"));
    bool set = false;
    ASSERT_TRUE(vlc.Play(clip.path, {}, [&](libvlc_media_player_t* player) {
        if (set || libvlc_media_player_get_time(player) < 400) return;
        if (vlc_object_t* vout = PlayerVout(player)) {
            var_SetString(vout, "qzdataprocess-snapshot", shot.c_str());
            vlc_object_release(vout);
            set = true;
        }
    })) << vlc.log();
    ASSERT_TRUE(set);
    const std::string got = ReadFile(shot);
    ASSERT_FALSE(got.empty()) << vlc.log();
    // The same contrast and filter as in the player's chain above; the two have to be changed
    // together.
    qzhost::Settings s;
    s.contrast = 50;
    s.filters = QZ_FILTER_EMBOSS;
    // Which picture the player was showing when the variable was set depends on timing. So every
    // source frame is captured through the library in turn until one gives the same file.
    int matched = -1;
    for (size_t i = 0; i < source.frames.size() && matched < 0; ++i)
        if (LibraryCapture(source.frames[i], source.width, source.height, s, Dir() / "capture.bmp") == got)
            matched = int(i);
    // The variable was set only after 400 ms of playback, so a match among the first five frames
    // would be a picture from before it. No match at all leaves -1 and fails too.
    EXPECT_GE(matched, 5) << "the snapshot is the capture of no frame after the variable was set";
}

// Values VLC's own options would clamp are clamped with a warning; a missing
// watermark is an error in the log and playback goes on without it.
TEST(VlcBadInput, ClampedAndMissingValuesAreLoggedAndPlaybackGoesOn) {
    const Clip& clip = Y4mClip();
    // Each case pairs a bad value with the qzproc options that describe what should remain in
    // effect. 999 becomes 255 and -500 becomes -100, while one unknown name drops the whole filter
    // list: "grey+glow" leaves only the brightness. A width without a height, or a left crop of
    // 300 on 256 columns, leaves the picture as it was.
    const struct {
        const char* filter;
        const char* qzproc;
        const char* logged;
    } cases[] = {
        {"brightness=999,contrast=-500", "--brightness 255 --contrast -100",
         "brightness 999 is out of range -255..255, using 255"},
        {"watermark-opacity=250,watermark='/nonexistent/logo.png',filters=grey", "--filter grey",
         "/nonexistent/logo.png"},
        {"filters=grey+glow,brightness=5", "--brightness 5", "unknown filter in 'grey+glow'"},
        {"aspect=wide,width=128,height=96", "--size 128x96", "unknown aspect 'wide'"},
        {"width=100", "", "width and height go together"},
        {"crop-left=300", "", "leave nothing of the 256x192 frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        const Reference ref = QzprocFrames(clip, c.qzproc, "bad");
        Vlc vlc;
        const std::vector<std::string> got =
            Convert(vlc, clip, std::string("qzdataprocess{") + c.filter + "}", ref.width, ref.height, "bad");
        // No frame may be missing, as the converter keeps every frame of the Y4M clip.
        EXPECT_TRUE(FramesMatch(got, ref.frames, 0));
        EXPECT_NE(vlc.log().find(c.logged), std::string::npos) << vlc.log();
    }
}

// A 4:4:4 clip in the player: the module refuses the chroma by name and
// VLC's chain puts a converter to I420 in front of it.
TEST(VlcBadInput, OtherChromaIsRefusedAndVlcConverts) {
    const Clip& clip = MakeClip("clip444.y4m", "-f lavfi -i testsrc2=s=128x96:r=25 -frames:v 5 -pix_fmt yuv444p", 128,
                                96, 5);
    const std::string out = Dir() / "444.yuv";
    Vlc vlc(PlayerArgs("qzdataprocess{filters=grey}", out));
    ASSERT_TRUE(vlc.Play(clip.path, {})) << vlc.log();
    const std::string log = vlc.log();
    // The position is kept so that the search for the I420 line starts behind it. This proves the
    // order: first the refusal, then the opening with converted pictures.
    const size_t refused = log.find("qzdataprocess takes I420, J420 or YV12 pictures, not I444");
    ASSERT_NE(refused, std::string::npos) << log;
    // VLC probes filters while it builds the chain: the refusal is not an error.
    EXPECT_EQ(vlc.errors().find("qzdataprocess takes"), std::string::npos) << vlc.errors();
    EXPECT_NE(log.find("128x96 I420 in, 128x96 out", refused), std::string::npos) << log;
    const std::vector<std::string> got = ReadPlayerOutput(out, clip);
    ASSERT_FALSE(got.empty());
    EXPECT_GE(got.size() + kPlayerDrops, size_t(clip.frames));
    // grey: every chroma sample is 128.
    for (const std::string& f : got) EXPECT_EQ(f.find_first_not_of('\x80', size_t(clip.width) * clip.height), std::string::npos);
}

// Every option has help text, as vlc -H --advanced shows it.
TEST(VlcModule, EveryOptionHasHelp) {
    Vlc vlc;
    // The module search works on what a running VLC instance has loaded, so the instance comes
    // first and has to stay alive for the whole test.
    ASSERT_NE(vlc.get(), nullptr);
    module_t* module = module_find("qzdataprocess");
    ASSERT_NE(module, nullptr) << "VLC did not find the module in VLC_PLUGIN_PATH";
    unsigned count = 0;
    module_config_t* config = module_config_get(module, &count);
    std::vector<std::string> names;
    for (unsigned i = 0; i < count; ++i) {
        const module_config_t& item = config[i];
        if (item.i_type < CONFIG_ITEM_FLOAT) continue;  // sections and categories
        // The name is copied into a std::string, because the configuration array is freed before
        // the names are compared.
        names.push_back(item.psz_name);
        EXPECT_TRUE(item.psz_text != nullptr && *item.psz_text) << item.psz_name;
        EXPECT_TRUE(item.psz_longtext != nullptr && std::strlen(item.psz_longtext) > 10) << item.psz_name;
    }
    module_config_free(config);
    // The names every host shares, and the snapshot option of its own.
    std::vector<std::string> options{"snapshot", "snapshot-picture"};
    // The shared table drives the check, so a setting added there without a matching option in the
    // module fails by name.
    for (int i = 0; i < qzhost::kSettingNameCount; ++i) options.push_back(qzhost::kSettingNames[i].name);
    for (const std::string& option : options)
        EXPECT_NE(std::find(names.begin(), names.end(), "qzdataprocess-" + option), names.end()) << option;
    // Every expected name was looked for above; equal counts then show that the module has no
    // option beyond them.
    EXPECT_EQ(names.size(), options.size());
}

}  // namespace
// Watermark settings naming a device that never ends, a 6 GB sparse file and
// a FIFO nobody writes: each is refused in the log, the pictures equal those
// made without it, and the player stops.
TEST(VlcBadInput, HostileWatermarkFilesAreRefusedAndPlaybackGoesOn) {
    const Clip& clip = Y4mClip();
    const std::string sparse = Dir() / "sparse.bin", fifo = Dir() / "logo.fifo";
    FILE* f = std::fopen(sparse.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // ftruncate() sets the length without writing data, so the file takes hardly any disk space.
    // The cast comes before the shift because 6 << 30 is 6442450944, more than a 32-bit int can
    // hold.
    ASSERT_EQ(ftruncate(fileno(f), off_t(6) << 30), 0);
    std::fclose(f);
    // mkfifo() fails when the path already exists, so a FIFO left by an earlier run is removed
    // first.
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Reference ref = QzprocFrames(clip, "--brightness 5", "hostile");
    for (const char* variable : {"watermark", "resource-watermark"}) {
        // /dev/zero never reaches an end of file, the sparse file is too large to load whole, and
        // a plain open of the FIFO for reading blocks until somebody opens it for writing. Reading
        // any of them without a check would stall the player or fill its memory.
        for (const std::string& file : {std::string("/dev/zero"), sparse, fifo}) {
            SCOPED_TRACE(std::string(variable) + "=" + file);
            Vlc vlc;
            const std::vector<std::string> got = Convert(
                vlc, clip, std::string("qzdataprocess{brightness=5,") + variable + "='" + file + "'}", ref.width,
                ref.height, "hostile");
            // The reference has brightness 5, so equal frames show that the filter still ran with
            // its other setting and did not just pass the pictures through.
            EXPECT_TRUE(FramesMatch(got, ref.frames, 0));
            EXPECT_NE(vlc.log().find(file), std::string::npos) << vlc.log();
        }
    }
    unlink(sparse.c_str());
    unlink(fifo.c_str());
}


}  // namespace qzvlc
