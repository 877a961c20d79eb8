// SPDX-License-Identifier: BSD-2-Clause
// The C entry points the JavaScript module (wasm/js/index.js) calls: a video
// process fed tightly packed I420 planes, an audio process fed blocks of
// 16-bit samples, and the settings table the JavaScript names come from.
// Every entry catches what it could throw; an error is a message the caller
// reads with qzw_error(), never an abort of the module.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "frame_adapter.h"
#include "host_settings.h"  // the shared ranges (constants only)
#include "sample_feeder.h"
#include "setting_names.h"

namespace {

using qzhost::kMaxBrightness;
using qzhost::kMaxPercent;
using qzhost::kMaxSize;
using qzhost::kMinBrightness;
using qzhost::kMinPercent;
constexpr int kMaxCrop = std::numeric_limits<int32_t>::max();  // the GStreamer element's G_MAXINT

// Decides how WasmVideo::Set reads a value and how SettingsJson describes it. Numbers, switches,
// choices and flags end up as an int in VideoSettings::values, while a rectangle is kept as text
// in VideoSettings::rect.
enum class Kind { kInt, kBool, kChoice, kFlags, kRect };

// How the module offers a setting of the shared table. The watermark and
// resource-watermark files are the plugins' way to name a picture; here the
// watermark comes as pixels (qzw_video_watermark) and resources are not offered.
struct Offer {
    const char* name;  // the plugins' name, as in kSettingNames
    Kind kind;
    // min and max are checked and published only for kInt. fallback is the stored value a new
    // VideoSettings starts with; for a kChoice row it is the number behind a nick, not an index
    // into nicks.
    int min, max, fallback;
    // nicks and nickCount are set for kChoice and kFlags rows and null for the rest. The code for
    // those two kinds dereferences them without a test, so a new row of either kind must fill in
    // both.
    const qzhost::Nick* nicks;
    const int* nickCount;
};

// The position of a row is also its slot in VideoSettings::values, and both sides take their
// length from this array. A new row takes effect only once Rebuild or ApplyPictureSettings reads
// it by name, and if it needs a new process object it must also be listed in
// VideoSettings::SameStructure.
const Offer kOffers[] = {
    {"width", Kind::kInt, 0, kMaxSize, 0, nullptr, nullptr},
    {"height", Kind::kInt, 0, kMaxSize, 0, nullptr, nullptr},
    {"method", Kind::kChoice, 0, 0, QZ_SCALE_BILINEAR, qzhost::kMethods, &qzhost::kMethodCount},
    {"aspect", Kind::kChoice, 0, 0, QZ_ASPECT_NONE, qzhost::kAspects, &qzhost::kAspectCount},
    {"crop-left", Kind::kInt, 0, kMaxCrop, 0, nullptr, nullptr},
    {"crop-top", Kind::kInt, 0, kMaxCrop, 0, nullptr, nullptr},
    {"crop-right", Kind::kInt, 0, kMaxCrop, 0, nullptr, nullptr},
    {"crop-bottom", Kind::kInt, 0, kMaxCrop, 0, nullptr, nullptr},
    {"brightness", Kind::kInt, kMinBrightness, kMaxBrightness, 0, nullptr, nullptr},
    {"contrast", Kind::kInt, kMinPercent, kMaxPercent, 0, nullptr, nullptr},
    {"saturation", Kind::kInt, kMinPercent, kMaxPercent, 0, nullptr, nullptr},
    {"filters", Kind::kFlags, 0, 0, 0, qzhost::kFilters, &qzhost::kFilterCount},
    {"mirror", Kind::kBool, 0, 1, 0, nullptr, nullptr},
    {"flip", Kind::kBool, 0, 1, 0, nullptr, nullptr},
    {"watermark-position", Kind::kChoice, 0, 0, 5, qzhost::kPositions, &qzhost::kPositionCount},
    {"watermark-rect", Kind::kRect, 0, 0, 0, nullptr, nullptr},
    {"watermark-opacity", Kind::kInt, 0, 100, 100, nullptr, nullptr},
    {"watermark-size", Kind::kChoice, 0, 0, qzhost::kDefaultWatermarkSize, qzhost::kWatermarkSizes,
     &qzhost::kWatermarkSizeCount},
    {"watermark-margin", Kind::kInt, 0, qzhost::kMaxWatermarkMargin, qzhost::kDefaultWatermarkMargin, nullptr, nullptr},
};
constexpr int kOfferCount = int(sizeof kOffers / sizeof kOffers[0]);

// "watermark-opacity" -> "watermarkOpacity".
std::string Camel(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p) {
        // The dash is dropped and the character after it raised if it is a to z; anything else
        // after a dash is copied as it is. A dash at the very end stays, since there is nothing
        // after it to raise.
        if (*p == '-' && p[1] != '\0') {
            ++p;
            out += char(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
        } else {
            out += *p;
        }
    }
    return out;
}

// Converts each row's name and compares, so there is no second list of JavaScript names to keep in
// step. The row must also be in the shared name table. The result points into kOffers itself,
// which Set relies on to work out the slot number.
const Offer* FindOffer(const std::string& camel) {
    for (const Offer& o : kOffers)
        if (Camel(o.name) == camel && qzhost::FindSettingName(o.name) != nullptr) return &o;
    return nullptr;
}

// Escapes the quote and the backslash only. Control characters are copied unchanged, so the result
// is valid JSON only for text that has none.
std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

// The reverse of a nick lookup: from a stored number to its name, or an empty string when no nick
// has that number. Call it only for a row with a nick table.
std::string NickOf(const Offer& o, int value) {
    for (int i = 0; i < *o.nickCount; ++i)
        if (o.nicks[i].value == value) return o.nicks[i].nick;
    return "";
}

// The table the JavaScript side builds its names, checks and controls from.
std::string SettingsJson() {
    std::string out = "[";
    // Walks the shared table rather than kOffers, so the settings come out in the shared order and
    // a name with no offer is left out.
    for (int i = 0; i < qzhost::kSettingNameCount; ++i) {
        const char* plugin = qzhost::kSettingNames[i].name;
        const Offer* o = nullptr;
        for (const Offer& c : kOffers)
            if (std::strcmp(c.name, plugin) == 0) o = &c;
        if (o == nullptr) continue;
        // The opening bracket alone has length 1, so the comma appears only once an entry has been
        // written.
        if (out.size() > 1) out += ',';
        out += "{\"name\":" + Quote(Camel(plugin)) + ",\"plugin\":" + Quote(plugin) + ",\"kind\":";
        switch (o->kind) {
            case Kind::kInt:
                out += "\"int\",\"min\":" + std::to_string(o->min) + ",\"max\":" + std::to_string(o->max) +
                       ",\"default\":" + std::to_string(o->fallback);
                break;
            case Kind::kBool:
                // The switch, rectangle and flags defaults are written as literals here, not taken
                // from fallback. They agree with the 0 those rows hold; a row with another
                // fallback would need this text changed too.
                out += "\"bool\",\"default\":false";
                break;
            case Kind::kRect:
                out += "\"rect\",\"default\":\"\"";
                break;
            case Kind::kChoice:
            case Kind::kFlags: {
                out += o->kind == Kind::kChoice ? "\"choice\"" : "\"flags\"";
                out += ",\"values\":[";
                for (int k = 0; k < *o->nickCount; ++k) {
                    if (k) out += ',';
                    out += "{\"nick\":" + Quote(o->nicks[k].nick) + ",\"description\":" +
                           Quote(o->nicks[k].description) + "}";
                }
                out += "],\"default\":";
                out += o->kind == Kind::kChoice ? Quote(NickOf(*o, o->fallback)) : "[]";
                break;
            }
        }
        out += '}';
    }
    return out + "]";
}

// Accepts an optional sign and decimal digits, nothing else: no spaces, no fraction. *v is written
// only on success, so a caller must not read it after false.
bool ParseWhole(const std::string& text, int64_t* v) {
    if (text.empty() || text.size() > 20) return false;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size()) return false;
    int64_t n = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        n = n * 10 + (text[i] - '0');
        // Testing after each digit keeps n at or below 2^40 before the next multiplication by ten,
        // so the int64_t cannot overflow. 1099511627776 still passes and 1099511627777 is refused;
        // callers then apply their own, narrower range.
        if (n > int64_t(1) << 40) return false;
    }
    *v = text[0] == '-' ? -n : n;
    return true;
}

