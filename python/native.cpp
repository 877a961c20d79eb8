// SPDX-License-Identifier: BSD-2-Clause
// The Python module: video and audio process objects over numpy arrays, with
// the settings table's rows as keywords (snake_case), values and ranges.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "audio_host.h"
#include "binding_core.h"
#include "host_settings.h"
#include "media/image.h"
#include "media/watermark_file.h"
#include "setting_names.h"
#include "settings_table.h"

namespace py = pybind11;

namespace {

using qzhost::SettingGroup;
using qzhost::SettingKind;
using qzhost::SettingRow;
using qzhost::SettingValue;
using qzpy::KeywordValue;
using qzpy::PlaneView;

// Text for Python: bytes that are not UTF-8 (a path's) backslash-escaped, control bytes too.
std::string Printable(const std::string& text) {
    // Control bytes are escaped first, so the result holds no NUL and can go through c_str() in
    // Raise and FileError without being cut.
    const std::string shown = qzpy::Shown(text);
    PyObject* s = PyUnicode_DecodeUTF8(shown.data(), py::ssize_t(shown.size()), "backslashreplace");
    if (s == nullptr) throw py::error_already_set();
    // Owns s from here on. utf8 points into s's own buffer, so the text is copied out before owner
    // drops the reference.
    const py::object owner = py::reinterpret_steal<py::object>(s);
    py::ssize_t n = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(s, &n);
    if (utf8 == nullptr) throw py::error_already_set();
    return std::string(utf8, size_t(n));
}

// error_already_set takes up the error just set, and pybind11 hands it back to Python at the
// call's end, so this needs the GIL.
[[noreturn]] void Raise(PyObject* type, const std::string& message) {
    PyErr_SetString(type, Printable(message).c_str());
    throw py::error_already_set();
}
[[noreturn]] void BadValue(const std::string& message) { Raise(PyExc_ValueError, message); }

// An OSError of errno's kind (FileNotFoundError, PermissionError, ...) when there is one.
[[noreturn]] void FileError(const std::string& message, int error = 0) {
    // Given a pair, OSError picks its subclass from the number: ENOENT becomes FileNotFoundError.
    // A text alone stays a plain OSError.
    if (error != 0)
        PyErr_SetObject(PyExc_OSError, py::make_tuple(error, Printable(message)).ptr());
    else
        PyErr_SetString(PyExc_OSError, Printable(message).c_str());
    throw py::error_already_set();
}

// str(value) as UTF-8, surrogates backslash-escaped: for messages.
std::string ShownOf(const py::handle& value) {
    const py::str s(value);
    PyObject* b = PyUnicode_AsEncodedString(s.ptr(), "utf-8", "backslashreplace");
    if (b == nullptr) throw py::error_already_set();
    const py::bytes owner = py::reinterpret_steal<py::bytes>(b);
    return std::string(owner);
}

// A path's bytes as os.fsencode gives them (os.fspath first, bytes as they
// are); false for a text the file system's encoding cannot hold.
bool PathBytes(const py::handle& value, std::string* bytes) {
    // Kept for the process's life: no reference to drop after the interpreter is gone.
    static const py::handle fspath = py::object(py::module_::import("os").attr("fspath")).release();
    const py::object p = fspath(value);
    if (PyBytes_Check(p.ptr())) {
        *bytes = std::string(py::reinterpret_borrow<py::bytes>(p));
        return true;
    }
    // Surrogate escapes made by os.fsdecode turn back into their bytes here. What still cannot be
    // encoded raises, and is cleared so that the caller words the refusal.
    PyObject* b = PyUnicode_EncodeFSDefault(p.ptr());
    if (b == nullptr) {
        PyErr_Clear();
        return false;
    }
    *bytes = std::string(py::reinterpret_steal<py::bytes>(b));
    return true;
}

bool IsPathLike(const py::handle& v) {
    return PyUnicode_Check(v.ptr()) || PyBytes_Check(v.ptr()) || py::hasattr(v, "__fspath__");
}

// A path's text for Python, as os.fsdecode gives it.
py::object PathText(const std::string& bytes) {
    // Bytes outside the encoding come out as surrogate escapes, which PathBytes turns back into
    // the same bytes.
    PyObject* s = PyUnicode_DecodeFSDefaultAndSize(bytes.data(), py::ssize_t(bytes.size()));
    if (s == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(s);
}

// numpy.bool_ is no subclass of Python's bool, so PyBool_Check alone would miss the elements of a
// numpy bool array.
bool IsNumpyBool(const py::handle& v) {
    static const py::handle type = py::object(py::module_::import("numpy").attr("bool_")).release();
    return PyObject_IsInstance(v.ptr(), type.ptr()) == 1;
}

// The record the table's checks take.
KeywordValue FromPython(const SettingRow& row, const py::handle& v) {
    // The order of the tests below decides the type, since one Python object can pass several of
    // them. None keeps the record's default type, kNone.
    KeywordValue k;
    if (v.is_none()) return k;
    // Before the integer test, as Python's bool is an int and would pass PyIndex_Check.
    if (PyBool_Check(v.ptr()) || IsNumpyBool(v)) {
        k.type = KeywordValue::Type::kBool;
        k.integer = PyObject_IsTrue(v.ptr()) == 1 ? 1 : 0;
        return k;
    }
    k.text = ShownOf(v);
    if (row.kind == SettingKind::kFile && IsPathLike(v)) {
        // PathBytes writes text only on success, so after a failure the str() form is still there
        // for the message.
        if (PathBytes(v, &k.text)) k.type = KeywordValue::Type::kText;
        else k.type = KeywordValue::Type::kOther;  // refused, named as str() shows it
        return k;
    }
    if (PyUnicode_Check(v.ptr())) {
        py::ssize_t n = 0;
        // Fails for a lone surrogate, which UTF-8 cannot hold. The error is cleared and the value
        // goes on as kOther, which ToSetting refuses.
        const char* utf8 = PyUnicode_AsUTF8AndSize(v.ptr(), &n);
        if (utf8 == nullptr) {
            PyErr_Clear();
            k.type = KeywordValue::Type::kOther;
        } else {
            k.type = KeywordValue::Type::kText;
            k.text.assign(utf8, size_t(n));
        }
        return k;
    }
    if (PyFloat_Check(v.ptr())) {
        k.type = KeywordValue::Type::kFloat;
        k.number = PyFloat_AsDouble(v.ptr());
        return k;
    }
    if (PyIndex_Check(v.ptr())) {  // int, numpy integers
        PyObject* i = PyNumber_Index(v.ptr());
        if (i == nullptr) throw py::error_already_set();
        const py::object owner = py::reinterpret_steal<py::object>(i);
        int overflow = 0;
        // 2**63 gives -1 with overflow set and no exception, so -1 alone proves nothing:
        // PyErr_Occurred tells a real -1 from a failure.
        const long long n = PyLong_AsLongLongAndOverflow(i, &overflow);
        if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
        k.type = KeywordValue::Type::kInteger;
        k.integer = n;
        k.overflow = overflow != 0;
        return k;
    }
    if (PyList_Check(v.ptr()) || PyTuple_Check(v.ptr())) {
        k.type = KeywordValue::Type::kList;
        // Items are read by the same rules, so a nested list becomes an item of type kList, which
        // ToSetting refuses for flags and rectangles alike.
        for (const py::handle item : v) k.items.push_back(FromPython(row, item));
        return k;
    }
    k.type = KeywordValue::Type::kOther;
    return k;
}

SettingValue Checked(const SettingRow& row, const py::handle& v) {
    SettingValue out;
    std::string error;
    if (!qzpy::ToSetting(row, FromPython(row, v), &out, &error)) BadValue(error);
    return out;
}

// The kind names the package's option parser goes by.
const char* KindName(SettingKind kind) {
    switch (kind) {
    case SettingKind::kInteger: return "int";
    case SettingKind::kDecimal: return "number";
    case SettingKind::kBoolean: return "flag";
    case SettingKind::kChoice: return "nick";
    case SettingKind::kFlags: return "filters";
    case SettingKind::kText:
    case SettingKind::kFile: return "text";
    }
    return "text";
}

// Methods check their object: __new__ without __init__ leaves one that pybind11
// would hand over as uninitialised memory.
template <class T>
T& Self(const py::handle& self) {
    const py::detail::type_info* info = py::detail::get_type_info(typeid(T));
    if (info == nullptr || PyObject_TypeCheck(self.ptr(), info->type) == 0)
        throw py::type_error(std::string("a method of ") + T::kName + " called on another object");
    // false asks for an empty result instead of an exception when the object holds no T, so that
    // the message below is used.
    const auto vh = reinterpret_cast<py::detail::instance*>(self.ptr())->get_value_and_holder(info, false);
    // The holder is built by __init__, so this is where an object made by __new__ alone is
    // stopped, before its value pointer is read.
    if (!vh || !vh.holder_constructed())
        throw py::type_error(std::string(T::kName) + " object is not initialised: its __init__ was not called");
    return *vh.template value_ptr<T>();
}
template <class T, class R, class... A>
auto Method(R (T::*f)(A...)) {
    // The lambda takes self as a bare handle, so pybind11 does not convert it and Self makes the
    // checks first.
    return [f](const py::handle& self, A... a) -> R { return (Self<T>(self).*f)(std::forward<A>(a)...); };
}
template <class T, class R, class... A>
auto Method(R (T::*f)(A...) const) {
    return [f](const py::handle& self, A... a) -> R { return (Self<T>(self).*f)(std::forward<A>(a)...); };
}

// An RGBA array of h x w x 4 as the loader's image.
qzproc::RgbaImage RgbaFrom(const py::handle& value) {
    // ensure gives null, with the Python error cleared, for what cannot become an array. The test
    // after it reads ndim before shape(2), which needs a third axis, and compares the dtype
    // without converting.
    const py::array a = py::array::ensure(value);
    if (!a || a.ndim() != 3 || a.shape(2) != 4 || !py::isinstance<py::array_t<uint8_t>>(a) || a.shape(0) < 1 ||
        a.shape(1) < 1 || a.shape(0) > qzhost::kMaxSize || a.shape(1) > qzhost::kMaxSize)
        BadValue("bad value for watermark: a path, or an RGBA uint8 array of height x width x 4 (1 to " +
                 std::to_string(qzhost::kMaxSize) + " each way)");
    // Packs a sliced or flipped array row after row, since the pixels are copied below as one run:
    // 2 x 3 pixels make 24 bytes.
    const auto c = py::array_t<uint8_t, py::array::c_style | py::array::forcecast>::ensure(a);
    qzproc::RgbaImage image;
    image.width = int(c.shape(1));
    image.height = int(c.shape(0));
    image.pixels.assign(c.data(), c.data() + c.size());
    return image;
}

// Borrows the array's memory: the view is valid while the array lives. The array must be 2-D, or
// shape(1) and strides(1) throw.
PlaneView ViewOf(const py::array& a) {
    PlaneView p;
    p.data = static_cast<const uint8_t*>(a.data());
    p.rows = a.shape(0);
    p.cols = a.shape(1);
    p.rowStride = a.strides(0);
    p.colStride = a.strides(1);
    return p;
}

py::array InputArray(const char* what, const py::handle& value) {
    const py::array a = py::array::ensure(value);
    if (!a || a.ndim() != 2 || !py::isinstance<py::array_t<uint8_t>>(a))
        BadValue(std::string("the ") + what + " plane must be a 2-D uint8 array");
    return a;
}

// The plane the library reads: in place, or a packed copy.
py::array_t<uint8_t> Readable(const py::array& a) {
    if (qzpy::ReadableInPlace(ViewOf(a))) return py::reinterpret_borrow<py::array_t<uint8_t>>(a);
    return py::array_t<uint8_t, py::array::c_style>::ensure(a);
}

// The frame only points into the arrays, which must stay referenced while it is used. The casts to
// int rely on sizes checked beforehand.
qzhost::StridedFrame FrameOf(const py::array& y, const py::array& u, const py::array& v) {
    qzhost::StridedFrame f;
    f.width = int(y.shape(1));
    f.height = int(y.shape(0));
    f.y = qzpy::ToPlane(ViewOf(y));
    f.u = qzpy::ToPlane(ViewOf(u));
    f.v = qzpy::ToPlane(ViewOf(v));
    return f;
}

// PyErr_WarnEx fails when the program's filters turn warnings into exceptions; that exception is
// then raised and the later lines are dropped. It needs the GIL, so callers collect lines in
// Locked and emit them after.
void EmitWarnings(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        if (PyErr_WarnEx(PyExc_RuntimeWarning, Printable(line).c_str(), 1) != 0) throw py::error_already_set();
}

// The errno of a path that cannot be opened (without blocking on a FIFO), or 0.
int OpenErrno(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // errno is read at once, before another call can change it. 0 means the path opens now, and
    // FileError then raises a plain OSError.
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

// Python objects are checked and built with the GIL held; work on host_ goes through Locked, which
// gives the GIL up and takes busy_. Warnings the host reports meanwhile gather in warnings_ and
// are emitted once the GIL is back. The last inputs are kept so that Snapshot can feed them again.
class VideoProcessPy {
public:
    static constexpr const char* kName = "VideoProcess";

    // The callback keeps this, so the object must stay at one address; the mutex member already
    // forbids copies and moves.
    explicit VideoProcessPy(const py::kwargs& kwargs)
        : host_([this](const std::string& line) { warnings_.push_back(line); }) {
        host_.SetWatermarkReader(qzhost::ReadWatermarkFile);
        Set(kwargs);
    }

    // Every keyword is checked, and every file read, before any is applied: a
    // refused call changes nothing.
    void Set(const py::kwargs& kwargs) {
        struct Change {
            const SettingRow* row;
            SettingValue value;
            std::shared_ptr<const qzhost::WatermarkFile> file;
        };
        std::vector<Change> changes;
        for (const auto& item : kwargs) {
            const std::string key = py::str(item.first);
            const SettingRow* row = qzpy::FindKeyword(SettingGroup::kVideo, key);
            // TypeError, as Python raises for an unexpected keyword; a known keyword with a bad
            // value gives ValueError.
            if (row == nullptr) Raise(PyExc_TypeError, "unknown setting '" + key + "'");
            Change c{row, {}, nullptr};
            if (row->text == &qzhost::Settings::watermark && !item.second.is_none() && !IsPathLike(item.second)) {
                // The pixels as a file read already, under a name no file has
                // (it starts with a zero byte): the process never reads it.
                auto file = std::make_shared<qzhost::WatermarkFile>();
                file->path = std::string(1, '\0') + "pixels";
                file->image = qzproc::MakeWatermarkBitmap(RgbaFrom(item.second));
                c.value.text = file->path;
                c.file = file;
            } else {
                c.value = Checked(*row, item.second);
            }
            changes.push_back(std::move(c));
        }
        for (Change& c : changes) {
            // Nothing to read for other kinds of rows, for pixels already made into a file record,
            // and for an empty path.
            if (c.row->kind != SettingKind::kFile || c.file != nullptr || c.value.text.empty()) continue;
            // Read now: a bad file is an error of this call, not a warning at a later
            // frame. The readers take regular files only and never block on a FIFO.
            const std::string& path = c.value.text;
            const bool image = c.row->text == &qzhost::Settings::watermark;
            {
                // Disk reads can be slow, so other Python threads run meanwhile. path refers to a
                // std::string in changes, not to a Python object.
                py::gil_scoped_release release;
                c.file = image ? qzhost::ReadImageWatermark(path) : qzhost::ReadResourceWatermark(path);
            }
            // The compared prefix is 12 characters long. An error that begins otherwise gets errno
            // 0 and so a plain OSError.
            if (!c.file->error.empty())
                FileError(c.file->error, c.file->error.compare(0, 12, "cannot open ") == 0 ? OpenErrno(path) : 0);
        }
        // Copy, change and Configure share one hold of the lock, so two threads that set different
        // keywords at once do not undo each other's changes.
        const std::vector<std::string> lines = Locked([&] {
            qzhost::Settings s = host_.settings();
            for (const Change& c : changes) {
                qzhost::PutSetting(*c.row, c.value, &s, nullptr);
                // Set together with the path, so the two agree; an empty path stores null and
                // drops the image read before.
                if (c.row->text == &qzhost::Settings::watermark) s.watermarkFile = c.file;
                if (c.row->text == &qzhost::Settings::resourceWatermark) s.resourceFile = c.file;
            }
            host_.Configure(s);
            return TakeWarnings();
        });
        EmitWarnings(lines);
    }

    py::dict Settings() {
        const qzhost::Settings s = Locked([&] { return host_.settings(); });
        const qzhost::AudioSettings none;
        py::dict d;
        for (const SettingRow* row : qzpy::KeywordRows(SettingGroup::kVideo)) {
            const SettingValue v = qzhost::GetSetting(*row, s, none);
            py::object value;
            switch (row->kind) {
            case SettingKind::kInteger: value = py::int_(v.integer); break;
            case SettingKind::kDecimal: value = py::float_(v.decimal); break;
            case SettingKind::kBoolean: value = py::bool_(v.integer != 0); break;
            case SettingKind::kChoice: value = py::str(qzhost::FormatSettingValue(*row, v)); break;
            case SettingKind::kFlags: {
                py::list names;
                // Bits back to names: with values 1, 2 and 4 in the row, 5 lists the names of 1
                // and 4.
                for (int i = 0; i < row->valueCount; ++i)
                    if (v.integer & row->values[i].value) names.append(row->values[i].nick);
                value = names;
                break;
            }
            case SettingKind::kText: value = py::str(v.text); break;
            case SettingKind::kFile:
                // The leading zero byte marks pixels given as an array. The text shown for them is
                // a label: passed to set(), it would be taken as a path.
                value = !v.text.empty() && v.text[0] == '\0' ? py::str("<pixels>") : PathText(v.text);
                break;
            }
            d[py::str(qzhost::SnakeName(*row))] = value;
        }
        return d;
    }

    py::tuple OutputSize(int width, int height) {
        if (width < 1 || height < 1) BadValue("a frame must be at least 1x1");
        int w = 0, h = 0;
        Locked([&] { qzhost::OutputSize(host_.settings(), width, height, &w, &h); });
        return py::make_tuple(w, h);
    }

    py::tuple Process(const py::handle& y, const py::handle& u, const py::handle& v, const py::object& out) {
        std::string error;
        const py::array yg = InputArray("Y", y);
        const py::ssize_t h = yg.shape(0), w = yg.shape(1);
        if (!qzpy::CheckFrameSize(h, w, &error)) BadValue(error);
        // Chroma is half size rounded up: 5 rows of 7 columns need chroma planes of 3 rows and 4
        // columns.
        const py::ssize_t ch = (h + 1) / 2, cw = (w + 1) / 2;
        const py::array ug = InputArray("U", u), vg = InputArray("V", v);
        if (!qzpy::CheckInputShape("U", ViewOf(ug), ch, cw, &error) ||
            !qzpy::CheckInputShape("V", ViewOf(vg), ch, cw, &error))
            BadValue(error);
        // Views of the caller's arrays, not of the packed copies, so whether out= overlaps the
        // input does not depend on whether a copy was made.
        const PlaneView given[3] = {ViewOf(yg), ViewOf(ug), ViewOf(vg)};
        const py::array_t<uint8_t> yin = Readable(yg), uin = Readable(ug), vin = Readable(vg);
        const qzhost::StridedFrame in = FrameOf(yin, uin, vin);
        // The output size is read in one hold of the lock, the arrays are made with the GIL, and a
        // second hold processes the frame if the size still stands. Otherwise the pass starts
        // again.
        for (;;) {
            int ow = 0, oh = 0;
            Locked([&] { qzhost::OutputSize(host_.settings(), int(w), int(h), &ow, &oh); });
            const int ocw = (ow + 1) / 2, och = (oh + 1) / 2;
            py::array_t<uint8_t> o[3];
            if (out.is_none()) {
                o[0] = py::array_t<uint8_t>({oh, ow});
                o[1] = py::array_t<uint8_t>({och, ocw});
                o[2] = py::array_t<uint8_t>({och, ocw});
            } else {
                if (!py::isinstance<py::tuple>(out) || py::len(out) != 3) BadValue("out must be a tuple (y, u, v)");
                const py::tuple t = py::reinterpret_borrow<py::tuple>(out);
                static const char* const kPlanes[3] = {"Y", "U", "V"};
                PlaneView views[3];
                for (int i = 0; i < 3; ++i) {
                    const int rows = i == 0 ? oh : och, cols = i == 0 ? ow : ocw;
                    // reinterpret_borrow checks nothing, so type, dtype and dimensions are tested
                    // before the item is used as a plane.
                    if (!py::isinstance<py::array>(t[i]) || !py::isinstance<py::array_t<uint8_t>>(t[i]) ||
                        py::reinterpret_borrow<py::array>(t[i]).ndim() != 2)
                        BadValue(std::string("the output ") + kPlanes[i] + " plane must be a 2-D uint8 array of " +
                                 std::to_string(rows) + "x" + std::to_string(cols));
                    const py::array a = py::reinterpret_borrow<py::array>(t[i]);
                    views[i] = ViewOf(a);
                    if (!qzpy::CheckOutputPlane(kPlanes[i], views[i], rows, cols, a.writeable(), &error))
                        BadValue(error);
                    o[i] = py::reinterpret_borrow<py::array_t<uint8_t>>(a);
                }
                if (!qzpy::CheckApart(given, views, &error)) BadValue(error);
            }
            const qzhost::StridedFrame of = FrameOf(o[0], o[1], o[2]);
            // Starts as failed; the lambda reports through it because its return value carries the
            // warnings.
            enum { kFailed, kDone, kResized } state = kFailed;
            std::vector<std::string> lines = Locked([&] {
                // The size and the frame under one hold of the lock: a set() from
                // another thread applies before or after this frame, never during it.
                int w2 = 0, h2 = 0;
                qzhost::OutputSize(host_.settings(), int(w), int(h), &w2, &h2);
                // With arrays made for 640x480 and a set() that has since asked for 1280x720,
                // nothing is written and the loop runs again.
                if (w2 != ow || h2 != oh) {
                    state = kResized;
                    return std::vector<std::string>();
                }
                state = host_.ProcessInto(in, of) ? kDone : kFailed;
                return TakeWarnings();
            });
            if (state == kResized) continue;  // out= of the old size is refused on the next pass
            // Stored before EmitWarnings, which may throw. Where Readable made no copy, these
            // refer to the caller's own arrays, so a snapshot shows what those hold when it is
            // taken.
            lastY_ = yin, lastU_ = uin, lastV_ = vin;
            EmitWarnings(lines);
            if (state == kFailed) throw std::runtime_error("the library could not process the frame (out of memory?)");
            return py::make_tuple(o[0], o[1], o[2]);
        }
    }

    void Snapshot(const py::handle& file, bool watermark) {
        std::string path;
        if (!IsPathLike(file)) Raise(PyExc_TypeError, "the snapshot path must be a str, bytes or os.PathLike");
        if (!PathBytes(file, &path))
            BadValue("snapshot path '" + ShownOf(file) + "' cannot be encoded for the file system");
        if (path.find('\0') != std::string::npos) BadValue("snapshot path '" + path + "' holds a NUL byte");
        PyObject* utf8 = PyUnicode_DecodeUTF8(path.data(), py::ssize_t(path.size()), "strict");
        if (utf8 == nullptr) {
            PyErr_Clear();
            BadValue("snapshot path '" + path + "' is not UTF-8, the only paths the library writes to");
        }
        Py_DECREF(utf8);
        std::string lower = path;
        // lower serves the test of the ending; path keeps its case. tolower needs the cast, as a
        // negative char is outside its domain.
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        auto ends = [&](const char* s) {
            const size_t n = std::strlen(s);
            // The length test comes first, or the unsigned subtraction would wrap for a short
            // path.
            return lower.size() >= n && lower.compare(lower.size() - n, n, s) == 0;
        };
        if (!ends(".bmp") && !ends(".jpg") && !ends(".jpeg"))
            BadValue("snapshot file '" + path + "' must end in .bmp or .jpg");
        // Our own references: another thread's process() may replace the members
        // while the lock is waited for.
        const py::array_t<uint8_t> y = lastY_, u = lastU_, v = lastV_;
        // A default array_t is an empty array, not null, so lastY_ is made from a failed
        // conversion of None: null means that no frame has come yet.
        if (!y) throw std::runtime_error("no frame processed yet: a snapshot is of the last frame");
        const qzhost::StridedFrame f = FrameOf(y, u, v);
        bool ok = false;
        const std::vector<std::string> lines = Locked([&] {
            // Feeding and capturing share one hold of the lock, so no other thread's frame gets
            // between them.
            ok = host_.Feed(f) && host_.Snapshot(path, watermark);
            return TakeWarnings();
        });
        EmitWarnings(lines);
        if (!ok) {
            // The library says only that it failed; name the likely cause.
            FILE* probe = std::fopen(path.c_str(), "ab");
            // Saved before fclose can change it. The probe opens in append mode, which keeps what
            // the file already holds.
            const int e = errno;
            if (probe != nullptr) std::fclose(probe);
            if (probe == nullptr) FileError("snapshot not written to '" + path + "': " + std::strerror(e), e);
            FileError("snapshot not written to '" + path + "'");
        }
    }

    // The library's own call, timed in a loop without the binding (for the benchmark).
    double TimeLibrary(const py::handle& y, const py::handle& u, const py::handle& v, int repeat) {
        // One ordinary call checks the planes, makes outputs of the right size and leaves the
        // readable inputs in lastY_, lastU_ and lastV_.
        const py::tuple first = Process(y, u, v, py::none());
        const py::array_t<uint8_t> yi = lastY_, ui = lastU_, vi = lastV_;
        const auto yo = first[0].cast<py::array_t<uint8_t>>(), uo = first[1].cast<py::array_t<uint8_t>>(),
                   vo = first[2].cast<py::array_t<uint8_t>>();
        QZXPlanes in{int(yi.shape(1)), int(yi.shape(0)), const_cast<uint8_t*>(yi.data()),
                     const_cast<uint8_t*>(ui.data()), const_cast<uint8_t*>(vi.data()), int(yi.strides(0)),
                     int(ui.strides(0)), int(vi.strides(0))};
        QZXPlanes o{int(yo.shape(1)), int(yo.shape(0)), const_cast<uint8_t*>(yo.data()),
                    const_cast<uint8_t*>(uo.data()), const_cast<uint8_t*>(vo.data()), int(yo.strides(0)),
                    int(uo.strides(0)), int(vo.strides(0))};
        return Locked([&] {
            VideoDecoder* p = host_.process();
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < repeat; ++i) QZXProcessPlanes(p, &in, &o);
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
    }

private:
    // f on the library's object: without the GIL, one call at a time whatever the threads.
    template <class F>
    auto Locked(F&& f) -> decltype(f()) {
        // The GIL goes before the mutex is waited for and comes back after it is freed, as locals
        // are destroyed in reverse order, so no thread waits here for one while it holds the
        // other. f must not touch Python objects.
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(busy_);
        return f();
    }
    // To be called inside Locked. The swap empties warnings_, so a line is reported once.
    std::vector<std::string> TakeWarnings() {
        std::vector<std::string> lines;
        lines.swap(warnings_);
        return lines;
    }

    std::mutex busy_;  // guards host_ and warnings_
    qzhost::HostProcess host_;
    std::vector<std::string> warnings_;
    // The last frame's planes, for a snapshot; touched with the GIL only.
    py::array_t<uint8_t> lastY_{py::array_t<uint8_t>::ensure(py::none())}, lastU_, lastV_;
};

// One audio stream. The settings are fixed at construction except for the volume, and Push and
// Flush hand the converter's samples back through Run, which holds busy_ so that blocks from
// different threads do not mix.
class AudioProcessPy {
public:
    static constexpr const char* kName = "AudioProcess";

    explicit AudioProcessPy(const py::kwargs& kwargs) {
        qzhost::AudioSettings a;
        for (const auto& item : kwargs) {
            const std::string key = py::str(item.first);
            const SettingRow* row = qzpy::FindKeyword(SettingGroup::kAudio, key);
            if (row == nullptr) Raise(PyExc_TypeError, "unknown setting '" + key + "'");
            qzhost::PutSetting(*row, Checked(*row, item.second), nullptr, &a);
        }
        // Zero counts as not given. Tested after the loop, when the keywords have all been read.
        if (a.inputRate == 0 || a.inputChannels == 0)
            Raise(PyExc_TypeError, "AudioProcess() needs input_rate and input_channels");
        std::string error;
        host_ = qzhost::AudioHost::Create(a, &error);
        if (host_ == nullptr) throw std::runtime_error(error);
        volume_ = host_->settings().volume;
    }

    void SetVolume(const py::object& volume) {
        const int v = int(Checked(*qzhost::FindSetting("volume"), volume).integer);
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(busy_);
        host_->SetVolume(v);
        // Set under the same lock, so the copy that volume() reads without waiting matches the
        // last value given to host_ when threads race.
        volume_ = v;
    }

    py::array_t<int16_t> Push(const py::handle& samples) {
        const py::array a = py::array::ensure(samples);
        if (!a || !py::isinstance<py::array_t<int16_t>>(a))
            BadValue("samples must be an int16 array (interleaved, or frames x channels)");
        std::vector<int64_t> shape(a.shape(), a.shape() + a.ndim());
        std::string error;
        const int channels = host_->settings().inputChannels;
        if (!qzpy::CheckSampleShape(int(a.ndim()), shape.data(), channels, &error)) BadValue(error);
        // A packed block in row order is already interleaved: a (480, 2) array gives 960 samples
        // with the channels in turn.
        const auto c = py::array_t<int16_t, py::array::c_style>::ensure(a);
        const int64_t n = int64_t(c.size());
        if (n > (int64_t(1) << 26)) BadValue("a push takes at most 67108864 samples");
        // The output can be larger than the input: mono at 8000 to stereo at 48000 gives about 12
        // samples for each one, so 67108864 in would be some 805 million out, over kMaxOut's
        // 268435456.
        const qzhost::AudioSettings& s = host_->settings();
        if (qzhost::OutputBound(n / channels + 1, s.inputRate, channels, s.outputRate, s.outputChannels) > kMaxOut)
            BadValue("a push of " + std::to_string(n) + " samples converts to more than " + std::to_string(kMaxOut) +
                     " samples; push smaller blocks");
        return Run([&](std::vector<int16_t>* out) { host_->Convert(c.data(), n, out); });
    }

    // The end of the stream: what input waits and the converter's tail. The
    // next push starts a new stream.
    py::array_t<int16_t> Flush() {
        return Run([&](std::vector<int16_t>* out) { host_->Finish(out); });
    }

    int volume() const { return volume_; }
    std::string quality() const {
        for (int i = 0; i < qzhost::kAudioQualityCount; ++i)
            if (qzhost::kAudioQualities[i].value == host_->settings().quality) return qzhost::kAudioQualities[i].nick;
        return "";
    }

private:
    // The most samples one push may give (512 MiB).
    static constexpr int64_t kMaxOut = int64_t(1) << 28;

    // f fills a plain vector without the GIL; the numpy array is made afterwards, since that needs
    // it. The price is one copy.
    template <class F>
    py::array_t<int16_t> Run(F&& f) {
        std::vector<int16_t> out;
        {
            py::gil_scoped_release release;
            std::lock_guard<std::mutex> lock(busy_);
            f(&out);
        }
        py::array_t<int16_t> result(py::ssize_t(out.size()));
        // An empty vector's data() may be null, which memcpy must not be given.
        if (!out.empty()) std::memcpy(result.mutable_data(), out.data(), out.size() * sizeof(int16_t));
        return result;
    }

    std::mutex busy_;  // guards host_'s stream
    std::unique_ptr<qzhost::AudioHost> host_;  // settings() are fixed once made
    std::atomic<int> volume_{0};
};

py::tuple Names(const qzhost::Nick* n, int count) {
    py::list l;
    for (int i = 0; i < count; ++i) l.append(n[i].nick);
    return py::tuple(l);
}

py::tuple KeywordNames(SettingGroup group) {
    py::list l;
    for (const SettingRow* row : qzpy::KeywordRows(group)) l.append(qzhost::SnakeName(*row));
    return py::tuple(l);
}

}  // namespace

namespace qzpy {
void BindMedia(py::module_& m);  // media_binding.cpp
}

// The name here must match the extension module's file name, as Python looks for an init function
// called after it.
PYBIND11_MODULE(_native, m) {
    m.doc() = "QZ_DataProcess: video and audio post-processing with exact bytes";
    qzpy::BindMedia(m);
    m.attr("SETTING_NAMES") = KeywordNames(SettingGroup::kVideo);
    m.attr("AUDIO_SETTING_NAMES") = KeywordNames(SettingGroup::kAudio);
    py::dict kinds;
    for (const SettingRow* row : qzpy::KeywordRows(SettingGroup::kVideo))
        kinds[py::str(qzhost::SnakeName(*row))] = KindName(row->kind);
    m.attr("SETTING_KINDS") = kinds;
    m.attr("METHODS") = Names(qzhost::kMethods, qzhost::kMethodCount);
    m.attr("ASPECTS") = Names(qzhost::kAspects, qzhost::kAspectCount);
    m.attr("FILTERS") = Names(qzhost::kFilters, qzhost::kFilterCount);
    m.attr("POSITIONS") = Names(qzhost::kPositions, qzhost::kPositionCount);
    m.attr("AUDIO_QUALITIES") = Names(qzhost::kAudioQualities, qzhost::kAudioQualityCount);
    m.attr("MAX_SIZE") = qzhost::kMaxSize;

    // init takes keyword arguments alone. The other methods go through Method for its check of
    // self. settings builds a new dict at each read, so changing that dict does not change the
    // process.
    py::class_<VideoProcessPy>(m, "VideoProcess")
        .def(py::init<const py::kwargs&>())
        .def("set", Method(&VideoProcessPy::Set), "Changes settings from the next frame on")
        .def_property_readonly("settings", Method(&VideoProcessPy::Settings))
        .def("output_size", Method(&VideoProcessPy::OutputSize), py::arg("width"), py::arg("height"),
             "(width, height) of the output for a frame of width x height")
        .def("process_planes", Method(&VideoProcessPy::Process), py::arg("y"), py::arg("u"), py::arg("v"),
             py::arg("out") = py::none())
        .def("snapshot", Method(&VideoProcessPy::Snapshot), py::arg("path"), py::arg("watermark") = false,
             "The library's capture of the last frame to a .bmp or .jpg file")
        .def("_time_library", Method(&VideoProcessPy::TimeLibrary));

    // volume can be assigned, which runs SetVolume; quality has no setter, so assigning to it
    // raises AttributeError.
    py::class_<AudioProcessPy>(m, "AudioProcess")
        .def(py::init<const py::kwargs&>())
        .def("push", Method(&AudioProcessPy::Push), py::arg("samples"))
        .def("flush", Method(&AudioProcessPy::Flush))
        .def_property("volume", Method(&AudioProcessPy::volume), Method(&AudioProcessPy::SetVolume))
        .def_property_readonly("quality", Method(&AudioProcessPy::quality));
}
