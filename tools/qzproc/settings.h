// SPDX-License-Identifier: BSD-2-Clause
// The library's video settings as qzproc options, and a process object
// configured from them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"
#include "host_settings.h"
#include "setting_names.h"
#include "media/image.h"
#include "qzproc/cli.h"

namespace qzproc {

struct VideoSettings {
    // Output target: present when a size, an aspect mode or a scale mode is given.
    bool hasTarget = false;
    int32_t width = 0, height = 0;  // 0: the source's size
    int32_t scaleMode = QZ_SCALE_BILINEAR;
    int32_t aspectMode = QZ_ASPECT_NONE;
    std::optional<RECT> crop;
    // The plugins' form of the crop: pixels off each edge, resolved against the source.
    int32_t cropEdges[4] = {0, 0, 0, 0};  // left, top, right, bottom
    bool cropEdgesGiven = false;
    bool widthGiven = false, heightGiven = false;  // --width and --height, the plugins' form of --size
    int32_t brightness = 0, contrast = 0, saturation = 0;
    int32_t filters = 0, flips = 0;
    std::string watermarkFile;
    std::optional<RECT> watermarkRect;
    int32_t watermarkPosition = 0;  // centre
    bool positionGiven = false;
    int32_t watermarkOpacity = 100;
    // By position: at the watermark's own size (margin pixels from the edges) or fitted (80% of the width).
    int32_t watermarkSize = qzhost::kDefaultWatermarkSize;
    int32_t watermarkMargin = qzhost::kDefaultWatermarkMargin;
    bool marginGiven = false;
    std::string resourceFile;
    bool hideResource = false;
};

// Reads one video setting option; false when option is not one.
bool ParseVideoOption(const std::string& option, ArgReader& args, VideoSettings* settings);
// Checks what only the combination of options can tell.
void CheckVideoSettings(const VideoSettings& settings);
// The crop of a source of width x height: --crop, or the edges of
// --crop-left and its siblings; throws Failure when it does not fit.
std::optional<RECT> ResolveCrop(const VideoSettings& settings, int32_t width, int32_t height);
extern const char kVideoOptionsHelp[];

// The watermark files of the settings, read once: throws Failure when one
// cannot be read or is not a usable watermark.
struct WatermarkFiles {
    std::shared_ptr<const qzhost::WatermarkFile> image, resource;
};
WatermarkFiles ReadWatermarks(const VideoSettings& settings);
// The settings of a host process for a source of width x height: the crop
// as edges, a target of the shown size when only an aspect or a scale mode
// is given, the watermarks as read. Throws Failure on a crop that does not
// fit or a watermark too small to draw.
qzhost::Settings HostSettings(const VideoSettings& settings, int32_t width, int32_t height,
                              const WatermarkFiles& files);

struct ProcessDeleter {
    void operator()(VideoDecoder* p) const { PCDestroyVideoProcess(p); }
};
using ProcessPtr = std::unique_ptr<VideoDecoder, ProcessDeleter>;

// A process object around a decoder, with everything it needs kept alive.
class ConfiguredProcess {
public:
    // Throws Failure on a bad crop or an unreadable watermark.
    ConfiguredProcess(VideoDecoder* decoder, const VideoSettings& settings);
    // In-memory watermarks, for generated inputs.
    ConfiguredProcess(VideoDecoder* decoder, const VideoSettings& settings, const WatermarkBitmap* image,
                      const std::vector<uint8_t>* resource);
    ~ConfiguredProcess();
    ConfiguredProcess(const ConfiguredProcess&) = delete;
    ConfiguredProcess& operator=(const ConfiguredProcess&) = delete;

    VideoDecoder* get() const { return process_.get(); }
    bool hasResourceWatermark() const { return registered_; }

private:
    void Configure(VideoDecoder* decoder, const VideoSettings& settings, const WatermarkBitmap* image,
                   const std::vector<uint8_t>* resource);

    ProcessPtr process_;
    WatermarkBitmap image_;
    std::vector<uint8_t> resource_;
    bool registered_ = false;
};

// The resource name under which qzproc registers a "Y41A" watermark.
extern const wchar_t kResourceName[];
// Throws Failure when bytes are not a usable "Y41A" resource.
void CheckY41A(const std::string& path, const std::vector<uint8_t>& bytes);
// The "Y41A" file read once, no more than its header announces.
std::vector<uint8_t> ReadResourceWatermark(const std::string& path);

}  // namespace qzproc
