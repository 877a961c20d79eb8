// SPDX-License-Identifier: BSD-2-Clause
#include "host_settings.h"

#include <algorithm>
#include "QZ_DataProcessExt.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "QZ_Resource.h"
#include "settings_table.h"

namespace qzhost {

// Turns a host's settings into a configured video process object and keeps that object in step
// with them. Configure stores the wanted settings; the next frame or announced size reaches
// Prepare, which compares wanted with applied and then rebuilds the object, updates it in place or
// leaves it alone. The free functions hold the shared geometry: the turn comes first, then the
// crop in turned coordinates, then the target size. Watermark files are held apart from the
// process object, so they outlive a rebuild. Equality of two Settings triggers the in-place
// update, so a field left out of it would take effect only along with some other change.
bool Settings::operator==(const Settings& o) const {
    return width == o.width && height == o.height && method == o.method && aspect == o.aspect &&
           cropLeft == o.cropLeft && cropTop == o.cropTop && cropRight == o.cropRight && cropBottom == o.cropBottom &&
           brightness == o.brightness && contrast == o.contrast && saturation == o.saturation &&
           filters == o.filters && mirror == o.mirror && flip == o.flip && watermark == o.watermark &&
           watermarkFile == o.watermarkFile &&
           watermarkPosition == o.watermarkPosition && watermarkRect == o.watermarkRect &&
           watermarkOpacity == o.watermarkOpacity && watermarkSize == o.watermarkSize &&
           watermarkMargin == o.watermarkMargin && resourceWatermark == o.resourceWatermark &&
           resourceFile == o.resourceFile && hideResourceWatermark == o.hideResourceWatermark &&
           snapshotPicture == o.snapshotPicture && hue == o.hue && gamma == o.gamma &&
           videoDirection == o.videoDirection && streamDirection == o.streamDirection &&
           colorimetry == o.colorimetry && streamColorimetry == o.streamColorimetry && threads == o.threads;
}

// Builds the flags in a local, so the caller's value stays untouched when a name is refused.
bool ParseFilterList(const std::string& text, int* flags) {
    int bits = 0;
    size_t start = 0;
    // The <= gives an empty text one pass with an empty name, which leaves 0. Empty names are
    // skipped: "grey,+emboss" yields "grey", "" and "emboss". After the last name start is size +
    // 1, which ends the loop before substr could throw.
    while (start <= text.size()) {
        size_t end = text.find_first_of(",+", start);
        if (end == std::string::npos) end = text.size();
        std::string name = text.substr(start, end - start);
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!name.empty()) {
            int bit = 0;
            bit = LookupNick(kFilters, kFilterCount, name);
            // Zero is refused along with negative results, since it would add no bit and the name
            // would vanish unnoticed.
            if (bit <= 0) return false;
            bits |= bit;
        }
        start = end + 1;
    }
    *flags = bits;
    return true;
}

std::string FilterListString(int flags) {
    std::string out;
    // The order comes from the table, not from the text once parsed, so "emboss,grey" and
    // "grey,emboss" print alike. Bits without a table entry are not printed.
    for (int i = 0; i < kFilterCount; ++i) {
        if ((flags & kFilters[i].value) == 0) continue;
        if (!out.empty()) out += ',';
        out += kFilters[i].nick;
    }
    return out;
}

bool ParseRect(const std::string& text, RECT* rect) { return ParseRectangle(text, rect); }

int AppliedDirection(const Settings& s) {
    // SameStructure compares this result, not the two fields: a stream tag that changes while a
    // direction is set explicitly causes no rebuild.
    const int d = s.videoDirection == kDirectionAuto ? s.streamDirection : s.videoDirection;
    // Anything else (GStreamer's custom, an unknown tag) leaves the frame as it is.
    return d >= QZX_ORIENTATION_IDENTITY && d <= QZX_ORIENTATION_UR_LL ? d : QZX_ORIENTATION_IDENTITY;
}

int AppliedColorimetry(const Settings& s) {
    // Like the direction, the resolved value is what SameWatermarks compares, so going from auto
    // to the same colorimetry set by hand loads nothing again.
    const int c = s.colorimetry == kColorimetryAuto ? s.streamColorimetry : s.colorimetry;
    // Anything unknown is the library's own.
    return c >= 0 && c < kColorimetryAuto ? c : kColorimetryBt601;
}