// "L,T,R,B" of whole numbers (spaces allowed around them).
bool ParseRect(const std::string& text, RECT* rect) {
    int64_t v[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',', start);
        // The first three numbers must be followed by a comma and the fourth must not. "1,2,3"
        // fails at the third number for lack of a comma, and "1,2,3,4,5" fails at the fourth
        // because one is found.
        if ((i < 3) != (comma != std::string::npos)) return false;
        std::string part = text.substr(start, i < 3 ? comma - start : std::string::npos);
        while (!part.empty() && part.front() == ' ') part.erase(0, 1);
        while (!part.empty() && part.back() == ' ') part.pop_back();
        if (!ParseWhole(part, &v[i]) || v[i] < INT32_MIN || v[i] > INT32_MAX) return false;
        // After the fourth number comma is npos and the sum wraps to 0, which is harmless because
        // the loop ends there.
        start = comma + 1;
    }
    *rect = RECT{int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
    return true;
}

// A full set of values, starting at the fallbacks. values[i] belongs to kOffers[i]; the slot of
// the rectangle row stays at its fallback because the rectangle lives in rect as the text that was
// given.
struct VideoSettings {
    int values[kOfferCount];
    std::string rect;
    VideoSettings() {
        for (int i = 0; i < kOfferCount; ++i) values[i] = kOffers[i].fallback;
    }
    // Takes the hyphenated name of the plugins, not the JavaScript one. A name not in kOffers
    // gives 0 without any sign of error, so a misspelling here looks like a setting left at zero.
    int Get(const char* name) const {
        for (int i = 0; i < kOfferCount; ++i)
            if (std::strcmp(kOffers[i].name, name) == 0) return values[i];
        return 0;
    }
    // The rectangle is compared as text, here and in SameStructure. "1,2,3,4" and "1, 2,3,4"
    // therefore count as different, which costs a rebuild but gives the same picture.
    bool Same(const VideoSettings& o) const {
        for (int i = 0; i < kOfferCount; ++i)
            if (values[i] != o.values[i]) return false;
        return rect == o.rect;
    }
    // What needs a fresh process object: the target, the crop and the
    // watermark placement, which the library sizes for the output at load.
    bool SameStructure(const VideoSettings& o) const {
        // The settings left out of this list are brightness, contrast, saturation, filters, mirror
        // and flip. ApplyPictureSettings sends those to a running process. A setting Rebuild uses
        // but this list lacks would not take effect until something else forced a rebuild.
        for (const char* n : {"width", "height", "method", "aspect", "crop-left", "crop-top", "crop-right",
                              "crop-bottom", "watermark-position", "watermark-opacity", "watermark-size",
                              "watermark-margin"})
            if (Get(n) != o.Get(n)) return false;
        return rect == o.rect;
    }
};

