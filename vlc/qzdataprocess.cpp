// SPDX-License-Identifier: BSD-2-Clause
// qzdataprocess: the library's video settings as a VLC 3 video filter.
//
// A host of the shared library: each picture is fed to the shared adapter's
// decoder, the process object around it does the work, and the result is
// written into a picture of VLC's. Picture settings are command variables,
// so a change reaches the next picture; the geometry fixes the output format,
// and a change of it while playing restarts the filter (VLC's video output
// does that for every variable of a filter that is not a command).
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#ifndef N_
#define N_(text) text
#endif
#ifndef _
#define _(text) text
#endif

// The module's own licence (BSD-2-Clause, GPL-compatible), declared as VLC's modules do.
#define VLC_MODULE_COPYRIGHT "Copyright (C) 2026 QZ_DataProcess developers"
#define VLC_MODULE_LICENSE "Licensed under the BSD 2-Clause licence."

#include <vlc_common.h>
#include <vlc_configuration.h>
#include <vlc_filter.h>
#include <vlc_mouse.h>
#include <vlc_picture.h>
#include <vlc_plugin.h>

#include "host_settings.h"
#include "media/watermark_file.h"
#include "settings_table.h"

namespace {

#define CFG_PREFIX "qzdataprocess-"

int Open(vlc_object_t*);
void Close(vlc_object_t*);

// Ranges and defaults come from the hosts' settings table; the descriptor
// lines keep VLC's own form.
const qzhost::SettingRow& Row(const char* name) { return *qzhost::FindSetting(name); }
int64_t Min(const char* name) { return Row(name).min; }
int64_t Max(const char* name) { return Row(name).max; }
int64_t Default(const char* name) { return qzhost::DefaultValue(Row(name)).integer; }
const char* Text(const char* name) { return Row(name).hostDefault; }

// Choice lists for VLC's preferences and help, built from the shared names.
template <int N>
struct ChoiceList {
    const char* values[N];
    const char* texts[N];
    explicit ChoiceList(const qzhost::Nick* nicks) {
        for (int i = 0; i < N; ++i) {
            values[i] = nicks[i].nick;
            texts[i] = nicks[i].description;
        }
    }
};
const ChoiceList<2> kMethodChoices(qzhost::kMethods);
const ChoiceList<5> kAspectChoices(qzhost::kAspects);
const ChoiceList<9> kPositionChoices(qzhost::kPositions);
const ChoiceList<2> kWatermarkSizeChoices(qzhost::kWatermarkSizes);
const ChoiceList<2> kSnapshotPictureChoices(qzhost::kSnapshotPictures);
const ChoiceList<9> kDirectionChoices(qzhost::kDirections);
const ChoiceList<7> kColorimetryChoices(qzhost::kColorimetries);
double DecimalMin(const char* name) { return double(Row(name).min) / 100; }
double DecimalMax(const char* name) { return double(Row(name).max) / 100; }

const char* const kOptions[] = {
    "width", "height", "method", "aspect", "crop-left", "crop-top", "crop-right", "crop-bottom",
    "brightness", "contrast", "saturation", "filters", "mirror", "flip", "watermark",
    "watermark-position", "watermark-rect", "watermark-opacity", "watermark-size", "watermark-margin",
    "resource-watermark",
    "hide-resource-watermark", "snapshot", "snapshot-picture", "hue", "gamma", "video-direction", "colorimetry",
    "threads", nullptr};

// Variables read again at every picture; the others fix the output format.
const char* const kPictureVariables[] = {
    CFG_PREFIX "brightness", CFG_PREFIX "contrast", CFG_PREFIX "saturation",
    CFG_PREFIX "filters", CFG_PREFIX "mirror", CFG_PREFIX "flip",
    CFG_PREFIX "watermark", CFG_PREFIX "watermark-position", CFG_PREFIX "watermark-rect",
    CFG_PREFIX "watermark-opacity", CFG_PREFIX "watermark-size", CFG_PREFIX "watermark-margin",
    CFG_PREFIX "resource-watermark", CFG_PREFIX "hide-resource-watermark",
    CFG_PREFIX "snapshot", CFG_PREFIX "snapshot-picture", CFG_PREFIX "hue", CFG_PREFIX "gamma",
    CFG_PREFIX "colorimetry", CFG_PREFIX "threads"};

}  // namespace

