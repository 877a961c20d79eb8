// SPDX-License-Identifier: BSD-2-Clause
// qzvideoprocess: the library's video process as a GstVideoFilter. The
// library reads the input frame's planes and writes into the output frame,
// a buffer of the pool GstVideoFilter negotiates; nothing is copied on the way.
#include <gst/video/gstvideofilter.h>
#include <gst/video/navigation.h>
#include <gst/video/video.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "elements.h"
#include "host_settings.h"
#include "media/watermark_file.h"

GST_DEBUG_CATEGORY_STATIC(qz_video_debug);
#define GST_CAT_DEFAULT qz_video_debug

namespace {

using qzhost::Settings;

struct QzVideoProcess {
    GstVideoFilter parent;
    // Under the object lock: what the properties say.
    Settings* settings;
    // Under `lock`: what the streaming thread works with, and the last frame
    // for snapshots. No buffer pushed downstream is referenced here (that
    // would make it read-only for the elements after this one): while
    // processing, the input buffer is kept; in passthrough, the frame is
    // copied (one plane copy), so that a snapshot works at any time.
    GMutex lock;
    qzhost::HostProcess* process;
    Settings* taken;    // the properties as the current buffer began
    Settings* applied;  // what the current frame is processed with
    std::vector<std::string>* warnings;
    std::string* problems;  // the settings' problems last warned about
    GstBuffer* last;
    GstVideoInfo lastInfo;
    bool copied;    // the host holds a copy of the last passthrough frame
    bool dropping;  // streaming thread: frames the library could not process are being dropped
};

struct QzVideoProcessClass {
    GstVideoFilterClass parent;
    gboolean (*snapshot)(QzVideoProcess* self, const gchar* path);
};

enum {
    PROP_0,
    PROP_WIDTH,
    PROP_HEIGHT,
    PROP_METHOD,
    PROP_ASPECT,
    PROP_CROP_LEFT,
    PROP_CROP_TOP,
    PROP_CROP_RIGHT,
    PROP_CROP_BOTTOM,
    PROP_BRIGHTNESS,
    PROP_CONTRAST,
    PROP_SATURATION,
    PROP_FILTERS,
    PROP_MIRROR,
    PROP_FLIP,
    PROP_WATERMARK,
    PROP_WATERMARK_POSITION,
    PROP_WATERMARK_RECT,
    PROP_WATERMARK_OPACITY,
    PROP_WATERMARK_SIZE,
    PROP_WATERMARK_MARGIN,
    PROP_RESOURCE_WATERMARK,
    PROP_HIDE_RESOURCE_WATERMARK,
    PROP_SNAPSHOT_PICTURE,
};

enum { SIGNAL_SNAPSHOT, SIGNAL_COUNT };
guint signals[SIGNAL_COUNT];

#define QZ_VIDEO_PROCESS(obj) (reinterpret_cast<QzVideoProcess*>(obj))

// Sizes up to the properties' limit; the library's pictures then stay far below 2 GiB.
#define QZ_VIDEO_CAPS                                                   \
    "video/x-raw, format = (string) { I420, YV12, NV12, NV21 }, "       \
    "width = (int) [ 1, 16384 ], height = (int) [ 1, 16384 ], "         \
    "framerate = (fraction) [ 0, max ]"

// While no setting would change the picture, anything passes through, as
// with videobalance; the library works on the formats above.
GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                                                             GST_STATIC_CAPS(QZ_VIDEO_CAPS "; video/x-raw(ANY)"));
GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                                                            GST_STATIC_CAPS(QZ_VIDEO_CAPS "; video/x-raw(ANY)"));
GstStaticCaps processing_caps = GST_STATIC_CAPS(QZ_VIDEO_CAPS);

// True for what the library can work on: system memory, I420 or YV12.
bool Processable(const GstVideoInfo* info) {
    switch (GST_VIDEO_INFO_FORMAT(info)) {
        case GST_VIDEO_FORMAT_I420:
        case GST_VIDEO_FORMAT_YV12:
        case GST_VIDEO_FORMAT_NV12:  // hardware decoders' usual output: chroma de-interleaved on the way in
        case GST_VIDEO_FORMAT_NV21:
            return true;
        default:
            return false;
    }
}

// GLib enum and flag types from the hosts' tables, so both plugins share the nicks.
// The other spellings every host takes ("center", "gray", "16:9") are values
// of the same number after the table's own, so gst-launch takes them too.
GType RegisterEnum(const char* name, const qzhost::Nick* nicks, int count) {
    const auto aliases = qzhost::NickAliases(nicks, count);
    auto* values = g_new0(GEnumValue, count + aliases.size() + 1);
    for (int i = 0; i < count; ++i) values[i] = GEnumValue{nicks[i].value, nicks[i].description, nicks[i].nick};
    for (size_t i = 0; i < aliases.size(); ++i)
        values[count + i] = GEnumValue{aliases[i].first, aliases[i].second, aliases[i].second};
    return g_enum_register_static(name, values);
}

GType MethodType() {
    static gsize type = 0;
    if (g_once_init_enter(&type))
        g_once_init_leave(&type, RegisterEnum("QzVideoProcessMethod", qzhost::kMethods, qzhost::kMethodCount));
    return GType(type);
}

