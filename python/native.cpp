// SPDX-License-Identifier: BSD-2-Clause
// The Python module: video and audio process objects over numpy arrays, with
// the plugins' setting names in snake_case and their values and ranges.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "host_settings.h"
#include "media/watermark_file.h"
#include "media/image.h"
#include "setting_names.h"

namespace py = pybind11;

namespace {

using U8Array = py::array_t<uint8_t, py::array::forcecast>;
using I16Array = py::array_t<int16_t, py::array::forcecast>;

// The keyword of a plugin setting name: "watermark-opacity" -> "watermark_opacity".
std::string Keyword(const char* name) {
    std::string k = name;
    std::replace(k.begin(), k.end(), '-', '_');
    return k;
}

// How a setting's value is given: "int", "flag", "nick", "filters" or "text".
const char* Kind(const std::string& name) {
    static const char* const kInts[] = {"width", "height", "crop-left", "crop-top", "crop-right", "crop-bottom",
                                        "brightness", "contrast", "saturation", "watermark-opacity",
                                        "watermark-margin"};
    for (const char* n : kInts)
        if (name == n) return "int";
    if (name == "mirror" || name == "flip" || name == "hide-resource-watermark") return "flag";
    if (name == "method" || name == "aspect" || name == "watermark-position" || name == "watermark-size")
        return "nick";
    if (name == "filters") return "filters";
    return "text";
}

[[noreturn]] void BadValue(const std::string& message) { throw py::value_error(message); }

int RangedInt(const std::string& key, const py::handle& value, int lo, int hi) {
    if (py::isinstance<py::bool_>(value) || !py::isinstance<py::int_>(value))
        BadValue("bad value '" + std::string(py::str(value)) + "' for " + key + ": not a whole number");
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow != 0 || v < lo || v > hi)
        BadValue("bad value '" + std::string(py::str(value)) + "' for " + key + ": must be between " + std::to_string(lo) +
                 " and " + std::to_string(hi));
    return int(v);
}

bool Flag(const std::string& key, const py::handle& value) {
    if (py::isinstance<py::bool_>(value)) return value.cast<bool>();
    if (py::isinstance<py::int_>(value)) {
        const long long v = value.cast<long long>();
        if (v == 0 || v == 1) return v == 1;
    }
    BadValue("bad value '" + std::string(py::str(value)) + "' for " + key + ": must be True or False");
}

std::string Text(const std::string& key, const py::handle& value) {
    if (value.is_none()) return "";
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    if (py::hasattr(value, "__fspath__")) return py::str(value.attr("__fspath__")()).cast<std::string>();
    BadValue("bad value '" + std::string(py::str(value)) + "' for " + key + ": must be a string");
}

int Nick(const std::string& key, const py::handle& value, const qzhost::Nick* nicks, int count, const char* what) {
    const std::string text = Text(key, value);
    const int v = qzhost::LookupNick(nicks, count, text);
    if (v < 0) BadValue("unknown " + std::string(what) + " '" + text + "' (use " + qzhost::NickList(nicks, count) + ")");
    return v;
}

int Filters(const std::string& key, const py::handle& value) {
    std::vector<std::string> names;
    if (value.is_none()) return 0;
    if (py::isinstance<py::str>(value)) {
        names.push_back(value.cast<std::string>());
    } else {
        try {
            for (const py::handle item : value) names.push_back(Text(key, item));
        } catch (const py::error_already_set&) {
            BadValue("bad value for " + key + ": a list of filter names, or one string");
        }
    }
    int bits = 0;
    for (const std::string& list : names) {
        // Each item may itself be "grey,emboss" or "grey+emboss", as in the other hosts.
        size_t start = 0;
        for (;;) {
            const size_t sep = list.find_first_of(",+", start);
            const std::string name = list.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
            if (!(name.empty() && list.empty())) {
                const int bit = qzhost::LookupNick(qzhost::kFilters, qzhost::kFilterCount, name);
                if (bit <= 0)
                    BadValue("unknown filter '" + name + "' (use " +
                             qzhost::NickList(qzhost::kFilters, qzhost::kFilterCount) + ")");
                bits |= bit;
            }
            if (sep == std::string::npos) break;
            start = sep + 1;
        }
    }
    return bits;
}