vlc_module_begin()
    set_shortname(N_("QZ_DataProcess"))
    set_description(N_("QZ_DataProcess video post-processing"))
    set_help(N_("Crops, scales, letterboxes, adjusts, filters, flips and watermarks I420 or YV12 "
                "pictures with the QZ_DataProcess library, and writes its snapshots."))
    set_capability("video filter", 0)
    set_category(CAT_VIDEO)
    set_subcategory(SUBCAT_VIDEO_VFILTER)
    add_shortcut("qzdataprocess")

    set_section(N_("Output size"), nullptr)
    add_integer_with_range(CFG_PREFIX "width", Default("width"), Min("width"), Max("width"),
                           N_("Output width"),
                           N_("Width of the output picture in pixels; with a height, the picture is "
                              "scaled to that size (0: not set)."), false)
        change_safe()
    add_integer_with_range(CFG_PREFIX "height", Default("height"), Min("height"), Max("height"),
                           N_("Output height"),
                           N_("Height of the output picture in pixels; with a width, the picture is "
                              "scaled to that size (0: not set)."), false)
        change_safe()
    add_string(CFG_PREFIX "method", Text("method"), N_("Scaling method"),
               N_("How the picture is scaled to the output size: bilinear or nearest."), false)
        change_string_list(kMethodChoices.values, kMethodChoices.texts)
        change_safe()
    add_string(CFG_PREFIX "aspect", Text("aspect"), N_("Aspect handling"),
               N_("How the picture's shape is kept in the output size: none (stretch), source, "
                  "16-9 or 4-3 (black bars), fill (cut to the output's shape)."), false)
        change_string_list(kAspectChoices.values, kAspectChoices.texts)
        change_safe()
    add_integer_with_range(CFG_PREFIX "crop-left", Default("crop-left"), Min("crop-left"), Max("crop-left"),
                           N_("Crop left"),
                           N_("Pixels cut off the left edge before scaling."), false)
        change_safe()
    add_integer_with_range(CFG_PREFIX "crop-top", Default("crop-top"), Min("crop-top"), Max("crop-top"),
                           N_("Crop top"),
                           N_("Pixels cut off the top edge before scaling."), false)
        change_safe()
    add_integer_with_range(CFG_PREFIX "crop-right", Default("crop-right"), Min("crop-right"), Max("crop-right"),
                           N_("Crop right"),
                           N_("Pixels cut off the right edge before scaling."), false)
        change_safe()
    add_integer_with_range(CFG_PREFIX "crop-bottom", Default("crop-bottom"), Min("crop-bottom"), Max("crop-bottom"),
                           N_("Crop bottom"),
                           N_("Pixels cut off the bottom edge before scaling."), false)
        change_safe()

    set_section(N_("Picture"), nullptr)
    add_integer_with_range(CFG_PREFIX "brightness", Default("brightness"), Min("brightness"), Max("brightness"),
                           N_("Brightness"), N_("Luma offset, -255 to 255 (0: unchanged)."), false)
        change_safe()
    add_integer_with_range(CFG_PREFIX "contrast", Default("contrast"), Min("contrast"), Max("contrast"),
                           N_("Contrast"), N_("Contrast change in percent, -100 to 1000 (0: unchanged)."), false)
        change_safe()
    add_integer_with_range(CFG_PREFIX "saturation", Default("saturation"), Min("saturation"), Max("saturation"),
                           N_("Saturation"),
                           N_("Saturation change in percent, -100 to 1000 (0: unchanged)."), false)
        change_safe()
    add_string(CFG_PREFIX "filters", Text("filters"), N_("Colour filters"),
               N_("Filters applied in this order, as a list such as grey,emboss or grey+emboss: grey, "
                  "emboss, invert, threshold, inverse-threshold, sepia."), false)
        change_safe()
    add_bool(CFG_PREFIX "mirror", false, N_("Mirror"), N_("Mirror the picture left to right."), false)
        change_safe()
    add_bool(CFG_PREFIX "flip", false, N_("Flip"), N_("Turn the picture upside down."), false)
        change_safe()
    add_integer_with_range(CFG_PREFIX "hue", Default("hue"), Min("hue"), Max("hue"), N_("Hue"),
                           N_("Hue turn of the chroma in degrees, -180 to 180 (0: unchanged)."), false)
        change_safe()
    add_float_with_range(CFG_PREFIX "gamma", 1.0, DecimalMin("gamma"), DecimalMax("gamma"), N_("Gamma"),
                         N_("Gamma of the luma, 0.01 to 10 (1: unchanged)."), false)
        change_safe()
    add_string(CFG_PREFIX "video-direction", Text("video-direction"), N_("Video direction"),
               N_("Turn or flip the picture: identity, 90r, 180, 90l, horiz, vert, ul-lr, ur-ll, or auto "
                  "(as the input's orientation says; the output is then upright)."), false)
        change_string_list(kDirectionChoices.values, kDirectionChoices.texts)
        change_safe()
    add_string(CFG_PREFIX "colorimetry", Text("colorimetry"), N_("Colorimetry"),
               N_("Colour matrix and range of the pictures, for the watermarks and snapshots: bt601, bt709, "
                  "bt2020, each also with -full, or auto (as the input's format says)."), false)
        change_string_list(kColorimetryChoices.values, kColorimetryChoices.texts)
        change_safe()
    add_integer_with_range(CFG_PREFIX "threads", Default("threads"), Min("threads"), Max("threads"), N_("Threads"),
                           N_("Threads for each picture, 0 to 64 (0: one per half megapixel of output, at most "
                              "the cores and 8; every count gives the same picture)."), false)
        change_safe()

    set_section(N_("Watermarks"), nullptr)
    add_loadfile(CFG_PREFIX "watermark", "", N_("Watermark image"),
                 N_("A PNG file with alpha, or a 32-bit BMP, drawn over the picture."), false)
    add_string(CFG_PREFIX "watermark-position", Text("watermark-position"), N_("Watermark position"),
               N_("Where the watermarks go when no rectangle is given: top-left, top, top-right, left, "
                  "centre, right, bottom-left, bottom, bottom-right."), false)
        change_string_list(kPositionChoices.values, kPositionChoices.texts)
        change_safe()
    add_string(CFG_PREFIX "watermark-rect", Text("watermark-rect"), N_("Watermark rectangle"),
               N_("L,T,R,B: the rectangle of the output the watermarks are scaled into, right and "
                  "bottom exclusive (empty: use the position)."), false)
        change_safe()
    add_integer_with_range(CFG_PREFIX "watermark-opacity", Default("watermark-opacity"), Min("watermark-opacity"),
                           Max("watermark-opacity"),
                           N_("Watermark opacity"),
                           N_("Opacity of the watermarks in percent, 0 to 100."), false)
        change_safe()
    add_string(CFG_PREFIX "watermark-size", Text("watermark-size"), N_("Watermark size"),
               N_("Size of a watermark placed by position: native (its own pixels, clipped to the "
                  "picture) or fit (80% of the output width)."), false)
        change_string_list(kWatermarkSizeChoices.values, kWatermarkSizeChoices.texts)
        change_safe()
    add_integer_with_range(CFG_PREFIX "watermark-margin", Default("watermark-margin"), Min("watermark-margin"),
                           Max("watermark-margin"),
                           N_("Watermark margin"),
                           N_("Pixels between a native-size watermark and the edges it is placed against."), false)
        change_safe()
    add_loadfile(CFG_PREFIX "resource-watermark", "", N_("Resource watermark"),
                 N_("A \"Y41A\" watermark file, drawn after the image watermark."), false)
    add_bool(CFG_PREFIX "hide-resource-watermark", false, N_("Hide the resource watermark"),
             N_("Load the resource watermark but do not draw it."), false)
        change_safe()

    set_section(N_("Snapshot"), nullptr)
    add_savefile(CFG_PREFIX "snapshot", "", N_("Snapshot file"),
                 N_("Set to a file name ending in .bmp or .jpg: the library's own capture of the next "
                    "picture is written there and the result logged. Set again for another snapshot."),
                 true)

    add_string(CFG_PREFIX "snapshot-picture", Text("snapshot-picture"), N_("Snapshot picture"),
               N_("What a snapshot shows: output (the picture this filter sends on) or source (the "
                  "library's capture of the source picture)."), false)
        change_string_list(kSnapshotPictureChoices.values, kSnapshotPictureChoices.texts)
        change_safe()

    set_callbacks(Open, Close)
