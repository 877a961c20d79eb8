// SPDX-License-Identifier: BSD-2-Clause
// The media library's video job for Python: the FFmpeg paths qzproc runs,
// with Python's own interrupts. The job runs without the GIL; its progress
// callback takes the GIL briefly to check for signals (KeyboardInterrupt, or
// what the program's own handlers raise) and to call the caller's callback.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <vector>

#include "host_settings.h"
#include "media/video_job.h"
#include "media/watermark_file.h"
#include "settings_table.h"

namespace py = pybind11;

namespace qzpy {

namespace {

[[noreturn]] void Refuse(const std::string& message) { throw py::value_error(message); }

// OSError with the message alone: no errno of FFmpeg's codes in front of it.
[[noreturn]] void RaiseOSError(const std::string& message) {
    PyErr_SetString(PyExc_OSError, message.c_str());
    throw py::error_already_set();
}

// One setting from Python (the plugins' names in snake_case) by the table.
void PutPython(const std::string& key, const py::handle& value, qzhost::Settings* video, qzhost::AudioSettings* audio) {
    const qzhost::SettingRow* row = qzhost::FindSetting(key);
    if (row == nullptr || !(row->hosts & qzhost::kHostPython)) Refuse("unknown setting '" + key + "'");
    qzhost::SettingValue v;
    std::string error;
    if (py::isinstance<py::bool_>(value)) {
        if (!qzhost::CheckInteger(*row, value.cast<bool>() ? 1 : 0, &error)) Refuse(error);
        v.integer = value.cast<bool>() ? 1 : 0;
    } else if (py::isinstance<py::int_>(value)) {
        int64_t n = 0;
        try {
            n = value.cast<int64_t>();
        } catch (const py::cast_error&) {
            Refuse(qzhost::BadValueMessage(*row, py::str(value).cast<std::string>()));
        }
        if (!qzhost::CheckInteger(*row, n, &error)) Refuse(error);
        v.integer = n;
    } else if (py::isinstance<py::str>(value)) {
        if (!qzhost::ParseSettingValue(*row, value.cast<std::string>(), &v, &error)) Refuse(error);
    } else if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
        std::string joined;
        for (const py::handle item : value) joined += (joined.empty() ? "" : ",") + py::str(item).cast<std::string>();
        if (!qzhost::ParseSettingValue(*row, joined, &v, &error)) Refuse(error);
    } else {
        Refuse(qzhost::BadValueMessage(*row, py::str(value).cast<std::string>()));
    }
    qzhost::PutSetting(*row, v, video, audio);
}

py::dict RunJob(const std::string& input, const std::string& output, const py::dict& settings, const py::object& audio,
                const py::object& codec, const py::object& progress) {
    qzproc::VideoJob job;
    job.input = input;
    job.output = output;
    for (const auto& item : settings) PutPython(item.first.cast<std::string>(), item.second, &job.video, &job.audio);
    if (!audio.is_none()) {
        for (const auto& item : audio.cast<py::dict>()) {
            const std::string key = item.first.cast<std::string>();
            if (key != "output_rate" && key != "output_channels" && key != "volume" && key != "quality")
                Refuse("unknown audio setting '" + key + "'");
            PutPython(key, item.second, &job.video, &job.audio);
            job.convertAudio = true;
        }
    }
    if (!codec.is_none()) job.codec = codec.cast<std::string>();
    // The watermark files are read now: one that cannot be read fails before any work.
    if (!job.video.watermark.empty()) {
        qzhost::SetWatermark(&job.video, job.video.watermark);
        if (!job.video.watermarkFile->error.empty()) RaiseOSError(job.video.watermarkFile->error);
    }
    if (!job.video.resourceWatermark.empty()) {
        qzhost::SetResourceWatermark(&job.video, job.video.resourceWatermark);
        if (!job.video.resourceFile->error.empty()) RaiseOSError(job.video.resourceFile->error);
    }
    std::vector<std::string> warnings;
    job.warn = [&warnings](const std::string& line) { warnings.push_back(line); };
    std::unique_ptr<py::error_already_set> raised;
    job.progress = [&](int64_t done, int64_t total) {
        py::gil_scoped_acquire gil;
        try {
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
            if (!progress.is_none()) progress(done, total);
        } catch (py::error_already_set& e) {
            raised = std::make_unique<py::error_already_set>(std::move(e));
            return false;
        }
        return true;
    };
    qzproc::VideoJobResult result;
    {
        py::gil_scoped_release release;
        result = qzproc::RunVideoJob(job);
    }
    // What Python raised while the job ran ends it with the .part file gone; it goes on now.
    if (raised) throw std::move(*raised);
    // A signal that broke a read or a write fails the job before a callback saw it: it wins.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!result.ok) RaiseOSError(result.error);
    py::dict out;
    out["frames"] = result.frames;
    out["width"] = result.outWidth;
    out["height"] = result.outHeight;
    out["encoder"] = result.encoder;
    out["warnings"] = warnings;
    return out;
}

}  // namespace

void BindMedia(py::module_& m) {
    m.def("run_video_job", &RunJob, py::arg("input"), py::arg("output"), py::arg("settings") = py::dict(),
          py::arg("audio") = py::none(), py::arg("codec") = py::none(), py::arg("progress") = py::none(),
          "Runs a whole file through a video process as qzproc does: returns a dict of frames, width, height, "
          "encoder and warnings; OSError with FFmpeg's or the job's message on failure");
}

}  // namespace qzpy