GType AspectType() {
    static gsize type = 0;
    if (g_once_init_enter(&type))
        g_once_init_leave(&type, RegisterEnum("QzVideoProcessAspect", qzhost::kAspects, qzhost::kAspectCount));
    return GType(type);
}

GType PositionType() {
    static gsize type = 0;
    if (g_once_init_enter(&type))
        g_once_init_leave(&type,
                          RegisterEnum("QzVideoProcessPosition", qzhost::kPositions, qzhost::kPositionCount));
    return GType(type);
}

GType WatermarkSizeType() {
    static gsize type = 0;
    if (g_once_init_enter(&type))
        g_once_init_leave(&type, RegisterEnum("QzVideoProcessWatermarkSize", qzhost::kWatermarkSizes,
                                              qzhost::kWatermarkSizeCount));
    return GType(type);
}

GType SnapshotPictureType() {
    static gsize type = 0;
    if (g_once_init_enter(&type))
        g_once_init_leave(&type, RegisterEnum("QzVideoProcessSnapshotPicture", qzhost::kSnapshotPictures,
                                              qzhost::kSnapshotPictureCount));
    return GType(type);
}

GType FiltersType() {
    static gsize type = 0;
    if (g_once_init_enter(&type)) {
        const auto aliases = qzhost::NickAliases(qzhost::kFilters, qzhost::kFilterCount);
        auto* values = g_new0(GFlagsValue, qzhost::kFilterCount + aliases.size() + 1);
        for (int i = 0; i < qzhost::kFilterCount; ++i)
            values[i] = GFlagsValue{guint(qzhost::kFilters[i].value), qzhost::kFilters[i].description,
                                    qzhost::kFilters[i].nick};
        for (size_t i = 0; i < aliases.size(); ++i)
            values[qzhost::kFilterCount + i] = GFlagsValue{guint(aliases[i].first), aliases[i].second, aliases[i].second};
        g_once_init_leave(&type, g_flags_register_static("QzVideoProcessFilters", values));
    }
    return GType(type);
}

Settings ReadSettings(QzVideoProcess* self) {
    GST_OBJECT_LOCK(self);
    Settings s = *self->settings;
    GST_OBJECT_UNLOCK(self);
    return s;
}

// The settings a frame of in's size is processed with when the output has
// out's size: a size fixed downstream becomes the target, as a scaler does.
Settings Effective(Settings s, int inW, int inH, int outW, int outH) {
    int w, h;
    qzhost::OutputSize(s, inW, inH, &w, &h);
    if (w != outW || h != outH) {
        s.width = outW;
        s.height = outH;
    }
    return s;
}

bool HasTarget(const Settings& s) { return s.width > 0 && s.height > 0; }

qzhost::StridedFrame Strided(GstVideoFrame* frame) {
    qzhost::StridedFrame f;
    f.width = GST_VIDEO_FRAME_WIDTH(frame);
    f.height = GST_VIDEO_FRAME_HEIGHT(frame);
    // Components, not planes: U is Cb whether the format stores it first (I420) or last (YV12).
    f.y = {static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(frame, GST_VIDEO_COMP_Y)),
           GST_VIDEO_FRAME_COMP_STRIDE(frame, GST_VIDEO_COMP_Y)};
    // The pixel stride tells interleaved chroma (NV12, NV21: 2) from planar (1).
    f.u = {static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(frame, GST_VIDEO_COMP_U)),
           GST_VIDEO_FRAME_COMP_STRIDE(frame, GST_VIDEO_COMP_U), GST_VIDEO_FRAME_COMP_PSTRIDE(frame, GST_VIDEO_COMP_U)};
    f.v = {static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(frame, GST_VIDEO_COMP_V)),
           GST_VIDEO_FRAME_COMP_STRIDE(frame, GST_VIDEO_COMP_V), GST_VIDEO_FRAME_COMP_PSTRIDE(frame, GST_VIDEO_COMP_V)};
    return f;
}

// Warnings collected under the stream lock are posted after it is released,
// so a bus handler may call back into the element.
void PostWarnings(QzVideoProcess* self, std::vector<std::string>* pending) {
    for (const std::string& w : *pending)
        GST_ELEMENT_WARNING(self, RESOURCE, SETTINGS, ("%s", w.c_str()), (nullptr));
    pending->clear();
}

void TakeWarnings(QzVideoProcess* self, std::vector<std::string>* out) {
    out->swap(*self->warnings);
    self->warnings->clear();
}

}  // namespace

G_DEFINE_TYPE(QzVideoProcess, qz_video_process, GST_TYPE_VIDEO_FILTER)

