// SPDX-License-Identifier: BSD-2-Clause
// The frame pipeline: place the frame into the output, adjust, filter, flip
// and draw the watermarks. The output is a plane view: the process's own
// picture for GetFrame, or a host's planes for the strided entry.
#include <algorithm>
#include <cstring>

#include "interface/rect.h"
#include "picture/adjust.h"
#include "picture/bands.h"
#include "picture/blend.h"
#include "picture/filters.h"
#include "picture/tone.h"
#include "picture/turn.h"
#include "picture/turn_kernels.h"
#include "scale/plane_scaler.h"
#include "scale/scale_mode.h"
#include "video/band_pool.h"
#include "video/video_process.h"

namespace qz {

namespace {

bool Inside(const PlaneView& v) {
    return v.planeWidth > 0 && v.planeHeight > 0 && v.x >= 0 && v.y >= 0 && v.width > 0 && v.height > 0 &&
           int64_t(v.x) + v.width <= v.planeWidth && int64_t(v.y) + v.height <= v.planeHeight;
}

// Whether ScaleChecked takes these views: both rectangles inside planes of
// the views' sizes, and a mode the scaler handles.
bool Scalable(const PlaneView& src, const PictureView& in, const PlaneView& dst, const PictureView& out, int mode) {
    const ScaleKernel k = ScaleKernelFor(mode);
    return (k == ScaleKernel::kNearest || k == ScaleKernel::kBilinear) && Inside(src) && Inside(dst) &&
           src.planeWidth == in.w && src.planeHeight == in.h && dst.planeWidth == out.w && dst.planeHeight == out.h;
}

// The rectangles of src and dst (plane geometry and rectangle only) scaled
// from the planes of in to those of out. Anything Scalable refuses is
// refused rather than read or written out of bounds. True when the target
// rectangle was written.
// The adjustments, done on each row as the scaler writes it.
struct Adjustments {
    int32_t brightness, contrast, saturation;
    SampleRange range;
};
void LumaHook(const void* context, uint8_t* row, size_t n) {
    const auto* a = static_cast<const Adjustments*>(context);
    AdjustLumaRow(row, n, a->brightness, a->contrast, a->range);
}
void ChromaHook(const void* context, uint8_t* row, size_t n) {
    const auto* a = static_cast<const Adjustments*>(context);
    AdjustChromaRow(row, n, a->contrast, a->saturation, a->range);
}

// The rectangles of src and dst (plane geometry and rectangle only) scaled
// from the planes of in to those of out. Anything Scalable refuses is
// refused rather than read or written out of bounds. True when the target
// rectangle was written. With adjust, the planes whose rows the scaler
// adjusted on the way are marked in adjusted (Y, V, U).
// The picture's size after the turn, for the checks.
PictureView TurnedGeometry(const PictureView& p, int32_t turn) {
    PictureView t = p;
    TurnedSize(turn, p.w, p.h, &t.w, &t.h);
    return t;
}

// The three planes of in, turned by turn, scaled in one pass (the
// rectangles in turned coordinates); the adjustments on the way.
void ScaleTurnedPlanes(const PlaneView& src, const PictureView& in, const PlaneView& dst, const PictureView& out,
                       int mode, ScaleScratch* scratch, int32_t turn, const Adjustments* adjust, bool* adjusted,
                       ScalePart part) {
    PlaneTurn t;
    TurnAxes(turn, &t.swap, &t.reverseRows, &t.reverseColumns);
    t.transpose = ActiveTurnKernels().transpose;
    RowHook luma, chroma;
    luma.fn = LumaHook, luma.context = adjust;
    chroma.fn = ChromaHook, chroma.context = adjust;
    PlaneView s = src, d = dst;
    s.pixels = in.y, s.stride = int32_t(in.yStride);
    d.pixels = out.y, d.stride = int32_t(out.yStride);
    t.width = in.w, t.height = in.h;
    ScalePlaneTurned(s, d, mode, t, *scratch, adjust ? &luma : nullptr, part);
    t.width = in.cw(), t.height = in.ch();
    s.pixels = in.v, s.stride = int32_t(in.vStride);
    d.pixels = out.v, d.stride = int32_t(out.vStride);
    ScaleChromaPlaneTurned(s, d, mode, t, *scratch, adjust ? &chroma : nullptr, part);
    s.pixels = in.u, s.stride = int32_t(in.uStride);
    d.pixels = out.u, d.stride = int32_t(out.uStride);
    ScaleChromaPlaneTurned(s, d, mode, t, *scratch, adjust ? &chroma : nullptr, part);
    if (adjust) adjusted[0] = adjusted[1] = adjusted[2] = true;
}

bool ScaleChecked(const PlaneView& src, const PictureView& in, const PlaneView& dst, const PictureView& out,
                  int mode, ScaleScratch* scratch, const Adjustments* adjust = nullptr, bool* adjusted = nullptr,
                  int32_t turn = kTurnIdentity, ScalePart part = {}) {
    if (!Scalable(src, TurnedGeometry(in, turn), dst, out, mode)) return false;
    // A turn still to do is done by the scale (the caller saw TurnedScaleRuns hold).
    if (turn != kTurnIdentity) {
        ScaleTurnedPlanes(src, in, dst, out, mode, scratch, turn, adjust, adjusted, part);
        return true;
    }
    PlaneView s = src, d = dst;
    s.pixels = in.y, s.stride = int32_t(in.yStride);
    d.pixels = out.y, d.stride = int32_t(out.yStride);
    if (adjust == nullptr) {
        if (ScalePlane(s, d, mode, scratch, part) == 0) return false;
        s.pixels = in.v, s.stride = int32_t(in.vStride);
        d.pixels = out.v, d.stride = int32_t(out.vStride);
        ScaleChromaPlane(s, d, mode, scratch, part);
        s.pixels = in.u, s.stride = int32_t(in.uStride);
        d.pixels = out.u, d.stride = int32_t(out.uStride);
        ScaleChromaPlane(s, d, mode, scratch, part);
        return true;
    }
    RowHook luma, chroma;
    luma.fn = LumaHook, luma.context = adjust;
    chroma.fn = ChromaHook, chroma.context = adjust;
    if (ScalePlane(s, d, mode, scratch, luma, &adjusted[0], part) == 0) return false;
    s.pixels = in.v, s.stride = int32_t(in.vStride);
    d.pixels = out.v, d.stride = int32_t(out.vStride);
    ScaleChromaPlane(s, d, mode, scratch, chroma, &adjusted[1], part);
    s.pixels = in.u, s.stride = int32_t(in.uStride);
    d.pixels = out.u, d.stride = int32_t(out.uStride);
    ScaleChromaPlane(s, d, mode, scratch, chroma, &adjusted[2], part);
    return true;
}

PlaneView WholeView(const PictureView& p) {
    PlaneView v;
    v.planeWidth = p.w;
    v.planeHeight = p.h;
    v.stride = p.w;
    v.bitsPerPixel = 12;
    v.width = p.w;
    v.height = p.h;
    return v;
}

void FillRows(uint8_t* plane, int64_t stride, int64_t w, int64_t h, uint8_t value) {
    if (w <= 0 || h <= 0) return;
    if (stride == w) {
        std::memset(plane, value, size_t(w * h));
        return;
    }
    for (int64_t r = 0; r < h; ++r) std::memset(plane + r * stride, value, size_t(w));
}

// black: the luma of black, 16 or 0 under full range.
void FillBlack(const PictureView& p, uint8_t black) {
    FillRows(p.y, p.yStride, p.w, p.h, black);
    FillRows(p.v, p.vStride, p.cw(), p.ch(), 128);
    FillRows(p.u, p.uStride, p.cw(), p.ch(), 128);
}

// One plane's samples outside columns [x0, x1) of rows [y0, y1), set to
// value; an empty rectangle leaves nothing inside. Contiguous rows take one
// fill per gap between the rectangle's rows.
void FillPlaneOutside(uint8_t* plane, int64_t stride, int64_t w, int64_t h, int64_t x0, int64_t y0, int64_t x1,
                      int64_t y1, uint8_t value) {
    if (w <= 0 || h <= 0) return;
    x0 = std::clamp<int64_t>(x0, 0, w), x1 = std::clamp<int64_t>(x1, x0, w);
    y0 = std::clamp<int64_t>(y0, 0, h), y1 = std::clamp<int64_t>(y1, y0, h);
    if (x0 == x1 || y0 == y1) {
        FillRows(plane, stride, w, h, value);
        return;
    }
    if (stride != w) {
        FillRows(plane, stride, w, y0, value);
        for (int64_t y = y0; y < y1; ++y) {
            std::memset(plane + y * stride, value, size_t(x0));
            std::memset(plane + y * stride + x1, value, size_t(w - x1));
        }
        FillRows(plane + y1 * stride, stride, w, h - y1, value);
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
void FillOutsideBlack(const PictureView& p, const PlaneView& r, uint8_t black) {
    const int64_t w = std::max(p.w, 0), h = std::max(p.h, 0);
    const int64_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    const bool empty = r.width <= 0 || r.height <= 0;
    const int64_t x = empty ? 0 : r.x, y = empty ? 0 : r.y;
    const int64_t rw = empty ? 0 : r.width, rh = empty ? 0 : r.height;
    FillPlaneOutside(p.y, p.yStride, w, h, x, y, x + rw, y + rh, black);
    const int64_t cx0 = x / 2, cx1 = cx0 + (rw + 1) / 2, cy0 = y / 2, cy1 = empty ? cy0 : (y + rh - 1) / 2 + 1;
    FillPlaneOutside(p.v, p.vStride, cw, ch, cx0, cy0, cx1, cy1, 128);
    FillPlaneOutside(p.u, p.uStride, cw, ch, cx0, cy0, cx1, cy1, 128);
}

// fn(band view, first row, end row, part) on every band of out, the bands
// at once; one part is the whole picture on the calling thread.
template <class Fn>
void ForBands(int parts, const PictureView& out, Fn fn) {
    if (parts <= 1) {
        fn(out, 0, out.h, 0);
        return;
    }
    auto run = [&](int part) {
        int begin = 0, end = 0;
        BandRows(out.h, part, parts, &begin, &end);
        if (begin < end) fn(BandView(out, begin, end), begin, end, part);
    };
    RunParts(parts, run);
}

// The same bands of two pictures of one size.
template <class Fn>
void ForBandPairs(int parts, const PictureView& out, const PictureView& in, Fn fn) {
    ForBands(parts, out, [&](const PictureView& band, int begin, int end, int) {
        fn(band, parts <= 1 ? in : BandView(in, begin, end));
    });
}

void FillBlackBands(int parts, const PictureView& out, uint8_t black) {
    ForBands(parts, out, [black](const PictureView& band, int, int, int) { FillBlack(band, black); });
}

// A scale in parts, each with its scratch; the same checks as ScaleChecked,
// made once for all of them.
bool ScaleParts(int parts, ScaleScratch* const* scratches, const PlaneView& src, const PictureView& in,
                const PlaneView& dst, const PictureView& out, int mode, const Adjustments* adjust = nullptr,
                bool* adjusted = nullptr, int32_t turn = kTurnIdentity) {
    if (parts <= 1) return ScaleChecked(src, in, dst, out, mode, scratches[0], adjust, adjusted, turn);
    if (!Scalable(src, TurnedGeometry(in, turn), dst, out, mode)) return false;
    // Whether the rows were adjusted on the way depends on the kernels'
    // level; should the level move while the parts run, they may disagree,
    // and the whole scale is done again on this thread.
    bool hooked[kMaxThreads][3] = {};
    auto run = [&](int part) {
        ScaleChecked(src, in, dst, out, mode, scratches[part], adjust, hooked[part], turn, ScalePart{part, parts});
    };
    RunParts(parts, run);
    for (int part = 1; part < parts; ++part)
        if (!std::equal(hooked[0], hooked[0] + 3, hooked[part]))
            return ScaleChecked(src, in, dst, out, mode, scratches[0], adjust, adjusted, turn);
    if (adjusted) std::copy(hooked[0], hooked[0] + 3, adjusted);
    return true;
}

void TurnPlanesBands(int parts, const PictureView& dst, const PictureView& src, int32_t turn) {
    if (parts <= 1) {
        TurnPlanes(dst, src, turn);
        return;
    }
    auto run = [&](int part) { TurnPlanesPart(dst, src, turn, part, parts); };
    RunParts(parts, run);
}

// The filter and flip bits in bands: the steps that map samples on their
// own run band by band, one after the other; the emboss reads the rows
// below its band as they were before it (kept in saved, w + 1 bytes a
// band), and the flip, which moves rows between bands, comes after all.
void FilterBands(int parts, const PictureView& out, int32_t filterFlags, int32_t flipFlags, SampleRange range,
                 std::unique_ptr<uint8_t[]>* saved, size_t* savedSize) {
    if (parts <= 1) {
        ApplyFilterAndFlipFlags(out, filterFlags, flipFlags, range);
        return;
    }
    if ((filterFlags & 0x3f) == 0 && (flipFlags & 3) == 0) return;
    const bool emboss = (filterFlags & QZ_FILTER_EMBOSS) != 0 && !out.empty();
    const size_t stride = size_t(out.w) + 1;
    size_t counts[kMaxThreads] = {};
    if (emboss) {
        if (*savedSize < stride * size_t(parts)) {
            saved->reset(new uint8_t[stride * size_t(parts)]);
            *savedSize = stride * size_t(parts);
        }
        ForBands(parts, out, [&](const PictureView& band, int begin, int, int part) {
            if (filterFlags & QZ_FILTER_GREY) ApplyGrey(band);
            counts[part] = SaveEmbossHead(out, begin, saved->get() + stride * size_t(part));
        });
    }
    if ((filterFlags & 0x3f) != 0 || (flipFlags & QZ_FLIP_MIRROR) != 0) {
        ForBands(parts, out, [&](const PictureView& band, int begin, int end, int part) {
            if (emboss) {
                // The band below is the next part's (bands are never empty).
                const bool last = end == out.h;
                const uint8_t* next = last ? nullptr : saved->get() + stride * size_t(part + 1);
                EmbossBand(out, range, begin, end, next, last ? 0 : counts[part + 1]);
            } else if (filterFlags & QZ_FILTER_GREY) {
                ApplyGrey(band);
            }
            if (filterFlags & QZ_FILTER_INVERT_CHROMA) InvertChroma(band);
            if (filterFlags & QZ_FILTER_THRESHOLD) ApplyThreshold(band, range);
            if (filterFlags & QZ_FILTER_INVERSE_THRESHOLD) ApplyInverseThreshold(band, range);
            if (filterFlags & QZ_FILTER_SEPIA) ApplySepia(band);
            if (flipFlags & QZ_FLIP_MIRROR) MirrorPicture(band);
        });
    }
    if (flipFlags & QZ_FLIP_VERTICAL) {
        auto run = [&](int part) { FlipPicturePart(out, part, parts); };
        RunParts(parts, run);
    }
}

}  // namespace

// The whole frame into the whole output: a plain copy when the sizes agree,
// otherwise (a decoder whose frames no longer match what it reported) a
// bilinear scale, so nothing outside either picture is touched. A copy does
// the adjustments, or else the mirror and flip, on the way, which gives the
// bytes of copying and then running them in one pass; the result says which
// it did. For the process's own picture from a decoder's picture the header
// and whatever the frame announces past its planes come along, as far as
// the picture holds them.
VideoProcess::Placed VideoProcess::PlaceWhole(const Frame& frame, const PictureView& out, YV12Picture* outPicture) {
    Placed done;
    const PictureView& in = frame.view;
    const bool packed = frame.packed != nullptr && outPicture != nullptr;
    if (frame.turn != kTurnIdentity) {
        if (frame.w() != out.w || frame.h() != out.h) return PlaceWhole(Upright(frame), out, outPicture);
        // The turn is the copy: one pass writes the output, and the steps
        // after it work there in place. The header is that of the turned frame.
        TurnPlanesBands(parts_, out, in, frame.turn);
        if (packed) {
            std::memcpy(outPicture, frame.packed, kHeaderSize);
            outPicture->header.biWidth = out.w;
            outPicture->header.biHeight = out.h;
            outPicture->header.biSizeImage = uint32_t(ImageSize(out.w, out.h));
        }
        done.placed = true;
        return done;
    }
    if (in.w != out.w || in.h != out.h) {
        done.placed = ScaleParts(parts_, Scratches(), WholeView(in), in, WholeView(out), out, QZ_SCALE_BILINEAR_2);
        return done;
    }
    done.adjusted = brightness != 0 || contrast != 0 || saturation != 0;
    // Mirror and flip move samples without changing them, so they commute
    // with every filter but the emboss, whose neighbour they would move.
    if (!done.adjusted && (filterFlags & QZ_FILTER_EMBOSS) == 0)
        done.flips = flipFlags & (QZ_FLIP_MIRROR | QZ_FLIP_VERTICAL);
    // Hue and gamma come right after the adjustments, in the same pass.
    done.toned = done.flips == 0 && (hue_ != 0 || gamma_ != 100);
    if (done.adjusted && done.toned) {
        ForBandPairs(parts_, out, in, [&](const PictureView& o, const PictureView& i) {
            AdjustToneCopy(o, i, brightness, contrast, saturation, sampleRange(), hue_,
                           gamma_ != 100 ? gammaTable_ : nullptr);
        });
    } else if (done.adjusted) {
        ForBandPairs(parts_, out, in, [&](const PictureView& o, const PictureView& i) {
            AdjustColorCopy(o, i, brightness, contrast, saturation, sampleRange());
        });
    } else if (done.flips != 0) {
        const bool mirror = (done.flips & QZ_FLIP_MIRROR) != 0, flip = (done.flips & QZ_FLIP_VERTICAL) != 0;
        if (parts_ <= 1) {
            MirrorFlipCopy(out, in, mirror, flip);
        } else {
            auto run = [&](int part) { MirrorFlipCopyPart(out, in, mirror, flip, part, parts_); };
            RunParts(parts_, run);
        }
    } else if (done.toned) {
        ForBandPairs(parts_, out, in, [&](const PictureView& o, const PictureView& i) {
            ApplyHueGammaCopy(o, i, hue_, gamma_ != 100 ? gammaTable_ : nullptr);
        });
    } else if (!packed || parts_ > 1) {
        // In parts the planes are copied at once, and the memcpy below only
        // brings the header and what follows the planes.
        ForBandPairs(parts_, out, in, [](const PictureView& o, const PictureView& i) { CopyPlanes(o, i); });
    }
    if (packed) {
        const size_t n = std::min(size_t(kHeaderSize) + frame.packed->header.biSizeImage, output_.size());
        const size_t planes = size_t(kHeaderSize + ImageSize(out.w, out.h));
        if (done.adjusted || done.flips != 0 || done.toned || parts_ > 1) {
            std::memcpy(outPicture, frame.packed, kHeaderSize);
            if (n > planes) std::memcpy(Bytes(outPicture) + planes, Bytes(frame.packed) + planes, n - planes);
        } else {
            std::memcpy(outPicture, frame.packed, n);
        }
        // A frame announcing more than the output holds: the header says what was copied.
        outPicture->header.biSizeImage = uint32_t(n - kHeaderSize);
    }
    done.placed = true;
    return done;
}

// Keeps the source view on the frame actually delivered: a decoder whose
// frame size changed is followed instead of being read with the old stride.
void VideoProcess::FollowFrameSize(int32_t width, int32_t height) {
    if (srcView_.planeWidth == width && srcView_.planeHeight == height) return;
    SetSourcePlane(width, height);
    if (!crop_) ApplyRectangleRule(0, 0, width, height, format_.width, format_.height);
}

bool VideoProcess::CropOutside(int32_t width, int32_t height) const {
    const int32_t l = std::max(crop_->left, 0), t = std::max(crop_->top, 0);
    const int32_t r = std::min(crop_->right, width), b = std::min(crop_->bottom, height);
    return r <= l || b <= t;
}

VideoProcess::Outcome VideoProcess::CropPath(const Frame& frame, const PictureView& out, Placed* placed) {
    // The crop was clamped to the frame size of its time; clamp again to this
    // frame, and keep the last output when nothing of it is left.
    // The crop is a rectangle of the turned frame, which the scale maps back
    // to the frame's own samples where the turn is still to do.
    const PictureView in = TurnedGeometry(frame.view, frame.turn);
    if (CropOutside(in.w, in.h)) {
        // The refill RefillBars would have done.
        if (target_ && brightness != 0) FillBlackBands(parts_, out, blackLuma());
        return Outcome::kKept;
    }
    const int32_t l = std::max(crop_->left, 0), t = std::max(crop_->top, 0);
    const int32_t r = std::min(crop_->right, in.w), b = std::min(crop_->bottom, in.h);
    if (!target_) {
        PlaneView src = WholeView(in);
        src.x = l;
        src.y = t;
        src.width = r - l;
        src.height = b - t;
        return ScaleParts(parts_, Scratches(), src, frame.view, WholeView(out), out, QZ_SCALE_BILINEAR_2, nullptr,
                          nullptr, frame.turn)
                   ? Outcome::kDone
                   : Outcome::kRefused;
    }
    FollowFrameSize(in.w, in.h);
    ApplyRectangleRule(l, t, r - l, b - t, format_.width, format_.height);
    return ScaleIntoTarget(frame, out, placed) ? Outcome::kDone : Outcome::kRefused;
}

// The views' rectangles from in to out after the bar refill. When the
// target rectangle is the whole output, the adjustments are done on each row
// as it is written, while it is in the cache, instead of in a pass of their
// own: the same bytes, as each step maps every sample on its own.
bool VideoProcess::ScaleIntoTarget(const Frame& frame, const PictureView& out, Placed* placed) {
    const PictureView& in = frame.view;
    RefillBars(TurnedGeometry(in, frame.turn), out);
    const bool whole = dstView_.x == 0 && dstView_.y == 0 && dstView_.width == out.w && dstView_.height == out.h;
    if (!whole || (brightness == 0 && contrast == 0 && saturation == 0))
        return ScaleParts(parts_, Scratches(), srcView_, in, dstView_, out, target_->scaleMode, nullptr, nullptr,
                          frame.turn);
    const Adjustments a{brightness, contrast, saturation, sampleRange()};
    bool adjusted[3] = {false, false, false};
    if (!ScaleParts(parts_, Scratches(), srcView_, in, dstView_, out, target_->scaleMode, &a, adjusted, frame.turn))
        return false;
    // Planes the plain scaler wrote get their adjustments now.
    if (!adjusted[0] || !adjusted[1] || !adjusted[2])
        ForBands(parts_, out, [&](const PictureView& band, int, int, int) {
            AdjustColorPlanes(band, brightness, contrast, saturation, !adjusted[0], !adjusted[2], !adjusted[1],
                              sampleRange());
        });
    placed->adjusted = true;
    return true;
}

// Bars refilled black at every frame: every step reaches them once, and no
// earlier picture stays in them. With brightness the whole picture is
// refilled, unless the scale about to run writes every sample of it anyway.
void VideoProcess::RefillBars(const PictureView& in, const PictureView& out) const {
    if (brightness == 0) {
        FillOutsideBlack(out, dstView_, blackLuma());
        return;
    }
    const bool whole = dstView_.x == 0 && dstView_.y == 0 && dstView_.width == out.w && dstView_.height == out.h;
    if (!whole || !Scalable(srcView_, in, dstView_, out, target_->scaleMode)) FillBlackBands(parts_, out, blackLuma());
}

void VideoProcess::DrawWatermark(const Watermark& wm, const PictureView& out) const {
    RECT r{};
    if (wm.rect) {
        r = *wm.rect;
        if (crop_) OffsetRect(&r, -crop_->left, -crop_->top);
    }
    const RECT* placed = wm.rect ? &r : nullptr;
    const int32_t position = wm.rect ? 0 : wmPosition_;
    if (parts_ <= 1) {
        BlendOverlay(out, wm.picture.get(), placed, wm.opacity, position);
        return;
    }
    auto run = [&](int part) { BlendOverlay(out, wm.picture.get(), placed, wm.opacity, position, part, parts_); };
    RunParts(parts_, run);
}

bool VideoProcess::Forced(int32_t fw, int32_t fh) const {
    return target_ && (target_->aspectMode != QZ_ASPECT_NONE || fw != target_->width || fh != target_->height);
}

bool VideoProcess::CopyPath(int32_t fw, int32_t fh) const {
    return !crop_ && fw == format_.width && fh == format_.height && !Forced(fw, fh);
}

int VideoProcess::Frame::w() const { return TurnSwapsSides(turn) ? view.h : view.w; }
int VideoProcess::Frame::h() const { return TurnSwapsSides(turn) ? view.w : view.h; }

VideoProcess::Frame VideoProcess::FrameOf(YV12Picture* picture) const {
    Frame f;
    if (PictureUsable(picture)) {
        f.view = ViewOf(picture);
        f.packed = picture;
        f.turn = orientation_;
    }
    return f;
}

// A decoder's turned frame keeps its header, with the turned size and only
// the planes counted; the picture is kept for the next frame of that size.
VideoProcess::Frame VideoProcess::Upright(const Frame& frame) {
    if (!frame || frame.turn == kTurnIdentity) return frame;
    const int w = frame.w(), h = frame.h();
    const int64_t image = ImageSize(w, h);
    if (!turned_ || turned_.size() != size_t(kHeaderSize + image))
        turned_ = PictureBuffer::Allocate(uint64_t(kHeaderSize + image));
    YV12Picture* t = turned_.get();
    if (frame.packed != nullptr)
        std::memcpy(t, frame.packed, kHeaderSize);
    else
        std::memset(t, 0, kHeaderSize);
    t->header.biWidth = w;
    t->header.biHeight = h;
    t->header.biSizeImage = uint32_t(image);
    Frame upright;
    upright.view = ViewOf(t);
    upright.packed = frame.packed != nullptr ? t : nullptr;
    TurnPlanesBands(parts_, upright.view, frame.view, frame.turn);
    return upright;
}

// The scale does the turn on its way where its fast kernels run; else the
// frame is turned first.
VideoProcess::Frame VideoProcess::ScaledFrame(const Frame& frame, const PictureView& out) {
    PlaneView target;
    target.width = out.w, target.height = out.h;
    return TurnedScaleRuns(target) ? frame : Upright(frame);
}

int VideoProcess::PartsFor(const PictureView& out) const {
    const int n = threads_ == 0 ? AutomaticThreads(int64_t(out.w) * out.h) : threads_;
    // Bands of at least two rows: none is empty.
    return std::max(1, std::min(n, out.h / 2));
}

ScaleScratch* const* VideoProcess::Scratches() {
    scratches_[0] = &scratch_;
    for (int p = 1; p < parts_; ++p) {
        if (!partScratch_[p - 1]) partScratch_[p - 1] = std::make_unique<ScaleScratch>();
        scratches_[p] = partScratch_[p - 1].get();
    }
    return scratches_;
}

bool VideoProcess::Idle() const {
    return LeavesPicture(bool(imageWm_.picture), bool(resourceWm_.picture)) && orientation_ == kTurnIdentity &&
           hue_ == 0 && gamma_ == 100;
}

// Steps 4 to 9 into out, on the copy path or not as decided at the start of
// the call. first is the frame of the call; the scale and crop paths place
// the frame of next() instead.
template <class Next>
VideoProcess::Outcome VideoProcess::RunPipeline(const Frame& first, Next next, bool copyPath, const PictureView& out,
                                                YV12Picture* outPicture) {
    parts_ = PartsFor(out);
    // A copy that covers every plane leaves nothing of the black refill.
    const bool copyCoversAll = copyPath && first && first.w() == out.w && first.h() == out.h;
    // On the paths to a target the refill waits for the target rectangle (RefillBars).
    const bool toTarget = target_ && (crop_ || !copyPath);
    if (brightness != 0 && !copyCoversAll && !toTarget) FillBlackBands(parts_, out, blackLuma());
    auto keep = [&] {
        if (brightness != 0 && toTarget) FillBlackBands(parts_, out, blackLuma());
        return Outcome::kKept;
    };
    Placed placed;

    if (crop_) {
        const Frame frame = ScaledFrame(next(), out);
        if (!frame) return keep();
        // A refused scale still goes through the steps below, on what the output held.
        const Outcome o = CropPath(frame, out, &placed);
        if (o == Outcome::kKept) return o;
        placed.placed = o == Outcome::kDone;
    } else if (copyPath) {
        if (!first) return Outcome::kKept;
        placed = PlaceWhole(first, out, outPicture);
    } else {
        const Frame frame = target_ ? ScaledFrame(next(), out) : Upright(next());
        if (!frame) return keep();
        if (target_) {
            FollowFrameSize(frame.w(), frame.h());
            placed.placed = ScaleIntoTarget(frame, out, &placed);
        } else {
            placed = PlaceWhole(frame, out, outPicture);
        }
    }

    // The adjustments and the tone map every sample on its own: one pass of bands.
    const bool tone = !placed.toned && (hue_ != 0 || gamma_ != 100);
    if (!placed.adjusted || tone)
        ForBands(parts_, out, [&](const PictureView& band, int, int, int) {
            const uint8_t* gamma = gamma_ != 100 ? gammaTable_ : nullptr;
            if (!placed.adjusted && tone)
                AdjustToneCopy(band, band, brightness, contrast, saturation, sampleRange(), hue_, gamma);
            else if (!placed.adjusted)
                AdjustColor(band, brightness, contrast, saturation, sampleRange());
            else if (tone)
                ApplyHueGamma(band, hue_, gamma);
        });
    FilterBands(parts_, out, filterFlags, flipFlags & ~placed.flips, sampleRange(), &embossSaved_, &embossSavedSize_);
    if (imageWm_.picture) DrawWatermark(imageWm_, out);
    if (resourceWm_.picture && resourceWatermarkShown != 0) DrawWatermark(resourceWm_, out);
    return placed.placed ? Outcome::kDone : Outcome::kRefused;
}

YV12Picture* VideoProcess::GetFrame() {
    YV12Picture* picture = decoder_->GetFrame();
    int32_t fw = 0, fh = 0;
    DecoderSize(&fw, &fh);

    if (!output_) {
        if (crop_ || Forced(fw, fh))
            AllocOutputPicture(format_.width, format_.height);
        else if (Idle())
            return picture;
        else
            AllocOutputPicture(fw, fh);
    }
    const bool copyPath = CopyPath(fw, fh);
    if (!crop_ && !target_ && !copyPath) {
        // No target and a decoder whose size changed: follow it, as the host
        // would see the new size from the bare decoder, before any frame
        // arrives, so that the output always has the size reported.
        format_.width = fw;
        format_.height = fh;
        if (Width(output_.get()) != std::max(fw, 0) || Height(output_.get()) != std::max(fh, 0))
            AllocOutputPicture(fw, fh);
    }
    // Asking again is deliberate: the scale and crop paths place the frame of
    // a second GetFrame call, so a decoder sees two calls per frame on these
    // paths (one on the copy path), and one that hands out a new frame at
    // each call is placed with the newer one.
    auto next = [this] { return FrameOf(decoder_->GetFrame()); };
    YV12Picture* out = output_.get();
    RunPipeline(FrameOf(picture), next, copyPath, ViewOf(out), out);
    return out;
}

bool VideoProcess::OutputSize(int32_t inWidth, int32_t inHeight, int32_t* width, int32_t* height) const {
    int32_t w = 0, h = 0;
    TurnedSize(orientation_, inWidth, inHeight, &w, &h);
    return UprightOutputSize(w, h, width, height);
}

bool VideoProcess::UprightOutputSize(int32_t inWidth, int32_t inHeight, int32_t* width, int32_t* height) const {
    // Without a target or crop the output follows the frame, as GetFrame
    // follows a decoder's frame size.
    const bool own = target_ || crop_;
    *width = own ? format_.width : inWidth;
    *height = own ? format_.height : inHeight;
    return *width > 0 && *height > 0;
}

namespace {

// A host's planes as a view: null when they cannot be one (a null pointer, a
// size below 1, a stride below its plane's width).
bool HostView(const QZXPlanes& p, PictureView* v) {
    if (p.y == nullptr || p.u == nullptr || p.v == nullptr || p.width <= 0 || p.height <= 0) return false;
    const int cw = ChromaWidth(p.width);
    if (p.yStride < p.width || p.uStride < cw || p.vStride < cw) return false;
    v->y = p.y, v->u = p.u, v->v = p.v;
    v->w = p.width, v->h = p.height;
    v->yStride = p.yStride, v->uStride = p.uStride, v->vStride = p.vStride;
    return true;
}

}  // namespace

bool VideoProcess::ProcessPlanes(const QZXPlanes* in, const QZXPlanes* out, bool* usedOwnPicture) {
    if (usedOwnPicture) *usedOwnPicture = false;
    PictureView host;
    if (out == nullptr || !HostView(*out, &host)) return false;
    // No input (null, or a null Y plane) is a call without a frame; input
    // planes that are present but unusable are refused.
    Frame frame;
    const bool noFrame = in == nullptr || in->y == nullptr;
    if (!noFrame && !HostView(*in, &frame.view)) return false;
    // The passes read the input while they write the output, which overlapping
    // planes would corrupt: they are refused.
    if (!noFrame && host.Overlaps(frame.view)) return false;
    // The input's size plays the part of the decoder's format; without a
    // frame the output's size stands in for it. The decoder is not asked.
    int32_t fw = out->width, fh = out->height;
    if (!noFrame) {
        frame.turn = orientation_;
        fw = frame.w(), fh = frame.h();
    }
    int32_t ow = 0, oh = 0;
    if (!UprightOutputSize(fw, fh, &ow, &oh) || ow != out->width || oh != out->height) return false;

    if (!outputStarted_ && !crop_ && !Forced(fw, fh) && Idle()) {
        // GetFrame would hand out the decoder's own frame.
        if (noFrame) return false;
        ForBandPairs(PartsFor(host), host, frame.view,
                     [](const PictureView& o, const PictureView& i) { CopyPlanes(o, i); });
        return true;
    }
    outputStarted_ = true;
    const bool copyPath = CopyPath(fw, fh);
    if (!crop_ && !target_ && !copyPath) {
        format_.width = fw;
        format_.height = fh;
        if (output_ && (Width(output_.get()) != fw || Height(output_.get()) != fh)) output_.reset();
    }
    auto next = [&frame] { return frame; };
    // Where the result depends on the last output (no frame, a crop outside
    // the frame, a scale that wrote nothing), the process's own picture
    // carries it: the pipeline runs there and the picture is copied out.
    const ScaleKernel k = target_ ? ScaleKernelFor(target_->scaleMode) : ScaleKernel::kBilinear;
    const bool refused = target_ && (crop_ || !copyPath) && k != ScaleKernel::kNearest &&
                         k != ScaleKernel::kBilinear;
    const bool kept = noFrame || (crop_ && CropOutside(fw, fh)) || refused;
    if (!kept && RunPipeline(frame, next, copyPath, host, nullptr) == Outcome::kDone) return true;
    if (usedOwnPicture) *usedOwnPicture = true;
    if (!output_) AllocOutputPicture(ow, oh);
    YV12Picture* own = output_.get();
    RunPipeline(frame, next, copyPath, ViewOf(own), own);
    ForBandPairs(PartsFor(host), host, ViewOf(own),
                 [](const PictureView& o, const PictureView& i) { CopyPlanes(o, i); });
    return true;
}

}  // namespace qz
