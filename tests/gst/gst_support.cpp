// SPDX-License-Identifier: BSD-2-Clause
#include "gst_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "QZ_DataProcessExt.h"
#include "QZ_Resource.h"
#include "frame_adapter.h"
#include "media/image.h"

namespace qzgsttest {

// Writes a 40x20 gradient in which no two pixels are alike, so a shifted, mirrored or scaled logo
// shows up in a comparison. A failed ASSERT returns from this helper only; the calling test runs
// on.
void WriteWatermarkPng(const std::string& path) {
    qzproc::RgbaImage image;
    image.width = 40;
    image.height = 20;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // The factors keep each component within a byte: at x=39, y=19 the pixel is 239, 228,
            // 21, 255. Alpha climbs from 0 in the left column to 255 in the right one, so blending
            // is exercised at transparent, partial and opaque pixels.
            const uint8_t px[4] = {uint8_t(200 + x), uint8_t(y * 12), uint8_t(255 - x * 6), uint8_t(x * 255 / 39)};
            image.pixels.insert(image.pixels.end(), px, px + 4);
        }
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string error;
    EXPECT_TRUE(qzproc::WritePngRgba(f, image, &error)) << error;
    std::fclose(f);
}

std::string ResourceWatermark() { return QZ_GST_TEST_DATA "/watermark/logo_8x6.y41a"; }

// Returns an empty string only when the pipeline reached its end. Otherwise the text tells what
// stopped it: "parse: ..." for a bad description, "cannot play", "timeout", or the error message
// with its debug details. Warnings do not end the run; they are collected if the caller passes a
// vector.
std::string RunPipeline(const std::string& description, std::vector<std::string>* warnings, int timeoutSeconds) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // gst_parse_launch can return a pipeline and set an error as well, so either one counts as
    // failure and each is released on its own.
    if (pipeline == nullptr || error != nullptr) {
        std::string text = error ? error->message : "no pipeline";
        if (error) g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        return "parse: " + text;
    }
    // "timeout" doubles as the state for still waiting: it keeps the loop below running and is
    // what remains if no message comes. "cannot play" skips the loop.
    std::string result = "timeout";
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) result = "cannot play";
    GstBus* bus = gst_element_get_bus(pipeline);
    // A fixed deadline, so that a stream of warnings cannot prolong the wait. The times are
    // unsigned, hence the check against the deadline before the subtraction.
    const GstClockTime deadline = gst_util_get_timestamp() + GstClockTime(timeoutSeconds) * GST_SECOND;
    while (result == "timeout" || result.empty()) {
        const GstClockTime now = gst_util_get_timestamp();
        if (now >= deadline) break;
        GstMessage* msg = gst_bus_timed_pop_filtered(
            bus, deadline - now, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_WARNING));
        if (msg == nullptr) break;
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS) {
            result = "";
            gst_message_unref(msg);
            break;
        }
        GError* e = nullptr;
        gchar* debug = nullptr;
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
            gst_message_parse_error(msg, &e, &debug);
            result = std::string(e->message) + " (" + (debug ? debug : "") + ")";
        } else {
            gst_message_parse_warning(msg, &e, &debug);
            if (warnings) warnings->push_back(e->message);
        }
        g_error_free(e);
        g_free(debug);
        gst_message_unref(msg);
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) break;
    }
    gst_object_unref(bus);
    // GStreamer wants an element in the NULL state before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return result;
}

// Returns the bare picture data of each frame, without the FRAME lines. Parsing stops quietly at
// the first malformed or truncated frame and keeps those before it, so callers should check the
// count.
std::vector<std::string> Y4mFrames(const std::string& bytes) {
    std::vector<std::string> frames;
    const size_t header = bytes.find('\n');
    if (header == std::string::npos) return frames;
    // The frame size from the header's W and H, 4:2:0.
    std::istringstream fields(bytes.substr(0, header));
    std::string field;
    long w = 0, h = 0;
    while (fields >> field) {
        if (field[0] == 'W') w = std::atol(field.c_str() + 1);
        if (field[0] == 'H') h = std::atol(field.c_str() + 1);
    }
    // Odd sizes round the chroma up: 5x3 gives 15 + 2 * 3 * 2 = 27 bytes.
    const size_t frameSize = size_t(w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2));
    size_t at = header + 1;
    while (at < bytes.size()) {
        const size_t line = bytes.find('\n', at);
        if (line == std::string::npos || bytes.compare(at, 5, "FRAME") != 0) break;
        if (line + 1 + frameSize > bytes.size()) break;
        frames.push_back(bytes.substr(line + 1, frameSize));
        at = line + 1 + frameSize;
    }
    return frames;
}