namespace {

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    QzVideoProcess* self = QZ_VIDEO_PROCESS(object);
    // Watermark files are read here, on the thread setting the property, outside the lock.
    std::shared_ptr<const qzhost::WatermarkFile> file;
    const gchar* path = G_VALUE_HOLDS_STRING(value) ? g_value_get_string(value) : nullptr;
    if (id == PROP_WATERMARK && path != nullptr && *path != '\0') file = qzhost::ReadImageWatermark(path);
    if (id == PROP_RESOURCE_WATERMARK && path != nullptr && *path != '\0') file = qzhost::ReadResourceWatermark(path);
    GST_OBJECT_LOCK(self);
    Settings& s = *self->settings;
    int before[6] = {s.width, s.height, s.cropLeft, s.cropTop, s.cropRight, s.cropBottom};
    switch (id) {
        case PROP_WIDTH: s.width = g_value_get_int(value); break;
        case PROP_HEIGHT: s.height = g_value_get_int(value); break;
        case PROP_METHOD: s.method = g_value_get_enum(value); break;
        case PROP_ASPECT: s.aspect = g_value_get_enum(value); break;
        case PROP_CROP_LEFT: s.cropLeft = g_value_get_int(value); break;
        case PROP_CROP_TOP: s.cropTop = g_value_get_int(value); break;
        case PROP_CROP_RIGHT: s.cropRight = g_value_get_int(value); break;
        case PROP_CROP_BOTTOM: s.cropBottom = g_value_get_int(value); break;
        case PROP_BRIGHTNESS: s.brightness = g_value_get_int(value); break;
        case PROP_CONTRAST: s.contrast = g_value_get_int(value); break;
        case PROP_SATURATION: s.saturation = g_value_get_int(value); break;
        case PROP_FILTERS: s.filters = int(g_value_get_flags(value)); break;
        case PROP_MIRROR: s.mirror = g_value_get_boolean(value); break;
        case PROP_FLIP: s.flip = g_value_get_boolean(value); break;
        case PROP_WATERMARK:
            s.watermark = path ? path : "";
            s.watermarkFile = file;
            break;
        case PROP_WATERMARK_POSITION: s.watermarkPosition = g_value_get_enum(value); break;
        case PROP_WATERMARK_RECT:
            s.watermarkRect = g_value_get_string(value) ? g_value_get_string(value) : "";
            break;
        case PROP_WATERMARK_OPACITY: s.watermarkOpacity = g_value_get_int(value); break;
        case PROP_WATERMARK_SIZE: s.watermarkSize = g_value_get_enum(value); break;
        case PROP_WATERMARK_MARGIN: s.watermarkMargin = g_value_get_int(value); break;
        case PROP_RESOURCE_WATERMARK:
            s.resourceWatermark = path ? path : "";
            s.resourceFile = file;
            break;
        case PROP_HIDE_RESOURCE_WATERMARK: s.hideResourceWatermark = g_value_get_boolean(value); break;
        case PROP_SNAPSHOT_PICTURE: s.snapshotPicture = g_value_get_enum(value); break;
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
    const int after[6] = {s.width, s.height, s.cropLeft, s.cropTop, s.cropRight, s.cropBottom};
    const bool geometry = std::equal(before, before + 6, after) == false;
    GST_OBJECT_UNLOCK(self);
    // A new size is negotiated before the next buffer.
    if (geometry) gst_base_transform_reconfigure_src(GST_BASE_TRANSFORM(self));
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    QzVideoProcess* self = QZ_VIDEO_PROCESS(object);
    GST_OBJECT_LOCK(self);
    const Settings& s = *self->settings;
    switch (id) {
        case PROP_WIDTH: g_value_set_int(value, s.width); break;
        case PROP_HEIGHT: g_value_set_int(value, s.height); break;
        case PROP_METHOD: g_value_set_enum(value, s.method); break;
        case PROP_ASPECT: g_value_set_enum(value, s.aspect); break;
        case PROP_CROP_LEFT: g_value_set_int(value, s.cropLeft); break;
        case PROP_CROP_TOP: g_value_set_int(value, s.cropTop); break;
        case PROP_CROP_RIGHT: g_value_set_int(value, s.cropRight); break;
        case PROP_CROP_BOTTOM: g_value_set_int(value, s.cropBottom); break;
        case PROP_BRIGHTNESS: g_value_set_int(value, s.brightness); break;
        case PROP_CONTRAST: g_value_set_int(value, s.contrast); break;
        case PROP_SATURATION: g_value_set_int(value, s.saturation); break;
        case PROP_FILTERS: g_value_set_flags(value, guint(s.filters)); break;
        case PROP_MIRROR: g_value_set_boolean(value, s.mirror); break;
        case PROP_FLIP: g_value_set_boolean(value, s.flip); break;
        case PROP_WATERMARK: g_value_set_string(value, s.watermark.c_str()); break;
        case PROP_WATERMARK_POSITION: g_value_set_enum(value, s.watermarkPosition); break;
        case PROP_WATERMARK_RECT: g_value_set_string(value, s.watermarkRect.c_str()); break;
        case PROP_WATERMARK_OPACITY: g_value_set_int(value, s.watermarkOpacity); break;
        case PROP_WATERMARK_SIZE: g_value_set_enum(value, s.watermarkSize); break;
        case PROP_WATERMARK_MARGIN: g_value_set_int(value, s.watermarkMargin); break;
        case PROP_RESOURCE_WATERMARK: g_value_set_string(value, s.resourceWatermark.c_str()); break;
        case PROP_HIDE_RESOURCE_WATERMARK: g_value_set_boolean(value, s.hideResourceWatermark); break;
        case PROP_SNAPSHOT_PICTURE: g_value_set_enum(value, s.snapshotPicture); break;
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
    }
    GST_OBJECT_UNLOCK(self);
}

GstCaps* TransformCaps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps, GstCaps* filter) {
    const Settings s = ReadSettings(QZ_VIDEO_PROCESS(trans));
    // Idle: the same caps on the other side first (any format, any memory), passed through.
    GstCaps* result = qzhost::IsIdle(s) ? gst_caps_copy(caps) : gst_caps_new_empty();
    GstCaps* processing = gst_static_caps_get(&processing_caps);
    GstCaps* workable = gst_caps_intersect(caps, processing);
    gst_caps_unref(processing);
    for (guint i = 0; i < gst_caps_get_size(workable); ++i) {
        GstStructure* st = gst_structure_copy(gst_caps_get_structure(workable, i));
        if (direction == GST_PAD_SINK && HasTarget(s)) {
            gst_structure_set(st, "width", G_TYPE_INT, s.width, "height", G_TYPE_INT, s.height,
                              "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
        } else {
            // Without a target the other side may fix any size (which then becomes the target).
            gst_structure_set(st, "width", GST_TYPE_INT_RANGE, 1, qzhost::kMaxSize, "height", GST_TYPE_INT_RANGE, 1,
                              qzhost::kMaxSize, nullptr);
            gst_structure_remove_field(st, "pixel-aspect-ratio");
        }
        gst_caps_append_structure_full(result, st, gst_caps_features_copy(gst_caps_get_features(workable, i)));
    }
    gst_caps_unref(workable);
    result = gst_caps_simplify(result);
    if (filter != nullptr) {
        GstCaps* both = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(result);
        result = both;
    }
    GST_DEBUG_OBJECT(trans, "%s caps %" GST_PTR_FORMAT " -> %" GST_PTR_FORMAT,
                     direction == GST_PAD_SINK ? "sink" : "src", caps, result);
    return result;
}

bool FixedInt(const GstStructure* st, const char* field, int* v) {
    const GValue* value = gst_structure_get_value(st, field);
    return value != nullptr && G_VALUE_HOLDS_INT(value) && (*v = g_value_get_int(value), true);
}

bool FixedFraction(const GstStructure* st, const char* field, int* n, int* d) {
    const GValue* value = gst_structure_get_value(st, field);
    if (value == nullptr || !GST_VALUE_HOLDS_FRACTION(value)) return false;
    *n = gst_value_get_fraction_numerator(value);
    *d = gst_value_get_fraction_denominator(value);
    return *n > 0 && *d > 0;
}

// a * n / d rounded to the nearest integer, at least 1.
int ScaleSize(int a, int n, int d) {
    const guint64 v = gst_util_uint64_scale_int_round(guint64(a), n, d);
    return int(std::max<guint64>(1, std::min<guint64>(v, qzhost::kMaxSize)));
}

// a * (n1 / d1) * (n2 / d2), rounded once.
int ScaleBy(int a, int n1, int d1, int n2, int d2) {
    int n = 1, d = 1;
    if (!gst_util_fraction_multiply(n1, d1, n2, d2, &n, &d)) return a;
    return ScaleSize(a, n, d);
}

// As videoconvertscale fixes sizes: what is shown keeps its shape on screen.
// A size fixed downstream in one dimension keeps the other; the pixel aspect
// then makes up the difference (640x480 to width 320 is 320x480 at 2:1).
GstCaps* FixateCaps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps, GstCaps* othercaps) {
    othercaps = gst_caps_make_writable(gst_caps_truncate(othercaps));
    GstVideoInfo in;
    if (direction != GST_PAD_SINK || !gst_video_info_from_caps(&in, caps)) return gst_caps_fixate(othercaps);
    const Settings s = ReadSettings(QZ_VIDEO_PROCESS(trans));
    int w, h;
    qzhost::OutputSize(s, GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in), &w, &h);
    GstStructure* st = gst_caps_get_structure(othercaps, 0);
    auto setPar = [st](int n, int d) {
        if (gst_structure_has_field(st, "pixel-aspect-ratio"))
            gst_structure_fixate_field_nearest_fraction(st, "pixel-aspect-ratio", n, d);
        else
            gst_structure_set(st, "pixel-aspect-ratio", GST_TYPE_FRACTION, n, d, nullptr);
    };
    int fw = 0, fh = 0, pn = 0, pd = 0;
    const bool wFixed = FixedInt(st, "width", &fw), hFixed = FixedInt(st, "height", &fh);
    // A target, or letterboxing into a size fixed downstream: square pixels.
    if (HasTarget(s) || (s.aspect != QZ_ASPECT_NONE && (wFixed || hFixed))) {
        gst_structure_fixate_field_nearest_int(st, "width", w);
        gst_structure_fixate_field_nearest_int(st, "height", h);
        setPar(1, 1);
        othercaps = gst_caps_fixate(othercaps);
        GST_DEBUG_OBJECT(trans, "fixated to %" GST_PTR_FORMAT, othercaps);
        return othercaps;
    }
    // The display aspect of what is shown: the crop, or the whole frame.
    int darN = 1, darD = 1;
    if (!gst_util_fraction_multiply(w, h, GST_VIDEO_INFO_PAR_N(&in), GST_VIDEO_INFO_PAR_D(&in), &darN, &darD))
        darN = w, darD = h;
    const bool parFixed = FixedFraction(st, "pixel-aspect-ratio", &pn, &pd);
    if (parFixed && wFixed != hFixed) {
        // The free dimension from the fixed one and both aspects.
        if (wFixed)
            gst_structure_fixate_field_nearest_int(st, "height", ScaleBy(fw, darD, darN, pn, pd));
        else
            gst_structure_fixate_field_nearest_int(st, "width", ScaleBy(fh, darN, darD, pd, pn));
    } else if (!wFixed && !hFixed && parFixed) {
        gst_structure_fixate_field_nearest_int(st, "height", h);
        int outH = h;
        gst_structure_get_int(st, "height", &outH);
        gst_structure_fixate_field_nearest_int(st, "width", ScaleBy(outH, darN, darD, pd, pn));
    } else {
        // Keep what is not fixed at the natural size; the pixel aspect follows.
        gst_structure_fixate_field_nearest_int(st, "width", w);
        gst_structure_fixate_field_nearest_int(st, "height", h);
        int outW = w, outH = h;
        gst_structure_get_int(st, "width", &outW);
        gst_structure_get_int(st, "height", &outH);
        int n = 1, d = 1;
        if (!gst_util_fraction_multiply(darN, darD, outH, outW, &n, &d)) n = d = 1;
        setPar(n, d);
    }
    othercaps = gst_caps_fixate(othercaps);
    GST_DEBUG_OBJECT(trans, "fixated to %" GST_PTR_FORMAT, othercaps);
    return othercaps;
}