std::string Rect(const std::string& key, const py::handle& value) {
    std::string text;
    if (value.is_none()) return "";
    if (py::isinstance<py::str>(value)) {
        text = value.cast<std::string>();
        if (text.empty()) return "";
    } else {
        std::vector<long long> v;
        try {
            v = value.cast<std::vector<long long>>();
        } catch (const py::cast_error&) {
            BadValue("bad rectangle for " + key + ": expected LEFT,TOP,RIGHT,BOTTOM");
        }
        if (v.size() != 4) BadValue("bad rectangle for " + key + ": expected LEFT,TOP,RIGHT,BOTTOM");
        text = std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," +
               std::to_string(v[3]);
    }
    RECT r;
    if (!qzhost::ParseRect(text, &r))
        BadValue("bad rectangle '" + text + "' for " + key + ": expected LEFT,TOP,RIGHT,BOTTOM");
    if (std::abs(int64_t(r.left)) > 16384 || std::abs(int64_t(r.top)) > 16384 || std::abs(int64_t(r.right)) > 16384 ||
        std::abs(int64_t(r.bottom)) > 16384)
        BadValue("bad rectangle '" + text + "' for " + key + ": expected four whole numbers LEFT,TOP,RIGHT,BOTTOM");
    if (r.right <= r.left || r.bottom <= r.top)
        BadValue("bad rectangle '" + text + "' for " + key + ": RIGHT must exceed LEFT and BOTTOM must exceed TOP");
    if (r.right - r.left < 2 || r.bottom - r.top < 2)
        BadValue("bad rectangle '" + text + "' for " + key + ": a watermark must be at least 2x2");
    return text;
}

[[noreturn]] void FileError(const std::string& message, int error = 0) {
    if (error != 0)
        PyErr_SetObject(PyExc_OSError, py::make_tuple(error, message).ptr());
    else
        PyErr_SetString(PyExc_OSError, message.c_str());
    throw py::error_already_set();
}

// An RGBA array of h x w x 4 as the loader's image.
qzproc::RgbaImage RgbaFrom(const std::string& key, const py::handle& value) {
    const py::array a = py::array::ensure(value);
    if (!a || a.ndim() != 3 || a.shape(2) != 4 || !py::isinstance<py::array_t<uint8_t>>(a) || a.shape(0) < 1 ||
        a.shape(1) < 1 || a.shape(0) > qzhost::kMaxSize || a.shape(1) > qzhost::kMaxSize)
        BadValue("bad value for " + key + ": a file name, or an RGBA uint8 array of height x width x 4 (1 to " +
                 std::to_string(qzhost::kMaxSize) + " each way)");
    const auto c = py::array_t<uint8_t, py::array::c_style | py::array::forcecast>::ensure(a);
    qzproc::RgbaImage image;
    image.width = int(c.shape(1));
    image.height = int(c.shape(0));
    image.pixels.assign(c.data(), c.data() + c.size());
    return image;
}

// A 2-D uint8 plane whose rows the strided entry can read in place, or a
// contiguous copy when its columns are not adjacent or its rows run backwards.
py::array_t<uint8_t> InputPlane(const char* what, const py::handle& value, py::ssize_t rows, py::ssize_t cols) {
    py::array a = py::array::ensure(value);
    if (!a || a.ndim() != 2 || !py::isinstance<py::array_t<uint8_t>>(a))
        BadValue(std::string("the ") + what + " plane must be a 2-D uint8 array");
    if ((rows >= 0 && a.shape(0) != rows) || (cols >= 0 && a.shape(1) != cols))
        BadValue(std::string("the ") + what + " plane is " + std::to_string(a.shape(0)) + "x" +
                 std::to_string(a.shape(1)) + " (rows x columns); the frame needs " + std::to_string(rows) + "x" +
                 std::to_string(cols));
    if (a.strides(1) != 1 || a.strides(0) < a.shape(1) || a.strides(0) > INT32_MAX)
        a = py::array_t<uint8_t, py::array::c_style>::ensure(a);  // ascontiguousarray
    return py::reinterpret_borrow<py::array_t<uint8_t>>(a);
}