// The crop of a frame of w x h from the edge settings; false when none is set
// or the edges meet (the library shows the whole frame then).
bool CropRect(const VideoSettings& s, int w, int h, RECT* rect) {
    return qzhost::CropFromEdges(s.Get("crop-left"), s.Get("crop-top"), s.Get("crop-right"), s.Get("crop-bottom"), w,
                                 h, rect);
}

// Holds one video process and the buffers around it. Setters only record what is wanted; the
// library is brought in line by Prepare, on the next Ready, Process or Snapshot. The usual order
// is Input, fill the returned buffer, then Process, then read output with outWidth and outHeight.
// The process is given the address of feeder_, so an object must stay where it was created.
class WasmVideo {
public:
    ~WasmVideo() {
        // Runs before the members are destroyed, so feeder_ still exists while the process that
        // was given its address is taken down.
        if (process_ != nullptr) PCDestroyVideoProcess(process_);
    }

    // Validates and stores one setting; false with error_ set when refused.
    bool Set(const std::string& camel, const std::string& value) {
        const Offer* o = FindOffer(camel);
        if (o == nullptr) return Fail("unknown setting '" + camel + "'");
        const int index = int(o - kOffers);
        switch (o->kind) {
            case Kind::kInt: {
                int64_t v;
                if (!ParseWhole(value, &v)) return Fail("bad value '" + value + "' for " + camel + ": not a whole number");
                // Compared while still 64 bits wide. Narrowed first, 4294967296 would turn into 0
                // and pass for a setting that allows 0.
                if (v < o->min || v > o->max)
                    return Fail("bad value '" + value + "' for " + camel + ": must be between " + std::to_string(o->min) +
                                " and " + std::to_string(o->max));
                wanted_.values[index] = int(v);
                return true;
            }
            case Kind::kBool:
                if (value != "true" && value != "false")
                    return Fail("bad value '" + value + "' for " + camel + ": must be true or false");
                wanted_.values[index] = value == "true";
                return true;
            case Kind::kChoice: {
                const int v = qzhost::LookupNick(o->nicks, *o->nickCount, value);
                if (v < 0)
                    return Fail("unknown " + camel + " '" + value + "' (use " +
                                qzhost::NickList(o->nicks, *o->nickCount) + ")");
                wanted_.values[index] = v;
                return true;
            }
            case Kind::kFlags: {
                int bits = 0;
                size_t start = 0;
                // The test is <= so that an empty value and the piece after a last comma also pass
                // through, as empty names that are skipped. An empty value thus clears all the
                // flags, and "a,,b" means the same as "a,b".
                while (start <= value.size()) {
                    size_t end = value.find(',', start);
                    if (end == std::string::npos) end = value.size();
                    const std::string name = value.substr(start, end - start);
                    if (!name.empty()) {
                        const int bit = qzhost::LookupNick(o->nicks, *o->nickCount, name);
                        // A nick whose value is 0 is refused along with unknown ones, as it would
                        // add no bit. An empty list is the way to ask for no filters.
                        if (bit <= 0)
                            return Fail("unknown filter '" + name + "' (use " +
                                        qzhost::NickList(o->nicks, *o->nickCount) + ")");
                        bits |= bit;
                    }
                    start = end + 1;
                }
                // Stored after the last name has been accepted, so one bad name leaves the earlier
                // flags in place.
                wanted_.values[index] = bits;
                return true;
            }
            case Kind::kRect: {
                RECT r;
                if (!value.empty() && !ParseRect(value, &r))
                    return Fail("bad value '" + value + "' for " + camel + ": expected L,T,R,B");
                // The differences are taken in 64 bits because two valid 32-bit edges can lie
                // further apart than an int holds. Reversed edges give a negative size and are
                // refused here too: "0,0,1,5" is one wide and "10,0,4,8" is minus six.
                if (!value.empty() && (int64_t(r.right) - r.left < 2 || int64_t(r.bottom) - r.top < 2))
                    return Fail("bad value '" + value + "' for " + camel + ": a watermark must be at least 2x2");
                // An empty value drops the rectangle, and Rebuild goes back to placing the
                // watermark by size and position.
                wanted_.rect = value;
                return true;
            }
        }
        return Fail("unknown setting '" + camel + "'");
    }