// Passthrough when nothing would change the picture and the size stays. Leaving
// it renegotiates the source pad, so that the output comes from a negotiated pool.
void UpdatePassthrough(QzVideoProcess* self, const Settings& s, const GstVideoInfo* in, const GstVideoInfo* out,
                       bool negotiating = false) {
    GstBaseTransform* trans = GST_BASE_TRANSFORM(self);
    const bool same = GST_VIDEO_INFO_WIDTH(in) == GST_VIDEO_INFO_WIDTH(out) &&
                      GST_VIDEO_INFO_HEIGHT(in) == GST_VIDEO_INFO_HEIGHT(out) &&
                      GST_VIDEO_INFO_FORMAT(in) == GST_VIDEO_INFO_FORMAT(out);
    bool idle = qzhost::IsIdle(s) && same;
    // A format taken while idle that the library cannot work on: passed through until
    // upstream, asked again, converts (a videoconvert in front of the element).
    if (!idle && same && !Processable(in)) {
        idle = true;
        if (!negotiating) gst_base_transform_reconfigure_sink(trans);
    }
    const bool was = gst_base_transform_is_passthrough(trans);
    gst_base_transform_set_passthrough(trans, idle);
    if (was != idle && !negotiating) gst_base_transform_reconfigure_src(trans);
}