py::array_t<uint8_t> OutputPlane(const char* what, const py::handle& value, py::ssize_t rows, py::ssize_t cols) {
    py::array a = py::array::ensure(value);
    if (!a || a.ndim() != 2 || !py::isinstance<py::array_t<uint8_t>>(a) || a.shape(0) != rows || a.shape(1) != cols)
        BadValue(std::string("the output ") + what + " plane must be a 2-D uint8 array of " + std::to_string(rows) +
                 "x" + std::to_string(cols));
    if (!a.writeable()) BadValue(std::string("the output ") + what + " plane is read-only");
    if (a.strides(1) != 1 || a.strides(0) < a.shape(1) || a.strides(0) > INT32_MAX)
        BadValue(std::string("the output ") + what + " plane must have adjacent columns and forward rows");
    return py::reinterpret_borrow<py::array_t<uint8_t>>(a);
}

class VideoProcessPy {
public:
    explicit VideoProcessPy(const py::kwargs& kwargs)
        : host_([this](const std::string& line) { warnings_.push_back(line); }) {
        host_.SetWatermarkReader(qzhost::ReadWatermarkFile);
        Set(kwargs);
    }

    // Every keyword is checked before any is applied: a refused call changes nothing.
    void Set(const py::kwargs& kwargs) {
        std::lock_guard<std::mutex> lock(busy_);
        qzhost::Settings s = host_.settings();
        for (const auto& item : kwargs) {
            const std::string key = py::str(item.first);
            const py::handle v = item.second;
            const qzhost::SettingName* row = nullptr;
            for (int i = 0; i < qzhost::kSettingNameCount; ++i)
                if (Keyword(qzhost::kSettingNames[i].name) == key) row = &qzhost::kSettingNames[i];
            if (row == nullptr) throw py::type_error("unknown setting '" + key + "'");
            const std::string name = row->name;
            if (name == "width") s.width = RangedInt(key, v, 0, qzhost::kMaxSize);
            else if (name == "height") s.height = RangedInt(key, v, 0, qzhost::kMaxSize);
            else if (name == "method") s.method = Nick(key, v, qzhost::kMethods, qzhost::kMethodCount, "scale mode");
            else if (name == "aspect") s.aspect = Nick(key, v, qzhost::kAspects, qzhost::kAspectCount, "aspect mode");
            else if (name == "crop-left") s.cropLeft = RangedInt(key, v, 0, qzhost::kMaxSize);
            else if (name == "crop-top") s.cropTop = RangedInt(key, v, 0, qzhost::kMaxSize);
            else if (name == "crop-right") s.cropRight = RangedInt(key, v, 0, qzhost::kMaxSize);
            else if (name == "crop-bottom") s.cropBottom = RangedInt(key, v, 0, qzhost::kMaxSize);
            else if (name == "brightness")
                s.brightness = RangedInt(key, v, qzhost::kMinBrightness, qzhost::kMaxBrightness);
            else if (name == "contrast") s.contrast = RangedInt(key, v, qzhost::kMinPercent, qzhost::kMaxPercent);
            else if (name == "saturation") s.saturation = RangedInt(key, v, qzhost::kMinPercent, qzhost::kMaxPercent);
            else if (name == "filters") s.filters = Filters(key, v);
            else if (name == "mirror") s.mirror = Flag(key, v);
            else if (name == "flip") s.flip = Flag(key, v);
            else if (name == "watermark") {
                if (v.is_none() || py::isinstance<py::str>(v) || py::hasattr(v, "__fspath__")) {
                    // Read now: a bad file is an error of this call, not a warning at a later frame.
                    const std::string path = Text(key, v);
                    CheckReadable(path);
                    qzhost::SetWatermark(&s, path);
                    if (s.watermarkFile != nullptr && !s.watermarkFile->error.empty())
                        FileError(s.watermarkFile->error);
                } else {
                    // The pixels as a file read already, under a name no file has
                    // (it starts with a zero byte): the process never reads it.
                    auto file = std::make_shared<qzhost::WatermarkFile>();
                    file->path = std::string(1, '\0') + "pixels";
                    file->image = qzproc::MakeWatermarkBitmap(RgbaFrom(key, v));
                    s.watermark = file->path;
                    s.watermarkFile = file;
                }
            } else if (name == "watermark-position")
                s.watermarkPosition = Nick(key, v, qzhost::kPositions, qzhost::kPositionCount, "watermark position");
            else if (name == "watermark-rect") s.watermarkRect = Rect(key, v);
            else if (name == "watermark-opacity") s.watermarkOpacity = RangedInt(key, v, 0, 100);
            else if (name == "watermark-size")
                s.watermarkSize = Nick(key, v, qzhost::kWatermarkSizes, qzhost::kWatermarkSizeCount, "watermark size");
            else if (name == "watermark-margin")
                s.watermarkMargin = RangedInt(key, v, 0, qzhost::kMaxWatermarkMargin);
            else if (name == "resource-watermark") {
                const std::string path = Text(key, v);
                CheckReadable(path);
                qzhost::SetResourceWatermark(&s, path);
                if (s.resourceFile != nullptr && !s.resourceFile->error.empty()) FileError(s.resourceFile->error);
            } else if (name == "hide-resource-watermark") s.hideResourceWatermark = Flag(key, v);
            else throw py::type_error("setting '" + key + "' is not supported here");
        }
        host_.Configure(s);
    }

