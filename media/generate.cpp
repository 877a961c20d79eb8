// SPDX-License-Identifier: BSD-2-Clause
#include "media/generate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <libyuv/convert.h>

#include "media/font.h"

namespace qzproc {

namespace {

// Computes test media instead of reading it. A picture depends only on its size and frame number,
// so seeking the pattern source merely sets an index, and the next read renders RGB and converts
// it into the one YV12 picture the source holds. The tone source carries a position and a running
// phase from one read to the next. The watermark is drawn as RGBA, which MakeY41A can then split
// into planes behind a bitmap header.
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    uint8_t r, g, b;
};

// Splits the colour circle into six sectors; in each, one channel is full, one is zero and one
// ramps with the fraction f. For h = 0.25, x is 1.5, so sector 1 with f = 0.5 gives {127, 255, 0}.
Rgb Hue(double h) {
    const double x = h * 6;
    const int sector = int(x) % 6;
    const double f = x - std::floor(x);
    const uint8_t up = uint8_t(255 * f), down = uint8_t(255 * (1 - f));
    switch (sector) {
        case 0: return {255, up, 0};
        case 1: return {down, 255, 0};
        case 2: return {0, 255, up};
        case 3: return {0, down, 255};
        case 4: return {up, 0, 255};
        default: return {255, 0, down};
    }
}

// The right and bottom edges are exclusive. Clipping happens in the loop bounds, so a rectangle
// partly or wholly outside the image is fine.
void FillRect(RgbImage& img, int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x) img.Put(x, y, c.r, c.g, c.b);
}

}  // namespace

RgbImage RenderPattern(int width, int height, int64_t frame) {
    RgbImage img(width, height, 0, 0, 0);
    // The band limits are fractions of the height: 480 rows give 264, 336 and 384. Later drawing
    // covers earlier drawing, so the order of the steps matters.
    const int barsEnd = height * 11 / 20;
    const int gradEnd = height * 14 / 20;
    const int hueEnd = height * 16 / 20;
    // 75 % colour bars.
    static const Rgb bars[7] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
    // Multiplying before dividing makes neighbouring bars share an edge and the last one end
    // exactly at width: 720 columns split at 102, 205, 308 and so on.
    for (int i = 0; i < 7; ++i) FillRect(img, i * width / 7, 0, (i + 1) * width / 7, barsEnd, bars[i]);
    // A box sweeping across the bars, one bar width every second at 25 fps.
    const int box = std::max(4, height / 8);
    // The extra box width lets the box start fully hidden on the left and leave fully on the
    // right. At 720 x 480 the box is 60, the span 780 and the step 14, so frame 0 gives bx = -60
    // and frame 56 wraps to -56.
    const int span = width + box;
    const int bx = int((frame * std::max(1, width / 50)) % span) - box;
    const int by = barsEnd / 2 - box / 2;
    FillRect(img, bx, by, bx + box, by + box, {255, 255, 255});
    FillRect(img, bx + box / 4, by + box / 4, bx + box - box / 4, by + box - box / 4, {16, 16, 16});
    // Grey ramp, scrolling slowly.
    for (int y = barsEnd; y < gradEnd; ++y)
        for (int x = 0; x < width; ++x) {
            // The ramp moves two pixels left per frame and wraps. Dividing by width - 1 lets it
            // reach 255, and the max avoids a division by zero for a width of 1.
            const uint8_t v = uint8_t(((x + frame * 2) % width) * 255 / std::max(1, width - 1));
            img.Put(x, y, v, v, v);
        }
    // Hue ramp.
    for (int y = gradEnd; y < hueEnd; ++y)
        for (int x = 0; x < width; ++x) {
            // x / width stays below 1, so the ramp ends just short of returning to red.
            const Rgb c = Hue(double(x) / width);
            img.Put(x, y, c.r, c.g, c.b);
        }
    // Fine detail: 1, 2 and 4 pixel stripes, a checkerboard, a moving diagonal grating.
    const int q = width / 5;
    for (int y = hueEnd; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool on;
            // Columns left over from width / 5 fall into the last section. There, adding frame
            // shifts the 8-pixel period by one pixel per frame.
            if (x < q) on = x & 1;
            else if (x < 2 * q) on = (x >> 1) & 1;
            else if (x < 3 * q) on = (x >> 2) & 1;
            else if (x < 4 * q) on = ((x >> 1) ^ (y >> 1)) & 1;
            else on = ((x + y + frame) >> 2) & 1;
            const uint8_t v = on ? 235 : 20;
            img.Put(x, y, v, v, v);
        }
    // Frame counter, bottom right over a dark plate.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(frame % 10000));
    const int scale = std::max(1, height / 60);
    const int tw = TextWidth(digits, scale), th = kGlyphHeight * scale;
    // The plate reaches 2 * scale beyond the text and the text sits 3 * scale from the edges,
    // leaving a gap of one scale unit. At height 480 the scale is 8 and the text starts at row
    // 304, clear of the detail band.
    const int tx = width - tw - 3 * scale, ty = hueEnd - th - 3 * scale;
    FillRect(img, tx - 2 * scale, ty - 2 * scale, tx + tw + 2 * scale, ty + th + 2 * scale, {0, 0, 0});
    DrawText(digits, tx, ty, scale, [&](int x, int y) { img.Put(x, y, 255, 255, 255); });
    return img;
}

