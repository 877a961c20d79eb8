// SPDX-License-Identifier: BSD-2-Clause
// What the element tests share: temporary files, programs they run, clips
// made with ffmpeg, pipelines run in-process, and the library driven
// directly as the reference.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"
#include "host_settings.h"
#include "media/watermark_file.h"
#include "support/scratch.h"

namespace qzgsttest {

using TempDir = qztest::ScratchDir;
using qztest::ReadFile;
using qztest::Shell;

// A 40x20 PNG with a graded alpha: an image watermark.
void WriteWatermarkPng(const std::string& path);
// The Y41A watermark file the tests ship.
std::string ResourceWatermark();

// Runs a pipeline to its end (or an error, or the timeout); "" when it ended
// with end of stream, else the error text. Warnings posted on the bus are
// appended to *warnings when it is given.
std::string RunPipeline(const std::string& description, std::vector<std::string>* warnings = nullptr,
                        int timeoutSeconds = 60);

// Frames of a YUV4MPEG2 file: each frame's bytes after its FRAME line.
std::vector<std::string> Y4mFrames(const std::string& bytes);

// A packed YV12 picture from the library driven directly: a decoder of the
// test's own holding `in`, a process object with the settings made from s
// through the exports (target when width and height are set, the crop
// rectangle from the edges), and its GetFrame.
std::vector<uint8_t> ReferenceFrame(const qzhost::Settings& s, const GstVideoFrame* in);
// The library's capture of `in` under the same settings to path.
bool ReferenceSnapshot(const qzhost::Settings& s, const GstVideoFrame* in, const std::string& path);
// A packed YV12 picture's bytes as a frame of `out`'s layout compares: "" when equal,
// else where they first differ.
std::string CompareFrame(const std::vector<uint8_t>& packed, const GstVideoFrame* out);

// Sets each "name=value" of a space-separated list on an element, as gst-launch does.
void SetProperties(GstElement* element, const std::string& list);
// Replaces every "{key}" in text.
std::string Substitute(std::string text, const std::string& key, const std::string& value);

}  // namespace qzgsttest