    py::dict Settings() const {
        const qzhost::Settings& s = host_.settings();
        py::dict d;
        d["width"] = s.width;
        d["height"] = s.height;
        d["method"] = NickOf(qzhost::kMethods, qzhost::kMethodCount, s.method);
        d["aspect"] = NickOf(qzhost::kAspects, qzhost::kAspectCount, s.aspect);
        d["crop_left"] = s.cropLeft;
        d["crop_top"] = s.cropTop;
        d["crop_right"] = s.cropRight;
        d["crop_bottom"] = s.cropBottom;
        d["brightness"] = s.brightness;
        d["contrast"] = s.contrast;
        d["saturation"] = s.saturation;
        py::list filters;
        for (int i = 0; i < qzhost::kFilterCount; ++i)
            if (s.filters & qzhost::kFilters[i].value) filters.append(qzhost::kFilters[i].nick);
        d["filters"] = filters;
        d["mirror"] = s.mirror;
        d["flip"] = s.flip;
        if (!s.watermark.empty() && s.watermark[0] == '\0')
            d["watermark"] = "<pixels>";
        else
            d["watermark"] = s.watermark;
        d["watermark_position"] = NickOf(qzhost::kPositions, qzhost::kPositionCount, s.watermarkPosition);
        d["watermark_rect"] = s.watermarkRect;
        d["watermark_opacity"] = s.watermarkOpacity;
        d["watermark_size"] = NickOf(qzhost::kWatermarkSizes, qzhost::kWatermarkSizeCount, s.watermarkSize);
        d["watermark_margin"] = s.watermarkMargin;
        d["resource_watermark"] = s.resourceWatermark;
        d["hide_resource_watermark"] = s.hideResourceWatermark;
        return d;
    }

    py::tuple OutputSize(int width, int height) const {
        if (width < 1 || height < 1) BadValue("a frame must be at least 1x1");
        int w = 0, h = 0;
        qzhost::OutputSize(host_.settings(), width, height, &w, &h);
        return py::make_tuple(w, h);
    }