// The size is taken from the picture, so image must have the same one. The rows are passed as
// tightly packed, without padding.
void RgbToYv12(const RgbImage& image, YV12Picture* picture) {
    PlanePointers p = Planes(picture);
    // libyuv's RAW is red, green, blue in memory; BT.601 studio range out.
    libyuv::RAWToI420(image.pixels.data(), image.width * 3, p.y, p.width, p.u, p.chromaWidth, p.v, p.chromaWidth,
                      p.width, p.height);
}

PatternDecoder::PatternDecoder(int width, int height, int64_t frameCount, int32_t rateNum, int32_t rateDen) {
    frame_ = Picture(width, height);
    frameCount_ = frameCount;
    rateNum_ = rateNum;
    rateDen_ = rateDen;
    SetFormat(width, height, rateNum, rateDen, frameCount);
}

int32_t PatternDecoder::Slot1(void* arg) {
    if (arg == nullptr) return 0;
    FillInfo(static_cast<VideoStreamInfo*>(arg), "pattern", "generated");
    return 1;
}

int32_t PatternDecoder::Slot5(double seconds, int32_t) {
    // Written as a negated comparison so that NaN is refused along with negative times.
    if (!(seconds >= 0)) return 0;
    // Picks the first frame at or after the time, then steps back one because Slot8 increments
    // before rendering. At 25/1, 0.5 s is 12.5 frames, so index_ becomes 12 and the next read
    // renders frame 13. The 1e-9 keeps rounding noise from skipping a frame.
    index_ = int64_t(std::ceil(seconds * rateNum_ / rateDen_ - 1e-9)) - 1;
    haveFrame_ = false;
    return 1;
}

int32_t PatternDecoder::Slot8(void*) {
    haveFrame_ = false;
    // At the end index_ stays put, so further reads keep returning 0 until a seek moves it back.
    if (index_ + 1 >= frameCount_) return 0;
    ++index_;
    RgbToYv12(RenderPattern(frame_.width(), frame_.height(), index_), frame_.get());
    haveFrame_ = true;
    return 1;
}

ToneDecoder::ToneDecoder(int32_t sampleRate, int32_t channels, double seconds, double hz)
    : total_(int64_t(seconds * sampleRate)), hz_(hz) {
    format_.sampleRate = sampleRate;
    format_.channels = channels;
    format_.bitsPerSample = 16;
    format_.bytesPerSecond = sampleRate * channels * 2;
    format_.decoderDefined1 = seconds;
}

int32_t ToneDecoder::Slot1(void* arg) {
    if (arg == nullptr) return 0;
    auto* info = static_cast<AudioStreamInfo*>(arg);
    info->duration = format_.decoderDefined1;
    info->sampleFrames = total_;
    info->codec = "tone";
    info->container = "generated";
    info->sampleFormat = "s16";
    return 1;
}

int32_t ToneDecoder::Slot3(double seconds) {
    if (!(seconds >= 0)) return 0;
    position_ = std::min(total_, int64_t(seconds * format_.sampleRate));
    // The phase restarts at zero, so the waveform after a seek differs from uninterrupted
    // playback, though the pitch still follows position_.
    phase_ = 0;
    return 1;
}