bool SwapsSides(int direction) {
    // The quarter turns and the two diagonal mirrors. The half turn and the plain mirrors keep
    // width as width.
    return direction == QZX_ORIENTATION_90R || direction == QZX_ORIENTATION_90L ||
           direction == QZX_ORIENTATION_UL_LR || direction == QZX_ORIENTATION_UR_LL;
}

void TurnedSize(const Settings& s, int w, int h, int* tw, int* th) {
    const bool swap = SwapsSides(AppliedDirection(s));
    *tw = swap ? h : w;
    *th = swap ? w : h;
}

bool CropRect(const Settings& s, int w, int h, RECT* rect) {
    return CropFromEdges(s.cropLeft, s.cropTop, s.cropRight, s.cropBottom, w, h, rect);
}

void OutputSize(const Settings& s, int inWidth, int inHeight, int* outWidth, int* outHeight) {
    // The sizes go in by value, so the same variables can take the result. From here on they are
    // the turned size: 1920x1080 under a quarter turn is 1080x1920, and the crop is measured on
    // that.
    TurnedSize(s, inWidth, inHeight, &inWidth, &inHeight);
    RECT crop;
    // A complete target wins over the crop, which then just chooses what is scaled into it. A
    // width or height alone falls through to the other cases.
    if (s.width > 0 && s.height > 0) {
        *outWidth = s.width;
        *outHeight = s.height;
    } else if (CropRect(s, inWidth, inHeight, &crop)) {
        *outWidth = crop.right - crop.left;
        *outHeight = crop.bottom - crop.top;
    } else {
        *outWidth = inWidth;
        *outHeight = inHeight;
    }
}

bool IsIdle(const Settings& s) {
    // A width without a height counts as idle because it has no effect, and so do settings that
    // need another one to matter, such as opacity or margin. Gamma is neutral at 100, not 0. A
    // watermark path makes this false even if its file cannot be loaded, and so does a turn that
    // comes from the stream alone.
    return !(s.width > 0 && s.height > 0) && s.cropLeft <= 0 && s.cropTop <= 0 && s.cropRight <= 0 &&
           s.cropBottom <= 0 && s.brightness == 0 && s.contrast == 0 && s.saturation == 0 && s.filters == 0 &&
           !s.mirror && !s.flip && s.watermark.empty() && s.resourceWatermark.empty() && s.hue == 0 &&
           s.gamma == 100 && AppliedDirection(s) == QZX_ORIENTATION_IDENTITY;
}

std::vector<std::string> SettingProblems(const Settings& s, int w, int h) {
    std::vector<std::string> out;
    // Replaces w and h, so the crop message below names the turned size, the one the crop is taken
    // from.
    TurnedSize(s, w, h, &w, &h);
    if ((s.width > 0) != (s.height > 0))
        out.push_back("width and height go together: with only " + std::string(s.width > 0 ? "width" : "height") +
                      " set, the size is not changed");
    RECT crop;
    // CropRect returns false both for no crop and for one that leaves nothing; this tells the two
    // apart, so that an unset crop is not reported.
    const bool anyCrop = s.cropLeft > 0 || s.cropTop > 0 || s.cropRight > 0 || s.cropBottom > 0;
    if (anyCrop && !CropRect(s, w, h, &crop))
        out.push_back("crop-left " + std::to_string(s.cropLeft) + ", crop-top " + std::to_string(s.cropTop) +
                      ", crop-right " + std::to_string(s.cropRight) + ", crop-bottom " +
                      std::to_string(s.cropBottom) + " leave nothing of the " + std::to_string(w) + "x" +
                      std::to_string(h) + " frame: the whole frame is shown");
    return out;
}

