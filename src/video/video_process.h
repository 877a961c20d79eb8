// SPDX-License-Identifier: BSD-2-Clause
// The video process object: wraps a decoder, owns the output picture, the
// settings and the watermarks, and post-processes every frame.
#pragma once

#include <cstdint>
#include <memory>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "interface/color_tables.h"
#include "interface/records.h"
#include "scale/plane_scaler.h"
#include "scale/plane_view.h"
#include "video/band_pool.h"

namespace qz {

// Narrows or lowers rect, centred, to the aspect chosen by mode for a source
// of width x height. Mode 0, or a zero size, leaves it unchanged.
void ComputeAspectRect(RECT* rect, int32_t width, int32_t height, int32_t mode);

class VideoProcess : public VideoDecoder {
public:
    VideoProcess(VideoDecoder* decoder, const OutputTarget* target);
    ~VideoProcess() override;
    VideoProcess(const VideoProcess&) = delete;
    VideoProcess& operator=(const VideoProcess&) = delete;

    // The decoder interface.
    int32_t Slot1(void* arg) override;
    int32_t Slot2(int32_t a, int32_t b, int32_t c) override;
    VideoFormat* GetFormat() override;
    YV12Picture* GetPicture() override;
    int32_t Slot5(double value, int32_t flag) override;
    int32_t Slot6(int32_t a, int32_t b, int32_t c) override;
    YV12Picture* GetFrame() override;
    int32_t Slot8(void* arg) override;
    int32_t Slot9(void* arg) override;

    void SetCropRect(const RECT* rect);

    // The frame pipeline on a host's planes instead of the decoder's frame:
    // the output size for a frame of inWidth x inHeight (false when it has no
    // samples), and one frame from in into out (false, nothing done, when the
    // planes or their sizes do not fit).
    bool OutputSize(int32_t inWidth, int32_t inHeight, int32_t* width, int32_t* height) const;
    // The same for a frame already turned.
    bool UprightOutputSize(int32_t inWidth, int32_t inHeight, int32_t* width, int32_t* height) const;
    // usedOwnPicture, when given, says whether the call went through the
    // process's own picture (a result that depends on the last one).
    bool ProcessPlanes(const QZXPlanes* in, const QZXPlanes* out, bool* usedOwnPicture = nullptr);
    void AllocOutputPicture(int32_t width, int32_t height);

    // Watermark loaders.
    void SetWatermarkResource(HMODULE module, const wchar_t* name, const RECT* rect, int32_t opacity);
    void SetWatermarkResource(HMODULE module, const wchar_t* name, int32_t position, int32_t opacity);
    void SetWatermarkImage(const BITMAPINFOHEADER* lpbi, const void* bits, const RECT* rect, int32_t opacity);
    void SetWatermarkImage(const BITMAPINFOHEADER* lpbi, const void* bits, int32_t position, int32_t opacity);

    // Extensions of the interface (QZ_DataProcessExt.h).
    bool SetSourcePixelAspect(int32_t num, int32_t den);
    void Placement(RECT* source, RECT* target);
    // The turn of the decoder's frames (QZX_ORIENTATION_*): the crop is
    // clamped again against the turned size, as if it were set again.
    bool SetOrientation(int32_t method);
    int32_t orientation() const { return orientation_; }
    // Hue in degrees (-180..180) and gamma in hundredths (1..1000).
    bool SetHue(int32_t degrees);
    bool SetGamma(int32_t hundredths);
    // The matrix and range (QZX_MATRIX_*, QZX_RANGE_*) of the watermarks
    // loaded from now on, of captures, and the clamps and black of the range.
    bool SetColorimetry(int32_t matrix, int32_t range);
    const Colorimetry& colorimetry() const { return colorimetry_; }
    SampleRange sampleRange() const { return colorimetry_.range; }
    // Black luma of the range: 16, or 0 under full range (chroma 128 in both).
    uint8_t blackLuma() const { return colorimetry_.range == SampleRange::kFull ? 0 : 16; }
    // Threads for each frame: 1 (the default) the calling thread alone, 0
    // chosen from the output size, else up to kMaxThreads.
    bool SetThreads(int32_t n);
    int32_t threads() const { return threads_; }
    void SetDiagnosticRoute(QZXDiagnosticFn fn, void* user) {
        diagnostic_ = fn;
        diagnosticUser_ = user;
    }
    // One diagnostic line, printf style: to standard output, or where the host routed it.
    void Diagnostic(const char* format, ...) const;

    // Snapshot of the decoder's current frame; 1 when the file was written.
    int32_t CapturePicture(const wchar_t* path, int32_t jpeg, int32_t drawWatermark);

    // Settings, stored unchanged by the exports.
    int32_t brightness = 0;
    int32_t contrast = 0;
    int32_t saturation = 0;
    int32_t resourceWatermarkShown = 1;
    int32_t filterFlags = 0;
    int32_t flipFlags = 0;

    struct Watermark {
        PictureBuffer picture;       // watermark form, null when not loaded
        std::unique_ptr<RECT> rect;  // null: placed by the position code
        int32_t opacity = 100;
    };

    enum class WatermarkKind { Resource, Image };
    // Runs a loader of that kind; if it throws, the watermark it was replacing
    // and the position code are put back. A loader that returns keeps its own
    // result, except that a refused resource leaves the previous picture in
    // place, as the resource loader does itself.
    template <typename Load>
    void LoadKeepingOnFailure(WatermarkKind kind, Load load) noexcept;

private:
    // Tests and fuzz targets look at the private state through it.
    friend struct VideoProcessInspector;

