// SPDX-License-Identifier: BSD-2-Clause
// VideoProcess: construction, the decoder slots, output geometry and crop.
#include "video/video_process.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "picture/tone.h"
#include "picture/turn.h"

namespace qz {

void ShapeRect(RECT* rect, int64_t aw, int64_t ah);

namespace {

// Sizes up to 2^16 and aspect terms up to 2^16 keep every product of the
// display-shaped rule below 2^50; beyond them the frames count as square.
constexpr int64_t kDisplaySizeLimit = 65536;
bool DisplaySizeOk(int64_t v) { return v >= 0 && v <= kDisplaySizeLimit; }

int64_t Gcd(int64_t a, int64_t b) {
    while (b != 0) {
        const int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

}  // namespace

// Products and differences in 64 bits: the results are those of 32-bit
// arithmetic wherever that does not overflow, and defined everywhere else.
void ComputeAspectRect(RECT* rect, int32_t width, int32_t height, int32_t mode) {
    if (width == 0 || height == 0 || mode == QZ_ASPECT_NONE) return;
    int64_t aw = width, ah = height;
    const int64_t w = width, h = height;
    if (mode == QZ_ASPECT_16_9) {
        if (9 * w > 16 * h)
            ah = (9 * w) / 16;
        else
            aw = (16 * h) / 9;
    } else if (mode == QZ_ASPECT_4_3) {
        if (3 * w > 4 * h)
            ah = (3 * w) / 4;
        else
            aw = (4 * h) / 3;
    }
    ShapeRect(rect, aw, ah);
}

// Narrows or lowers rect, centred, to the aspect aw:ah.
void ShapeRect(RECT* rect, int64_t aw, int64_t ah) {
    // A degenerate aspect (a zero quotient) cannot shape a rectangle.
    if (aw == 0 || ah == 0) return;
    const int64_t rw = int64_t(rect->right) - rect->left;
    const int64_t rh = int64_t(rect->bottom) - rect->top;
    // Sizes beyond 32 bits have no 32-bit result, and their products and
    // differences below could overflow even 64 bits.
    auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    if (!fits(aw) || !fits(ah) || !fits(rw) || !fits(rh)) return;
    if (rw * ah > rh * aw) {
        const int64_t q = (rh * aw) / ah;
        const int64_t d = (rw - q) >> 1;
        rect->left = int32_t(rect->left + d);
        rect->right = int32_t(rect->right - d);
    } else if (rw * ah < rh * aw) {
        const int64_t q = (rw * ah) / aw;
        const int64_t d = (rh - q) >> 1;
        rect->top = int32_t(rect->top + d);
        rect->bottom = int32_t(rect->bottom - d);
    }
}

VideoProcess::VideoProcess(VideoDecoder* decoder, const OutputTarget* target) : decoder_(decoder) {
    // A decoder without a format cannot describe its frames; it gets an
    // empty record instead of a null dereference.
    if (const VideoFormat* f = decoder_->GetFormat()) format_ = *f;
    const int32_t srcW = format_.width;
    const int32_t srcH = format_.height;
    if (target == nullptr) return;
    target_ = std::make_unique<OutputTarget>(*target);
    format_.width = target_->width;
    format_.height = target_->height;
    ApplyRectangleRule(0, 0, srcW, srcH, target_->width, target_->height);
    SetSourcePlane(srcW, srcH);
    srcView_.bitsPerPixel = 8;
    dstView_.planeWidth = target_->width;
    dstView_.planeHeight = target_->height;
    dstView_.stride = target_->width;
    dstView_.bitsPerPixel = 8;
}

VideoProcess::~VideoProcess() = default;

bool VideoProcess::SetThreads(int32_t n) {
    if (n < 0 || n > kMaxThreads) return false;
    threads_ = n;
    return true;
}

bool VideoProcess::LeavesPicture(bool imageWatermark, bool resourceWatermark) const {
    return brightness == 0 && contrast == 0 && saturation == 0 && filterFlags == 0 && flipFlags == 0 &&
           !imageWatermark && !resourceWatermark;
}

void VideoProcess::ApplyRectangleRule(int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t tw, int32_t th) {
    const int32_t mode = target_ ? target_->aspectMode : int32_t(QZ_ASPECT_NONE);
    // A turn that swaps the sides swaps the pixel's sides too.
    const bool swap = TurnSwapsSides(orientation_);
    const int32_t parNum = swap ? parDen_ : parNum_, parDen = swap ? parNum_ : parDen_;
    // Non-square source pixels shape the modes that follow the source's shape.
    const bool display = (parNum != 1 || parDen != 1) && mode != QZ_ASPECT_NONE && mode != QZ_ASPECT_16_9 &&
                         mode != QZ_ASPECT_4_3 && DisplaySizeOk(sw) && DisplaySizeOk(sh) && DisplaySizeOk(tw) &&
                         DisplaySizeOk(th);
    RECT t{0, 0, tw, th};
    if (display && mode != QZ_ASPECT_FILL) {
        if (sw != 0 && sh != 0) {
            const int64_t aw = int64_t(sw) * parNum, ah = int64_t(sh) * parDen, g = Gcd(aw, ah);
            ShapeRect(&t, aw / g, ah / g);
            // An extreme pixel aspect can narrow the picture to nothing: it
            // keeps one sample (ShapeRect leaves left below tw, top below th).
            if (tw > 0 && t.right - t.left < 1) t.right = t.left + 1;
            if (th > 0 && t.bottom - t.top < 1) t.bottom = t.top + 1;
        }
    } else if (mode != QZ_ASPECT_FILL) {
        ComputeAspectRect(&t, sw, sh, mode);
    }
    // A negative output or source size can shape a rectangle that is not
    // inside the output at all: it becomes an empty one, which scales nothing.
    const int64_t tWidth = int64_t(t.right) - t.left, tHeight = int64_t(t.bottom) - t.top;
    if (t.left < 0 || t.top < 0 || tWidth < 0 || tHeight < 0 || t.left + tWidth > std::max(tw, 0) ||
        t.top + tHeight > std::max(th, 0))
        t = RECT{0, 0, 0, 0};
    dstView_.x = t.left;
    dstView_.y = t.top;
    dstView_.width = t.right - t.left;
    dstView_.height = t.bottom - t.top;

    int64_t x = sx, y = sy, w = sw, h = sh;
    if (display && mode == QZ_ASPECT_FILL && tw != 0 && th != 0) {
        // The defined fill rule with the source's width counted parNum:parDen.
        const int64_t wide = int64_t(th) * sw * parNum, tall = int64_t(tw) * sh * parDen;
        if (wide > tall) {
            const int64_t q = (int64_t(tw) * sh * parDen) / (int64_t(th) * parNum);
            const int64_t d = (sw - q) >> 1;
            x += d;
            w -= 2 * d;
        } else if (wide < tall) {
            const int64_t q = (int64_t(th) * sw * parNum) / (int64_t(tw) * parDen);
            const int64_t d = (sh - q) >> 1;
            y += d;
            h -= 2 * d;
        }
        // Nor does the cut leave nothing to scale: one sample stays (the cut
        // starts at most half way in, so it stays inside the source).
        if (sw > 0 && w < 1) w = 1;
        if (sh > 0 && h < 1) h = 1;
    } else if (mode == QZ_ASPECT_FILL && tw != 0 && th != 0) {
        const int64_t wide = int64_t(th) * sw, tall = int64_t(tw) * sh;
        if (wide > tall) {
            const int64_t q = (int64_t(tw) * sh) / th;
            const int64_t d = (sw - q) >> 1;
            x += d;
            w -= 2 * d;
        } else if (wide < tall) {
            const int64_t q = (int64_t(th) * sw) / tw;
            const int64_t d = (sh - q) >> 1;
            y += d;
            h -= 2 * d;
        }
    }
    srcView_.x = int32_t(x);
    srcView_.y = int32_t(y);
    srcView_.width = int32_t(w);
    srcView_.height = int32_t(h);
}

bool VideoProcess::SetSourcePixelAspect(int32_t num, int32_t den) {
    if (num < 1 || num > 65535 || den < 1 || den > 65535) return false;
    const int64_t g = Gcd(num, den);
    parNum_ = int32_t(num / g);
    parDen_ = int32_t(den / g);
    // The views of a process without a crop were set at construction: set them again.
    if (target_ && !crop_)
        ApplyRectangleRule(0, 0, srcView_.planeWidth, srcView_.planeHeight, target_->width, target_->height);
    return true;
}

void VideoProcess::Placement(RECT* source, RECT* target) {
    int32_t fw = 0, fh = 0;
    DecoderSize(&fw, &fh);
    if (!target_) {
        *source = crop_ ? *crop_ : RECT{0, 0, fw, fh};
        *target = RECT{0, 0, format_.width, format_.height};
        return;
    }
    const PlaneView src = srcView_, dst = dstView_;
    if (crop_) {
        // As the crop path places the next frame, clamped to the frame's size.
        const int32_t l = std::max(crop_->left, 0), t = std::max(crop_->top, 0);
        const int32_t r = std::min(crop_->right, fw), b = std::min(crop_->bottom, fh);
        if (r > l && b > t) ApplyRectangleRule(l, t, r - l, b - t, format_.width, format_.height);
    }
    *source = RECT{srcView_.x, srcView_.y, srcView_.x + srcView_.width, srcView_.y + srcView_.height};
    *target = RECT{dstView_.x, dstView_.y, dstView_.x + dstView_.width, dstView_.y + dstView_.height};
    srcView_ = src;
    dstView_ = dst;
}

void VideoProcess::Diagnostic(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    if (diagnostic_ == nullptr) {
        std::vprintf(format, args);
    } else {
        char line[256];
        std::vsnprintf(line, sizeof line, format, args);
        diagnostic_(diagnosticUser_, line);
    }
    va_end(args);
}

int32_t VideoProcess::Slot1(void* arg) { return decoder_->Slot1(arg); }
int32_t VideoProcess::Slot2(int32_t, int32_t, int32_t) { return 1; }
VideoFormat* VideoProcess::GetFormat() { return &format_; }
YV12Picture* VideoProcess::GetPicture() { return GetFrame(); }
int32_t VideoProcess::Slot5(double value, int32_t) { return decoder_->Slot5(value, 1); }
int32_t VideoProcess::Slot6(int32_t a, int32_t, int32_t c) { return decoder_->Slot6(a, 1, c); }
int32_t VideoProcess::Slot8(void* arg) { return decoder_->Slot8(arg); }
int32_t VideoProcess::Slot9(void* arg) { return decoder_->Slot9(arg); }

void VideoProcess::SetCropRect(const RECT* rect) {
    crop_.reset();
    // In the turned frame's coordinates, against its size.
    int32_t fw = 0, fh = 0;
    if (!DecoderSize(&fw, &fh)) return;
    int32_t l = 0, t = 0, r = 0, b = 0;
    bool clear = rect == nullptr;
    if (!clear) {
        l = std::max(rect->left, 0);
        t = std::max(rect->top, 0);
        r = std::min(rect->right, fw);
        b = std::min(rect->bottom, fh);
        const int64_t w = int64_t(r) - l, h = int64_t(b) - t;
        if (rect->left == 0 && rect->top == 0 && w == fw && h == fh) clear = true;
        // An inverted rectangle (R < L or B < T) clears the crop like an empty one.
        if (w <= 0 || h <= 0) clear = true;
    }
    if (!clear) crop_ = std::make_unique<RECT>(RECT{l, t, r, b});

    if (target_) {
        if (clear) {
            ApplyRectangleRule(0, 0, fw, fh, target_->width, target_->height);
            // The rectangle is for frames of the reported size: a frame of
            // another size is followed again, never read with it.
            SetSourcePlane(fw, fh);
        } else {
            srcView_.x = l;
            srcView_.y = t;
            srcView_.width = r - l;
            srcView_.height = b - t;
        }
        return;
    }
    output_.reset();
    outputStarted_ = false;
    format_.width = clear ? fw : r - l;
    format_.height = clear ? fh : b - t;
}

bool VideoProcess::DecoderSize(int32_t* width, int32_t* height) const {
    const VideoFormat* f = decoder_->GetFormat();
    if (f == nullptr) return false;
    TurnedSize(orientation_, f->width, f->height, width, height);
    return true;
}

bool VideoProcess::SetOrientation(int32_t method) {
    if (!TurnKnown(method)) return false;
    if (method == orientation_) return true;
    orientation_ = method;
    // The output geometry and the crop follow the new turned size as after
    // setting the crop again.
    const std::unique_ptr<RECT> crop = std::move(crop_);
    SetCropRect(crop.get());
    return true;
}

bool VideoProcess::SetHue(int32_t degrees) {
    if (degrees < -180 || degrees > 180) return false;
    hue_ = degrees;
    return true;
}

bool VideoProcess::SetGamma(int32_t hundredths) {
    if (hundredths < 1 || hundredths > 1000) return false;
    if (hundredths != 100) GammaTable(hundredths, gammaTable_);
    gamma_ = hundredths;
    return true;
}

bool VideoProcess::SetColorimetry(int32_t matrix, int32_t range) {
    if (matrix < QZX_MATRIX_BT601 || matrix > QZX_MATRIX_BT2020) return false;
    if (range != QZX_RANGE_LIMITED && range != QZX_RANGE_FULL) return false;
    colorimetry_.matrix = ColorMatrix(matrix);
    colorimetry_.range = range == QZX_RANGE_FULL ? SampleRange::kFull : SampleRange::kStudio;
    return true;
}

void VideoProcess::SetSourcePlane(int32_t width, int32_t height) {
    srcView_.planeWidth = width;
    srcView_.planeHeight = height;
    srcView_.stride = width;
}

void VideoProcess::AllocOutputPicture(int32_t width, int32_t height) {
    output_.reset();
    // A negative size makes an empty picture rather than a negative allocation.
    const int64_t w = std::max(width, 0), h = std::max(height, 0);
    const int64_t luma = w * h;
    const int64_t image = ImageSize(w, h);
    output_ = PictureBuffer::Allocate(uint64_t(kHeaderSize + image + w));
    outputStarted_ = true;
    uint8_t* p = output_.data();
    std::memset(p + kHeaderSize, colorimetry_.range == SampleRange::kFull ? 0 : 16, size_t(luma));
    std::memset(p + kHeaderSize + luma, 128, size_t(image - luma + w));
    BITMAPINFOHEADER& hdr = output_.get()->header;
    hdr.biWidth = int32_t(w);
    hdr.biHeight = int32_t(h);
    hdr.biBitCount = 12;
    hdr.biCompression = QZ_FOURCC_YV12;
    hdr.biSizeImage = uint32_t(image);
}

}  // namespace qz