namespace {

// The settings whose change needs a fresh process object: its target and
// its crop (and the resource watermark's file, which the library's loader
// cannot take away again). The rest changes on the same object.
bool SameStructure(const Settings& a, const Settings& b) {
    // A field listed here costs a new process object when it changes. The image watermark is left
    // out, since LoadWatermarks can replace or remove it on a living object.
    return a.width == b.width && a.height == b.height && a.method == b.method && a.aspect == b.aspect &&
           a.cropLeft == b.cropLeft && a.cropTop == b.cropTop && a.cropRight == b.cropRight &&
           a.cropBottom == b.cropBottom && a.resourceWatermark == b.resourceWatermark &&
           a.resourceFile == b.resourceFile && AppliedDirection(a) == AppliedDirection(b);
}

// The settings the watermark loaders take: a change of them loads the
// watermarks again, from the images already in memory.
bool SameWatermarks(const Settings& a, const Settings& b) {
    // The file pointers are compared by identity, not by content: the same path read again into a
    // new object counts as a change. The colorimetry belongs here because the loaded watermarks
    // are converted with it. The hide flag does not, as ApplyPictureSettings sends it without a
    // reload.
    return a.watermark == b.watermark && a.watermarkPosition == b.watermarkPosition &&
           a.watermarkRect == b.watermarkRect && a.watermarkOpacity == b.watermarkOpacity &&
           a.watermarkSize == b.watermarkSize && a.watermarkMargin == b.watermarkMargin &&
           a.resourceWatermark == b.resourceWatermark && a.watermarkFile == b.watermarkFile &&
           a.resourceFile == b.resourceFile && AppliedColorimetry(a) == AppliedColorimetry(b);
}

int32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    // Copied with memcpy because the offsets used, 18 and 22, are not multiples of four. The
    // caller must make sure that at + 4 bytes exist.
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Decodes UTF-8 into the wide string the library's paths take; false for
// bytes that are not UTF-8.
bool Utf8ToWide(const std::string& text, std::wstring* out) {
    // On failure out keeps what was decoded so far, so it is usable only after true.
    out->clear();
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp;
        int extra;
        // The lead byte tells how many bytes follow and holds the top bits of the code point. A
        // continuation byte in this place (0x80 to 0xBF) matches no branch and is refused.
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            return false;
        }
        // The last byte of the sequence is at i + extra and must lie inside the text. A path
        // ending in a lone 0xC3 gives 0 + 1 >= 1 and is refused before the read.
        if (i + size_t(extra) >= text.size() && extra > 0) return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes 0xC0 | 0x29 =
            // 0xE9.
            cp = (cp << 6) | (d & 0x3F);
        }
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // The minimum for each length refuses overlong forms, such as C0 80 for zero. Surrogates
        // are not characters in UTF-8, and a zero would cut the path short once it is passed on as
        // a C string.
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0) return false;
        // With a 16-bit wchar_t, code points above 0xFFFF need a surrogate pair: 0x1F600 less
        // 0x10000 is 0xF600, which gives 0xD83D and 0xDE00.
        if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
            out->push_back(wchar_t(0xD800 + ((cp - 0x10000) >> 10)));
            out->push_back(wchar_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out->push_back(wchar_t(cp));
        }
        i += size_t(extra) + 1;
    }
    return true;
}

bool EndsWith(const std::string& text, const char* suffix) {
    // Only the text is lowered, so the suffix must be given in lower case.
    const size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
    return true;
}

}  // namespace

// The watermark files in use, kept so that a rebuild does not read them again.
struct HostProcess::Watermarks {
    // A file that failed to load is kept too, with its error, which stops it from being read and
    // reported again on each load.
    std::shared_ptr<const WatermarkFile> image, resource;
    bool imageOnProcess = false;  // the process object holds an image watermark
    wchar_t resourceName[48] = {};
    // True while the library holds data under resourceName; that data must be unregistered before
    // it is replaced and when the host goes.
    bool registered = false;
};

HostProcess::HostProcess(std::function<void(const std::string&)> warn)
    : warn_(std::move(warn)), marks_(std::make_unique<Watermarks>()) {
    // One name per object: several hosts may live in one program.
    std::swprintf(marks_->resourceName, 48, L"QZHOST_WATERMARK_%p", static_cast<void*>(this));
}

HostProcess::~HostProcess() {
    // The process object is made around feeder_, so it has to go here, before the members are
    // destroyed. The resource name is given up after it, when no process object of this host is
    // left to use it.
    if (process_ != nullptr) PCDestroyVideoProcess(process_);
    if (marks_->registered) QZRegisterResource(nullptr, L"Y41A", marks_->resourceName, nullptr, 0);
}

void HostProcess::Configure(const Settings& s) { wanted_ = s; }

