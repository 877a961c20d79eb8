// SPDX-License-Identifier: BSD-2-Clause
#include "qzproc/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "QZ_DataProcessExt.h"
#include "QZ_Resource.h"
#include "media/file_read.h"
#include "media/picture.h"
#include "settings_table.h"

namespace qzproc {

const wchar_t kResourceName[] = L"QZPROC_WATERMARK";

const char kVideoOptionsHelp[] =
    "Output geometry:\n"
    "  --size WxH              output size (default: the source's, or the crop's)\n"
    "  --aspect MODE           none, 16:9, 4:3, source or fill (default none)\n"
    "  --scale MODE            bilinear or nearest (default bilinear)\n"
    "  --crop L,T,R,B          source rectangle, right and bottom exclusive\n"
    "Adjustments (0 leaves the picture alone):\n"
    "  --brightness N          luma offset, -255 to 255\n"
    "  --contrast N            percent, -100 to 1000\n"
    "  --saturation N          percent, -100 to 1000 (positive values count three times)\n"
    "  --filter NAME[,NAME]    grey, emboss, invert, threshold, inverse-threshold, sepia;\n"
    "                          repeatable, applied in that order\n"
    "  --mirror                mirror left to right\n"
    "  --flip                  turn upside down\n"
    "Watermarks:\n"
    "  --watermark FILE        PNG with alpha, or a 32-bit BMP\n"
    "  --resource-watermark FILE\n"
    "                          a \"Y41A\" watermark file, loaded as a resource\n"
    "  --hide-resource-watermark\n"
    "                          load it but do not draw it\n"
    "  --watermark-pos NAME    top-left, top, top-right, left, centre, right,\n"
    "                          bottom-left, bottom, bottom-right (default centre);\n"
    "                          the watermark is sized by --watermark-size\n"
    "  --watermark-rect L,T,R,B\n"
    "                          place and size the watermarks by rectangle instead\n"
    "  --watermark-opacity N   percent, 0 to 100 (default 100)\n"
    "  --watermark-size MODE   by position: native (its own pixels, the default) or\n"
    "                          fit (80% of the output width)\n"
    "  --watermark-margin N    native size: pixels from the edges (default 0)\n";

bool ParseVideoOption(const std::string& name, ArgReader& args, VideoSettings* s) {
    // The plugins' names (hosts/setting_names.h) are options here too.
    std::string option = name;
    if (option == "--method") option = "--scale";
    else if (option == "--filters") option = "--filter";
    else if (option == "--watermark-position") option = "--watermark-pos";
    static const char* const kEdges[] = {"--crop-left", "--crop-top", "--crop-right", "--crop-bottom"};
    for (int i = 0; i < 4; ++i) {
        if (option != kEdges[i]) continue;
        s->cropEdges[i] = ParseInt(option, args.Value(option), 0, 16384);
        s->cropEdgesGiven = true;
        return true;
    }
    if (option == "--width" || option == "--height") {
        const bool isWidth = option == "--width";
        (isWidth ? s->width : s->height) = ParseInt(option, args.Value(option), 2, 16384);
        (isWidth ? s->widthGiven : s->heightGiven) = true;
        s->hasTarget = true;
    } else if (option == "--size") {
        ParseSize(option, args.Value(option), &s->width, &s->height);
        s->hasTarget = true;
    } else if (option == "--aspect") {
        s->aspectMode = ParseAspect(args.Value(option));
        s->hasTarget = true;
    } else if (option == "--scale") {
        s->scaleMode = ParseScaleMode(args.Value(option));
        s->hasTarget = true;
    } else if (option == "--crop") {
        const RECT r = ParseRect(option, args.Value(option));
        if (r.left < 0 || r.top < 0) UsageError("bad rectangle for --crop: LEFT and TOP must not be negative");
        s->crop = r;
    } else if (option == "--brightness") {
        s->brightness = ParseInt(option, args.Value(option), -255, 255);
    } else if (option == "--contrast") {
        s->contrast = ParseInt(option, args.Value(option), -100, 1000);
    } else if (option == "--saturation") {
        s->saturation = ParseInt(option, args.Value(option), -100, 1000);
    } else if (option == "--filter") {
        s->filters |= ParseFilters(args.Value(option));
    } else if (option == "--mirror") {
        s->flips |= QZ_FLIP_MIRROR;
    } else if (option == "--flip") {
        s->flips |= QZ_FLIP_VERTICAL;
    } else if (option == "--watermark") {
        s->watermarkFile = args.Value(option);
    } else if (option == "--resource-watermark") {
        s->resourceFile = args.Value(option);
    } else if (option == "--hide-resource-watermark") {
        s->hideResource = true;
    } else if (option == "--watermark-pos") {
        s->watermarkPosition = ParsePosition(args.Value(option));
        s->positionGiven = true;
    } else if (option == "--watermark-rect") {
        s->watermarkRect = ParseRect(option, args.Value(option));
    } else if (option == "--watermark-opacity") {
        s->watermarkOpacity = ParseInt(option, args.Value(option), 0, 100);
    } else if (option == "--watermark-size") {
        const std::string text = args.Value(option);
        s->watermarkSize = qzhost::LookupNick(qzhost::kWatermarkSizes, qzhost::kWatermarkSizeCount, text);
        if (s->watermarkSize < 0)
            UsageError("unknown watermark size '" + text + "' (use " +
                       qzhost::NickList(qzhost::kWatermarkSizes, qzhost::kWatermarkSizeCount) + ")");
    } else if (option == "--watermark-margin") {
        s->watermarkMargin = ParseInt(option, args.Value(option), 0, qzhost::kMaxWatermarkMargin);
        s->marginGiven = true;
    } else {
        return false;
    }
    return true;
}

void CheckVideoSettings(const VideoSettings& s) {
    if (s.widthGiven != s.heightGiven) UsageError("--width and --height go together (or use --size WxH)");
    if (s.crop && s.cropEdgesGiven) UsageError("--crop and --crop-left/top/right/bottom cannot be used together");
    const bool anyWatermark = !s.watermarkFile.empty() || !s.resourceFile.empty();
    if (!anyWatermark && (s.positionGiven || s.watermarkRect || s.watermarkOpacity != 100 || s.hideResource))
        UsageError("watermark placement options need --watermark or --resource-watermark");
    if (s.positionGiven && s.watermarkRect)
        UsageError("--watermark-pos and --watermark-rect cannot be used together");
    if (s.marginGiven && (s.watermarkRect || s.watermarkSize != qzhost::kWatermarkNative))
        UsageError("--watermark-margin places a watermark at its own size: not with --watermark-rect or "
                   "--watermark-size fit");
    if (s.hideResource && s.resourceFile.empty())
        UsageError("--hide-resource-watermark needs --resource-watermark");
    if (s.watermarkRect) {
        // The library refuses these rectangles without a word: they are refused here by name.
        const RECT& r = *s.watermarkRect;
        const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
        if (w < 2 || h < 2) UsageError("bad rectangle for --watermark-rect: a watermark must be at least 2x2");
        if (40 + 2 * w * h + 2 * ChromaSize(w, h) + 88 > (int64_t(1) << 31))
            UsageError("bad rectangle for --watermark-rect: a " + std::to_string(w) + "x" + std::to_string(h) +
                       " watermark is larger than the library draws");
    }
}

namespace {

// The size the library gives a watermark placed by position: 80 % of the
// output width with the source's shape, at most the output height. Below
// 2 x 2 it draws nothing.
void CheckPlacedSize(const std::string& what, int64_t sw, int64_t sh, const VideoFormat* out) {
    if (sw <= 0 || sh <= 0) return;
    const int64_t w = (4 * int64_t(out->width)) / 5;
    int64_t h = (w * sh) / sw;
    if (out->height < h) h = out->height;
    if (w < 2 || h < 2)
        UsageError("the " + std::to_string(out->width) + "x" + std::to_string(out->height) +
                   " output is too small for " + what + " (it is sized to 80% of the output width; use "
                   "--watermark-rect)");
}

}  // namespace

std::vector<uint8_t> ReadResourceWatermark(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadResourceFile(path, FileKind::kAny, &bytes, &error)) RuntimeError(error);
    return bytes;
}