    py::tuple Process(const py::handle& y, const py::handle& u, const py::handle& v, const py::object& out) {
        py::array_t<uint8_t> yin = InputPlane("Y", y, -1, -1);
        const py::ssize_t h = yin.shape(0), w = yin.shape(1);
        if (w < 1 || h < 1 || w > INT32_MAX / 2 || h > INT32_MAX / 2) BadValue("a frame must be at least 1x1");
        const py::ssize_t ch = (h + 1) / 2, cw = (w + 1) / 2;
        py::array_t<uint8_t> uin = InputPlane("U", u, ch, cw);
        py::array_t<uint8_t> vin = InputPlane("V", v, ch, cw);
        int ow = 0, oh = 0;
        qzhost::OutputSize(host_.settings(), int(w), int(h), &ow, &oh);
        py::array_t<uint8_t> yo, uo, vo;
        const int ocw = (ow + 1) / 2, och = (oh + 1) / 2;
        if (out.is_none()) {
            yo = py::array_t<uint8_t>({oh, ow});
            uo = py::array_t<uint8_t>({och, ocw});
            vo = py::array_t<uint8_t>({och, ocw});
        } else {
            const py::tuple t = py::reinterpret_borrow<py::tuple>(out);
            if (!py::isinstance<py::tuple>(out) || t.size() != 3) BadValue("out must be a tuple (y, u, v)");
            yo = OutputPlane("Y", t[0], oh, ow);
            uo = OutputPlane("U", t[1], och, ocw);
            vo = OutputPlane("V", t[2], och, ocw);
        }
        const qzhost::StridedFrame in = Frame(int(w), int(h), yin, uin, vin);
        qzhost::StridedFrame o;
        o.width = ow;
        o.height = oh;
        o.y = {yo.mutable_data(), int(yo.strides(0))};
        o.u = {uo.mutable_data(), int(uo.strides(0))};
        o.v = {vo.mutable_data(), int(vo.strides(0))};
        bool ok;
        std::vector<std::string> lines;
        {
            py::gil_scoped_release release;
            std::lock_guard<std::mutex> lock(busy_);
            ok = host_.ProcessInto(in, o);
            lines.swap(warnings_);
        }
        lastY_ = yin, lastU_ = uin, lastV_ = vin;
        EmitWarnings(lines);
        if (!ok) throw std::runtime_error("the library could not process the frame (out of memory?)");
        return py::make_tuple(yo, uo, vo);
    }

    void Snapshot(const std::string& path, bool watermark) {
        const std::string lower = [&] {
            std::string l = path;
            for (char& c : l) c = char(std::tolower(static_cast<unsigned char>(c)));
            return l;
        }();
        auto ends = [&](const char* s) {
            const size_t n = std::strlen(s);
            return lower.size() >= n && lower.compare(lower.size() - n, n, s) == 0;
        };
        if (!ends(".bmp") && !ends(".jpg") && !ends(".jpeg"))
            BadValue("snapshot file '" + path + "' must end in .bmp or .jpg");
        if (!lastY_) throw std::runtime_error("no frame processed yet: a snapshot is of the last frame");
        const py::array_t<uint8_t>&y = lastY_, &u = lastU_, &v = lastV_;
        const qzhost::StridedFrame f = Frame(int(y.shape(1)), int(y.shape(0)), y, u, v);
        bool ok;
        std::vector<std::string> lines;
        {
            py::gil_scoped_release release;
            std::lock_guard<std::mutex> lock(busy_);
            ok = host_.Feed(f) && host_.Snapshot(path, watermark);
            lines.swap(warnings_);
        }
        EmitWarnings(lines);
        if (!ok) {
            // The library says only that it failed; name the likely cause.
            FILE* probe = std::fopen(path.c_str(), "ab");
            const int e = errno;
            if (probe != nullptr) std::fclose(probe);
            if (probe == nullptr) FileError("snapshot not written to '" + path + "': " + std::strerror(e), e);
            FileError("snapshot not written to '" + path + "'");
        }
    }