namespace {

std::shared_ptr<const WatermarkFile> ReadWith(WatermarkReader reader, const std::string& path, WatermarkKind kind) {
    if (reader != nullptr) return reader(path, kind);
    // Without a reader the result is still an object, carrying an error. LoadWatermarks reads the
    // error without testing for null, so a reader has to return an object as well.
    auto file = std::make_shared<WatermarkFile>();
    file->path = path;
    file->error = path + ": not read (this host reads no files)";
    return file;
}

}  // namespace

void HostProcess::SetPixelAspect(int num, int den) {
    // Unusable ratios count as square pixels.
    if (num < 1 || den < 1 || num > 65535 || den > 65535) num = den = 1;
    // Stored for now; Prepare compares it with the applied pair and passes it on with the next
    // frame. One bad term resets both, so 4:0 becomes 1:1, not 4:1.
    parNum_ = num;
    parDen_ = den;
}

namespace {

// A decoder that only tells its frame size: enough for the library to place a frame.
class SizeOnlyDecoder : public VideoDecoder {
public:
    SizeOnlyDecoder(int w, int h) {
        format_.width = w;
        format_.height = h;
    }
    int32_t Slot1(void*) override { return 0; }
    int32_t Slot2(int32_t, int32_t, int32_t) override { return 0; }
    VideoFormat* GetFormat() override { return &format_; }
    // There is no picture to give: PlaceFrame asks the process object for its placement and never
    // for a frame.
    YV12Picture* GetPicture() override { return nullptr; }
    int32_t Slot5(double, int32_t) override { return 0; }
    int32_t Slot6(int32_t, int32_t, int32_t) override { return 0; }
    YV12Picture* GetFrame() override { return nullptr; }
    int32_t Slot8(void*) override { return 0; }
    int32_t Slot9(void*) override { return 0; }

private:
    VideoFormat format_{};
};

}  // namespace

bool PlaceFrame(const Settings& s, int w, int h, int parNum, int parDen, RECT* source, RECT* target) {
    // A process object of its own around a decoder that only tells the size.
    if (w <= 0 || h <= 0) return false;
    // Lives on the stack and must outlive the process object made around it, hence the destroy
    // call before the return.
    SizeOnlyDecoder decoder(w, h);
    OutputTarget t{s.width, s.height, s.method, s.aspect};
    // The same sequence as in Rebuild: target, pixel aspect, turn, crop. A step that moves the
    // picture has to be in both places, or the placement told here would differ from the frames.
    VideoDecoder* process = PCCreateVideoProcess(&decoder, s.width > 0 && s.height > 0 ? &t : nullptr);
    if (process == nullptr) return false;
    QZXSetSourcePixelAspect(process, parNum, parDen);
    QZXSetOrientation(process, AppliedDirection(s));
    int tw = 0, th = 0;
    TurnedSize(s, w, h, &tw, &th);
    RECT crop;
    if (CropRect(s, tw, th, &crop)) PCSetCropRect(process, &crop);
    const bool ok = QZXGetPlacement(process, source, target) == 1;
    PCDestroyVideoProcess(process);
    return ok;
}

bool MapToSource(const Settings& s, int w, int h, int parNum, int parDen, double* x, double* y) {
    RECT src, dst;
    if (!PlaceFrame(s, w, h, parNum, parDen, &src, &dst)) return false;
    const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    // Both are divisors below. On this and the earlier false return, x and y keep the caller's
    // values.
    if (dw <= 0 || dh <= 0) return false;
    int outW = 0, outH = 0;
    // The whole output with its bars, not just the picture in it, because the mirror below is
    // taken across that full width.
    OutputSize(s, w, h, &outW, &outH);
    // Mirror and flip turn the whole output, after the placement.
    double px = s.mirror ? outW - *x : *x;
    double py = s.flip ? outH - *y : *y;
    // A point on a bar goes to the nearest edge of the picture, as video sinks do.
    px = std::min(std::max(px, double(dst.left)), double(dst.right));
    py = std::min(std::max(py, double(dst.top)), double(dst.bottom));
    // With source 0..640 shown at 80..720 of an output 800 wide and mirror on, x = 100 becomes px
    // = 700, and tx = (700 - 80) * 640 / 640 = 620.
    const double tx = src.left + (px - dst.left) * (src.right - src.left) / dw;
    const double ty = src.top + (py - dst.top) * (src.bottom - src.top) / dh;
    // Back through the turn: where the turned frame's point lies in the frame as delivered.
    switch (AppliedDirection(s)) {
    // Here tx runs over h and ty over w. For a 640x480 frame turned right, the turned corner 0,0
    // came from 0,480, the bottom left of the frame as delivered.
    case QZX_ORIENTATION_90R: *x = ty, *y = h - tx; break;
    case QZX_ORIENTATION_180: *x = w - tx, *y = h - ty; break;
    case QZX_ORIENTATION_90L: *x = w - ty, *y = tx; break;
    case QZX_ORIENTATION_HORIZ: *x = w - tx, *y = ty; break;
    case QZX_ORIENTATION_VERT: *x = tx, *y = h - ty; break;
    case QZX_ORIENTATION_UL_LR: *x = ty, *y = tx; break;
    case QZX_ORIENTATION_UR_LL: *x = w - ty, *y = h - tx; break;
    default: *x = tx, *y = ty; break;
    }
    return true;
}