    // A copy of the watermark as a bottom-up 32-bit DIB; width 0 removes it.
    bool SetWatermark(int width, int height, const uint8_t* rgba) {
        // Either side being 0 means removal, and rgba may be null then. The flag makes Prepare
        // rebuild, so the next process is created without a mark.
        if (width == 0 || height == 0) {
            mark_.clear();
            markChanged_ = true;
            return true;
        }
        // The product is formed in 64 bits before the comparison. At the limit the pixels take
        // 268435456 bytes, which still fits the 32-bit biSizeImage.
        if (width < 0 || height < 0 || int64_t(width) * height > (int64_t(1) << 26) || rgba == nullptr)
            return Fail("a watermark must be between 1x1 and 67108864 pixels");
        const size_t row = size_t(width) * 4;
        // 40 bytes of header with the pixels directly behind it, which is why Rebuild can pass the
        // start of mark_ as the header. At four bytes a pixel each row is already a multiple of
        // four bytes, so the DIB needs no row padding.
        std::vector<uint8_t> bytes(40 + row * size_t(height));
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = width;
        // A positive height is what marks a DIB as bottom-up, so it has to go with the reversed
        // row order of the copy below.
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biSizeImage = uint32_t(row * size_t(height));
        std::memcpy(bytes.data(), &h, 40);
        for (int y = 0; y < height; ++y) {
            const uint8_t* s = rgba + size_t(y) * row;
            // The top row of the source goes to the end of the DIB: with a height of 3, row 0 is
            // written as row 2 and row 2 as row 0.
            uint8_t* d = bytes.data() + 40 + size_t(height - 1 - y) * row;
            for (int x = 0; x < width; ++x) {
                // A 32-bit DIB stores blue, green, red, so red and blue change places; alpha is
                // copied unchanged.
                d[4 * x + 0] = s[4 * x + 2];
                d[4 * x + 1] = s[4 * x + 1];
                d[4 * x + 2] = s[4 * x + 0];
                d[4 * x + 3] = s[4 * x + 3];
            }
        }
        // Swapped in only when complete. If the allocation above throws, the previous watermark
        // and its flag are untouched.
        mark_.swap(bytes);
        markChanged_ = true;
        return true;
    }

    // set() takes several settings at once: all or none.
    void Checkpoint() { saved_ = wanted_; }
    void Rollback() { wanted_ = saved_; }

    // The tightly packed I420 buffer the next frame of width x height goes in.
    uint8_t* Input(int width, int height) {
        if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize) {
            Fail("a frame must be between 1x1 and " + std::to_string(kMaxSize) + "x" + std::to_string(kMaxSize) +
                 ", not " + std::to_string(width) + "x" + std::to_string(height));
            return nullptr;
        }
        // Chroma sides are rounded up for odd sizes. A 5x3 frame has 15 luma bytes and two 3x2
        // chroma planes, 27 bytes in all. Planes uses the same rounding and the two must agree.
        const size_t cw = size_t(width + 1) / 2, ch = size_t(height + 1) / 2;
        // Growing can move the buffer, so a pointer from an earlier call must be dropped for the
        // one returned here. A refused size returns before this line and leaves the previous frame
        // and its size in place.
        in_.resize(size_t(width) * height + 2 * cw * ch);
        inWidth_ = width;
        inHeight_ = height;
        return in_.data();
    }

    // The process object and the output buffer for the input's size, so that
    // a Process() after it with the same settings allocates nothing (the
    // page's views of both buffers stay valid).
    bool Ready() {
        if (in_.empty()) return Fail("no frame was given");
        // Has to come before the size query: the process may not exist yet, or may still be built
        // for another input size, target or crop.
        if (!Prepare()) return false;
        int w = 0, h = 0;
        if (QZXGetOutputSize(process_, inWidth_, inHeight_, &w, &h) != 1)
            return Fail("the library gives no output size for a " + Size(inWidth_, inHeight_) + " frame");
        const size_t cw = size_t(w + 1) / 2, ch = size_t(h + 1) / 2;
        out_.resize(size_t(w) * h + 2 * cw * ch);
        outWidth_ = w;
        outHeight_ = h;
        return true;
    }

    bool Process() {
        if (!Ready()) return false;
        // The plane pointers are taken after Ready, because Ready may resize out_ and move it.
        QZXPlanes in = Planes(in_.data(), inWidth_, inHeight_);
        QZXPlanes out = Planes(out_.data(), outWidth_, outHeight_);
        if (QZXProcessPlanes(process_, &in, &out) != 1) return Fail("the library could not process the frame");
        return true;
    }

    // The library's capture of the last frame: BMP (0) or JPEG (1) bytes.
    bool Snapshot(int type) {
        if (in_.empty()) return Fail("no frame to snapshot yet");
        if (type == 1 && !JpegAvailable())
            return Fail("JPEG snapshots are not part of the WebAssembly build; use 'bmp'");
        if (!Prepare()) return false;
        // Process hands in_ to the library directly, so feeder_ may still hold the frame of the
        // last Rebuild. Feeding again makes the capture use the current input.
        if (!feeder_.Feed(Frame())) return Fail("the frame could not be kept for the snapshot");
        // The same path is needed twice, narrow for the C file functions and wide for the library;
        // the two spellings must stay equal.
        const char* path = type == 1 ? "/tmp/qzdataprocess-snapshot.jpg" : "/tmp/qzdataprocess-snapshot.bmp";
        // A file left from an earlier capture must not be read back as the result of this one.
        std::remove(path);
        const wchar_t* wide = type == 1 ? L"/tmp/qzdataprocess-snapshot.jpg" : L"/tmp/qzdataprocess-snapshot.bmp";
        const bool ok = PCCapturePicture(process_, wide, type, 0) == 1;
        // From here on a failure leaves snapshot_ empty. The earlier returns keep the bytes of the
        // previous snapshot.
        snapshot_.clear();
        if (ok) {
            FILE* f = std::fopen(path, "rb");
            if (f != nullptr) {
                uint8_t chunk[65536];
                size_t n;
                while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) snapshot_.insert(snapshot_.end(), chunk, chunk + n);
                std::fclose(f);
            }
        }
        std::remove(path);
        // A file that could not be opened or held nothing is also a failure, so success always
        // means at least one byte.
        if (!ok || snapshot_.empty()) return Fail("the library could not write the snapshot");
        return true;
    }

    // Returns false so that a check can report and leave in one statement. Success does not clear
    // the message, so it means something only right after a call that failed.
    bool Fail(const std::string& message) {
        error_ = message;
        return false;
    }

    const std::string& error() const { return error_; }
    const uint8_t* output() const { return out_.data(); }
    int outWidth() const { return outWidth_; }
    int outHeight() const { return outHeight_; }
    const std::vector<uint8_t>& snapshot() const { return snapshot_; }