int32_t ToneDecoder::ReadSamples(void* buffer, int32_t count) {
    auto* out = static_cast<int16_t*>(buffer);
    const int channels = format_.channels;
    // count is in samples over all channels, not in frames. With two channels, 1001 yields at most
    // 500 frames and a return value of 1000; at the end the result is 0.
    const int64_t frames = std::min<int64_t>(count / channels, total_ - position_);
    const double rate = format_.sampleRate;
    const double fade = 0.02 * rate;
    for (int64_t i = 0; i < frames; ++i, ++position_) {
        const double t = double(position_) / double(total_);
        // Adding up phase steps keeps the wave continuous while the frequency changes. A 440 Hz
        // tone is at 660 Hz halfway through.
        phase_ += 2 * kPi * hz_ * (1 + t) / rate;
        double gain = 0.5;
        // The fades last 20 ms, which is 960 frames at 48000 Hz; at position 480 the gain is 0.25,
        // half of its 0.5 peak.
        gain *= std::min(1.0, std::min(position_ / fade, (total_ - position_) / fade));
        const int16_t s = int16_t(std::lrint(32767 * gain * std::sin(phase_)));
        for (int c = 0; c < channels; ++c) out[i * channels + c] = s;
    }
    return int32_t(frames * channels);
}

RgbaImage MakeDemoWatermark(int width, int height) {
    RgbaImage img;
    img.width = width;
    img.height = height;
    // Zero alpha makes every pixel transparent until something is drawn on it.
    img.pixels.assign(size_t(width) * height * 4, 0);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &img.pixels[(size_t(y) * width + x) * 4];
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    };
    // A rounded plate whose alpha fades towards its edge.
    const double radius = height / 2.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // cx is the nearest point on the plate's horizontal centre line, so the distance to it
            // gives straight sides with round ends. std::clamp needs radius <= width - radius,
            // that is, a width no smaller than the height.
            const double cx = std::clamp(x + 0.5, radius, width - radius);
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - radius);
            const double edge = radius - d;
            if (edge <= 0) continue;
            // Alpha climbs over the outer three pixels to 0.6, stored as 153.
            const double a = std::min(1.0, edge / 3.0) * 0.6;
            const uint8_t blue = uint8_t(120 + 100 * x / std::max(1, width - 1));
            put(x, y, 20, 40, blue, uint8_t(255 * a));
        }
    const std::string text = "QZ DEMO";
    // The 12 extra units leave a margin beside the text, and height / 10 keeps its 7 rows within
    // about 70 % of the height.
    const int scale = std::max(1, std::min(height / 10, width / (TextWidth(text, 1) + 12)));
    const int tx = (width - TextWidth(text, scale)) / 2, ty = (height - kGlyphHeight * scale) / 2;
    DrawText(text, tx, ty, scale, [&](int x, int y) { put(x, y, 255, 230, 90, 255); });
    return img;
}

std::vector<uint8_t> MakeY41A(const RgbaImage& image) {
    const int w = image.width, h = image.height;
    // Rounded up, so an odd width keeps its last column: 5 pixels need 3 chroma samples.
    const int cw = (w + 1) / 2;
    const size_t luma = size_t(w) * h, chroma = size_t(ChromaSize(w, h));
    // 14 bytes that stay zero, the 40-byte header, then two full-size planes (Y, alpha) and two
    // chroma planes.
    std::vector<uint8_t> bytes(54 + 2 * luma + 2 * chroma, 0);
    // 20 bits: the four planes of a watermark with alpha.
    const BITMAPINFOHEADER header = BitmapHeader(w, h, 20, QZ_FOURCC_YV12, uint32_t(luma + 2 * chroma));
    std::memcpy(bytes.data() + 14, &header, 40);
    uint8_t* y = bytes.data() + 54;
    // V is stored before U, while the libyuv call below takes U first; swapping either one
    // exchanges the colours.
    uint8_t* v = y + luma;
    uint8_t* u = v + chroma;
    uint8_t* alpha = u + chroma;
    // libyuv's ABGR is red, green, blue, alpha in memory.
    libyuv::ABGRToI420(image.pixels.data(), w * 4, y, w, u, cw, v, cw, w, h);
    // The I420 conversion drops alpha, so it is copied separately at full resolution.
    for (size_t i = 0; i < luma; ++i) alpha[i] = image.pixels[4 * i + 3];
    return bytes;
}

}  // namespace qzproc
