// SPDX-License-Identifier: BSD-2-Clause
// The hosts' settings table as qzproc options, and the host settings a
// command line gives for a source.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"
#include "host_settings.h"
#include "settings_table.h"
#include "media/image.h"
#include "qzproc/cli.h"

namespace qzproc {

// The video options of a command line: the table's rows, and what qzproc's
// own spellings add to them.
struct VideoSettings {
    qzhost::Settings host;        // the rows as given; watermark paths without their files
    std::optional<RECT> crop;     // --crop: a rectangle of the source
    bool cropEdgesGiven = false;  // --crop-left and its siblings
    // --aspect or --scale without a size: a target of the shown size (the crop or the whole frame).
    bool targetGiven = false;
    bool positionGiven = false, marginGiven = false;
};

// Reads one video option (a row of the table, or one of qzproc's own
// spellings); false when option is not one.
bool ParseVideoOption(const std::string& option, ArgReader& args, VideoSettings* settings);
// Checks what only the combination of options can tell.
void CheckVideoSettings(const VideoSettings& settings);
std::string VideoOptionsHelp();

// Reads one audio option; false when option is not one.
bool ParseAudioOption(const std::string& option, ArgReader& args, qzhost::AudioSettings* settings);
std::string AudioOptionsHelp();

// The watermark files of the settings, read once: throws Failure when one
// cannot be read or is not a usable watermark.
struct WatermarkFiles {
    std::shared_ptr<const qzhost::WatermarkFile> image, resource;
};
WatermarkFiles ReadWatermarks(const VideoSettings& settings);
// The settings of a host process for a source of width x height: --crop as
// edges, a target of the shown size when only an aspect or a scale mode is
// given, the watermarks as given in files. A crop the frame cannot follow
// shows the whole frame, with a line through warn. Throws Failure on a
// watermark too small to draw.
qzhost::Settings HostSettings(const VideoSettings& settings, int32_t width, int32_t height,
                              const WatermarkFiles& files, const std::function<void(const std::string&)>& warn);

// Throws Failure when bytes are not a usable "Y41A" resource.
void CheckY41A(const std::string& path, const std::vector<uint8_t>& bytes);
// The "Y41A" file read once, no more than its header announces.
std::vector<uint8_t> ReadResourceWatermark(const std::string& path);

}  // namespace qzproc
