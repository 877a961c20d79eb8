// SPDX-License-Identifier: BSD-2-Clause
// The C entry points the JavaScript module (wasm/js/index.js) calls: the
// hosts' video process fed tightly packed I420 planes, an audio process fed
// blocks of 16-bit samples, and the hosts' settings table the JavaScript
// names, ranges, defaults and messages come from.
// Every entry catches what it could throw; an error is a message the caller
// reads with qzw_error() or qzw_video_error(), never an abort of the module.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "audio_host.h"
#include "frame_adapter.h"
#include "host_settings.h"
#include "settings_table.h"
#include "watermark_image.h"
#include "json_text.h"

namespace {

using qzhost::SettingKind;
using qzhost::SettingRow;

bool Offered(const SettingRow& row) { return (row.hosts & qzhost::kHostJavaScript) != 0; }

// The row a JavaScript name (camelCase) stands for, or null.
const SettingRow* FindOffered(const std::string& camel) {
    const SettingRow* row = qzhost::FindSetting(camel);
    return row != nullptr && Offered(*row) && qzhost::CamelName(*row) == camel ? row : nullptr;
}


// The kinds as the JavaScript side names them; the watermark rectangle has
// array and object forms there.
const char* KindName(const SettingRow& row) {
    switch (row.kind) {
        case SettingKind::kInteger: return "int";
        case SettingKind::kDecimal: return "number";
        case SettingKind::kBoolean: return "bool";
        case SettingKind::kChoice: return "choice";
        case SettingKind::kFlags: return "flags";
        case SettingKind::kText: return row.text == &qzhost::Settings::watermarkRect ? "rect" : "text";
        case SettingKind::kFile: return "file";
    }
    return "text";
}

std::string ValueJson(const SettingRow& row, const qzhost::SettingValue& v) {
    const std::string text = qzhost::FormatSettingValue(row, v);
    switch (row.kind) {
        case SettingKind::kInteger:
        case SettingKind::kDecimal: return text;
        case SettingKind::kBoolean: return v.integer != 0 ? "true" : "false";
        case SettingKind::kFlags: {
            std::string out = "[";
            size_t start = 0;
            while (start < text.size()) {
                size_t end = text.find(',', start);
                if (end == std::string::npos) end = text.size();
                if (out.size() > 1) out += ',';
                out += qzhost::JsonString(text.substr(start, end - start));
                start = end + 1;
            }
            return out + "]";
        }
        default: return qzhost::JsonString(text);
    }
}

// The rows the module offers, as the JavaScript side builds its names,
// checks, declarations and controls from them.
std::string SettingsJson() {
    std::string out = "[";
    for (const SettingRow& row : qzhost::SettingRows()) {
        if (!Offered(row)) continue;
        if (out.size() > 1) out += ',';
        out += "{\"name\":" + qzhost::JsonString(qzhost::CamelName(row)) + ",\"plugin\":" + qzhost::JsonString(row.name) + ",\"group\":" +
               qzhost::JsonString(row.group == qzhost::SettingGroup::kAudio ? "audio" : "video") + ",\"kind\":" +
               qzhost::JsonString(KindName(row));
        if (row.kind == SettingKind::kInteger)
            out += ",\"min\":" + std::to_string(row.min) + ",\"max\":" + std::to_string(row.max);
        if (row.kind == SettingKind::kDecimal) {
            // The range of a decimal's hundredths, as numbers.
            qzhost::SettingValue lo, hi;
            lo.decimal = double(row.min) / 100;
            hi.decimal = double(row.max) / 100;
            out += ",\"min\":" + qzhost::FormatSettingValue(row, lo) + ",\"max\":" + qzhost::FormatSettingValue(row, hi);
        }
        if (row.kind == SettingKind::kChoice || row.kind == SettingKind::kFlags) {
            out += ",\"values\":[";
            for (int k = 0; k < row.valueCount; ++k)
                out += std::string(k ? "," : "") + "{\"nick\":" + qzhost::JsonString(row.values[k].nick) + ",\"value\":" +
                       std::to_string(row.values[k].value) + ",\"description\":" +
                       qzhost::JsonString(row.values[k].description) + "}";
            out += "]";
        }
        out += ",\"default\":" + ValueJson(row, qzhost::DefaultValue(row)) + ",\"unit\":" + qzhost::JsonString(row.unit) +
               ",\"help\":" + qzhost::JsonString(row.help) + ",\"expectation\":" + qzhost::JsonString(qzhost::Expectation(row)) + "}";
    }
    return out + "]";
}

// The table's message with the setting spelt as JavaScript spells it.
std::string Refusal(const SettingRow& row, const std::string& given) {
    const std::string message = qzhost::BadValueMessage(row, given);
    return qzhost::CamelName(row) + message.substr(std::strlen(row.name));
}

// Checks a value from JavaScript: a number through the table's number check
// (no 32-bit wrap, non-whole values refused), anything else as its text.
// given is the value as JavaScript writes it, for the message.
bool CheckValue(const SettingRow& row, const std::string& given, bool isNumber, double number,
                qzhost::SettingValue* value, std::string* error) {
    if (isNumber && (row.kind == SettingKind::kInteger || row.kind == SettingKind::kDecimal)) {
        if (!qzhost::CheckNumber(row, number, nullptr)) {
            *error = Refusal(row, given);
            return false;
        }
        if (row.kind == SettingKind::kDecimal)
            value->decimal = number;
        else
            value->integer = int64_t(number);
        return true;
    }
    if (!qzhost::ParseSettingValue(row, given, value, nullptr)) {
        *error = Refusal(row, given);
        return false;
    }
    return true;
}

class WasmVideo {
public:
    WasmVideo() : host_([this](const std::string& line) { warnings_.push_back(line); }) {}