    // Sets both views' rectangles from a source region and the output size.
    void ApplyRectangleRule(int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t tw, int32_t th);
    // Nothing to do to a picture: the adjustments and the filter and flip
    // flags (any bit, defined or not) are 0 and neither of the watermarks
    // named is set. The frame pipeline is idle when this holds for both
    // watermarks, shown or not; the capture converts the frame itself when it
    // holds for the watermark it would draw.
    bool LeavesPicture(bool imageWatermark, bool resourceWatermark) const;
    // A frame to place: its planes, and the decoder's picture they belong to
    // (null for a host's planes). Empty when there is no usable frame.
    // turn is the orientation still to be applied to view; w() and h() are
    // the size after it.
    struct Frame {
        PictureView view;
        YV12Picture* packed = nullptr;
        int32_t turn = 0;
        explicit operator bool() const { return view.y != nullptr; }
        int w() const;
        int h() const;
    };
    Frame FrameOf(YV12Picture* picture) const;
    // The frame turned into the process's turned picture (a frame without a
    // turn as it is).
    Frame Upright(const Frame& frame);
    // The frame for the scale and crop paths into out: its turn left to the
    // scale where the scale can do it, else Upright.
    Frame ScaledFrame(const Frame& frame, const PictureView& out);
    // The decoder's format size after the turn; false without a format.
    bool DecoderSize(int32_t* width, int32_t* height) const;
    // The pipeline's idle test: nothing to do and no turn.
    bool Idle() const;
    // The parts the frame into out runs in.
    int PartsFor(const PictureView& out) const;
    // The scratch of every part of this frame, the first scratch_.
    ScaleScratch* const* Scratches();
    // How a run left the output: fully written, left as it was (no frame, or a
    // crop outside it), or with the target rectangle not written (a scale mode
    // or rectangles the scaler refuses).
    enum class Outcome { kDone, kKept, kRefused };
    template <class Next>
    Outcome RunPipeline(const Frame& first, Next next, bool copyPath, const PictureView& out,
                        YV12Picture* outPicture);
    bool Forced(int32_t fw, int32_t fh) const;
    bool CopyPath(int32_t fw, int32_t fh) const;
    bool CropOutside(int32_t width, int32_t height) const;
    void DrawWatermark(const Watermark& wm, const PictureView& out) const;
    // What a whole-frame placement did beside the copy: the adjustments, or
    // the flip bits (QZ_FLIP_MIRROR, QZ_FLIP_VERTICAL) that are then not run
    // again; placed is false when nothing was written.
    struct Placed {
        bool adjusted = false;
        bool toned = false;  // hue and gamma done by the copy
        int32_t flips = 0;
        bool placed = false;
    };
    Placed PlaceWhole(const Frame& frame, const PictureView& out, YV12Picture* outPicture);
    Outcome CropPath(const Frame& frame, const PictureView& out, Placed* placed);
    void FollowFrameSize(int32_t width, int32_t height);
    // The source view's plane: frames of width x height, packed rows.
    void SetSourcePlane(int32_t width, int32_t height);
    void RefillBars(const PictureView& in, const PictureView& out) const;
    bool ScaleIntoTarget(const Frame& frame, const PictureView& out, Placed* placed);

    PoolHold poolHold_;  // first in, last out: the pool outlives every part of a frame
    VideoDecoder* decoder_;
    VideoFormat format_{};
    Watermark resourceWm_;
    int32_t wmPosition_ = 0;
    Watermark imageWm_;
    PictureBuffer output_;
    // Whether GetFrame would hold an output picture now: from the first frame
    // that is not idle until the picture is released. The strided entry
    // writes into the host's planes instead, so it keeps count with this.
    bool outputStarted_ = false;
    std::unique_ptr<RECT> crop_;
    std::unique_ptr<OutputTarget> target_;
    PlaneView srcView_;
    PlaneView dstView_;
    ScaleScratch scratch_;  // the fast scalers' working rows, reused by every frame
    int32_t parNum_ = 1, parDen_ = 1;  // the frames' pixel aspect, reduced
    int32_t orientation_ = 0;
    PictureBuffer turned_;  // the turned frame for the scale and crop paths, reused
    int32_t hue_ = 0;
    int32_t gamma_ = 100;
    uint8_t gammaTable_[256] = {};
    Colorimetry colorimetry_;
    QZXDiagnosticFn diagnostic_ = nullptr;
    void* diagnosticUser_ = nullptr;
    int32_t threads_ = 1;
    int parts_ = 1;  // of the frame being made
    std::unique_ptr<ScaleScratch> partScratch_[kMaxThreads - 1];
    ScaleScratch* scratches_[kMaxThreads] = {};
    std::unique_ptr<uint8_t[]> embossSaved_;  // the emboss's rows below each band
    size_t embossSavedSize_ = 0;
};

template <typename Load>
void VideoProcess::LoadKeepingOnFailure(WatermarkKind kind, Load load) noexcept {
    Watermark& wm = kind == WatermarkKind::Image ? imageWm_ : resourceWm_;
    PictureBuffer picture = std::move(wm.picture);
    std::unique_ptr<RECT> rect = std::move(wm.rect);
    const int32_t opacity = wm.opacity, position = wmPosition_;
    try {
        load();
    } catch (...) {
        wm.picture = std::move(picture);
        wm.rect = std::move(rect);
        wm.opacity = opacity;
        wmPosition_ = position;
        return;
    }
    if (!wm.picture && kind == WatermarkKind::Resource) wm.picture = std::move(picture);
}

}  // namespace qz