    // The library's own call, timed in a loop without the binding (for the benchmark).
    double TimeLibrary(const py::handle& y, const py::handle& u, const py::handle& v, int repeat) {
        py::tuple first = Process(y, u, v, py::none());
        const py::array_t<uint8_t>&yi = lastY_, &ui = lastU_, &vi = lastV_;
        auto yo = first[0].cast<py::array_t<uint8_t>>(), uo = first[1].cast<py::array_t<uint8_t>>(),
             vo = first[2].cast<py::array_t<uint8_t>>();
        QZXPlanes in{int(yi.shape(1)), int(yi.shape(0)), const_cast<uint8_t*>(yi.data()),
                     const_cast<uint8_t*>(ui.data()), const_cast<uint8_t*>(vi.data()), int(yi.strides(0)),
                     int(ui.strides(0)), int(vi.strides(0))};
        QZXPlanes o{int(yo.shape(1)), int(yo.shape(0)), yo.mutable_data(), uo.mutable_data(), vo.mutable_data(),
                    int(yo.strides(0)), int(uo.strides(0)), int(vo.strides(0))};
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(busy_);
        VideoDecoder* p = host_.process();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repeat; ++i) QZXProcessPlanes(p, &in, &o);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    static qzhost::StridedFrame Frame(int w, int h, const py::array_t<uint8_t>& y, const py::array_t<uint8_t>& u,
                                      const py::array_t<uint8_t>& v) {
        qzhost::StridedFrame f;
        f.width = w;
        f.height = h;
        f.y = {const_cast<uint8_t*>(y.data()), int(y.strides(0))};
        f.u = {const_cast<uint8_t*>(u.data()), int(u.strides(0))};
        f.v = {const_cast<uint8_t*>(v.data()), int(v.strides(0))};
        return f;
    }

    static std::string NickOf(const qzhost::Nick* nicks, int count, int value) {
        for (int i = 0; i < count; ++i)
            if (nicks[i].value == value) return nicks[i].nick;
        return std::to_string(value);
    }

    // A path that cannot be opened raises the OSError of its errno (FileNotFoundError, ...).
    static void CheckReadable(const std::string& path) {
        if (path.empty()) return;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) FileError("cannot open '" + path + "': " + std::strerror(errno), errno);
        std::fclose(f);
    }

    static void EmitWarnings(const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            if (PyErr_WarnEx(PyExc_RuntimeWarning, line.c_str(), 1) != 0) throw py::error_already_set();
    }

    std::mutex busy_;  // one call on the library's object at a time, whatever the threads
    qzhost::HostProcess host_;
    std::vector<std::string> warnings_;
    py::array_t<uint8_t> lastY_{py::array_t<uint8_t>::ensure(py::none())}, lastU_, lastV_;  // for a snapshot
};

// The decoder of the audio process: one block of the host's samples per read.
class BlockFeeder : public AudioDecoder {
public:
    BlockFeeder(int rate, int channels) {
        format_.sampleRate = rate;
        format_.channels = channels;
        format_.bitsPerSample = 16;
        format_.bytesPerSecond = int32_t(int64_t(rate) * channels * 2);
    }
    void Feed(const int16_t* samples, int64_t count) {
        next_ = samples;
        left_ = count;
    }
    int32_t Slot1(void*) override { return 0; }
    int32_t Slot2(int32_t, int32_t, int32_t) override { return 0; }
    int32_t Slot3(double) override { return 0; }
    int32_t ReadSamples(void* buffer, int32_t count) override {
        const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, left_));
        if (n > 0) std::memcpy(buffer, next_, size_t(n) * sizeof(int16_t));
        next_ += n;
        left_ -= n;
        return int32_t(n);
    }
    int32_t Slot5(void*) override { return 0; }
    AudioFormat* GetFormat() override { return &format_; }

private:
    AudioFormat format_{};
    const int16_t* next_ = nullptr;
    int64_t left_ = 0;
};