private:
    static std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

    // Describes a packed buffer without copying it: Y, then U, then V, with no gaps. For 4x4 the
    // planes start at 0, 16 and 20, with strides 4, 2 and 2. The buffer must already have the size
    // Input or Ready computes.
    static QZXPlanes Planes(uint8_t* base, int w, int h) {
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        return QZXPlanes{w, h, base, base + size_t(w) * h, base + size_t(w) * h + size_t(cw) * ch, w, cw, cw};
    }

    qzhost::StridedFrame Frame() {
        const QZXPlanes p = Planes(in_.data(), inWidth_, inHeight_);
        qzhost::StridedFrame f;
        f.width = p.width;
        f.height = p.height;
        f.y = {p.y, p.yStride};
        f.u = {p.u, p.uStride};
        f.v = {p.v, p.vStride};
        return f;
    }

    // The library binds JPEG at run time; a WebAssembly module has nothing to bind.
    static bool JpegAvailable() { return false; }

    bool Prepare() {
        // The input size counts because the crop and the watermark position are worked out for one
        // frame size. A null process_ also covers a Rebuild that failed earlier: the next call
        // tries again from the start.
        if (process_ == nullptr || !wanted_.SameStructure(applied_) || markChanged_ || builtWidth_ != inWidth_ ||
            builtHeight_ != inHeight_)
            return Rebuild();
        if (!wanted_.Same(applied_)) {
            // Must precede the call below, which reads applied_ and not wanted_.
            applied_ = wanted_;
            ApplyPictureSettings();
        }
        return true;
    }

    bool Rebuild() {
        if (process_ != nullptr) PCDestroyVideoProcess(process_);
        // Cleared at once because the steps below can fail and return; the destructor or the next
        // Rebuild would otherwise destroy the same process twice.
        process_ = nullptr;
        // The process reads the decoder's size when it is made and when the crop is set.
        if (!feeder_.Feed(Frame())) return Fail("the frame could not be handed to the library");
        applied_ = wanted_;
        markChanged_ = false;
        builtWidth_ = inWidth_;
        builtHeight_ = inHeight_;
        const VideoSettings& s = applied_;
        OutputTarget target{s.Get("width"), s.Get("height"), s.Get("method"), s.Get("aspect")};
        // Both sides must be set for a target to be passed. With a width of 640 and a height of 0
        // the library gets null, and the method and aspect are not passed either.
        const bool hasTarget = target.width > 0 && target.height > 0;
        process_ = PCCreateVideoProcess(&feeder_, hasTarget ? &target : nullptr);
        if (process_ == nullptr) return Fail("the library could not create a video process");
        RECT crop;
        // Set before the output size is asked for further down, so that the native watermark is
        // placed for the cropped picture.
        if (CropRect(s, inWidth_, inHeight_, &crop)) PCSetCropRect(process_, &crop);
        ApplyPictureSettings();
        if (!mark_.empty()) {
            const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(mark_.data());
            RECT r;
            int outW = 0, outH = 0;
            // An explicit rectangle wins over size and position. Set has already checked the text;
            // it is parsed again because only the text is stored.
            if (!s.rect.empty() && ParseRect(s.rect, &r)) {
                PCSetWatermarkImage(process_, header, nullptr, &r, s.Get("watermark-opacity"));
            } else if (s.Get("watermark-size") == qzhost::kWatermarkNative &&
                       QZXGetOutputSize(process_, inWidth_, inHeight_, &outW, &outH) == 1) {
                // At its own size at the position, as the other hosts place it; the
                // library moves rectangles by the crop's origin, which is added here.
                const int h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
                r = qzhost::NativeWatermarkRect(s.Get("watermark-position"), header->biWidth, h, outW, outH,
                                                s.Get("watermark-margin"));
                // The crop is worked out again because the rectangle is left unset when there is
                // none. With a crop starting at 100,50 a mark at 10,10,74,42 is passed as
                // 110,60,174,92.
                if (CropRect(s, inWidth_, inHeight_, &crop))
                    r = RECT{r.left + crop.left, r.top + crop.top, r.right + crop.left, r.bottom + crop.top};
                PCSetWatermarkImage(process_, header, nullptr, &r, s.Get("watermark-opacity"));
            } else {
                // Reached for the other watermark sizes, and for the native one when no output
                // size is available. The library does the placing from the position; the margin is
                // not used on this path.
                PCSetWatermarkImageAlign(process_, header, nullptr, s.Get("watermark-position"),
                                         s.Get("watermark-opacity"));
            }
        }
        return true;
    }

    // Sends all the picture settings each time instead of tracking which changed. Needs a live
    // process_ and an up-to-date applied_.
    void ApplyPictureSettings() {
        const VideoSettings& s = applied_;
        PCSetVideoBrightness(process_, s.Get("brightness"));
        PCSetContrast(process_, s.Get("contrast"));
        PCSetVideoSaturation(process_, s.Get("saturation"));
        PCSetExFilterFlag(process_, s.Get("filters"));
        PCSetFlipFlag(process_, (s.Get("mirror") ? QZ_FLIP_MIRROR : 0) | (s.Get("flip") ? QZ_FLIP_VERTICAL : 0));
    }

    // wanted_ is what the caller has set, applied_ what the process was last given, saved_ the
    // copy Rollback returns to. Prepare works by comparing the first two.
    VideoSettings wanted_, applied_, saved_;
    qzhost::FrameFeeder feeder_;
    VideoDecoder* process_ = nullptr;
    std::vector<uint8_t> in_, out_, mark_, snapshot_;
    bool markChanged_ = false;
    // The in pair describes in_, the built pair is the input size the process was made for, and
    // the out pair describes out_. In and built differ between an Input of a new size and the next
    // Prepare.
    int inWidth_ = 0, inHeight_ = 0, builtWidth_ = 0, builtHeight_ = 0, outWidth_ = 0, outHeight_ = 0;
    std::string error_;
};