// Running out of memory drops the frame with a warning: an exception must not
// reach the host's C code.
bool HostProcess::Feed(const StridedFrame& in) {
    try {
        return feeder_.Feed(in);
    } catch (const std::bad_alloc&) {
        warn_("not enough memory for a " + std::to_string(in.width) + "x" + std::to_string(in.height) + " frame");
        return false;
    }
}

const YV12Picture* HostProcess::Process(const StridedFrame& in) {
    // Feeding comes first because Prepare takes the frame size from the feeder; a new size leads
    // to a rebuild there.
    if (!Feed(in)) return nullptr;
    try {
        if (!Prepare()) return nullptr;
    } catch (const std::bad_alloc&) {
        warn_("not enough memory to set up the video process");
        return nullptr;
    }
    return process_->GetFrame();
}

bool HostProcess::ProcessInto(const StridedFrame& in, const StridedFrame& out) {
    if (in.width <= 0 || in.height <= 0 || in.y.data == nullptr || in.u.data == nullptr || in.v.data == nullptr)
        return false;
    // Interleaved chroma (NV12, NV21) goes through the packed picture: de-interleaved on the way in,
    // interleaved again on the way out.
    if (in.u.step != 1 || in.v.step != 1 || out.u.step != 1 || out.v.step != 1) return WriteFrame(Process(in), out);
    // Gives the feeder the size alone, which is what Prepare needs; the pixels go straight from
    // plane to plane below.
    feeder_.Announce(in.width, in.height);
    if (!Prepare()) return false;
    // Both descriptions point into the caller's memory, which must stay valid during the call. The
    // order is Y, U, V, unlike the packed picture's Y, V, U.
    const QZXPlanes from{in.width, in.height, in.y.data, in.u.data, in.v.data, in.y.stride, in.u.stride, in.v.stride};
    const QZXPlanes to{out.width, out.height, out.y.data, out.u.data, out.v.data, out.y.stride, out.u.stride,
                       out.v.stride};
    return QZXProcessPlanes(process_, &from, &to) == 1;
}

bool HostProcess::Prepare() {
    // A size reported, by a frame fed or announced.
    if (feeder_.width() <= 0 || feeder_.height() <= 0) return false;
    if (process_ == nullptr || !SameStructure(wanted_, applied_) || feeder_.width() != appliedWidth_ ||
        feeder_.height() != appliedHeight_) {
        // A rebuild applies all settings, the pixel aspect and the watermarks, so the in-place
        // steps below are skipped.
        Rebuild();
        return process_ != nullptr;
    }
    // The pixel aspect is not part of Settings, so it has its own applied pair and its own
    // comparison.
    if (parNum_ != appliedParNum_ || parDen_ != appliedParDen_) {
        appliedParNum_ = parNum_;
        appliedParDen_ = parDen_;
        QZXSetSourcePixelAspect(process_, parNum_, parDen_);
    }
    if (wanted_ != applied_) {
        // Must be worked out before the next line makes both sides equal; after it a moved
        // watermark would never be loaded again.
        const bool marks = !SameWatermarks(wanted_, applied_);
        applied_ = wanted_;
        ApplyPictureSettings();
        // A fade of the opacity, a new position or rectangle: the loaders again, on the same object.
        if (marks) LoadWatermarks();
    }
    return true;
}