class AudioProcessPy {
public:
    AudioProcessPy(const py::object& inRate, const py::object& inChannels, const py::object& outRate,
                   const py::object& outChannels, const py::object& volume, const py::object& quality) {
        inRate_ = RangedInt("input_rate", inRate, 1, qzhost::kMaxAudioRate);
        inChannels_ = RangedInt("input_channels", inChannels, 1, 2);
        outRate_ = outRate.is_none() ? inRate_ : RangedInt("output_rate", outRate, 1, qzhost::kMaxAudioRate);
        outChannels_ = outChannels.is_none() ? inChannels_ : RangedInt("output_channels", outChannels, 1, 2);
        volume_ = volume.is_none() ? qzhost::kDefaultVolume
                                   : RangedInt("volume", volume, qzhost::kMinVolume, qzhost::kMaxVolume);
        quality_ = quality.is_none()
                       ? qzhost::kDefaultAudioQuality
                       : Nick("quality", quality, qzhost::kAudioQualities, qzhost::kAudioQualityCount, "quality");
        feeder_ = std::make_unique<BlockFeeder>(inRate_, inChannels_);
        // The same format both sides: no converter, the library only scales the volume.
        const bool convert = inRate_ != outRate_ || inChannels_ != outChannels_;
        process_ = PCCreateAudioProcess(feeder_.get(), convert ? outRate_ : 0, convert ? outChannels_ : 0, 16);
        if (process_ == nullptr) throw std::runtime_error("the library could not create an audio process");
        QZXSetAudioQuality(process_, quality_);
        PCSetVolum(process_, volume_);
    }
    ~AudioProcessPy() {
        if (process_ != nullptr) PCDestroyAudioProcess(process_);
    }

    void SetVolume(const py::object& volume) {
        const int v = RangedInt("volume", volume, qzhost::kMinVolume, qzhost::kMaxVolume);
        std::lock_guard<std::mutex> lock(busy_);
        volume_ = v;
        PCSetVolum(process_, v);
    }

    py::array_t<int16_t> Push(const py::handle& samples) {
        py::array a = py::array::ensure(samples);
        if (!a || !py::isinstance<py::array_t<int16_t>>(a))
            BadValue("samples must be an int16 array (interleaved, or frames x channels)");
        const auto c = py::array_t<int16_t, py::array::c_style>::ensure(a);
        const int64_t n = int64_t(c.size());
        if (n % inChannels_ != 0)
            BadValue(std::to_string(n) + " samples are not whole frames of " + std::to_string(inChannels_) +
                     " channels");
        if (n > (int64_t(1) << 26)) BadValue("a push takes at most 67108864 samples");
        if (n == 0) return py::array_t<int16_t>(0);  // not a read of 0, which would end the stream
        if (Bound(n) > kMaxRead)
            BadValue("a push of " + std::to_string(n) + " samples converts to more than " + std::to_string(kMaxRead) +
                     " samples; push smaller blocks");
        return Read(c.data(), n);
    }

    // The decoder's read of 0 samples: the end of the stream, where a converter
    // with a filter gives its tail.
    py::array_t<int16_t> Flush() { return Read(nullptr, 0); }

    int volume() const { return volume_; }
    std::string quality() const {
        for (int i = 0; i < qzhost::kAudioQualityCount; ++i)
            if (qzhost::kAudioQualities[i].value == quality_) return qzhost::kAudioQualities[i].nick;
        return "";
    }

private:
    // One read's buffer holds at most this many samples (512 MiB).
    static constexpr int64_t kMaxRead = int64_t(1) << 28;

    // The most samples a block of n can convert to: the rate step follows the
    // exact ratio within two frames; eight more is slack.
    int64_t Bound(int64_t n) const {
        const int64_t frames = n / inChannels_ + 1;
        return ((frames * outRate_ + inRate_ - 1) / inRate_ + 8) * outChannels_;
    }