vlc_module_end()

namespace {

struct Sys {
    std::mutex lock;
    qzhost::Settings settings;  // picture settings as the variables hold them
    std::string snapshot;       // pending snapshot file, empty: none
    qzhost::HostProcess host;
    vlc_fourcc_t chroma = 0;
    int parNum = 1, parDen = 1;  // the input's pixel aspect
    bool dropping = false;       // pictures the library could not process are being dropped
    qzhost::Settings geometry;   // the settings the output format was made for

    explicit Sys(filter_t* filter)
        : host([filter](const std::string& line) { msg_Err(filter, "%s", line.c_str()); }) {
        host.SetWatermarkReader(qzhost::ReadWatermarkFile);
    }
};

int64_t Clamp(filter_t* filter, const char* name, int64_t value, int64_t lo, int64_t hi) {
    if (value >= lo && value <= hi) return value;
    const int64_t clamped = value < lo ? lo : hi;
    msg_Warn(filter, "%s %" PRId64 " is out of range %" PRId64 "..%" PRId64 ", using %" PRId64, name, value, lo, hi,
             clamped);
    return clamped;
}

// A choice among shared names; an unknown one keeps fallback.
int Choose(filter_t* filter, const char* name, const char* text, const qzhost::Nick* nicks, int count, int fallback) {
    // The names and other spellings every host takes ("center", "gray", "16:9").
    const int value = text != nullptr ? qzhost::LookupNick(nicks, count, text) : -1;
    if (value >= 0) return value;
    std::string names;
    for (int i = 0; i < count; ++i) names += std::string(i ? ", " : "") + nicks[i].nick;
    msg_Warn(filter, "unknown %s '%s' (use %s)", name, text ? text : "", names.c_str());
    return fallback;
}

std::string TakeString(vlc_value_t value) { return value.psz_string != nullptr ? value.psz_string : ""; }

// Stores one picture variable into s; the value is already the variable's new one.
void Store(filter_t* filter, const char* var, vlc_value_t v, qzhost::Settings* s, std::string* snapshot) {
    const char* name = var + strlen(CFG_PREFIX);
    if (!strcmp(name, "brightness"))
        s->brightness = int(Clamp(filter, name, v.i_int, qzhost::kMinBrightness, qzhost::kMaxBrightness));
    else if (!strcmp(name, "contrast"))
        s->contrast = int(Clamp(filter, name, v.i_int, qzhost::kMinPercent, qzhost::kMaxPercent));
    else if (!strcmp(name, "saturation"))
        s->saturation = int(Clamp(filter, name, v.i_int, qzhost::kMinPercent, qzhost::kMaxPercent));
    else if (!strcmp(name, "filters")) {
        int flags = 0;
        if (qzhost::ParseFilterList(TakeString(v), &flags))
            s->filters = flags;
        else
            msg_Warn(filter, "unknown filter in '%s' (use grey, emboss, invert, threshold, inverse-threshold, "
                     "sepia), keeping '%s'", TakeString(v).c_str(), qzhost::FilterListString(s->filters).c_str());
    } else if (!strcmp(name, "mirror"))
        s->mirror = v.b_bool;
    else if (!strcmp(name, "flip"))
        s->flip = v.b_bool;
    else if (!strcmp(name, "watermark"))
        qzhost::SetWatermark(s, TakeString(v));
    else if (!strcmp(name, "watermark-position"))
        s->watermarkPosition = Choose(filter, name, v.psz_string, qzhost::kPositions, qzhost::kPositionCount,
                                      s->watermarkPosition);
    else if (!strcmp(name, "watermark-rect")) {
        RECT rect;
        const std::string text = TakeString(v);
        if (!text.empty() && !qzhost::ParseRect(text, &rect))
            msg_Warn(filter, "watermark-rect '%s' is not L,T,R,B; the watermarks are placed by position",
                     text.c_str());
        s->watermarkRect = text;
    } else if (!strcmp(name, "watermark-opacity"))
        s->watermarkOpacity = int(Clamp(filter, name, v.i_int, 0, 100));
    else if (!strcmp(name, "watermark-size"))
        s->watermarkSize = Choose(filter, name, v.psz_string, qzhost::kWatermarkSizes, qzhost::kWatermarkSizeCount,
                                  s->watermarkSize);
    else if (!strcmp(name, "watermark-margin"))
        s->watermarkMargin = int(Clamp(filter, name, v.i_int, 0, qzhost::kMaxWatermarkMargin));
    else if (!strcmp(name, "resource-watermark"))
        qzhost::SetResourceWatermark(s, TakeString(v));
    else if (!strcmp(name, "hide-resource-watermark"))
        s->hideResourceWatermark = v.b_bool;
    else if (!strcmp(name, "snapshot"))
        *snapshot = TakeString(v);
    else if (!strcmp(name, "snapshot-picture"))
        s->snapshotPicture = Choose(filter, name, v.psz_string, qzhost::kSnapshotPictures,
                                    qzhost::kSnapshotPictureCount, s->snapshotPicture);
    else if (!strcmp(name, "hue"))
        s->hue = int(Clamp(filter, name, v.i_int, Min("hue"), Max("hue")));
    else if (!strcmp(name, "gamma")) {
        // Hundredths, as the library takes it; held to the range with the same warning.
        const double hundredths = std::isfinite(v.f_float) ? std::round(double(v.f_float) * 100) : 100;
        const int64_t h = hundredths < -1e9 ? int64_t(-1e9) : hundredths > 1e9 ? int64_t(1e9) : int64_t(hundredths);
        s->gamma = int(Clamp(filter, name, h, Min("gamma"), Max("gamma")));
    } else if (!strcmp(name, "colorimetry"))
        s->colorimetry = Choose(filter, name, v.psz_string, qzhost::kColorimetries, qzhost::kColorimetryCount,
                                s->colorimetry);
    else if (!strcmp(name, "threads"))
        s->threads = int(Clamp(filter, name, v.i_int, Min("threads"), Max("threads")));
}

// The turn VLC's orientation of a format asks for, as its transform filter does it.
int StreamDirection(video_orientation_t orientation) {
    switch (orientation) {
        case ORIENT_ROTATED_90: return QZX_ORIENTATION_90R;
        case ORIENT_ROTATED_180: return QZX_ORIENTATION_180;
        case ORIENT_ROTATED_270: return QZX_ORIENTATION_90L;
        case ORIENT_HFLIPPED: return QZX_ORIENTATION_HORIZ;
        case ORIENT_VFLIPPED: return QZX_ORIENTATION_VERT;
        case ORIENT_TRANSPOSED: return QZX_ORIENTATION_UL_LR;
        case ORIENT_ANTI_TRANSPOSED: return QZX_ORIENTATION_UR_LL;
        default: return QZX_ORIENTATION_IDENTITY;
    }
}

// The colorimetry a format says (VLC fills in BT.709 for HD and BT.601 for
// the rest where the decoder says none); J420 is full range whatever the flag says.
int StreamColorimetry(const video_format_t& fmt, vlc_fourcc_t chroma) {
    int matrix = QZX_MATRIX_BT601;
    if (fmt.space == COLOR_SPACE_BT709)
        matrix = QZX_MATRIX_BT709;
    else if (fmt.space == COLOR_SPACE_BT2020)
        matrix = QZX_MATRIX_BT2020;
    else if (fmt.space != COLOR_SPACE_BT601)
        matrix = qzhost::GuessMatrix(int(fmt.i_visible_width), int(fmt.i_visible_height));
    const bool full = fmt.b_color_range_full || chroma == VLC_CODEC_J420;
    return qzhost::ColorimetryCode(matrix, full ? QZX_RANGE_FULL : QZX_RANGE_LIMITED);
}

// The output geometry: a change of it while playing restarts the video
// output's filters (as VLC does for a filter's variables that are not
// commands); the new filter opens with the value.
const char* const kGeometryVariables[] = {
    CFG_PREFIX "width", CFG_PREFIX "height", CFG_PREFIX "method", CFG_PREFIX "aspect",
    CFG_PREFIX "crop-left", CFG_PREFIX "crop-top", CFG_PREFIX "crop-right", CFG_PREFIX "crop-bottom",
    CFG_PREFIX "video-direction"};

int RestartCallback(vlc_object_t* vout, const char* var, vlc_value_t before, vlc_value_t now, void*) {
    const int type = var_Type(vout, var) & VLC_VAR_CLASS;
    const bool same = type == VLC_VAR_STRING ? std::strcmp(before.psz_string ? before.psz_string : "",
                                                           now.psz_string ? now.psz_string : "") == 0
                                             : before.i_int == now.i_int;
    if (same) return VLC_SUCCESS;
    msg_Dbg(vout, "%s changed: the video filters restart", var);
    // The video output rebuilds its filter chain when "video-filter" is set.
    var_TriggerCallback(vout, "video-filter");
    return VLC_SUCCESS;
}

// The video output the filter belongs to, or null (a transcoding chain).
vlc_object_t* Vout(filter_t* filter) {
    vlc_object_t* parent = filter->obj.parent;
    return parent != nullptr && std::strcmp(parent->obj.object_type, "video output") == 0 &&
                   var_Type(parent, "video-filter") != 0
               ? parent
               : nullptr;
}

int PictureCallback(vlc_object_t* object, const char* var, vlc_value_t, vlc_value_t value, void* data) {
    filter_t* filter = reinterpret_cast<filter_t*>(object);
    Sys* sys = static_cast<Sys*>(data);
    const char* name = var + strlen(CFG_PREFIX);
    if (!strcmp(name, "watermark") || !strcmp(name, "resource-watermark")) {
        // Read here, on the thread that sets the variable, and outside the lock the pictures take.
        qzhost::Settings read;
        Store(filter, var, value, &read, nullptr);
        std::lock_guard<std::mutex> guard(sys->lock);
        if (name[0] == 'w') {
            sys->settings.watermark = read.watermark;
            sys->settings.watermarkFile = read.watermarkFile;
        } else {
            sys->settings.resourceWatermark = read.resourceWatermark;
            sys->settings.resourceFile = read.resourceFile;
        }
        return VLC_SUCCESS;
    }
    std::lock_guard<std::mutex> guard(sys->lock);
    Store(filter, var, value, &sys->settings, &sys->snapshot);
    return VLC_SUCCESS;
}

// The visible area of a VLC picture as the shared adapter sees it.
qzhost::StridedFrame Frame(const picture_t* picture, const video_format_t& fmt, vlc_fourcc_t chroma) {
    qzhost::StridedFrame f;
    f.width = int(fmt.i_visible_width);
    f.height = int(fmt.i_visible_height);
    auto plane = [&](int index, unsigned shift) {
        const plane_t& p = picture->p[index];
        qzhost::Plane out;
        out.data = p.p_pixels + size_t(fmt.i_y_offset >> shift) * size_t(p.i_pitch) + (fmt.i_x_offset >> shift);
        out.stride = p.i_pitch;
        return out;
    };
    f.y = plane(Y_PLANE, 0);
    // I420 stores Cb first, YV12 Cr first.
    const bool yv12 = chroma == VLC_CODEC_YV12;
    f.u = plane(yv12 ? V_PLANE : U_PLANE, 1);
    f.v = plane(yv12 ? U_PLANE : V_PLANE, 1);
    return f;
}

picture_t* Filter(filter_t* filter, picture_t* in) {
    if (in == nullptr) return nullptr;
    Sys* sys = reinterpret_cast<Sys*>(filter->p_sys);
    std::string snapshot;
    {
        std::lock_guard<std::mutex> guard(sys->lock);
        sys->host.Configure(sys->settings);
        snapshot.swap(sys->snapshot);
    }
    const bool idle = qzhost::IsIdle(sys->host.settings());
    const qzhost::StridedFrame source = Frame(in, filter->fmt_in.video, sys->chroma);
    // The library reads the input picture's planes and writes into the
    // output picture's; idle settings pass the picture through.
    picture_t* out = nullptr;
    bool written = false;
    if (!idle) {
        out = filter_NewPicture(filter);
        if (out != nullptr) written = sys->host.ProcessInto(source, Frame(out, filter->fmt_out.video, sys->chroma));
    }
    if (!snapshot.empty()) {
        // A snapshot needs the frame kept, which only it copies. By default it is the picture this
        // filter sends on; the library's capture of the source on request.
        const bool source = sys->host.settings().snapshotPicture == qzhost::kSnapshotSource;
        const bool fed = sys->host.Feed(Frame(in, filter->fmt_in.video, sys->chroma));
        if (fed && (source ? sys->host.Snapshot(snapshot) : sys->host.SnapshotOutput(snapshot)))
            msg_Info(filter, "snapshot written to '%s'", snapshot.c_str());
        else
            msg_Err(filter, "snapshot '%s' not written (the name must end in .bmp or .jpg; is the directory "
                    "writable?)", snapshot.c_str());
    }
    if (idle) return in;
    if (out == nullptr || !written) {
        // Never an output picture the library did not write: the picture is dropped, with one
        // warning until a picture goes through again, as the GStreamer element does.
        if (!sys->dropping)
            msg_Warn(filter, "the library could not process a %dx%d picture into %ux%u; such pictures are dropped",
                     source.width, source.height, filter->fmt_out.video.i_visible_width,
                     filter->fmt_out.video.i_visible_height);
        sys->dropping = true;
        if (out != nullptr) picture_Release(out);
        picture_Release(in);
        return nullptr;
    }
    sys->dropping = false;
    picture_CopyProperties(out, in);
    picture_Release(in);
    return out;
}

// A pointer on the output back to the picture it came from, as transform does.
int Mouse(filter_t* filter, vlc_mouse_t* mouse, const vlc_mouse_t*, const vlc_mouse_t* now) {
    Sys* sys = reinterpret_cast<Sys*>(filter->p_sys);
    *mouse = *now;
    qzhost::Settings s;
    {
        std::lock_guard<std::mutex> guard(sys->lock);
        s = sys->settings;
    }
    // The geometry as the output format was made; the picture settings as they are now.
    const qzhost::Settings& g = sys->geometry;
    s.width = g.width, s.height = g.height, s.method = g.method, s.aspect = g.aspect;
    s.cropLeft = g.cropLeft, s.cropTop = g.cropTop, s.cropRight = g.cropRight, s.cropBottom = g.cropBottom;
    s.videoDirection = g.videoDirection, s.streamDirection = g.streamDirection;
    const video_format_t& in = filter->fmt_in.video;
    const int w = int(in.i_visible_width), h = int(in.i_visible_height);
    // Pixel centres, as VLC counts pointer positions in whole pixels.
    double x = now->i_x + 0.5, y = now->i_y + 0.5;
    if (w <= 0 || h <= 0) return VLC_SUCCESS;
    // Where nothing can be placed, a pointer still goes to the picture's nearest edge, never upstream as it is.
    if (!qzhost::MapToSource(s, w, h, sys->parNum, sys->parDen, &x, &y)) x = now->i_x, y = now->i_y;
    mouse->i_x = std::min(std::max(int(std::floor(x)), 0), w - 1);
    mouse->i_y = std::min(std::max(int(std::floor(y)), 0), h - 1);
    return VLC_SUCCESS;
}

int Open(vlc_object_t* object) {
    filter_t* filter = reinterpret_cast<filter_t*>(object);
    const vlc_fourcc_t chroma = filter->fmt_in.video.i_chroma;
    // J420 is I420's layout with full-range samples (what JPEG-style decoders give): taken as it is.
    if (chroma != VLC_CODEC_I420 && chroma != VLC_CODEC_YV12 && chroma != VLC_CODEC_J420) {
        // VLC probes every filter while it builds a chain: a refusal is routine, not an error.
        msg_Dbg(filter, "qzdataprocess takes I420, J420 or YV12 pictures, not %4.4s", reinterpret_cast<const char*>(&chroma));
        return VLC_EGENERIC;
    }
    // VLC clamps chain values to an option's range without a word: say so.
    for (const config_chain_t* c = filter->p_cfg; c != nullptr; c = c->p_next) {
        if (c->psz_name == nullptr || c->psz_value == nullptr) continue;
        module_config_t* item = config_FindConfig((std::string(CFG_PREFIX) + c->psz_name).c_str());
        if (item == nullptr || item->i_type != CONFIG_ITEM_INTEGER) continue;
        Clamp(filter, c->psz_name, strtoll(c->psz_value, nullptr, 0), item->min.i, item->max.i);
    }
    config_ChainParse(filter, CFG_PREFIX, kOptions, filter->p_cfg);

    Sys* sys = new Sys(filter);
    sys->chroma = chroma;
    // The library's diagnostic lines go to VLC's log, never into a stream on standard output.
    sys->host.SetDiagnostic([filter](const std::string& line) { msg_Dbg(filter, "%s", line.c_str()); });
    // An unknown aspect (0) or one beyond 16 bits counts as square pixels.
    const unsigned sarNum = filter->fmt_in.video.i_sar_num, sarDen = filter->fmt_in.video.i_sar_den;
    if (sarNum > 0 && sarDen > 0 && sarNum <= 65535 && sarDen <= 65535) {
        sys->parNum = int(sarNum);
        sys->parDen = int(sarDen);
    }
    // Pixels that are not square: the source and fill aspects place the picture by its shape on screen.
    sys->host.SetPixelAspect(sys->parNum, sys->parDen);
    qzhost::Settings& s = sys->settings;
    auto integer = [&](const char* name, int lo, int hi) {
        const std::string var = std::string(CFG_PREFIX) + name;
        return int(Clamp(filter, name, var_GetInteger(filter, var.c_str()), lo, hi));
    };
    s.width = integer("width", 0, qzhost::kMaxSize);
    s.height = integer("height", 0, qzhost::kMaxSize);
    char* text = var_GetString(filter, CFG_PREFIX "method");
    s.method = Choose(filter, "method", text, qzhost::kMethods, qzhost::kMethodCount, QZ_SCALE_BILINEAR);
    free(text);
    text = var_GetString(filter, CFG_PREFIX "aspect");
    s.aspect = Choose(filter, "aspect", text, qzhost::kAspects, qzhost::kAspectCount, QZ_ASPECT_NONE);
    free(text);
    s.cropLeft = integer("crop-left", 0, qzhost::kMaxSize);
    s.cropTop = integer("crop-top", 0, qzhost::kMaxSize);
    s.cropRight = integer("crop-right", 0, qzhost::kMaxSize);
    s.cropBottom = integer("crop-bottom", 0, qzhost::kMaxSize);
    text = var_GetString(filter, CFG_PREFIX "video-direction");
    s.videoDirection = Choose(filter, "video-direction", text, qzhost::kDirections, qzhost::kDirectionCount,
                              qzhost::kDirectionAuto);
    free(text);
    s.streamDirection = StreamDirection(filter->fmt_in.video.orientation);
    s.streamColorimetry = StreamColorimetry(filter->fmt_in.video, chroma);
    // Settings the input cannot follow are said, not ignored.
    for (const std::string& problem :
         qzhost::SettingProblems(s, int(filter->fmt_in.video.i_visible_width), int(filter->fmt_in.video.i_visible_height)))
        msg_Warn(filter, "%s", problem.c_str());

    // Picture settings: command variables with a callback, as VLC's adjust filter has.
    std::string snapshot;
    for (const char* var : kPictureVariables) {
        const int type = var_Type(filter, var) & VLC_VAR_CLASS;
        var_Create(filter, var, type | VLC_VAR_DOINHERIT | VLC_VAR_ISCOMMAND);
        // VLC would clamp a value set while playing to the option's range without a word: the
        // module clamps it itself, with the warning the chain's values get.
        if (type == VLC_VAR_INTEGER) {
            vlc_value_t lo, hi;
            lo.i_int = INT64_MIN;
            hi.i_int = INT64_MAX;
            var_Change(filter, var, VLC_VAR_SETMINMAX, &lo, &hi);
        }
        vlc_value_t value;
        if (var_Get(filter, var, &value) == VLC_SUCCESS) {
            Store(filter, var, value, &s, &snapshot);
            if (type == VLC_VAR_STRING) free(value.psz_string);
        }
        var_AddCallback(filter, var, PictureCallback, sys);
    }
    sys->snapshot = snapshot;

    const video_format_t& in = filter->fmt_in.video;
    if (qzhost::AppliedDirection(s) != QZX_ORIENTATION_IDENTITY && !filter->b_allow_fmt_out_change) {
        msg_Err(filter, "this filter chain cannot take a turned output; the picture is not turned");
        s.videoDirection = QZX_ORIENTATION_IDENTITY;
    }
    int outWidth = 0, outHeight = 0;
    qzhost::OutputSize(s, int(in.i_visible_width), int(in.i_visible_height), &outWidth, &outHeight);
    filter->fmt_out.video = in;
    filter->fmt_out.i_codec = chroma;
    // Under auto the pictures leave upright: nothing after this filter turns them again.
    if (s.videoDirection == qzhost::kDirectionAuto) filter->fmt_out.video.orientation = ORIENT_NORMAL;
    if (outWidth != int(in.i_visible_width) || outHeight != int(in.i_visible_height)) {
        if (!filter->b_allow_fmt_out_change) {
            msg_Err(filter, "this filter chain cannot take a %dx%d output; the size stays %ux%u", outWidth, outHeight,
                    in.i_visible_width, in.i_visible_height);
            s.width = s.height = 0;
            s.cropLeft = s.cropTop = s.cropRight = s.cropBottom = 0;
            s.videoDirection = QZX_ORIENTATION_IDENTITY;
        } else {
            video_format_t& out = filter->fmt_out.video;
            out.i_width = out.i_visible_width = unsigned(outWidth);
            out.i_height = out.i_visible_height = unsigned(outHeight);
            out.i_x_offset = out.i_y_offset = 0;
            // A target size is square pixels; a crop keeps the source's.
            if (s.width > 0 && s.height > 0) out.i_sar_num = out.i_sar_den = 1;
        }
    }
    // Pixels turned on their side: their aspect turns with them (also for a square picture).
    if (!(s.width > 0 && s.height > 0) && qzhost::SwapsSides(qzhost::AppliedDirection(s)))
        std::swap(filter->fmt_out.video.i_sar_num, filter->fmt_out.video.i_sar_den);
    msg_Dbg(filter, "%ux%u %4.4s in, %dx%d out", in.i_visible_width, in.i_visible_height,
            reinterpret_cast<const char*>(&chroma), outWidth, outHeight);

    // The video output keeps the geometry variables (the filter's own go with
    // it at a restart), so that a value set there is the one the next filter opens with.
    if (vlc_object_t* vout = Vout(filter)) {
        for (const char* var : kGeometryVariables) {
            if (var_Type(vout, var) == 0) var_Create(vout, var, (var_Type(filter, var) & VLC_VAR_CLASS) | VLC_VAR_DOINHERIT);
            var_AddCallback(vout, var, RestartCallback, nullptr);
        }
    }
    sys->geometry = s;
    filter->p_sys = reinterpret_cast<filter_sys_t*>(sys);
    filter->pf_video_filter = Filter;
    filter->pf_video_mouse = Mouse;
    return VLC_SUCCESS;
}

void Close(vlc_object_t* object) {
    filter_t* filter = reinterpret_cast<filter_t*>(object);
    Sys* sys = reinterpret_cast<Sys*>(filter->p_sys);
    for (const char* var : kPictureVariables) var_DelCallback(filter, var, PictureCallback, sys);
    if (vlc_object_t* vout = Vout(filter))
        for (const char* var : kGeometryVariables) var_DelCallback(vout, var, RestartCallback, nullptr);
    delete sys;
}

}  // namespace