void CheckY41A(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string error = CheckResource(path, bytes);
    if (!error.empty()) RuntimeError(error);
}

WatermarkFiles ReadWatermarks(const VideoSettings& s) {
    WatermarkFiles files;
    if (!s.watermarkFile.empty()) {
        auto file = std::make_shared<qzhost::WatermarkFile>();
        file->path = s.watermarkFile;
        std::string error;
        if (!LoadWatermarkFile(s.watermarkFile, &file->image, &error)) RuntimeError(error);
        files.image = file;
    }
    if (!s.resourceFile.empty()) {
        auto file = std::make_shared<qzhost::WatermarkFile>();
        file->path = s.resourceFile;
        file->resource = ReadResourceWatermark(s.resourceFile);
        CheckY41A(s.resourceFile, file->resource);
        files.resource = file;
    }
    return files;
}

qzhost::Settings HostSettings(const VideoSettings& s, int32_t width, int32_t height, const WatermarkFiles& files) {
    const std::optional<RECT> crop = ResolveCrop(s, width, height);
    qzhost::Settings h;
    if (s.hasTarget) {
        // Without --size the output keeps the size of what is shown: the crop or the whole frame.
        h.width = s.width ? s.width : crop ? crop->right - crop->left : width;
        h.height = s.height ? s.height : crop ? crop->bottom - crop->top : height;
        h.method = s.scaleMode;
        h.aspect = s.aspectMode;
    }
    if (crop) {
        h.cropLeft = crop->left;
        h.cropTop = crop->top;
        h.cropRight = width - crop->right;
        h.cropBottom = height - crop->bottom;
    }
    h.brightness = s.brightness;
    h.contrast = s.contrast;
    h.saturation = s.saturation;
    h.filters = s.filters;
    h.mirror = (s.flips & QZ_FLIP_MIRROR) != 0;
    h.flip = (s.flips & QZ_FLIP_VERTICAL) != 0;
    h.watermarkPosition = s.watermarkPosition ? s.watermarkPosition : 5;
    if (s.watermarkRect) h.watermarkRect = qzhost::FormatRectangle(*s.watermarkRect);
    h.watermarkOpacity = s.watermarkOpacity;
    h.watermarkSize = s.watermarkSize;
    h.watermarkMargin = s.watermarkMargin;
    if (files.image) {
        h.watermark = files.image->path;
        h.watermarkFile = files.image;
    }
    if (files.resource) {
        h.resourceWatermark = files.resource->path;
        h.resourceFile = files.resource;
    }
    h.hideResourceWatermark = s.hideResource;
    if (!s.watermarkRect && s.watermarkSize != qzhost::kWatermarkNative) {
        int outW = 0, outH = 0;
        qzhost::OutputSize(h, width, height, &outW, &outH);
        VideoFormat out{};
        out.width = outW;
        out.height = outH;
        if (files.image) CheckPlacedSize("the watermark", files.image->image.width(), std::abs(files.image->image.height()), &out);
        if (files.resource) {
            int32_t rw = 0, rh = 0;
            std::memcpy(&rw, files.resource->resource.data() + 18, 4);
            std::memcpy(&rh, files.resource->resource.data() + 22, 4);
            CheckPlacedSize("the resource watermark", rw, rh, &out);
        }
    }
    return h;
}