namespace {

// A view, not a copy: the planes point into the mapped frame and hold only while it stays mapped.
// Asking by component rather than by plane puts U and V right whichever is stored first, and the
// pixel stride covers interleaved chroma.
qzhost::StridedFrame Strided(const GstVideoFrame* f) {
    auto* frame = const_cast<GstVideoFrame*>(f);
    qzhost::StridedFrame s;
    s.width = GST_VIDEO_FRAME_WIDTH(frame);
    s.height = GST_VIDEO_FRAME_HEIGHT(frame);
    s.y = {static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(frame, 0)), GST_VIDEO_FRAME_COMP_STRIDE(frame, 0)};
    s.u = {static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(frame, 1)), GST_VIDEO_FRAME_COMP_STRIDE(frame, 1),
           GST_VIDEO_FRAME_COMP_PSTRIDE(frame, 1)};
    s.v = {static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(frame, 2)), GST_VIDEO_FRAME_COMP_STRIDE(frame, 2),
           GST_VIDEO_FRAME_COMP_PSTRIDE(frame, 2)};
    return s;
}

// The process object of the reference, configured through the exports in the
// order a host must use: crop before the watermarks, which are sized for the output.
struct Reference {
    // The process is given a pointer to the feeder. The destructor body destroys the process
    // before the members go, so feeder, image and resource all outlive it.
    qzhost::FrameFeeder feeder;
    VideoDecoder* process = nullptr;
    qzproc::WatermarkBitmap image;
    std::string resource;
    const wchar_t* resourceName = L"QZGST_TEST_WATERMARK";

    Reference(const qzhost::Settings& s, const GstVideoFrame* in) {
        EXPECT_TRUE(feeder.Feed(Strided(in)));
        const OutputTarget target{s.width, s.height, s.method, s.aspect};
        // A target size counts only if both width and height are set; with one of them zero the
        // library gets no target.
        process = PCCreateVideoProcess(&feeder, s.width > 0 && s.height > 0 ? &target : nullptr);
        // The frame's pixel aspect, as the element hands it to the library.
        QZXSetSourcePixelAspect(process, GST_VIDEO_INFO_PAR_N(&in->info), GST_VIDEO_INFO_PAR_D(&in->info));
        if (s.cropLeft || s.cropTop || s.cropRight || s.cropBottom) {
            // The settings are margins, the library takes edges: a 96x54 frame with cropLeft 10
            // and cropTop 4 gives the rectangle 10,4,96,54.
            const RECT crop{s.cropLeft, s.cropTop, feeder.width() - s.cropRight, feeder.height() - s.cropBottom};
            PCSetCropRect(process, &crop);
        }
        PCSetVideoBrightness(process, s.brightness);
        PCSetContrast(process, s.contrast);
        PCSetVideoSaturation(process, s.saturation);
        PCSetExFilterFlag(process, s.filters);
        PCSetFlipFlag(process, (s.mirror ? QZ_FLIP_MIRROR : 0) | (s.flip ? QZ_FLIP_VERTICAL : 0));
        RECT rect{};
        // One rectangle serves both kinds of watermark; without it both go by the alignment
        // position.
        const bool byRect = !s.watermarkRect.empty();
        if (byRect) {
            EXPECT_EQ(std::sscanf(s.watermarkRect.c_str(), "%d,%d,%d,%d", &rect.left, &rect.top, &rect.right,
                                  &rect.bottom), 4);
        }
        if (!s.watermark.empty()) {
            std::string error;
            EXPECT_TRUE(qzproc::LoadWatermarkFile(s.watermark, &image, &error)) << error;
            if (byRect)
                PCSetWatermarkImage(process, image.header(), nullptr, &rect, s.watermarkOpacity);
            else
                PCSetWatermarkImageAlign(process, image.header(), nullptr, s.watermarkPosition, s.watermarkOpacity);
        }
        if (!s.resourceWatermark.empty()) {
            resource = ReadFile(s.resourceWatermark);
            EXPECT_FALSE(resource.empty());
            QZRegisterResource(nullptr, L"Y41A", resourceName, resource.data(), resource.size());
            if (byRect)
                PCSetWatermarkResource(process, nullptr, resourceName, &rect, s.watermarkOpacity);
            else
                PCSetWatermarkResourceAlign(process, nullptr, resourceName, s.watermarkPosition, s.watermarkOpacity);
        }
        PCSetWatermarkHideFlag(process, s.hideResourceWatermark ? 1 : 0);
    }
    ~Reference() {
        PCDestroyVideoProcess(process);
        // Done after the process is gone: the name was registered with a pointer into resource,
        // which dies with this object.
        if (!resource.empty()) QZRegisterResource(nullptr, L"Y41A", resourceName, nullptr, 0);
    }
};

}  // namespace