    py::array_t<int16_t> Read(const int16_t* samples, int64_t n) {
        std::vector<int16_t> out;
        {
            py::gil_scoped_release release;
            std::lock_guard<std::mutex> lock(busy_);
            // One read with room for the whole block (the decoder's scratch) and all
            // it converts to: the block is one push, and the process keeps nothing back.
            const int64_t bound = Bound(n);
            // More room than samples: the decoder's read is then short, which ends the
            // process's loop, and it is never asked again (a read of 0 would end the stream).
            const int64_t room = std::max<int64_t>({n + 1, bound, 4096});
            std::vector<int16_t> buf(static_cast<size_t>(room));
            feeder_->Feed(samples, n);
            int32_t got;
            while ((got = process_->ReadSamples(buf.data(), int32_t(room))) > 0) {
                out.insert(out.end(), buf.begin(), buf.begin() + got);
                if (got < room) break;
            }
            feeder_->Feed(nullptr, 0);
        }
        py::array_t<int16_t> result(py::ssize_t(out.size()));
        if (!out.empty()) std::memcpy(result.mutable_data(), out.data(), out.size() * sizeof(int16_t));
        return result;
    }

    int inRate_, inChannels_, outRate_, outChannels_, volume_, quality_;
    std::mutex busy_;
    std::unique_ptr<BlockFeeder> feeder_;
    AudioDecoder* process_ = nullptr;
};

}  // namespace

PYBIND11_MODULE(_native, m) {
    m.doc() = "QZ_DataProcess: video and audio post-processing with exact bytes";
    py::list names;
    for (int i = 0; i < qzhost::kSettingNameCount; ++i) names.append(Keyword(qzhost::kSettingNames[i].name));
    m.attr("SETTING_NAMES") = py::tuple(names);
    py::dict kinds;
    for (int i = 0; i < qzhost::kSettingNameCount; ++i)
        kinds[py::str(Keyword(qzhost::kSettingNames[i].name))] = Kind(qzhost::kSettingNames[i].name);
    m.attr("SETTING_KINDS") = kinds;
    auto nicks = [](const qzhost::Nick* n, int count) {
        py::list l;
        for (int i = 0; i < count; ++i) l.append(n[i].nick);
        return py::tuple(l);
    };
    m.attr("METHODS") = nicks(qzhost::kMethods, qzhost::kMethodCount);
    m.attr("ASPECTS") = nicks(qzhost::kAspects, qzhost::kAspectCount);
    m.attr("FILTERS") = nicks(qzhost::kFilters, qzhost::kFilterCount);
    m.attr("POSITIONS") = nicks(qzhost::kPositions, qzhost::kPositionCount);
    m.attr("AUDIO_QUALITIES") = nicks(qzhost::kAudioQualities, qzhost::kAudioQualityCount);
    m.attr("MAX_SIZE") = qzhost::kMaxSize;

    py::class_<VideoProcessPy>(m, "VideoProcess")
        .def(py::init<const py::kwargs&>())
        .def("set", &VideoProcessPy::Set, "Changes settings from the next frame on")
        .def_property_readonly("settings", &VideoProcessPy::Settings)
        .def("output_size", &VideoProcessPy::OutputSize, py::arg("width"), py::arg("height"),
             "(width, height) of the output for a frame of width x height")
        .def("process_planes", &VideoProcessPy::Process, py::arg("y"), py::arg("u"), py::arg("v"),
             py::arg("out") = py::none())
        .def("snapshot", &VideoProcessPy::Snapshot, py::arg("path"), py::arg("watermark") = false,
             "The library's capture of the last frame to a .bmp or .jpg file")
        .def("_time_library", &VideoProcessPy::TimeLibrary);

    py::class_<AudioProcessPy>(m, "AudioProcess")
        .def(py::init<const py::object&, const py::object&, const py::object&, const py::object&, const py::object&,
                      const py::object&>(),
             py::kw_only(), py::arg("input_rate"), py::arg("input_channels"), py::arg("output_rate") = py::none(),
             py::arg("output_channels") = py::none(), py::arg("volume") = py::none(),
             py::arg("quality") = py::none())
        .def("push", &AudioProcessPy::Push, py::arg("samples"))
        .def("flush", &AudioProcessPy::Flush)
        .def_property("volume", &AudioProcessPy::volume, &AudioProcessPy::SetVolume)
        .def_property_readonly("quality", &AudioProcessPy::quality);
}