ConfiguredProcess::ConfiguredProcess(VideoDecoder* decoder, const VideoSettings& settings) {
    const WatermarkBitmap* image = nullptr;
    if (!settings.watermarkFile.empty()) {
        std::string error;
        if (!LoadWatermarkFile(settings.watermarkFile, &image_, &error)) RuntimeError(error);
        image = &image_;
    }
    const std::vector<uint8_t>* resource = nullptr;
    if (!settings.resourceFile.empty()) {
        resource_ = ReadResourceWatermark(settings.resourceFile);
        CheckY41A(settings.resourceFile, resource_);
        resource = &resource_;
    }
    Configure(decoder, settings, image, resource);
}

ConfiguredProcess::ConfiguredProcess(VideoDecoder* decoder, const VideoSettings& settings,
                                     const WatermarkBitmap* image, const std::vector<uint8_t>* resource) {
    if (image != nullptr) image_ = *image;
    if (resource != nullptr) resource_ = *resource;
    Configure(decoder, settings, image ? &image_ : nullptr, resource ? &resource_ : nullptr);
}

std::optional<RECT> ResolveCrop(const VideoSettings& s, int32_t width, int32_t height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (s.cropEdgesGiven) {
        const int32_t* e = s.cropEdges;
        const RECT c{e[0], e[1], width - e[2], height - e[3]};
        if (c.right <= c.left || c.bottom <= c.top)
            UsageError("bad crop: --crop-left " + std::to_string(e[0]) + ", --crop-top " + std::to_string(e[1]) +
                       ", --crop-right " + std::to_string(e[2]) + ", --crop-bottom " + std::to_string(e[3]) +
                       " leave nothing of the " + size + " source");
        return c;
    }
    if (s.crop) {
        const RECT& c = *s.crop;
        if (c.right > width || c.bottom > height)
            UsageError("bad rectangle for --crop: " + std::to_string(c.left) + "," + std::to_string(c.top) + "," +
                       std::to_string(c.right) + "," + std::to_string(c.bottom) + " does not fit the " + size +
                       " source");
    }
    return s.crop;
}