    // Validates and stores one setting; false with error_ set when refused.
    bool Set(const std::string& camel, const std::string& given, bool isNumber, double number) {
        const SettingRow* row = FindOffered(camel);
        if (row == nullptr || row->group != qzhost::SettingGroup::kVideo) return Fail("unknown setting '" + camel + "'");
        qzhost::SettingValue value;
        if (!CheckValue(*row, given, isNumber, number, &value, &error_)) return false;
        qzhost::PutSetting(*row, value, &wanted_, nullptr);
        return true;
    }

    std::string Get(const std::string& camel) const {
        const SettingRow* row = FindOffered(camel);
        if (row == nullptr) return "";
        return ValueJson(*row, qzhost::GetSetting(*row, wanted_, qzhost::AudioSettings()));
    }

    // The watermark as decoded pixels (straight-alpha RGBA rows, top first);
    // width 0 removes it. Kept with the settings, so a rollback restores the old one.
    bool SetWatermark(int width, int height, const uint8_t* rgba) {
        if (width == 0 || height == 0) {
            wanted_.watermark.clear();
            wanted_.watermarkFile = nullptr;
            return true;
        }
        if (width < 0 || height < 0 || int64_t(width) * height > (int64_t(1) << 26) || rgba == nullptr)
            return Fail("a watermark must be between 1x1 and 67108864 pixels");
        auto file = std::make_shared<qzhost::WatermarkFile>();
        file->path = "pixels";
        const size_t row = size_t(width) * 4;
        std::vector<uint8_t>& bytes = file->image.bytes;
        bytes.resize(40 + row * size_t(height));
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biSizeImage = uint32_t(row * size_t(height));
        std::memcpy(bytes.data(), &h, 40);
        for (int y = 0; y < height; ++y) {
            const uint8_t* s = rgba + size_t(y) * row;
            uint8_t* d = bytes.data() + 40 + size_t(height - 1 - y) * row;
            for (int x = 0; x < width; ++x) {
                d[4 * x + 0] = s[4 * x + 2];
                d[4 * x + 1] = s[4 * x + 1];
                d[4 * x + 2] = s[4 * x + 0];
                d[4 * x + 3] = s[4 * x + 3];
            }
        }
        wanted_.watermark = file->path;
        wanted_.watermarkFile = std::move(file);
        return true;
    }