gboolean SetInfo(GstVideoFilter* filter, GstCaps*, GstVideoInfo* in, GstCaps*, GstVideoInfo* out) {
    QzVideoProcess* self = QZ_VIDEO_PROCESS(filter);
    if (GST_VIDEO_INFO_FORMAT(in) != GST_VIDEO_INFO_FORMAT(out)) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("qzvideoprocess does not convert between formats"),
                          (nullptr));
        return FALSE;
    }
    const Settings s = Effective(ReadSettings(self), GST_VIDEO_INFO_WIDTH(in), GST_VIDEO_INFO_HEIGHT(in),
                                 GST_VIDEO_INFO_WIDTH(out), GST_VIDEO_INFO_HEIGHT(out));
    UpdatePassthrough(self, s, in, out, true);
    return TRUE;
}

// At the start of each buffer: the settings of the moment, and the frame kept for snapshots.
void BeforeTransform(GstBaseTransform* trans, GstBuffer* buffer) {
    QzVideoProcess* self = QZ_VIDEO_PROCESS(trans);
    GstVideoFilter* filter = GST_VIDEO_FILTER(trans);
    if (!filter->negotiated) return;
    // Control bindings set the properties for this buffer's stream time.
    const GstClockTime time =
        gst_segment_to_stream_time(&trans->segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    if (GST_CLOCK_TIME_IS_VALID(time)) gst_object_sync_values(GST_OBJECT(self), time);
    const Settings raw = ReadSettings(self);
    // Settings a frame cannot follow are said once per change, not ignored.
    std::vector<std::string> problems = qzhost::SettingProblems(raw, GST_VIDEO_INFO_WIDTH(&filter->in_info),
                                                                GST_VIDEO_INFO_HEIGHT(&filter->in_info));
    std::string joined;
    for (const std::string& p : problems) joined += p + "\n";
    if (joined != *self->problems) {
        *self->problems = joined;
        PostWarnings(self, &problems);
    }
    const Settings s = Effective(raw, GST_VIDEO_INFO_WIDTH(&filter->in_info),
                                 GST_VIDEO_INFO_HEIGHT(&filter->in_info), GST_VIDEO_INFO_WIDTH(&filter->out_info),
                                 GST_VIDEO_INFO_HEIGHT(&filter->out_info));
    UpdatePassthrough(self, s, &filter->in_info, &filter->out_info);
    const bool passthrough = gst_base_transform_is_passthrough(trans);
    g_mutex_lock(&self->lock);
    *self->taken = raw;
    *self->applied = s;
    self->lastInfo = filter->in_info;
    self->copied = false;
    GstVideoFrame frame;
    if (!passthrough) {
        gst_buffer_replace(&self->last, buffer);
    } else {
        gst_buffer_replace(&self->last, nullptr);
        if (Processable(&self->lastInfo) && gst_video_frame_map(&frame, &self->lastInfo, buffer, GST_MAP_READ)) {
            self->copied = self->process->Feed(Strided(&frame));
            gst_video_frame_unmap(&frame);
        }
    }
    g_mutex_unlock(&self->lock);
}

GstFlowReturn TransformFrame(GstVideoFilter* filter, GstVideoFrame* in, GstVideoFrame* out) {
    QzVideoProcess* self = QZ_VIDEO_PROCESS(filter);
    std::vector<std::string> warnings;
    g_mutex_lock(&self->lock);
    // The sizes of the frames themselves: a new size may have been negotiated since the buffer began.
    *self->applied = Effective(*self->taken, GST_VIDEO_FRAME_WIDTH(in), GST_VIDEO_FRAME_HEIGHT(in),
                               GST_VIDEO_FRAME_WIDTH(out), GST_VIDEO_FRAME_HEIGHT(out));
    self->process->Configure(*self->applied);
    self->process->SetPixelAspect(GST_VIDEO_INFO_PAR_N(&in->info), GST_VIDEO_INFO_PAR_D(&in->info));
    const bool written = self->process->ProcessInto(Strided(in), Strided(out));
    TakeWarnings(self, &warnings);
    g_mutex_unlock(&self->lock);
    PostWarnings(self, &warnings);
    if (!written) {
        // As the VLC module does: the frame is dropped, with one warning until a frame goes through again.
        if (!self->dropping)
            GST_ELEMENT_WARNING(self, STREAM, FAILED,
                                ("the library could not process a %dx%d frame into %dx%d; such frames are dropped",
                                 GST_VIDEO_FRAME_WIDTH(in), GST_VIDEO_FRAME_HEIGHT(in), GST_VIDEO_FRAME_WIDTH(out),
                                 GST_VIDEO_FRAME_HEIGHT(out)),
                                (nullptr));
        self->dropping = true;
        return GST_BASE_TRANSFORM_FLOW_DROPPED;
    }
    self->dropping = false;
    return GST_FLOW_OK;
}

gboolean Snapshot(QzVideoProcess* self, const gchar* path) {
    std::vector<std::string> warnings;
    bool ok = false;
    const bool source = ReadSettings(self).snapshotPicture == qzhost::kSnapshotSource;
    g_mutex_lock(&self->lock);
    GstVideoFrame frame;
    if (path == nullptr) {
        self->warnings->push_back("snapshot: no file name");
    } else if (self->last == nullptr && !self->copied) {
        self->warnings->push_back(std::string("snapshot to '") + path + "': no frame yet");
    } else if (self->last != nullptr && !gst_video_frame_map(&frame, &self->lastInfo, self->last, GST_MAP_READ)) {
        self->warnings->push_back(std::string("snapshot to '") + path + "': the frame cannot be read");
    } else {
        // The frame as the last buffer was processed, also in passthrough.
        self->process->Configure(*self->applied);
        self->process->SetPixelAspect(GST_VIDEO_INFO_PAR_N(&self->lastInfo), GST_VIDEO_INFO_PAR_D(&self->lastInfo));
        ok = self->last == nullptr || self->process->Feed(Strided(&frame));
        // By default what the element sends on; the library's capture of the source on request.
        if (ok && source)
            ok = self->process->Snapshot(path, !self->applied->hideResourceWatermark);
        else if (ok)
            ok = self->process->SnapshotOutput(path);
        if (self->last != nullptr) gst_video_frame_unmap(&frame);
        if (!ok) self->warnings->push_back(std::string("snapshot to '") + path + "' failed (a .bmp or .jpg file that can be written?)");
    }
    TakeWarnings(self, &warnings);
    g_mutex_unlock(&self->lock);
    PostWarnings(self, &warnings);
    return ok;
}

// Pointer positions go back through the geometry to the frame upstream sees.
gboolean SrcEvent(GstBaseTransform* trans, GstEvent* event) {
    QzVideoProcess* self = QZ_VIDEO_PROCESS(trans);
    GstVideoFilter* filter = GST_VIDEO_FILTER(trans);
    double x, y;
    if (GST_EVENT_TYPE(event) == GST_EVENT_NAVIGATION && filter->negotiated &&
        gst_navigation_event_get_coordinates(event, &x, &y)) {
        g_mutex_lock(&self->lock);
        const Settings s = *self->applied;
        const GstVideoInfo info = filter->in_info;
        g_mutex_unlock(&self->lock);
        if (qzhost::MapToSource(s, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                                GST_VIDEO_INFO_PAR_N(&info), GST_VIDEO_INFO_PAR_D(&info), &x, &y)) {
            event = GST_EVENT(gst_mini_object_make_writable(GST_MINI_OBJECT_CAST(event)));
            gst_navigation_event_set_coordinates(event, x, y);
            GST_LOG_OBJECT(self, "pointer to %.1f,%.1f upstream", x, y);
        }
    }
    return GST_BASE_TRANSFORM_CLASS(qz_video_process_parent_class)->src_event(trans, event);
}

gboolean Stop(GstBaseTransform* trans) {
    QzVideoProcess* self = QZ_VIDEO_PROCESS(trans);
    g_mutex_lock(&self->lock);
    gst_buffer_replace(&self->last, nullptr);
    self->copied = false;
    g_mutex_unlock(&self->lock);
    return TRUE;
}

void Finalize(GObject* object) {
    QzVideoProcess* self = QZ_VIDEO_PROCESS(object);
    gst_buffer_replace(&self->last, nullptr);
    delete self->process;
    delete self->applied;
    delete self->taken;
    delete self->settings;
    delete self->warnings;
    delete self->problems;
    g_mutex_clear(&self->lock);
    G_OBJECT_CLASS(qz_video_process_parent_class)->finalize(object);
}

constexpr GParamFlags kFlags =
    GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);