void HostProcess::Rebuild() {
    if (process_ != nullptr) PCDestroyVideoProcess(process_);
    // Cleared before the new object is made: if that fails, process_ stays null, Prepare returns
    // false and the next frame tries again, although applied_ already matches wanted_.
    process_ = nullptr;
    applied_ = wanted_;
    appliedWidth_ = feeder_.width();
    appliedHeight_ = feeder_.height();
    const Settings& s = applied_;
    OutputTarget target{s.width, s.height, s.method, s.aspect};
    const bool hasTarget = s.width > 0 && s.height > 0;
    process_ = PCCreateVideoProcess(&feeder_, hasTarget ? &target : nullptr);
    if (process_ == nullptr) {
        warn_("the library could not create a video process");
        return;
    }
    // Recorded here because the aspect is sent just below; otherwise Prepare could send it a
    // second time with the next frame.
    appliedParNum_ = parNum_;
    appliedParDen_ = parDen_;
    // The flag describes the object just destroyed; the new one holds no image yet.
    marks_->imageOnProcess = false;
    QZXSetSourcePixelAspect(process_, parNum_, parDen_);
    // The turn comes before the crop, which is in the turned frame's coordinates.
    QZXSetOrientation(process_, AppliedDirection(s));
    // The loaders' lines go to the host's log, never into a stream on standard output.
    QZXSetDiagnosticRoute(
        process_,
        [](void* user, const char* line) {
            // The route is a plain function with a user pointer, so the lambda captures nothing
            // and finds its host here. That ties the process object to this address, which holds
            // because the host cannot be copied.
            auto* self = static_cast<HostProcess*>(user);
            std::string text = line;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            // Looked up for each line, so a receiver set after the object was made still gets its
            // lines. Without one they are dropped.
            if (self->debug_) self->debug_(text);
        },
        this);
    // The crop comes first: without a target it sets the output size the
    // watermarks are sized for.
    int tw = 0, th = 0;
    TurnedSize(s, appliedWidth_, appliedHeight_, &tw, &th);
    RECT crop;
    if (CropRect(s, tw, th, &crop)) PCSetCropRect(process_, &crop);
    ApplyPictureSettings();
    LoadWatermarks();
}

void HostProcess::ApplyPictureSettings() {
    // Reads applied_, so callers copy wanted_ into it first. All values are sent without
    // comparing, because an object fresh from Rebuild has been given none of them.
    const Settings& s = applied_;
    PCSetVideoBrightness(process_, s.brightness);
    PCSetContrast(process_, s.contrast);
    PCSetVideoSaturation(process_, s.saturation);
    PCSetExFilterFlag(process_, s.filters);
    PCSetFlipFlag(process_, (s.mirror ? QZ_FLIP_MIRROR : 0) | (s.flip ? QZ_FLIP_VERTICAL : 0));
    PCSetWatermarkHideFlag(process_, s.hideResourceWatermark ? 1 : 0);
    QZXSetHue(process_, s.hue);
    QZXSetGamma(process_, s.gamma);
    // Before the watermarks are loaded: their conversion to YCbCr follows it.
    const int c = AppliedColorimetry(s);
    QZXSetColorimetry(process_, ColorimetryMatrix(c), ColorimetryRange(c));
    QZXSetThreads(process_, s.threads);
}

