// SPDX-License-Identifier: BSD-2-Clause
// The settings a plugin host exposes, their names, and a process object
// configured from them. Shared by the GStreamer elements and the VLC module
// so that both offer the same names, ranges and meanings.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "frame_adapter.h"
#include "setting_names.h"
#include "watermark_image.h"

namespace qzhost {

// Every setting a plugin exposes, with the library's own values.
struct Settings {
    int width = 0, height = 0;       // 0: not set (a target needs both)
    int method = QZ_SCALE_BILINEAR;  // QZ_SCALE_BILINEAR or QZ_SCALE_NEAREST
    int aspect = QZ_ASPECT_NONE;     // QZ_ASPECT_* value
    int cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;  // pixels off each edge
    int brightness = 0, contrast = 0, saturation = 0;
    int filters = 0;  // QZ_FILTER_* bits
    bool mirror = false, flip = false;
    std::string watermark;          // PNG with alpha or 32-bit BMP; empty: none
    std::shared_ptr<const WatermarkFile> watermarkFile;  // its contents, when read with SetWatermark
    int watermarkPosition = 5;      // position code 1..9 (5: centre)
    std::string watermarkRect;      // "L,T,R,B"; empty: use the position
    int watermarkOpacity = 100;     // 0..100
    int watermarkSize = kDefaultWatermarkSize;      // by position: kWatermarkNative or kWatermarkFit
    int watermarkMargin = kDefaultWatermarkMargin;  // native size: pixels from the edges
    std::string resourceWatermark;  // a "Y41A" file; empty: none
    std::shared_ptr<const WatermarkFile> resourceFile;  // its contents, when read with SetResourceWatermark
    bool hideResourceWatermark = false;
    int snapshotPicture = kSnapshotOutput;  // what a snapshot shows
    int hue = 0;                            // degrees, -180..180
    int gamma = 100;                        // hundredths, 1..1000
    int videoDirection = kDirectionAuto;    // QZX_ORIENTATION_* or kDirectionAuto
    int threads = 0;                        // per frame; 0: chosen from the output size
    // Not a setting: the turn the stream's own tags, display matrix or frame
    // ask for (QZX_ORIENTATION_*), which the auto direction follows.
    int streamDirection = QZX_ORIENTATION_IDENTITY;
    int colorimetry = kColorimetryAuto;  // a kColorimetries value
    // Not a setting: the colorimetry the stream's caps, format or frames say,
    // which the auto colorimetry follows.
    int streamColorimetry = kColorimetryBt601;