// Numbers and booleans of the picture may follow a control binding (GstController).
constexpr GParamFlags kControllable = GParamFlags(kFlags | GST_PARAM_CONTROLLABLE);

void IntProperty(GObjectClass* klass, guint id, const char* name, const char* nick, const char* blurb, int min,
                 int max, int def) {
    g_object_class_install_property(klass, id, g_param_spec_int(name, nick, blurb, min, max, def, kControllable));
}

void BoolProperty(GObjectClass* klass, guint id, const char* name, const char* nick, const char* blurb) {
    g_object_class_install_property(klass, id, g_param_spec_boolean(name, nick, blurb, FALSE, kControllable));
}

void StringProperty(GObjectClass* klass, guint id, const char* name, const char* nick, const char* blurb) {
    g_object_class_install_property(klass, id, g_param_spec_string(name, nick, blurb, "", kFlags));
}

}  // namespace

static void qz_video_process_class_init(QzVideoProcessClass* klass) {
    GST_DEBUG_CATEGORY_INIT(qz_video_debug, "qzvideoprocess", 0, "QZ_DataProcess video process");
    GObjectClass* object = G_OBJECT_CLASS(klass);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass* trans = GST_BASE_TRANSFORM_CLASS(klass);
    GstVideoFilterClass* filter = GST_VIDEO_FILTER_CLASS(klass);
    object->set_property = SetProperty;
    object->get_property = GetProperty;
    object->finalize = Finalize;

    using namespace qzhost;
    IntProperty(object, PROP_WIDTH, "width", "Width", "Output width; with height the target size (0: not set)", 0, kMaxSize, 0);
    IntProperty(object, PROP_HEIGHT, "height", "Height", "Output height; with width the target size (0: not set)", 0, kMaxSize,
                0);
    g_object_class_install_property(
        object, PROP_METHOD,
        g_param_spec_enum("method", "Method", "Scaling method", MethodType(), QZ_SCALE_BILINEAR, kFlags));
    g_object_class_install_property(
        object, PROP_ASPECT,
        g_param_spec_enum("aspect", "Aspect", "Aspect handling of the target size", AspectType(), QZ_ASPECT_NONE,
                          kFlags));
    IntProperty(object, PROP_CROP_LEFT, "crop-left", "Crop left", "Pixels taken off the left edge", 0, G_MAXINT, 0);
    IntProperty(object, PROP_CROP_TOP, "crop-top", "Crop top", "Pixels taken off the top edge", 0, G_MAXINT, 0);
    IntProperty(object, PROP_CROP_RIGHT, "crop-right", "Crop right", "Pixels taken off the right edge", 0, G_MAXINT, 0);
    IntProperty(object, PROP_CROP_BOTTOM, "crop-bottom", "Crop bottom", "Pixels taken off the bottom edge", 0, G_MAXINT, 0);
    IntProperty(object, PROP_BRIGHTNESS, "brightness", "Brightness", "Luma offset (0: unchanged)", kMinBrightness, kMaxBrightness,
                0);
    IntProperty(object, PROP_CONTRAST, "contrast", "Contrast", "Contrast in percent (0: unchanged)", kMinPercent, kMaxPercent, 0);
    IntProperty(object, PROP_SATURATION, "saturation", "Saturation",
                "Saturation in percent (0: unchanged; positive values count three times)", kMinPercent, kMaxPercent,
                0);
    g_object_class_install_property(
        object, PROP_FILTERS,
        g_param_spec_flags("filters", "Filters", "Colour filters, applied in the order listed", FiltersType(), 0,
                           kFlags));
    BoolProperty(object, PROP_MIRROR, "mirror", "Mirror", "Mirror left to right");
    BoolProperty(object, PROP_FLIP, "flip", "Flip", "Turn upside down");
    StringProperty(object, PROP_WATERMARK, "watermark", "Watermark", "Watermark image: a PNG with alpha or a 32-bit BMP file");
    g_object_class_install_property(
        object, PROP_WATERMARK_POSITION,
        g_param_spec_enum("watermark-position", "Watermark position",
                          "Where the watermarks go (see watermark-size)", PositionType(), 5, kFlags));
    g_object_class_install_property(
        object, PROP_WATERMARK_SIZE,
        g_param_spec_enum("watermark-size", "Watermark size",
                          "Size of a watermark placed by position: native (its own pixels, clipped to the "
                          "output) or fit (80% of the output width)",
                          WatermarkSizeType(), kDefaultWatermarkSize, kFlags));
    IntProperty(object, PROP_WATERMARK_MARGIN, "watermark-margin", "Watermark margin",
                "Pixels between a native-size watermark and the edges it is placed against", 0,
                kMaxWatermarkMargin, kDefaultWatermarkMargin);
    StringProperty(object, PROP_WATERMARK_RECT, "watermark-rect", "Watermark rectangle",
                   "Rectangle \"L,T,R,B\" that places and sizes the watermarks (empty: use the position)");
    IntProperty(object, PROP_WATERMARK_OPACITY, "watermark-opacity", "Watermark opacity", "Watermark opacity in percent", 0, 100, 100);
    StringProperty(object, PROP_RESOURCE_WATERMARK, "resource-watermark", "Resource watermark", "A \"Y41A\" watermark file");
    BoolProperty(object, PROP_HIDE_RESOURCE_WATERMARK, "hide-resource-watermark", "Hide resource watermark",
                 "Load the resource watermark but do not draw it");

    g_object_class_install_property(
        object, PROP_SNAPSHOT_PICTURE,
        g_param_spec_enum("snapshot-picture", "Snapshot picture",
                          "What the snapshot signal writes: output (the picture sent on) or source (the "
                          "library's capture of the source frame)",
                          SnapshotPictureType(), kSnapshotOutput, kFlags));
    klass->snapshot = Snapshot;
    signals[SIGNAL_SNAPSHOT] =
        g_signal_new("snapshot", G_TYPE_FROM_CLASS(klass), GSignalFlags(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION),
                     G_STRUCT_OFFSET(QzVideoProcessClass, snapshot), nullptr, nullptr, nullptr, G_TYPE_BOOLEAN, 1,
                     G_TYPE_STRING);

    gst_element_class_add_static_pad_template(element, &sink_template);
    gst_element_class_add_static_pad_template(element, &src_template);
    gst_element_class_set_static_metadata(
        element, "QZ_DataProcess video process", "Filter/Effect/Converter/Video/Scaler",
        "Crops, scales, adjusts, filters, flips and watermarks I420 and YV12 video",
        "QZ_DataProcess developers");
    trans->transform_caps = GST_DEBUG_FUNCPTR(TransformCaps);
    trans->fixate_caps = GST_DEBUG_FUNCPTR(FixateCaps);
    trans->before_transform = GST_DEBUG_FUNCPTR(BeforeTransform);
    trans->src_event = GST_DEBUG_FUNCPTR(SrcEvent);
    trans->stop = GST_DEBUG_FUNCPTR(Stop);
    filter->set_info = GST_DEBUG_FUNCPTR(SetInfo);
    filter->transform_frame = GST_DEBUG_FUNCPTR(TransformFrame);
    gst_type_mark_as_plugin_api(MethodType(), GstPluginAPIFlags(0));
    gst_type_mark_as_plugin_api(AspectType(), GstPluginAPIFlags(0));
    gst_type_mark_as_plugin_api(PositionType(), GstPluginAPIFlags(0));
    gst_type_mark_as_plugin_api(FiltersType(), GstPluginAPIFlags(0));
    gst_type_mark_as_plugin_api(WatermarkSizeType(), GstPluginAPIFlags(0));
    gst_type_mark_as_plugin_api(SnapshotPictureType(), GstPluginAPIFlags(0));
}

static void qz_video_process_init(QzVideoProcess* self) {
    self->settings = new Settings();
    self->applied = new Settings();
    self->taken = new Settings();
    self->warnings = new std::vector<std::string>();
    self->problems = new std::string();
    g_mutex_init(&self->lock);
    std::vector<std::string>* sink = self->warnings;
    self->process = new qzhost::HostProcess([sink](const std::string& line) { sink->push_back(line); });
    self->process->SetWatermarkReader(qzhost::ReadWatermarkFile);
    // The library's diagnostic lines go to the debug log, never into a stream on standard output.
    self->process->SetDiagnostic([self](const std::string& line) { GST_DEBUG_OBJECT(self, "%s", line.c_str()); });
    self->last = nullptr;
    gst_video_info_init(&self->lastInfo);
    self->copied = false;
    self->dropping = false;
}