void ConfiguredProcess::Configure(VideoDecoder* decoder, const VideoSettings& s, const WatermarkBitmap* image,
                                  const std::vector<uint8_t>* resource) {
    const VideoFormat* source = decoder->GetFormat();
    const std::optional<RECT> crop = ResolveCrop(s, source->width, source->height);
    OutputTarget target{};
    if (s.hasTarget) {
        // Without --size the output keeps the size of what is shown: the crop or the whole frame.
        target.width = s.width ? s.width : crop ? crop->right - crop->left : source->width;
        target.height = s.height ? s.height : crop ? crop->bottom - crop->top : source->height;
        target.scaleMode = s.scaleMode;
        target.aspectMode = s.aspectMode;
    }
    process_.reset(PCCreateVideoProcess(decoder, s.hasTarget ? &target : nullptr));
    if (!process_) RuntimeError("the library could not create a video process");
    VideoDecoder* p = process_.get();
    // The crop comes first: without a target it sets the output size the watermarks are sized for.
    if (crop) PCSetCropRect(p, &*crop);
    PCSetVideoBrightness(p, s.brightness);
    PCSetContrast(p, s.contrast);
    PCSetVideoSaturation(p, s.saturation);
    PCSetExFilterFlag(p, s.filters);
    PCSetFlipFlag(p, s.flips);
    const bool native = !s.watermarkRect && s.watermarkSize == qzhost::kWatermarkNative;
    // At their own size the watermarks go by rectangle; the library moves rectangles by the crop's origin.
    auto nativeRect = [&](int w, int h) {
        const VideoFormat* out = p->GetFormat();
        RECT r = qzhost::NativeWatermarkRect(s.watermarkPosition, w, h, out->width, out->height, s.watermarkMargin);
        if (crop) r = RECT{r.left + crop->left, r.top + crop->top, r.right + crop->left, r.bottom + crop->top};
        return r;
    };
    if (!s.watermarkRect && !native) {
        const VideoFormat* out = p->GetFormat();
        if (image != nullptr) CheckPlacedSize("the watermark", image->width(), std::abs(image->height()), out);
        if (resource != nullptr) {
            int32_t rw = 0, rh = 0;
            std::memcpy(&rw, resource->data() + 18, 4);
            std::memcpy(&rh, resource->data() + 22, 4);
            CheckPlacedSize("the resource watermark", rw, rh, out);
        }
    }
    if (image != nullptr) {
        // The loader's diagnostic line would go to standard output, where the video may be going.
        QZXSetDiagnosticRoute(p, [](void*, const char*) {}, nullptr);
        const RECT r = native ? nativeRect(image->width(), std::abs(image->height())) : RECT{};
        if (s.watermarkRect)
            PCSetWatermarkImage(p, image->header(), nullptr, &*s.watermarkRect, s.watermarkOpacity);
        else if (native)
            PCSetWatermarkImage(p, image->header(), nullptr, &r, s.watermarkOpacity);
        else
            PCSetWatermarkImageAlign(p, image->header(), nullptr, s.watermarkPosition, s.watermarkOpacity);
    }
    if (resource != nullptr) {
        QZRegisterResource(nullptr, L"Y41A", kResourceName, resource->data(), resource->size());
        registered_ = true;
        int32_t rw = 0, rh = 0;
        std::memcpy(&rw, resource->data() + 18, 4);
        std::memcpy(&rh, resource->data() + 22, 4);
        const RECT r = native ? nativeRect(rw, rh) : RECT{};
        if (s.watermarkRect)
            PCSetWatermarkResource(p, nullptr, kResourceName, &*s.watermarkRect, s.watermarkOpacity);
        else if (native)
            PCSetWatermarkResource(p, nullptr, kResourceName, &r, s.watermarkOpacity);
        else
            PCSetWatermarkResourceAlign(p, nullptr, kResourceName, s.watermarkPosition, s.watermarkOpacity);
        PCSetWatermarkHideFlag(p, s.hideResource ? 1 : 0);
    }
}

ConfiguredProcess::~ConfiguredProcess() {
    process_.reset();
    if (registered_) QZRegisterResource(nullptr, L"Y41A", kResourceName, nullptr, 0);
}

}  // namespace qzproc