    bool operator==(const Settings& o) const;
    bool operator!=(const Settings& o) const { return !(*this == o); }
};

// "grey,emboss" or "grey+emboss" ("" is 0); false on an unknown name.
bool ParseFilterList(const std::string& text, int* flags);
// "grey,emboss", in bit order.
std::string FilterListString(int flags);
// "L,T,R,B" of decimal integers; false when malformed.
bool ParseRect(const std::string& text, RECT* rect);

// Ranges shared by both plugins: those of qzproc's options.
constexpr int kMaxSize = 16384;
constexpr int kMinBrightness = -255, kMaxBrightness = 255;
constexpr int kMinPercent = -100, kMaxPercent = 1000;  // contrast and saturation

// The turn the frames get under s: the direction set, or the stream's under auto.
int AppliedDirection(const Settings& s);
// The colorimetry the frames are taken in under s (matrix + 3 * range): the
// one set, or the stream's under auto.
int AppliedColorimetry(const Settings& s);
// True for the turns that swap width and height.
bool SwapsSides(int direction);
// The size of a frame of w x h after the turn s gives it: everything after the
// turn (crop, target, placement) works on that size.
void TurnedSize(const Settings& s, int w, int h, int* tw, int* th);

// The crop rectangle of a turned frame of w x h, or false when the crop is not set
// or leaves nothing (the library then shows the whole frame).
bool CropRect(const Settings& s, int w, int h, RECT* rect);
// The output size of a frame of inWidth x inHeight under s: the target when
// width and height are both set, else the crop's size when a crop is set,
// else the input's.
void OutputSize(const Settings& s, int inWidth, int inHeight, int* outWidth, int* outHeight);
// True when no setting would change the picture or its size.
bool IsIdle(const Settings& s);
// What in s a frame of w x h cannot follow, one line each, so that nothing
// is ignored without a word: a width without a height (or the other way
// round), a crop that leaves nothing of the frame.
std::vector<std::string> SettingProblems(const Settings& s, int w, int h);
// Where the library puts a frame of w x h with pixels parNum:parDen under s:
// the rectangle of the turned frame read and the rectangle of the output it
// is scaled into. False when it cannot place it.
bool PlaceFrame(const Settings& s, int w, int h, int parNum, int parDen, RECT* source, RECT* target);
// A point of the output (x, y in pixels, continuous) back to the frame it
// came from, through mirror, flip, letterbox, scale, crop and turn; a point on a
// bar goes to the nearest edge of the picture. False when nothing is placed.
bool MapToSource(const Settings& s, int w, int h, int parNum, int parDen, double* x, double* y);

// A process object around a FrameFeeder, configured from Settings. One
// object serves one stream on one thread at a time.
class HostProcess {
public:
    // warn receives one line per problem (an unreadable watermark file, a
    // refused rectangle), once per change of the setting.
    explicit HostProcess(std::function<void(const std::string&)> warn);
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Applies s from the next frame on.
    void Configure(const Settings& s);
    // Reads a watermark path set without its file, when the next frame needs
    // it; without a reader such a watermark is not loaded, with a warning.
    void SetWatermarkReader(WatermarkReader reader) { reader_ = reader; }
    // The frames' pixel aspect (1:1 unless set): the source and fill aspects
    // place the picture by its shape on screen. From the next frame on.
    void SetPixelAspect(int num, int den);
    // Receives the library's diagnostic lines (without their line ending),
    // which otherwise go to standard output.
    void SetDiagnostic(std::function<void(const std::string&)> debug) { debug_ = std::move(debug); }
    const Settings& settings() const { return wanted_; }
    // Processes one frame; the result is owned by this object and has the
    // size OutputSize gives, or is null when the frame could not be processed.
    const YV12Picture* Process(const StridedFrame& in);
    // Processes one frame from in's planes straight into out's (of the size
    // OutputSize gives): nothing is copied on the way, and nothing is kept
    // for Snapshot (Feed does that). False when the frame could not be processed.
    bool ProcessInto(const StridedFrame& in, const StridedFrame& out);
    // Keeps a frame for Snapshot without processing it (a host passing
    // pictures through).
    bool Feed(const StridedFrame& in);
    // Makes the process object for frames of width x height before the first
    // frame, for a host that reports the output's format first; false when
    // it cannot.
    bool Announce(int width, int height);
    // The library's capture of the last frame fed: BMP or JPEG by the path's
    // ending (.bmp, .jpg or .jpeg, any case); false for another ending, no
    // frame yet, a path that is not UTF-8, or a failed write.
    bool Snapshot(const std::string& path, bool drawWatermark = false);
    // The picture this object makes of the last frame fed (what the host
    // sends on), written by the library's BMP or JPEG writer through a
    // process object of its own; false as for Snapshot.
    bool SnapshotOutput(const std::string& path);
    // The process object, null before the first frame.
    VideoDecoder* process() { return process_; }

private:
    struct Watermarks;
    bool Prepare();
    // Prepare, with allocation failure as false.
    bool PrepareNoThrow();
    void Rebuild();
    void ApplyPictureSettings();
    void LoadWatermarks();

    std::function<void(const std::string&)> warn_;
    std::function<void(const std::string&)> debug_;
    WatermarkReader reader_ = nullptr;
    int parNum_ = 1, parDen_ = 1, appliedParNum_ = 1, appliedParDen_ = 1;
    Settings wanted_, applied_;
    int appliedWidth_ = 0, appliedHeight_ = 0;
    FrameFeeder feeder_;
    VideoDecoder* process_ = nullptr;
    std::unique_ptr<Watermarks> marks_;
};

// The audio hosts' ranges and defaults.
constexpr int kMinVolume = 0, kMaxVolume = 1000, kDefaultVolume = 100;  // percent
constexpr int kMinAudioRate = 1000, kMaxAudioRate = 384000;

}  // namespace qzhost