std::vector<uint8_t> ReferenceFrame(const qzhost::Settings& s, const GstVideoFrame* in) {
    Reference ref(s, in);
    const YV12Picture* out = ref.process->GetFrame();
    if (out == nullptr) return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(out);
    // Copied out because the process goes with ref on return. The block is the 40-byte header
    // followed by biSizeImage bytes, the layout CompareFrame expects; an empty vector stands for
    // no picture.
    return std::vector<uint8_t>(bytes, bytes + 40 + out->header.biSizeImage);
}

bool ReferenceSnapshot(const qzhost::Settings& s, const GstVideoFrame* in, const std::string& path) {
    Reference ref(s, in);
    // Widens byte by byte, which suits ASCII paths only.
    const std::wstring wide(path.begin(), path.end());
    return PCCapturePicture(ref.process, wide.c_str(), 0, s.hideResourceWatermark ? 0 : 1) == 1;
}

// Returns an empty string if the pictures are equal, else the first difference, going through Y, U
// and V in turn. Row padding in the output frame is not compared.
std::string CompareFrame(const std::vector<uint8_t>& packed, const GstVideoFrame* out) {
    if (packed.size() < 40) return "no reference picture";
    BITMAPINFOHEADER header;
    std::memcpy(&header, packed.data(), 40);
    const int w = header.biWidth, h = header.biHeight;
    auto* frame = const_cast<GstVideoFrame*>(out);
    if (w != GST_VIDEO_FRAME_WIDTH(frame) || h != GST_VIDEO_FRAME_HEIGHT(frame))
        return "size " + std::to_string(GST_VIDEO_FRAME_WIDTH(frame)) + "x" +
               std::to_string(GST_VIDEO_FRAME_HEIGHT(frame)) + ", the library's " + std::to_string(w) + "x" +
               std::to_string(h);
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const uint8_t* y = packed.data() + 40;
    // The packed picture has no padding and holds V before U. At 96x64, Y starts at byte 40, V at
    // 40 + 6144 = 6184 and U at 6184 + 1536 = 7720.
    const uint8_t* v = y + size_t(w) * h;
    const uint8_t* u = v + size_t(cw) * ch;
    struct {
        const char* name;
        const uint8_t* plane;
        int comp, pw, ph;
    } planes[] = {{"Y", y, GST_VIDEO_COMP_Y, w, h}, {"U", u, GST_VIDEO_COMP_U, cw, ch}, {"V", v, GST_VIDEO_COMP_V, cw, ch}};
    for (const auto& p : planes) {
        const auto* data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(frame, p.comp));
        const int stride = GST_VIDEO_FRAME_COMP_STRIDE(frame, p.comp);
        const int step = GST_VIDEO_FRAME_COMP_PSTRIDE(frame, p.comp);
        for (int row = 0; row < p.ph; ++row)
            for (int x = 0; x < p.pw; ++x)
                if (data[size_t(row) * stride + size_t(x) * step] != p.plane[size_t(row) * p.pw + x])
                    return std::string(p.name) + " differs at " + std::to_string(x) + "," + std::to_string(row) +
                           ": " + std::to_string(data[size_t(row) * stride + size_t(x) * step]) + ", the library's " +
                           std::to_string(p.plane[size_t(row) * p.pw + x]);
    }
    return "";
}

// Takes name=value items separated by whitespace, so a value cannot contain a space. The split is
// at the first '=': later ones belong to the value, and "watermark=" sets an empty one. An empty
// list changes nothing.
void SetProperties(GstElement* element, const std::string& list) {
    std::istringstream in(list);
    std::string item;
    while (in >> item) {
        const size_t eq = item.find('=');
        ASSERT_NE(eq, std::string::npos) << item;
        gst_util_set_object_arg(G_OBJECT(element), item.substr(0, eq).c_str(), item.substr(eq + 1).c_str());
    }
}

// Replaces every {key}; text without it comes back unchanged. The search starts over after each
// replacement, so value must not contain the token itself.
std::string Substitute(std::string text, const std::string& key, const std::string& value) {
    const std::string token = "{" + key + "}";
    for (size_t at; (at = text.find(token)) != std::string::npos;) text.replace(at, token.size(), value);
    return text;
}

}  // namespace qzgsttest