    // set() and setWatermark() change several things at once: all or none.
    void Checkpoint() { saved_ = wanted_; }
    void Rollback() { wanted_ = saved_; }

    // The frames' pixel aspect from a VideoFrame's display size over its
    // visible size, reduced as the plugins' caps are; 1:1 for plain planes.
    void SetPixelAspect(int displayWidth, int displayHeight, int visibleWidth, int visibleHeight) {
        uint64_t num = 1, den = 1;
        if (displayWidth > 0 && displayHeight > 0 && visibleWidth > 0 && visibleHeight > 0) {
            num = uint64_t(displayWidth) * uint64_t(visibleHeight);
            den = uint64_t(displayHeight) * uint64_t(visibleWidth);
            const uint64_t g = Gcd(num, den);
            num /= g;
            den /= g;
        }
        // Terms beyond the library's 1..65535 count as square pixels, as the host does.
        parNum_ = num <= 65535 && den <= 65535 ? int(num) : 1;
        parDen_ = num <= 65535 && den <= 65535 ? int(den) : 1;
    }

    // The turn the next frames carry (a VideoFrame's rotation and flip), which
    // the auto direction follows; identity for plain planes.
    void SetStreamDirection(int direction) {
        wanted_.streamDirection =
            direction >= QZX_ORIENTATION_IDENTITY && direction <= QZX_ORIENTATION_UR_LL ? direction : QZX_ORIENTATION_IDENTITY;
    }

    // The colorimetry the next frames carry (a VideoFrame's colorSpace, or what
    // planes say), which the auto colorimetry follows; BT.601 limited for plain planes.
    void SetStreamColorimetry(int code) {
        wanted_.streamColorimetry = code >= 0 && code < qzhost::kColorimetryAuto ? code : qzhost::kColorimetryBt601;
    }
    // The colorimetry the frames are taken in, and the output has.
    int Colorimetry() const { return qzhost::AppliedColorimetry(wanted_); }

    // The tightly packed I420 buffer the next frame of width x height goes in.
    uint8_t* Input(int width, int height) {
        if (width < 1 || height < 1 || width > qzhost::kMaxSize || height > qzhost::kMaxSize) {
            Fail("a frame must be between 1x1 and " + std::to_string(qzhost::kMaxSize) + "x" +
                 std::to_string(qzhost::kMaxSize) + ", not " + std::to_string(width) + "x" + std::to_string(height));
            return nullptr;
        }
        in_.resize(PictureSize(width, height));
        inWidth_ = width;
        inHeight_ = height;
        return in_.data();
    }

    // The output buffer and the process object for the input's size and the
    // settings, so that a Process() after it allocates nothing (the page's
    // views of both buffers stay valid): a change of them is run once on
    // the buffer as it is.
    bool Ready() {
        if (in_.empty()) return Fail("no frame was given");
        host_.Configure(wanted_);
        host_.SetPixelAspect(parNum_, parDen_);
        int w = 0, h = 0;
        qzhost::OutputSize(wanted_, inWidth_, inHeight_, &w, &h);
        if (w < 1 || h < 1) return Fail("no output for a " + Size(inWidth_, inHeight_) + " frame");
        out_.resize(PictureSize(w, h));
        outWidth_ = w;
        outHeight_ = h;
        const bool same = prepared_ && preparedSettings_ == wanted_ && preparedWidth_ == inWidth_ &&
                          preparedHeight_ == inHeight_ && preparedParNum_ == parNum_ && preparedParDen_ == parDen_;
        if (same) return true;
        for (const std::string& line : qzhost::SettingProblems(wanted_, inWidth_, inHeight_))
            warnings_.push_back(line);
        if (!host_.ProcessInto(Frame(in_.data(), inWidth_, inHeight_), Frame(out_.data(), w, h)))
            return Fail("the library could not process a " + Size(inWidth_, inHeight_) + " frame");
        prepared_ = true;
        preparedSettings_ = wanted_;
        preparedWidth_ = inWidth_;
        preparedHeight_ = inHeight_;
        preparedParNum_ = parNum_;
        preparedParDen_ = parDen_;
        return true;
    }