// One audio process with its input and output. The caller writes samples to the buffer from Input,
// then Push feeds them through and collects the result for output. Counts are samples over all
// channels, not frames: 100 stereo frames are 200.
class WasmAudio {
public:
    WasmAudio(int inRate, int inChannels, int outRate, int outChannels, int quality)
        : inRate_(inRate), inChannels_(inChannels), outRate_(outRate), outChannels_(outChannels),
          feeder_(inRate, inChannels) {
        // The same format both sides: no converter, the library only scales the volume.
        const bool convert = inRate != outRate || inChannels != outChannels;
        process_ = PCCreateAudioProcess(&feeder_, convert ? outRate : 0, convert ? outChannels : 0, 16);
        // Quality belongs to the converter, so it is set only when there is one. If it is refused
        // the process is removed, and ok() reports that the same way as a failed creation.
        if (process_ != nullptr && convert && QZXSetAudioQuality(process_, quality) != 1) {
            PCDestroyAudioProcess(process_);
            process_ = nullptr;
        }
    }
    ~WasmAudio() {
        if (process_ != nullptr) PCDestroyAudioProcess(process_);
    }
    // Must be true before SetVolume or Push is called, since both use process_ without a test.
    bool ok() const { return process_ != nullptr; }
    void SetVolume(int volume) { PCSetVolum(process_, volume); }

    // A negative count is taken as 0. The pointer holds until the next Input, which may move the
    // buffer.
    int16_t* Input(int count) {
        in_.resize(size_t(count > 0 ? count : 0));
        return in_.data();
    }