void HostProcess::LoadWatermarks() {
    const Settings& s = applied_;
    Watermarks& m = *marks_;
    RECT rect{};
    bool byRect = false;
    // The rectangle is parsed only when there is a watermark to place, so a bad one without a
    // watermark gives no warning.
    if (!s.watermarkRect.empty() && (!s.watermark.empty() || !s.resourceWatermark.empty())) {
        if (!ParseRect(s.watermarkRect, &rect)) {
            warn_("watermark rectangle '" + s.watermarkRect + "' is not L,T,R,B; the watermarks are placed by position");
        } else if (rect.right < rect.left || rect.bottom < rect.top) {
            warn_("watermark rectangle '" + s.watermarkRect + "' is inverted (right or bottom before left or top); "
                  "the library draws no watermark in it");
            // Still counts as a rectangle, so the result is no watermark at all. Only text that
            // cannot be parsed falls back to the position.
            byRect = true;
        } else if (int64_t(rect.right) - rect.left < 2 || int64_t(rect.bottom) - rect.top < 2) {
            // The sides are measured in 64 bits: from -2000000000 to 2000000000 is 4000000000,
            // which a 32-bit difference cannot hold.
            warn_("watermark rectangle '" + s.watermarkRect + "' is smaller than 2x2; the library draws no watermark in it");
            byRect = true;
        } else {
            byRect = true;
        }
    }
    // A file not read when its setting was made is read now.
    if (s.watermark.empty()) {
        m.image.reset();
    } else if (m.image == nullptr || m.image->path != s.watermark ||
               (s.watermarkFile != nullptr && s.watermarkFile != m.image)) {
        // The file in the settings is taken only if its path is the one now set; one left from an
        // earlier path is passed over for the reader.
        m.image = s.watermarkFile != nullptr && s.watermarkFile->path == s.watermark ? s.watermarkFile
                                                                                     : ReadWith(reader_, s.watermark, WatermarkKind::kImage);
        // The failed file stays in m.image, so with no file in the settings the same path is
        // neither read nor reported again until it changes.
        if (!m.image->error.empty()) warn_("watermark not loaded: " + m.image->error);
    }
    // At their own size, each watermark gets the rectangle of its size at the
    // position; the library moves rectangles by the crop's origin, which is added here.
    const bool native = !byRect && s.watermarkSize == kWatermarkNative;
    int outW = 0, outH = 0;
    OutputSize(s, appliedWidth_, appliedHeight_, &outW, &outH);
    int tw = 0, th = 0;
    TurnedSize(s, appliedWidth_, appliedHeight_, &tw, &th);
    RECT crop{};
    const bool cropped = CropRect(s, tw, th, &crop);
    auto nativeRect = [&](int w, int h) {
        RECT r = NativeWatermarkRect(s.watermarkPosition, w, h, outW, outH, s.watermarkMargin);
        // With a crop of 100 from the left and 50 from the top, a rectangle 10,10,110,60 in the
        // output is handed over as 110,60,210,110.
        if (cropped) r = RECT{r.left + crop.left, r.top + crop.top, r.right + crop.left, r.bottom + crop.top};
        return r;
    };
    const bool imageLoaded = m.image != nullptr && m.image->error.empty();
    if (!imageLoaded && m.imageOnProcess) {
        // No image any more: a null bitmap takes the library's image watermark away.
        PCSetWatermarkImage(process_, nullptr, nullptr, nullptr, s.watermarkOpacity);
        m.imageOnProcess = false;
    }
    // Remembered so that a later load without an image knows there is one to take away.
    if (imageLoaded) m.imageOnProcess = true;
    if (imageLoaded && native) {
        // The height can be negative, as in bitmaps stored top row first. The sign is dropped in
        // 64 bits because the lowest 32-bit value has no positive counterpart: 2147483648 is then
        // capped at 2147483647.
        const int64_t ih = m.image->image.height();
        const RECT r = nativeRect(m.image->image.width(), int(std::min<int64_t>(ih < 0 ? -ih : ih, INT32_MAX)));
        PCSetWatermarkImage(process_, m.image->image.header(), nullptr, &r, s.watermarkOpacity);
    } else if (imageLoaded) {
        if (byRect)
            PCSetWatermarkImage(process_, m.image->image.header(), nullptr, &rect, s.watermarkOpacity);
        else
            PCSetWatermarkImageAlign(process_, m.image->image.header(), nullptr, s.watermarkPosition,
                                     s.watermarkOpacity);
    }
    // Worked on as a copy, so that m.resource still tells below which file is registered at the
    // moment.
    std::shared_ptr<const WatermarkFile> resource = m.resource;
    if (s.resourceWatermark.empty()) {
        resource.reset();
    } else if (resource == nullptr || resource->path != s.resourceWatermark ||
               (s.resourceFile != nullptr && s.resourceFile != resource)) {
        resource = s.resourceFile != nullptr && s.resourceFile->path == s.resourceWatermark
                       ? s.resourceFile
                       : ReadWith(reader_, s.resourceWatermark, WatermarkKind::kResource);
        if (!resource->error.empty()) warn_("resource watermark not loaded: " + resource->error);
    }
    if (resource != m.resource) {
        // The name is given up while m.resource still holds the old bytes; the assignment below
        // may free them. The same name then serves the new file.
        if (m.registered) QZRegisterResource(nullptr, L"Y41A", m.resourceName, nullptr, 0);
        m.registered = false;
        m.resource = resource;
        if (resource != nullptr && resource->error.empty())
            m.registered = QZRegisterResource(nullptr, L"Y41A", m.resourceName, resource->resource.data(),
                                              resource->resource.size()) != 0;
    }
    if (m.registered && native) {
        // The height at byte 22 and the width at byte 18 are read from the data itself, which must
        // therefore have at least 26 bytes. The sign is handled as for the image.
        const int64_t rh = Get32(m.resource->resource, 22);
        const RECT r =
            nativeRect(Get32(m.resource->resource, 18), int(std::min<int64_t>(rh < 0 ? -rh : rh, INT32_MAX)));
        PCSetWatermarkResource(process_, nullptr, m.resourceName, &r, s.watermarkOpacity);
    } else if (m.registered) {
        if (byRect)
            PCSetWatermarkResource(process_, nullptr, m.resourceName, &rect, s.watermarkOpacity);
        else
            PCSetWatermarkResourceAlign(process_, nullptr, m.resourceName, s.watermarkPosition, s.watermarkOpacity);
    }
}