    bool Process() {
        if (!Ready()) return false;
        if (!host_.ProcessInto(Frame(in_.data(), inWidth_, inHeight_), Frame(out_.data(), outWidth_, outHeight_)))
            return Fail("the library could not process a " + Size(inWidth_, inHeight_) + " frame");
        return true;
    }

    // The library's capture of the last frame: BMP (0) or JPEG (1) bytes.
    bool Snapshot(int type) {
        if (in_.empty()) return Fail("no frame to snapshot yet");
        // The library binds JPEG at run time; a WebAssembly module has nothing to bind.
        if (type == 1) return Fail("JPEG snapshots are not part of the WebAssembly build; use 'bmp'");
        if (!Ready()) return false;
        if (!host_.Feed(Frame(in_.data(), inWidth_, inHeight_)))
            return Fail("the frame could not be kept for the snapshot");
        const char* path = "/tmp/qzdataprocess-snapshot.bmp";
        std::remove(path);
        const bool ok = host_.Snapshot(path);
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
        if (!ok || snapshot_.empty()) return Fail("the library could not write the snapshot");
        return true;
    }

    // Returns false so that a check can report and leave in one statement. Success does not clear
    // the message, so it means something only right after a call that failed.
    bool Fail(const std::string& message) {
        error_ = message;
        return false;
    }

    // The warnings since the last call, as a JSON array.
    std::string TakeWarnings() {
        std::string out = "[";
        for (const std::string& w : warnings_) out += (out.size() > 1 ? "," : "") + qzhost::JsonString(w);
        warnings_.clear();
        return out + "]";
    }

    const std::string& error() const { return error_; }
    const uint8_t* output() const { return out_.data(); }
    int outWidth() const { return outWidth_; }
    int outHeight() const { return outHeight_; }
    const std::vector<uint8_t>& snapshot() const { return snapshot_; }

private:
    static std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }
    static size_t PictureSize(int w, int h) {
        const size_t cw = size_t(w + 1) / 2, ch = size_t(h + 1) / 2;
        return size_t(w) * size_t(h) + 2 * cw * ch;
    }
    static uint64_t Gcd(uint64_t a, uint64_t b) {
        while (b != 0) {
            const uint64_t t = a % b;
            a = b;
            b = t;
        }
        return a;
    }
    static qzhost::StridedFrame Frame(uint8_t* base, int w, int h) {
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        qzhost::StridedFrame f;
        f.width = w;
        f.height = h;
        f.y = {base, w};
        f.u = {base + size_t(w) * h, cw};
        f.v = {base + size_t(w) * h + size_t(cw) * ch, cw};
        return f;
    }

    std::vector<std::string> warnings_;
    qzhost::HostProcess host_;
    qzhost::Settings wanted_, saved_, preparedSettings_;
    bool prepared_ = false;
    int parNum_ = 1, parDen_ = 1, preparedParNum_ = 1, preparedParDen_ = 1;
    std::vector<uint8_t> in_, out_, snapshot_;
    int inWidth_ = 0, inHeight_ = 0, preparedWidth_ = 0, preparedHeight_ = 0, outWidth_ = 0, outHeight_ = 0;
    std::string error_;
};

// One stream through the hosts' audio host: blocks of the page's samples in,
// what the converter gives for them out; input it cannot turn into output
// yet waits for the next push, so the bytes do not depend on the blocks.
class WasmAudio {
public:
    explicit WasmAudio(std::unique_ptr<qzhost::AudioHost> host) : host_(std::move(host)) {}

    bool SetVolume(int volume) { return host_->SetVolume(volume); }

