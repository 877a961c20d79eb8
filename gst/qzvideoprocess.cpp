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
#include "table_properties.h"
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
    // Streaming thread: the orientation tags seen, followed as videoflip follows them.
    int globalTagDirection;
    bool streamTag;  // a stream tag gave the orientation: global ones wait
    gchar* streamId;
};

struct QzVideoProcessClass {
    GstVideoFilterClass parent;
    gboolean (*snapshot)(QzVideoProcess* self, const gchar* path);
};

// The properties: the table's video rows for this element; property id i + 1 is rows[i].
const std::vector<const qzhost::SettingRow*>& Rows() {
    static const std::vector<const qzhost::SettingRow*> rows = qzgst::ElementRows(qzhost::SettingGroup::kVideo);
    return rows;
}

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

// The colorimetry the caps say; gst_video_info_from_caps has filled in
// GStreamer's own guess where they say none.
int StreamColorimetry(const GstVideoInfo* info) {
    int matrix;
    switch (info->colorimetry.matrix) {
        case GST_VIDEO_COLOR_MATRIX_BT709:
        case GST_VIDEO_COLOR_MATRIX_SMPTE240M: matrix = QZX_MATRIX_BT709; break;
        case GST_VIDEO_COLOR_MATRIX_BT2020: matrix = QZX_MATRIX_BT2020; break;
        case GST_VIDEO_COLOR_MATRIX_BT601:
        case GST_VIDEO_COLOR_MATRIX_FCC: matrix = QZX_MATRIX_BT601; break;
        default: matrix = qzhost::GuessMatrix(GST_VIDEO_INFO_WIDTH(info), GST_VIDEO_INFO_HEIGHT(info)); break;
    }
    const bool full = info->colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
    return qzhost::ColorimetryCode(matrix, full ? QZX_RANGE_FULL : QZX_RANGE_LIMITED);
}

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

// The video-direction property is the element's own (a table row).
static void qz_video_process_direction_init(GstVideoDirectionInterface*) {}

G_DEFINE_TYPE_WITH_CODE(QzVideoProcess, qz_video_process, GST_TYPE_VIDEO_FILTER,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_VIDEO_DIRECTION, qz_video_process_direction_init))

namespace {

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    QzVideoProcess* self = QZ_VIDEO_PROCESS(object);
    if (id == 0 || id > Rows().size()) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    const qzhost::SettingRow& row = *Rows()[id - 1];
    // Watermark files are read here, on the thread setting the property, outside the lock.
    std::shared_ptr<const qzhost::WatermarkFile> file;
    const gchar* path = row.kind == qzhost::SettingKind::kFile ? g_value_get_string(value) : nullptr;
    if (row.text == &Settings::watermark && path != nullptr && *path != '\0') file = qzhost::ReadImageWatermark(path);
    if (row.text == &Settings::resourceWatermark && path != nullptr && *path != '\0')
        file = qzhost::ReadResourceWatermark(path);
    // GStreamer's custom orientation has no turn of its own here.
    GValue identity = G_VALUE_INIT;
    if (row.integer == &Settings::videoDirection && g_value_get_enum(value) == GST_VIDEO_ORIENTATION_CUSTOM) {
        GST_WARNING_OBJECT(self, "video-direction custom is not supported: taken as identity");
        g_value_init(&identity, G_VALUE_TYPE(value));
        g_value_set_enum(&identity, GST_VIDEO_ORIENTATION_IDENTITY);
        value = &identity;
    }
    GST_OBJECT_LOCK(self);
    Settings& s = *self->settings;
    const int before[7] = {s.width, s.height, s.cropLeft, s.cropTop, s.cropRight, s.cropBottom,
                           qzhost::AppliedDirection(s)};
    qzgst::StoreValue(row, value, &s, nullptr);
    if (row.text == &Settings::watermark) s.watermarkFile = file;
    if (row.text == &Settings::resourceWatermark) s.resourceFile = file;
    const int after[7] = {s.width, s.height, s.cropLeft, s.cropTop, s.cropRight, s.cropBottom,
                          qzhost::AppliedDirection(s)};
    const bool geometry = std::equal(before, before + 7, after) == false;
    GST_OBJECT_UNLOCK(self);
    if (G_IS_VALUE(&identity)) g_value_unset(&identity);
    // A new size is negotiated before the next buffer.
    if (geometry) gst_base_transform_reconfigure_src(GST_BASE_TRANSFORM(self));
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    QzVideoProcess* self = QZ_VIDEO_PROCESS(object);
    if (id == 0 || id > Rows().size()) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    GST_OBJECT_LOCK(self);
    qzgst::LoadValue(*Rows()[id - 1], *self->settings, qzhost::AudioSettings(), value);
    GST_OBJECT_UNLOCK(self);
}