    // Blocks to the converter as the GStreamer element hands them: pieces of
    // at most MaxBlock() samples, each in one read with room for all it
    // gives; an empty push ends the stream and takes what the converter holds.
    void Push(int count) {
        // The output is that of the latest push alone, so the caller has to take it before pushing
        // again.
        out_.clear();
        const int64_t piece = MaxBlock();
        int64_t at = 0;
        // The body runs once even for a count of 0, and that single empty feed is what ends the
        // stream. With a count above 0 the loop stops before an empty piece would be fed.
        do {
            const int64_t n = std::min<int64_t>(piece, count - at);
            // A frame more than the piece: the read of it is short, so the high-quality
            // converter never sees an empty read (its end of stream) before flush().
            const int64_t room = std::max<int64_t>(
                n + inChannels_, qzgst::OutputBound(n / inChannels_ + 1, inRate_, inChannels_, outRate_, outChannels_));
            scratch_.resize(size_t(room));
            feeder_.Feed(n > 0 ? in_.data() + at : nullptr, int32_t(n));
            int32_t got;
            while ((got = process_->ReadSamples(scratch_.data(), int32_t(room))) > 0) {
                out_.insert(out_.end(), scratch_.begin(), scratch_.begin() + got);
                // A short read means the piece is used up. Reading again would return nothing,
                // which the converter would take for the end of the stream; only a completely
                // filled buffer calls for another read.
                if (got < room) break;
            }
            at += n;
        } while (at < count);
    }

    const std::vector<int16_t>& output() const { return out_; }

    // The largest block one push takes: what keeps the converter inside its buffers.
    int64_t MaxBlock() const { return qzgst::PieceFrames(inRate_, outRate_) * inChannels_; }

private:
    int inRate_, inChannels_, outRate_, outChannels_;
    qzgst::SampleFeeder feeder_;
    AudioDecoder* process_ = nullptr;
    std::vector<int16_t> in_, out_, scratch_;
};

// Audio calls also report here after creation, as WasmAudio keeps no message of its own. Calls on
// an existing video object use that object's error_ instead.
std::string g_error;  // the error of a failed create, where no object exists to hold it

constexpr int kMinRate = 1000, kMaxRate = 384000, kMinVolume = 0, kMaxVolume = 1000;  // qzproc's ranges

// Both limits are allowed values. On failure the message is already in g_error, so the caller just
// returns its own failure value.
bool InRange(const char* name, int value, int lo, int hi) {
    if (value >= lo && value <= hi) return true;
    g_error = "bad value '" + std::to_string(value) + "' for " + name + ": must be between " + std::to_string(lo) +
              " and " + std::to_string(hi);
    return false;
}

// Runs f and turns an exception into a message on v plus the value failed, so nothing is thrown
// out to JavaScript. An ordinary refusal passes through as f's own result, with the message
// already set by WasmVideo::Fail.
template <class F>
auto Guard(WasmVideo* v, F f, decltype(f()) failed) -> decltype(f()) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        if (v) v->Fail("out of memory");
    } catch (...) {
        if (v) v->Fail("internal error");
    }
    return failed;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* qzw_settings() {
    // Built on the first call and kept, so the pointer stays valid for the life of the module and
    // must not be freed by the caller.
    static const std::string json = SettingsJson();
    return json.c_str();
}

// The text stays until another failure replaces it; a successful call does not empty it. Read it
// directly after a failed call.
EMSCRIPTEN_KEEPALIVE const char* qzw_error() { return g_error.c_str(); }

EMSCRIPTEN_KEEPALIVE WasmVideo* qzw_video_new() {
    try {
        return new WasmVideo;
    } catch (...) {
        g_error = "out of memory";
        return nullptr;
    }
}
EMSCRIPTEN_KEEPALIVE void qzw_video_delete(WasmVideo* v) { delete v; }
// Points into the object, so the text must be copied before the next call that can fail or the
// deletion of v.
EMSCRIPTEN_KEEPALIVE const char* qzw_video_error(WasmVideo* v) { return v->error().c_str(); }
EMSCRIPTEN_KEEPALIVE int qzw_video_set(WasmVideo* v, const char* name, const char* value) {
    // The two C strings become std::string inside the guarded call, so running out of memory there
    // is caught as well. Neither may be null.
    return Guard(v, [&] { return v->Set(name, value) ? 1 : 0; }, 0);
}
EMSCRIPTEN_KEEPALIVE void qzw_video_checkpoint(WasmVideo* v) { v->Checkpoint(); }
EMSCRIPTEN_KEEPALIVE void qzw_video_rollback(WasmVideo* v) { v->Rollback(); }
EMSCRIPTEN_KEEPALIVE int qzw_video_watermark(WasmVideo* v, int width, int height, const uint8_t* rgba) {
    // Unless the mark is being removed, rgba must hold width * height * 4 bytes with no gap
    // between rows. They are copied, so the caller may free them on return.
    return Guard(v, [&] { return v->SetWatermark(width, height, rgba) ? 1 : 0; }, 0);
}
EMSCRIPTEN_KEEPALIVE uint8_t* qzw_video_input(WasmVideo* v, int width, int height) {
    return Guard(v, [&] { return v->Input(width, height); }, static_cast<uint8_t*>(nullptr));
}
EMSCRIPTEN_KEEPALIVE int qzw_video_process(WasmVideo* v) {
    return Guard(v, [&] { return v->Process() ? 1 : 0; }, 0);
}
EMSCRIPTEN_KEEPALIVE int qzw_video_ready(WasmVideo* v) {
    return Guard(v, [&] { return v->Ready() ? 1 : 0; }, 0);
}
// Meaningful after a successful ready or process call. The buffer can move when a later call
// changes the output size.
EMSCRIPTEN_KEEPALIVE const uint8_t* qzw_video_output(WasmVideo* v) { return v->output(); }
EMSCRIPTEN_KEEPALIVE int qzw_video_output_width(WasmVideo* v) { return v->outWidth(); }
EMSCRIPTEN_KEEPALIVE int qzw_video_output_height(WasmVideo* v) { return v->outHeight(); }
EMSCRIPTEN_KEEPALIVE int qzw_video_snapshot(WasmVideo* v, int type) {
    // The size doubles as the success flag: a successful snapshot is never empty, so 0 can only
    // mean failure.
    return Guard(v, [&] { return v->Snapshot(type) ? int(v->snapshot().size()) : 0; }, 0);
}
EMSCRIPTEN_KEEPALIVE const uint8_t* qzw_video_snapshot_data(WasmVideo* v) { return v->snapshot().data(); }