    // A negative count is taken as 0. The pointer holds until the next Input, which may move the
    // buffer.
    int16_t* Input(int count) {
        in_.resize(size_t(count > 0 ? count : 0));
        return in_.data();
    }

    // count samples of the input buffer; 0 ends the stream with what the converter holds.
    void Push(int count) {
        out_.clear();
        if (count > 0)
            host_->Convert(in_.data(), count, &out_);
        else
            host_->Finish(&out_);
    }

    const std::vector<int16_t>& output() const { return out_; }

    // The most samples the host hands the library in one piece.
    int64_t MaxBlock() const {
        const qzhost::AudioSettings& s = host_->settings();
        return qzhost::PieceFrames(s.inputRate, s.outputRate) * s.inputChannels;
    }

private:
    std::unique_ptr<qzhost::AudioHost> host_;
    std::vector<int16_t> in_, out_;
};

std::string g_error;  // the error of a failed create or check, where no object exists to hold it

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

std::string Text(const char* bytes, int length) { return length > 0 ? std::string(bytes, size_t(length)) : std::string(); }

// An audio setting checked as the video ones are; its whole value, or -1
// with g_error set.
int64_t AudioValue(const char* name, const std::string& given, bool isNumber, double number) {
    const SettingRow* row = FindOffered(name);
    if (row == nullptr || row->group != qzhost::SettingGroup::kAudio) {
        g_error = std::string("unknown setting '") + name + "'";
        return -1;
    }
    qzhost::SettingValue value;
    if (!CheckValue(*row, given, isNumber, number, &value, &g_error)) return -1;
    return value.integer;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* qzw_settings() {
    // Built on the first call and kept, so the pointer stays valid for the life of the module and
    // must not be freed by the caller.
    static const std::string json = SettingsJson();
    return json.c_str();
}

// Messages come with their length: a refused value may hold a NUL.
EMSCRIPTEN_KEEPALIVE const char* qzw_error() { return g_error.c_str(); }
EMSCRIPTEN_KEEPALIVE int qzw_error_length() { return int(g_error.size()); }

EMSCRIPTEN_KEEPALIVE WasmVideo* qzw_video_new() {
    try {
        return new WasmVideo;
    } catch (...) {
        g_error = "out of memory";
        return nullptr;
    }
}
EMSCRIPTEN_KEEPALIVE void qzw_video_delete(WasmVideo* v) { delete v; }
EMSCRIPTEN_KEEPALIVE const char* qzw_video_error(WasmVideo* v) { return v->error().c_str(); }
EMSCRIPTEN_KEEPALIVE int qzw_video_error_length(WasmVideo* v) { return int(v->error().size()); }
// name is a NUL-terminated camelCase name the JavaScript side found in the
// table; the value comes with its length, so that a NUL inside it is seen.
EMSCRIPTEN_KEEPALIVE int qzw_video_set(WasmVideo* v, const char* name, const char* value, int length, int isNumber,
                                       double number) {
    return Guard(v, [&] { return v->Set(name, Text(value, length), isNumber != 0, number) ? 1 : 0; }, 0);
}
// The setting's value as JSON, as the table writes it.
EMSCRIPTEN_KEEPALIVE const char* qzw_video_get(WasmVideo* v, const char* name) {
    static std::string json;
    json = Guard(v, [&] { return v->Get(name); }, std::string());
    return json.c_str();
}
EMSCRIPTEN_KEEPALIVE void qzw_video_checkpoint(WasmVideo* v) { v->Checkpoint(); }
EMSCRIPTEN_KEEPALIVE void qzw_video_rollback(WasmVideo* v) { v->Rollback(); }
EMSCRIPTEN_KEEPALIVE int qzw_video_watermark(WasmVideo* v, int width, int height, const uint8_t* rgba) {
    return Guard(v, [&] { return v->SetWatermark(width, height, rgba) ? 1 : 0; }, 0);
}
EMSCRIPTEN_KEEPALIVE void qzw_video_pixel_aspect(WasmVideo* v, int displayWidth, int displayHeight, int visibleWidth,
                                                 int visibleHeight) {
    v->SetPixelAspect(displayWidth, displayHeight, visibleWidth, visibleHeight);
}
EMSCRIPTEN_KEEPALIVE void qzw_video_stream_direction(WasmVideo* v, int direction) { v->SetStreamDirection(direction); }
EMSCRIPTEN_KEEPALIVE void qzw_video_stream_colorimetry(WasmVideo* v, int code) { v->SetStreamColorimetry(code); }
EMSCRIPTEN_KEEPALIVE int qzw_video_colorimetry(WasmVideo* v) { return v->Colorimetry(); }
EMSCRIPTEN_KEEPALIVE uint8_t* qzw_video_input(WasmVideo* v, int width, int height) {
    return Guard(v, [&] { return v->Input(width, height); }, static_cast<uint8_t*>(nullptr));
}
EMSCRIPTEN_KEEPALIVE int qzw_video_process(WasmVideo* v) {
    return Guard(v, [&] { return v->Process() ? 1 : 0; }, 0);
}
EMSCRIPTEN_KEEPALIVE int qzw_video_ready(WasmVideo* v) {
    return Guard(v, [&] { return v->Ready() ? 1 : 0; }, 0);
}
EMSCRIPTEN_KEEPALIVE const char* qzw_video_warnings(WasmVideo* v) {
    static std::string json;
    json = Guard(v, [&] { return v->TakeWarnings(); }, std::string("[]"));
    return json.c_str();
}
EMSCRIPTEN_KEEPALIVE const uint8_t* qzw_video_output(WasmVideo* v) { return v->output(); }
EMSCRIPTEN_KEEPALIVE int qzw_video_output_width(WasmVideo* v) { return v->outWidth(); }
EMSCRIPTEN_KEEPALIVE int qzw_video_output_height(WasmVideo* v) { return v->outHeight(); }
EMSCRIPTEN_KEEPALIVE int qzw_video_snapshot(WasmVideo* v, int type) {
    return Guard(v, [&] { return v->Snapshot(type) ? int(v->snapshot().size()) : 0; }, 0);
}
EMSCRIPTEN_KEEPALIVE const uint8_t* qzw_video_snapshot_data(WasmVideo* v) { return v->snapshot().data(); }

// An audio setting's value checked against the table: the whole value, or
// -1 with the message in qzw_error().
EMSCRIPTEN_KEEPALIVE double qzw_audio_check(const char* name, const char* value, int length, int isNumber,
                                            double number) {
    try {
        return double(AudioValue(name, Text(value, length), isNumber != 0, number));
    } catch (...) {
        g_error = "out of memory";
        return -1;
    }
}

// Values checked with qzw_audio_check.
EMSCRIPTEN_KEEPALIVE WasmAudio* qzw_audio_new(int inRate, int inChannels, int outRate, int outChannels, int quality,
                                              int volume) {
    try {
        qzhost::AudioSettings s;
        s.inputRate = inRate;
        s.inputChannels = inChannels;
        s.outputRate = outRate;
        s.outputChannels = outChannels;
        s.quality = quality;
        s.volume = volume;
        std::unique_ptr<qzhost::AudioHost> host = qzhost::AudioHost::Create(s, &g_error);
        return host != nullptr ? new WasmAudio(std::move(host)) : nullptr;
    } catch (...) {
        g_error = "out of memory";
        return nullptr;
    }
}
EMSCRIPTEN_KEEPALIVE void qzw_audio_delete(WasmAudio* a) { delete a; }
// A volume checked with qzw_audio_check.
EMSCRIPTEN_KEEPALIVE int qzw_audio_volume(WasmAudio* a, int volume) { return a->SetVolume(volume) ? 1 : 0; }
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
        a->Push(count);
        return int(a->output().size());
    } catch (...) {
        g_error = "out of memory";
        return -1;
    }
}
EMSCRIPTEN_KEEPALIVE const int16_t* qzw_audio_output(WasmAudio* a) { return a->output().data(); }

}  // extern "C"
