// The frame pipeline: place the decoder's frame into the output picture,
// adjust, filter, flip and draw the watermarks.
#include <algorithm>
#include <cstring>

#include "interface/rect.h"
#include "picture/adjust.h"
#include "picture/blend.h"
#include "picture/filters.h"
#include "scale/plane_scaler.h"
#include "video/video_process.h"

namespace qz {

namespace {

// Both rectangles must lie inside their planes, and the planes must be laid
// out as whole pictures; anything else is refused rather than read or
// written out of bounds.
bool ViewsUsable(const PlaneView& src, const PlaneView& dst) {
    auto inside = [](const PlaneView& v) {
        return v.pixels != nullptr && v.planeWidth > 0 && v.planeHeight > 0 && v.stride == v.planeWidth &&
               v.x >= 0 && v.y >= 0 && v.width > 0 && v.height > 0 && int64_t(v.x) + v.width <= v.planeWidth &&
               int64_t(v.y) + v.height <= v.planeHeight;
    };
    return inside(src) && inside(dst);
}

void ScaleChecked(const PlaneView& src, const PlaneView& dst, int mode, ScaleScratch* scratch) {
    if (ViewsUsable(src, dst)) ScalePicture(src, dst, mode, scratch);
}

PlaneView WholePictureView(YV12Picture* p) {
    PlaneView v;
    v.pixels = PlaneY(p);
    v.planeWidth = Width(p);
    v.planeHeight = Height(p);
    v.stride = Width(p);
    v.bitsPerPixel = 12;
    v.width = Width(p);
    v.height = Height(p);
    return v;
}

void FillBlack(YV12Picture* p) {
    const int64_t w = std::max(Width(p), 0), h = std::max(Height(p), 0);
    std::memset(PlaneY(p), 16, size_t(w * h));
    std::memset(PlaneV(p), 128, size_t(2 * ChromaSize(w, h)));
}

// One plane's samples outside columns [x0, x1) of rows [y0, y1), set to
// value in one fill per row gap; an empty rectangle leaves nothing inside.
void FillPlaneOutside(uint8_t* plane, int64_t w, int64_t h, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                      uint8_t value) {
    x0 = std::clamp<int64_t>(x0, 0, w), x1 = std::clamp<int64_t>(x1, x0, w);
    y0 = std::clamp<int64_t>(y0, 0, h), y1 = std::clamp<int64_t>(y1, y0, h);
    if (x0 == x1 || y0 == y1) {
        std::memset(plane, value, size_t(w * h));
        return;
    }
    std::memset(plane, value, size_t(y0 * w + x0));
    if (x1 - x0 < w)
        for (int64_t y = y0; y + 1 < y1; ++y) std::memset(plane + y * w + x1, value, size_t(w - (x1 - x0)));
    const int64_t tail = (y1 - 1) * w + x1;
    std::memset(plane + tail, value, size_t(w * h - tail));
}

// Black outside what the scaler writes for the target rectangle r: luma
// outside r, chroma outside rows y / 2 .. (y + h - 1) / 2 and the (w + 1) / 2
// columns from x / 2.
void FillOutsideBlack(YV12Picture* p, const PlaneView& r) {
    const int64_t w = std::max(Width(p), 0), h = std::max(Height(p), 0);
    const int64_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    const bool empty = r.width <= 0 || r.height <= 0;
    const int64_t x = empty ? 0 : r.x, y = empty ? 0 : r.y;
    const int64_t rw = empty ? 0 : r.width, rh = empty ? 0 : r.height;
    FillPlaneOutside(PlaneY(p), w, h, x, y, x + rw, y + rh, 16);
    const int64_t cx0 = x / 2, cx1 = cx0 + (rw + 1) / 2, cy0 = y / 2, cy1 = empty ? cy0 : (y + rh - 1) / 2 + 1;
    FillPlaneOutside(PlaneV(p), cw, ch, cx0, cy0, cx1, cy1, 128);
    FillPlaneOutside(PlaneU(p), cw, ch, cx0, cy0, cx1, cy1, 128);
}

}  // namespace

// The whole frame into the whole output picture: a plain copy when the sizes
// agree, otherwise (a decoder whose frames no longer match what it reported)
// a bilinear scale, so nothing outside either picture is touched. A copy
// does the adjustments, or else the mirror and flip, on the way, which gives
// the bytes of copying and then running them in one pass; the result says
// which it did.
VideoProcess::Placed VideoProcess::PlaceWhole(YV12Picture* frame, YV12Picture* out) {
    Placed done;
    if (Width(frame) == Width(out) && Height(frame) == Height(out)) {
        const size_t n = std::min(size_t(kHeaderSize) + frame->header.biSizeImage, output_.size());
        const size_t planes = size_t(kHeaderSize + ImageSize(Width(out), Height(out)));
        done.adjusted = brightness != 0 || contrast != 0 || saturation != 0;
        // Mirror and flip move samples without changing them, so they commute
        // with every filter but the emboss, whose neighbour they would move.
        if (!done.adjusted && (filterFlags & QZ_FILTER_EMBOSS) == 0)
            done.flips = flipFlags & (QZ_FLIP_MIRROR | QZ_FLIP_VERTICAL);
        if (done.adjusted || done.flips != 0) {
            std::memcpy(out, frame, kHeaderSize);
            if (done.adjusted)
                AdjustColorCopy(out, frame, brightness, contrast, saturation);
            else
                MirrorFlipCopy(out, frame, (done.flips & QZ_FLIP_MIRROR) != 0, (done.flips & QZ_FLIP_VERTICAL) != 0);
            if (n > planes) std::memcpy(Bytes(out) + planes, Bytes(frame) + planes, n - planes);
        } else {
            std::memcpy(out, frame, n);
        }
        // A frame announcing more than the output holds: the header says what was copied.
        out->header.biSizeImage = uint32_t(n - kHeaderSize);
        return done;
    }
    ScaleChecked(WholePictureView(frame), WholePictureView(out), QZ_SCALE_BILINEAR_2, &scratch_);
    return done;
}

// Keeps the source view on the frame actually delivered: a decoder whose
// frame size changed is followed instead of being read with the old stride.
void VideoProcess::FollowFrameSize(const YV12Picture* frame) {
    if (srcView_.planeWidth == Width(frame) && srcView_.planeHeight == Height(frame)) return;
    srcView_.planeWidth = Width(frame);
    srcView_.planeHeight = Height(frame);
    srcView_.stride = Width(frame);
    if (!crop_) ApplyRectangleRule(0, 0, Width(frame), Height(frame), format_.width, format_.height);
}

bool VideoProcess::CropPath(YV12Picture* out) {
    // The second GetFrame of this call, as on the scale path.
    YV12Picture* frame = decoder_->GetFrame();
    if (!PictureUsable(frame)) return false;
    // The crop was clamped to the frame size of its time; clamp again to this
    // frame, and keep the last output when nothing of it is left.
    const int32_t l = std::max(crop_->left, 0), t = std::max(crop_->top, 0);
    const int32_t r = std::min(crop_->right, Width(frame)), b = std::min(crop_->bottom, Height(frame));
    if (r <= l || b <= t) return false;
    if (!target_) {
        PlaneView src = WholePictureView(frame);
        src.x = l;
        src.y = t;
        src.width = r - l;
        src.height = b - t;
        ScaleChecked(src, WholePictureView(out), QZ_SCALE_BILINEAR_2, &scratch_);
        return true;
    }
    FollowFrameSize(frame);
    ApplyRectangleRule(l, t, r - l, b - t, format_.width, format_.height);
    RefillBars(out);
    srcView_.pixels = PlaneY(frame);
    dstView_.pixels = PlaneY(out);
    ScaleChecked(srcView_, dstView_, target_->scaleMode, &scratch_);
    return true;
}

// Bars refilled black at every frame: every step reaches them once, and no earlier picture stays in them.
void VideoProcess::RefillBars(YV12Picture* out) const {
    if (brightness == 0) FillOutsideBlack(out, dstView_);  // with brightness the whole picture is refilled
}

void VideoProcess::DrawWatermark(const Watermark& wm, YV12Picture* out) const {
    if (wm.rect) {
        RECT r = *wm.rect;
        if (crop_) OffsetRect(&r, -crop_->left, -crop_->top);
        BlendOverlay(out, wm.picture.get(), &r, wm.opacity, 0);
    } else {
        BlendOverlay(out, wm.picture.get(), nullptr, wm.opacity, wmPosition_);
    }
}

YV12Picture* VideoProcess::GetFrame() {
    YV12Picture* frame = decoder_->GetFrame();
    const VideoFormat* df = decoder_->GetFormat();
    const int32_t fw = df ? df->width : 0, fh = df ? df->height : 0;
    const bool forced =
        target_ && (target_->aspectMode != QZ_ASPECT_NONE || fw != target_->width || fh != target_->height);

    if (!output_) {
        if (crop_ || forced)
            AllocOutputPicture(format_.width, format_.height);
        else if (LeavesPicture(bool(imageWm_.picture), bool(resourceWm_.picture)))
            return frame;
        else
            AllocOutputPicture(fw, fh);
    }
    YV12Picture* out = output_.get();
    const bool copyPath = !crop_ && fw == format_.width && fh == format_.height && !forced;
    // A copy that covers every plane leaves nothing of the black refill.
    const bool copyCoversAll =
        copyPath && PictureUsable(frame) && Width(frame) == Width(out) && Height(frame) == Height(out);
    if (brightness != 0 && !copyCoversAll) FillBlack(out);
    Placed placed;

    if (crop_) {
        if (!CropPath(out)) return out;
    } else if (copyPath) {
        if (!PictureUsable(frame)) return out;
        placed = PlaceWhole(frame, out);
    } else {
        if (!target_) {
            // No target and a decoder whose size changed: follow it, as the
            // host would see the new size from the bare decoder, before any
            // frame arrives, so that the output always has the size reported.
            format_.width = fw;
            format_.height = fh;
            if (Width(out) != std::max(fw, 0) || Height(out) != std::max(fh, 0)) {
                AllocOutputPicture(fw, fh);
                out = output_.get();
            }
        }
        // Asking again is deliberate: the scale and crop paths place the frame
        // of a second GetFrame call, so a decoder sees two calls per frame on
        // these paths (one on the copy path), and one that hands out a new
        // frame at each call is placed with the newer one.
        frame = decoder_->GetFrame();
        if (!PictureUsable(frame)) return out;
        if (target_) {
            FollowFrameSize(frame);
            RefillBars(out);
            srcView_.pixels = PlaneY(frame);
            dstView_.pixels = PlaneY(out);
            ScaleChecked(srcView_, dstView_, target_->scaleMode, &scratch_);
        } else {
            placed = PlaceWhole(frame, out);
        }
    }

    if (!placed.adjusted) AdjustColor(out, brightness, contrast, saturation);
    ApplyFilterAndFlipFlags(out, filterFlags, flipFlags & ~placed.flips);
    if (imageWm_.picture) DrawWatermark(imageWm_, out);
    if (resourceWm_.picture && resourceWatermarkShown != 0) DrawWatermark(resourceWm_, out);
    return out;
}

}  // namespace qz