// The audio qualities and the default every host starts at.
EMSCRIPTEN_KEEPALIVE const char* qzw_audio_qualities() {
    static const std::string json = [] {
        std::string out = "{\"values\":[";
        for (int i = 0; i < qzhost::kAudioQualityCount; ++i)
            out += std::string(i ? "," : "") + "{\"nick\":" + Quote(qzhost::kAudioQualities[i].nick) +
                   ",\"description\":" + Quote(qzhost::kAudioQualities[i].description) + "}";
        std::string fallback;
        // Looks the default up by value, so the name given to JavaScript follows the shared
        // constant.
        for (int i = 0; i < qzhost::kAudioQualityCount; ++i)
            if (qzhost::kAudioQualities[i].value == qzhost::kDefaultAudioQuality) fallback = qzhost::kAudioQualities[i].nick;
        return out + "],\"default\":" + Quote(fallback) + "}";
    }();
    return json.c_str();
}

EMSCRIPTEN_KEEPALIVE WasmAudio* qzw_audio_new(int inRate, int inChannels, int outRate, int outChannels,
                                              const char* qualityName) {
    const int quality = qzhost::LookupNick(qzhost::kAudioQualities, qzhost::kAudioQualityCount, qualityName);
    if (quality < 0) {
        g_error = std::string("unknown quality '") + qualityName + "' (use " +
                  qzhost::NickList(qzhost::kAudioQualities, qzhost::kAudioQualityCount) + ")";
        return nullptr;
    }
    const struct {
        const char* name;
        int value, lo, hi;
    } checks[] = {{"inputRate", inRate, kMinRate, kMaxRate},
                  {"inputChannels", inChannels, 1, 2},
                  {"outputRate", outRate, kMinRate, kMaxRate},
                  {"outputChannels", outChannels, 1, 2}};
    // Stops at the first value out of range, so g_error names the earliest bad one in the order of
    // the table. Nothing has been created yet at this point.
    for (const auto& c : checks)
        if (!InRange(c.name, c.value, c.lo, c.hi)) return nullptr;
    try {
        auto a = std::make_unique<WasmAudio>(inRate, inChannels, outRate, outChannels, quality);
        // A process that could not be made is not an exception, so it has to be asked for. The
        // unique_ptr then deletes the half-made object on return.
        if (!a->ok()) {
            g_error = "the library could not create an audio process for these rates and channels";
            return nullptr;
        }
        // Ownership passes to the JavaScript side, which gives it back through qzw_audio_delete.
        return a.release();
    } catch (...) {
        g_error = "out of memory";
        return nullptr;
    }
}
EMSCRIPTEN_KEEPALIVE void qzw_audio_delete(WasmAudio* a) { delete a; }
EMSCRIPTEN_KEEPALIVE int qzw_audio_volume(WasmAudio* a, int volume) {
    // A refused volume never reaches the library, so the previous one stays in force.
    if (!InRange("volume", volume, kMinVolume, kMaxVolume)) return 0;
    a->SetVolume(volume);
    return 1;
}
EMSCRIPTEN_KEEPALIVE int qzw_audio_max_block(WasmAudio* a) { return int(a->MaxBlock()); }
EMSCRIPTEN_KEEPALIVE int16_t* qzw_audio_input(WasmAudio* a, int count) {
    try {
        return a->Input(count);
    } catch (...) {
        g_error = "out of memory";
        return nullptr;
    }
}
// The number of samples out, or -1 (out of memory).
EMSCRIPTEN_KEEPALIVE int qzw_audio_push(WasmAudio* a, int count) {
    try {
        // count must not exceed what the last qzw_audio_input made room for, as Push reads that
        // many samples from the buffer. A count of 0 ends the stream and collects what is left.
        a->Push(count);
        return int(a->output().size());
    } catch (...) {
        g_error = "out of memory";
        return -1;
    }
}
// Valid until the next push, which clears and refills the buffer; the length is what
// qzw_audio_push returned.
EMSCRIPTEN_KEEPALIVE const int16_t* qzw_audio_output(WasmAudio* a) { return a->output().data(); }

}  // extern "C"