namespace {

// The file type the library's writers take for path, and the path as a wide string.
bool SnapshotTarget(const std::string& path, int32_t* type, std::wstring* wide) {
    if (EndsWith(path, ".bmp"))
        *type = 0;
    else if (EndsWith(path, ".jpg") || EndsWith(path, ".jpeg"))
        *type = 1;
    else
        return false;
    // The type is set before this can fail, so callers go by the return value alone.
    return Utf8ToWide(path, wide);
}

}  // namespace

bool HostProcess::PrepareNoThrow() {
    try {
        return Prepare();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool HostProcess::Announce(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    feeder_.Announce(width, height);
    return PrepareNoThrow();
}

bool HostProcess::Snapshot(const std::string& path, bool drawWatermark) {
    int32_t type;
    std::wstring wide;
    // The path is checked first, so an unusable one does not set up a process object. The type is
    // read only after both steps succeed.
    if (!SnapshotTarget(path, &type, &wide) || !PrepareNoThrow()) return false;
    return PCCapturePicture(process_, wide.c_str(), type, drawWatermark ? 1 : 0) == 1;
}

bool HostProcess::SnapshotOutput(const std::string& path) {
    int32_t type;
    std::wstring wide;
    if (!SnapshotTarget(path, &type, &wide) || !PrepareNoThrow()) return false;
    // Asks the configured object for its output again, from the frame the feeder kept.
    const YV12Picture* out = process_->GetFrame();
    if (out == nullptr) return false;
    // The packed output picture (Y, V, U) as a frame of its own, captured with no setting.
    const int w = out->header.biWidth, h = out->header.biHeight, cw = (w + 1) / 2, ch = (h + 1) / 2;
    // The pixels follow the 40 bytes of the bitmap header.
    uint8_t* y = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(out)) + 40;
    StridedFrame shown;
    shown.width = w;
    shown.height = h;
    shown.y = Plane{y, w};
    // Chroma sides are rounded up: at 5x3 the luma takes 15 bytes and each chroma plane 3x2 = 6,
    // so V starts at 15, U at 21 and the picture ends at 27.
    shown.v = Plane{y + size_t(w) * size_t(h), cw};
    shown.u = Plane{y + size_t(w) * size_t(h) + size_t(cw) * size_t(ch), cw};
    // A feeder of its own leaves feeder_ with the source frame, so later snapshots still start
    // from it. It has to outlive the capture object made around it.
    FrameFeeder feeder;
    // The size is tested before the feeder reads through the plane pointers set above.
    if (w <= 0 || h <= 0 || !feeder.Feed(shown)) return false;
    VideoDecoder* capture = PCCreateVideoProcess(&feeder, nullptr);
    if (capture == nullptr) return false;
    // Back to RGB with the frames' own matrix and range.
    const int c = AppliedColorimetry(applied_);
    QZXSetColorimetry(capture, ColorimetryMatrix(c), ColorimetryRange(c));
    // No watermark is asked for: the picture already carries what process_ drew on it.
    const bool ok = PCCapturePicture(capture, wide.c_str(), type, 0) == 1;
    PCDestroyVideoProcess(capture);
    return ok;
}

}  // namespace qzhost