GstCaps* TransformCaps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps, GstCaps* filter) {
    const Settings s = ReadSettings(QZ_VIDEO_PROCESS(trans));
    // Idle: the same caps on the other side first (any format, any memory), passed through.
    GstCaps* result = qzhost::IsIdle(s) ? gst_caps_copy(caps) : gst_caps_new_empty();
    GstCaps* processing = gst_static_caps_get(&processing_caps);
    GstCaps* workable = gst_caps_intersect(caps, processing);
    gst_caps_unref(processing);
    // The output keeps the input's colorimetry, also where the caps leave it to GStreamer's guess by
    // size: a new size downstream must not change how the colours are read.
    gchar* colorimetry = nullptr;
    GstVideoInfo fixedIn;
    if (direction == GST_PAD_SINK && gst_caps_is_fixed(caps) && gst_video_info_from_caps(&fixedIn, caps))
        colorimetry = gst_video_colorimetry_to_string(&fixedIn.colorimetry);
    for (guint i = 0; i < gst_caps_get_size(workable); ++i) {
        GstStructure* st = gst_structure_copy(gst_caps_get_structure(workable, i));
        if (colorimetry != nullptr && !gst_structure_has_field(st, "colorimetry"))
            gst_structure_set(st, "colorimetry", G_TYPE_STRING, colorimetry, nullptr);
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
    // Input already flowing in a format the library cannot work on (taken while idle): it
    // passes through until upstream, asked again, converts, rather than failing to
    // renegotiate and losing the buffer that brought the new settings.
    if (direction == GST_PAD_SINK && !qzhost::IsIdle(s) && gst_caps_is_fixed(caps) && gst_caps_is_empty(workable))
        gst_caps_append(result, gst_caps_copy(caps));
    gst_caps_unref(workable);
    g_free(colorimetry);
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
    // The display aspect of what is shown: the crop, or the whole frame; a turn
    // that swaps the sides swaps the pixels' aspect too.
    const bool swap = qzhost::SwapsSides(qzhost::AppliedDirection(s));
    const int parN = swap ? GST_VIDEO_INFO_PAR_D(&in) : GST_VIDEO_INFO_PAR_N(&in);
    const int parD = swap ? GST_VIDEO_INFO_PAR_N(&in) : GST_VIDEO_INFO_PAR_D(&in);
    int darN = 1, darD = 1;
    if (!gst_util_fraction_multiply(w, h, parN, parD, &darN, &darD)) darN = w, darD = h;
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
    // What the auto colorimetry follows, from the next buffer on.
    GST_OBJECT_LOCK(self);
    self->settings->streamColorimetry = StreamColorimetry(in);
    GST_OBJECT_UNLOCK(self);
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

// The turn the stream's tags ask for becomes the one auto follows.
void SetTagDirection(QzVideoProcess* self, int direction) {
    GST_OBJECT_LOCK(self);
    const int before = qzhost::AppliedDirection(*self->settings);
    self->settings->streamDirection = direction;
    const bool changed = qzhost::AppliedDirection(*self->settings) != before;
    GST_OBJECT_UNLOCK(self);
    if (changed) gst_base_transform_reconfigure_src(GST_BASE_TRANSFORM(self));
}

// Orientation tags, global and per stream, as videoflip follows them: a stream's
// own tag wins over the global one until a stream tag without one comes.
gboolean SinkEvent(GstBaseTransform* trans, GstEvent* event) {
    QzVideoProcess* self = QZ_VIDEO_PROCESS(trans);
    if (GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
        GstTagList* tags = nullptr;
        gst_event_parse_tag(event, &tags);
        const GstTagScope scope = gst_tag_list_get_scope(tags);
        GstVideoOrientationMethod method = GST_VIDEO_ORIENTATION_IDENTITY;
        if (gst_video_orientation_from_tag(tags, &method)) {
            if (scope == GST_TAG_SCOPE_STREAM) self->streamTag = true;
            if (scope == GST_TAG_SCOPE_GLOBAL) self->globalTagDirection = method;
            if (scope == GST_TAG_SCOPE_STREAM || !self->streamTag) SetTagDirection(self, method);
            // Under auto the picture leaves turned: the tags sent on say so, so nothing turns it again.
            if (ReadSettings(self).videoDirection == qzhost::kDirectionAuto) {
                GstTagList* copy = gst_tag_list_copy(tags);
                gst_tag_list_add(copy, GST_TAG_MERGE_REPLACE, GST_TAG_IMAGE_ORIENTATION, "rotate-0", nullptr);
                gst_event_unref(event);
                event = gst_event_new_tag(copy);
            }
        } else if (scope == GST_TAG_SCOPE_STREAM) {
            self->streamTag = false;
            SetTagDirection(self, self->globalTagDirection);
        } else {
            self->globalTagDirection = GST_VIDEO_ORIENTATION_IDENTITY;
            if (!self->streamTag) SetTagDirection(self, GST_VIDEO_ORIENTATION_IDENTITY);
        }
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
        const gchar* id = nullptr;
        gst_event_parse_stream_start(event, &id);
        if (g_strcmp0(id, self->streamId) != 0) {
            // A new stream: its own tags say how it is turned.
            self->streamTag = false;
            self->globalTagDirection = GST_VIDEO_ORIENTATION_IDENTITY;
            SetTagDirection(self, GST_VIDEO_ORIENTATION_IDENTITY);
            g_free(self->streamId);
            self->streamId = g_strdup(id);
        }
    }
    return GST_BASE_TRANSFORM_CLASS(qz_video_process_parent_class)->sink_event(trans, event);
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
    g_free(self->streamId);
    g_mutex_clear(&self->lock);
    G_OBJECT_CLASS(qz_video_process_parent_class)->finalize(object);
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

    // Numbers and booleans of the picture may follow a control binding (GstController).
    for (size_t i = 0; i < Rows().size(); ++i) {
        const qzhost::SettingKind kind = Rows()[i]->kind;
        const bool controllable = kind == qzhost::SettingKind::kInteger || kind == qzhost::SettingKind::kBoolean ||
                                  kind == qzhost::SettingKind::kDecimal;
        g_object_class_install_property(object, guint(i + 1),
                                        qzgst::RowParamSpec(*Rows()[i], "QzVideoProcess", controllable));
    }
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
    trans->sink_event = GST_DEBUG_FUNCPTR(SinkEvent);
    trans->stop = GST_DEBUG_FUNCPTR(Stop);
    filter->set_info = GST_DEBUG_FUNCPTR(SetInfo);
    filter->transform_frame = GST_DEBUG_FUNCPTR(TransformFrame);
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
    self->globalTagDirection = GST_VIDEO_ORIENTATION_IDENTITY;
    self->streamTag = false;
    self->streamId = nullptr;
}
