// SPDX-License-Identifier: BSD-2-Clause
// qzaudioprocess: the library's audio process as a GstBaseTransform. Each
// mapped input buffer goes to the hosts' AudioHost, which the library reads
// straight into a buffer of the element's pool; that goes out as one buffer.
#include <gst/audio/audio.h>
#include <gst/base/gstbasetransform.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "audio_host.h"
#include "elements.h"
#include "host_settings.h"
#include "table_properties.h"

GST_DEBUG_CATEGORY_STATIC(qz_audio_debug);
#define GST_CAT_DEFAULT qz_audio_debug

namespace {

struct QzAudioProcess {
    GstBaseTransform parent;
    qzhost::AudioSettings* settings;  // volume and quality, under the object lock
    // Streaming thread only.
    GstAudioInfo in, out;
    qzhost::AudioHost* host;
    int hostQuality;    // the quality the host was made with
    bool started;       // a buffer came since the last reset
    GstClockTime base;  // timestamp of the first sample since the last reset
    guint64 produced;   // frames pushed since then
    guint64 consumed;     // input frames taken since then
    bool discont;         // the next buffer pushed starts after a gap
    GstBufferPool* pool;  // output buffers, of poolBytes each
    gsize poolBytes;
};

struct QzAudioProcessClass {
    GstBaseTransformClass parent;
};

// The properties: the table's audio rows for this element; property id i + 1 is rows[i].
const std::vector<const qzhost::SettingRow*>& Rows() {
    static const std::vector<const qzhost::SettingRow*> rows = qzgst::ElementRows(qzhost::SettingGroup::kAudio);
    return rows;
}

#define QZ_AUDIO_PROCESS(obj) (reinterpret_cast<QzAudioProcess*>(obj))

#define QZ_AUDIO_CAPS                                                                      \
    "audio/x-raw, format = (string) S16LE, layout = (string) interleaved, "                \
    "rate = (int) [ 1000, 384000 ], channels = (int) [ 1, 2 ]"

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(QZ_AUDIO_CAPS));
GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(QZ_AUDIO_CAPS));

void Release(QzAudioProcess* self) {
    delete self->host;
    self->host = nullptr;
}

qzhost::AudioSettings ReadSettings(QzAudioProcess* self) {
    GST_OBJECT_LOCK(self);
    const qzhost::AudioSettings s = *self->settings;
    GST_OBJECT_UNLOCK(self);
    return s;
}

// A fresh process object: a discontinuity, a flush, new caps or a new quality start one.
void Reset(QzAudioProcess* self, GstClockTime base) {
    Release(self);
    qzhost::AudioSettings s = ReadSettings(self);
    s.inputRate = GST_AUDIO_INFO_RATE(&self->in);
    s.inputChannels = GST_AUDIO_INFO_CHANNELS(&self->in);
    s.outputRate = GST_AUDIO_INFO_RATE(&self->out);
    s.outputChannels = GST_AUDIO_INFO_CHANNELS(&self->out);
    std::string error;
    try {
        self->host = qzhost::AudioHost::Create(s, &error).release();
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    if (self->host == nullptr) GST_ERROR_OBJECT(self, "no audio process: %s", error.c_str());
    self->hostQuality = s.quality;
    self->started = false;
    self->base = base;
    self->produced = 0;
    self->consumed = 0;
}

// Input timestamps further than this from where the samples so far end are
// a gap: the output resyncs to them (audioresample's tolerance is of this order).
constexpr GstClockTime kGapTolerance = 40 * GST_MSECOND;

int Volume(QzAudioProcess* self) {
    GST_OBJECT_LOCK(self);
    const int v = self->settings->volume;
    GST_OBJECT_UNLOCK(self);
    return v;
}

// Metas that say nothing of the samples' number or rate (no tags, or only
// "audio") stay with resampled audio, as audioresample keeps them.
void CopyAudioMetas(GstBuffer* to, GstBuffer* from) {
    gpointer state = nullptr;
    while (GstMeta* meta = gst_buffer_iterate_meta(from, &state)) {
        const GstMetaInfo* info = meta->info;
        const gchar* const* tags = gst_meta_api_type_get_tags(info->api);
        const bool audioOnly = tags == nullptr || tags[0] == nullptr ||
                               (tags[1] == nullptr && gst_meta_api_type_has_tag(info->api, g_quark_from_static_string(
                                                                                             GST_META_TAG_AUDIO_STR)));
        if (!audioOnly || info->transform_func == nullptr) continue;
        GstMetaTransformCopy copy = {FALSE, 0, size_t(-1)};
        info->transform_func(to, meta, from, _gst_meta_transform_copy, &copy);
    }
}

// A writable buffer of at least bytes from the element's pool, made again
// larger when a bigger one is needed.
GstBuffer* AcquireOutput(QzAudioProcess* self, gsize bytes) {
    if (self->pool == nullptr || self->poolBytes < bytes) {
        if (self->pool != nullptr) {
            gst_buffer_pool_set_active(self->pool, FALSE);
            gst_object_unref(self->pool);
        }
        self->pool = gst_buffer_pool_new();
        self->poolBytes = bytes;
        GstStructure* config = gst_buffer_pool_get_config(self->pool);
        gst_buffer_pool_config_set_params(config, nullptr, guint(bytes), 0, 0);
        if (!gst_buffer_pool_set_config(self->pool, config) || !gst_buffer_pool_set_active(self->pool, TRUE)) {
            gst_object_unref(self->pool);
            self->pool = nullptr;
            self->poolBytes = 0;
            return nullptr;
        }
    }
    GstBuffer* buffer = nullptr;
    if (gst_buffer_pool_acquire_buffer(self->pool, &buffer, nullptr) != GST_FLOW_OK) return nullptr;
    return buffer;
}

void ReleasePool(QzAudioProcess* self) {
    if (self->pool == nullptr) return;
    gst_buffer_pool_set_active(self->pool, FALSE);
    gst_object_unref(self->pool);
    self->pool = nullptr;
    self->poolBytes = 0;
}

// What the process gives for count samples, in a pooled buffer; null when it
// gives nothing. *failed when no buffer could be had.
GstBuffer* ProduceBuffer(QzAudioProcess* self, const int16_t* samples, int64_t count, bool* failed) {
    *failed = false;
    const int64_t capacity = self->host->ConvertRoom(count);
    GstBuffer* buffer = AcquireOutput(self, gsize(capacity) * sizeof(int16_t));
    GstMapInfo map;
    if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        if (buffer != nullptr) gst_buffer_unref(buffer);
        *failed = true;
        return nullptr;
    }
    self->host->SetVolume(Volume(self));
    int64_t n = 0;
    try {
        n = self->host->Convert(samples, count, reinterpret_cast<int16_t*>(map.data), capacity);
    } catch (const std::bad_alloc&) {
        *failed = true;
    }
    gst_buffer_unmap(buffer, &map);
    if (n == 0) {
        gst_buffer_unref(buffer);
        return nullptr;
    }
    gst_buffer_set_size(buffer, gssize(n) * gssize(sizeof(int16_t)));
    return buffer;
}

// Flags, metadata and timestamps of an output buffer.
GstBuffer* StampBuffer(QzAudioProcess* self, GstBuffer* buffer, GstBuffer* flagsFrom) {
    if (buffer == nullptr) return nullptr;
    const int rate = GST_AUDIO_INFO_RATE(&self->out), ch = GST_AUDIO_INFO_CHANNELS(&self->out);
    if (flagsFrom != nullptr) {
        // Resampled audio keeps only the metas that do not depend on the samples' number or rate.
        const bool convert = GST_AUDIO_INFO_RATE(&self->in) != rate || GST_AUDIO_INFO_CHANNELS(&self->in) != ch;
        gst_buffer_copy_into(buffer, flagsFrom,
                             GstBufferCopyFlags(GST_BUFFER_COPY_FLAGS | (convert ? 0 : GST_BUFFER_COPY_META)), 0,
                             size_t(-1));
        if (convert) CopyAudioMetas(buffer, flagsFrom);
    }
    const guint64 frames = gst_buffer_get_size(buffer) / sizeof(int16_t) / size_t(ch);
    // Timestamps follow the samples produced since the first input timestamp.
    if (GST_CLOCK_TIME_IS_VALID(self->base)) {
        const GstClockTime start = self->base + gst_util_uint64_scale_int(self->produced, GST_SECOND, rate);
        const GstClockTime end = self->base + gst_util_uint64_scale_int(self->produced + frames, GST_SECOND, rate);
        GST_BUFFER_PTS(buffer) = start;
        GST_BUFFER_DURATION(buffer) = end - start;
    } else {
        GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DURATION(buffer) = GST_CLOCK_TIME_NONE;
    }
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_OFFSET(buffer) = self->produced;
    GST_BUFFER_OFFSET_END(buffer) = self->produced + frames;
    if (self->produced != 0) GST_BUFFER_FLAG_UNSET(buffer, GST_BUFFER_FLAG_DISCONT);
    if (self->discont) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    self->discont = false;
    self->produced += frames;
    return buffer;
}

// What the converter still holds (input waiting for the filter's look-ahead,
// and the filter's tail) goes out before it is reset, stamped after what went before.
void Drain(QzAudioProcess* self) {
    if (self->host == nullptr || !self->started) return;
    std::vector<int16_t> rest;
    self->host->SetVolume(Volume(self));
    try {
        self->host->Finish(&rest);
    } catch (const std::bad_alloc&) {
        GST_ELEMENT_WARNING(self, RESOURCE, NO_SPACE_LEFT, ("the end of the stream was lost: out of memory"),
                            (nullptr));
        return;
    }
    if (rest.empty()) return;
    GstBuffer* buffer = gst_buffer_new_memdup(rest.data(), rest.size() * sizeof(int16_t));
    gst_pad_push(GST_BASE_TRANSFORM_SRC_PAD(&self->parent), StampBuffer(self, buffer, nullptr));
}

}  // namespace

G_DEFINE_TYPE(QzAudioProcess, qz_audio_process, GST_TYPE_BASE_TRANSFORM)

namespace {

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    QzAudioProcess* self = QZ_AUDIO_PROCESS(object);
    if (id == 0 || id > Rows().size()) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    GST_OBJECT_LOCK(self);
    qzgst::StoreValue(*Rows()[id - 1], value, nullptr, self->settings);
    GST_OBJECT_UNLOCK(self);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    QzAudioProcess* self = QZ_AUDIO_PROCESS(object);
    if (id == 0 || id > Rows().size()) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    GST_OBJECT_LOCK(self);
    qzgst::LoadValue(*Rows()[id - 1], qzhost::Settings(), *self->settings, value);
    GST_OBJECT_UNLOCK(self);
}

GstCaps* TransformCaps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps, GstCaps* filter) {
    GstCaps* result = gst_caps_new_empty();
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        GstStructure* st = gst_structure_copy(gst_caps_get_structure(caps, i));
        // Any rate and either channel count on the other side: the library converts.
        gst_structure_set(st, "rate", GST_TYPE_INT_RANGE, qzhost::kMinAudioRate, qzhost::kMaxAudioRate, "channels",
                          GST_TYPE_INT_RANGE, 1, 2, nullptr);
        gst_structure_remove_field(st, "channel-mask");
        gst_caps_append_structure(result, st);
    }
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

GstCaps* FixateCaps(GstBaseTransform*, GstPadDirection, GstCaps* caps, GstCaps* othercaps) {
    // Unless the other side asks otherwise, the same rate and channels.
    othercaps = gst_caps_make_writable(gst_caps_truncate(othercaps));
    const GstStructure* from = gst_caps_get_structure(caps, 0);
    GstStructure* st = gst_caps_get_structure(othercaps, 0);
    int rate, channels;
    if (gst_structure_get_int(from, "rate", &rate)) gst_structure_fixate_field_nearest_int(st, "rate", rate);
    if (gst_structure_get_int(from, "channels", &channels))
        gst_structure_fixate_field_nearest_int(st, "channels", channels);
    return gst_caps_fixate(othercaps);
}

gboolean SetCaps(GstBaseTransform* trans, GstCaps* incaps, GstCaps* outcaps) {
    QzAudioProcess* self = QZ_AUDIO_PROCESS(trans);
    if (!gst_audio_info_from_caps(&self->in, incaps) || !gst_audio_info_from_caps(&self->out, outcaps)) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION,
                          ("qzaudioprocess takes interleaved S16LE mono or stereo audio"),
                          ("caps %" GST_PTR_FORMAT " to %" GST_PTR_FORMAT, incaps, outcaps));
        return FALSE;
    }
    Reset(self, GST_CLOCK_TIME_NONE);
    return TRUE;
}

GstFlowReturn GenerateOutput(GstBaseTransform* trans, GstBuffer** outbuf) {
    QzAudioProcess* self = QZ_AUDIO_PROCESS(trans);
    *outbuf = nullptr;
    GstBuffer* in = trans->queued_buf;
    trans->queued_buf = nullptr;
    if (in == nullptr) return GST_FLOW_OK;
    if (self->host == nullptr) {
        gst_buffer_unref(in);
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("the library could not convert this audio"), (nullptr));
        return GST_FLOW_NOT_NEGOTIATED;
    }
    // An empty buffer carries nothing to play or to clip (and must not end the high-quality
    // stream); it is told by mapping it, which holds also for one made of an empty memory.
    GstMapInfo probe;
    bool empty = false;
    if (gst_buffer_map(in, &probe, GST_MAP_READ)) {
        empty = probe.size == 0;
        gst_buffer_unmap(in, &probe);
    }
    if (empty) {
        gst_buffer_unref(in);
        return GST_FLOW_OK;
    }
    // Only what lies in the segment is played.
    in = gst_audio_buffer_clip(in, &trans->segment, GST_AUDIO_INFO_RATE(&self->in), GST_AUDIO_INFO_BPF(&self->in));
    if (in == nullptr) return GST_FLOW_OK;
    // Control bindings set the volume for this buffer's stream time.
    const GstClockTime time = gst_segment_to_stream_time(&trans->segment, GST_FORMAT_TIME, GST_BUFFER_PTS(in));
    if (GST_CLOCK_TIME_IS_VALID(time)) gst_object_sync_values(GST_OBJECT(self), time);
    // A timestamp away from where the samples so far end is a gap, flagged or not.
    const GstClockTime pts = GST_BUFFER_PTS(in);
    bool gap = false;
    if (self->started && GST_CLOCK_TIME_IS_VALID(pts) && GST_CLOCK_TIME_IS_VALID(self->base)) {
        const GstClockTime expected =
            self->base + gst_util_uint64_scale_int(self->consumed, GST_SECOND, GST_AUDIO_INFO_RATE(&self->in));
        gap = (pts > expected ? pts - expected : expected - pts) > kGapTolerance;
    }
    // The quality is the converter itself: a new one starts a new process, as a gap does.
    GST_OBJECT_LOCK(self);
    const bool requality = self->settings->quality != self->hostQuality;
    GST_OBJECT_UNLOCK(self);
    if (GST_BUFFER_IS_DISCONT(in) || gap || !self->started || requality) {
        Drain(self);
        Reset(self, pts);
        self->discont = self->discont || gap;
    }
    self->started = true;
    GstMapInfo map;
    if (!gst_buffer_map(in, &map, GST_MAP_READ)) {
        gst_buffer_unref(in);
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("cannot read an input buffer"), (nullptr));
        return GST_FLOW_ERROR;
    }
    // Whole frames only; a partial one at the end is not sound.
    const int64_t frameSamples = GST_AUDIO_INFO_CHANNELS(&self->in);
    const int64_t count = int64_t(map.size / sizeof(int16_t)) / frameSamples * frameSamples;
    bool failed = false;
    // An empty buffer feeds nothing: an empty read would end the high-quality converter's stream.
    GstBuffer* out = count > 0 ? ProduceBuffer(self, reinterpret_cast<const int16_t*>(map.data), count, &failed)
                               : nullptr;
    gst_buffer_unmap(in, &map);
    self->consumed += guint64(count / frameSamples);
    *outbuf = StampBuffer(self, out, in);
    gst_buffer_unref(in);
    if (failed) {
        GST_ELEMENT_ERROR(self, RESOURCE, NO_SPACE_LEFT, ("no output buffer for the samples"), (nullptr));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

gboolean SinkEvent(GstBaseTransform* trans, GstEvent* event) {
    QzAudioProcess* self = QZ_AUDIO_PROCESS(trans);
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_EOS:
        case GST_EVENT_CAPS:
        case GST_EVENT_SEGMENT:
        case GST_EVENT_STREAM_START:
            // What the process still holds goes out before the end, the new
            // format or the new segment; the next buffer starts afresh on its own timestamp.
            Drain(self);
            self->started = false;
            break;
        case GST_EVENT_FLUSH_STOP:
            if (self->host != nullptr) Reset(self, GST_CLOCK_TIME_NONE);
            break;
        default: break;
    }
    return GST_BASE_TRANSFORM_CLASS(qz_audio_process_parent_class)->sink_event(trans, event);
}

gboolean Stop(GstBaseTransform* trans) {
    Release(QZ_AUDIO_PROCESS(trans));
    ReleasePool(QZ_AUDIO_PROCESS(trans));
    return TRUE;
}

void Finalize(GObject* object) {
    QzAudioProcess* self = QZ_AUDIO_PROCESS(object);
    Release(self);
    ReleasePool(self);
    delete self->settings;
    G_OBJECT_CLASS(qz_audio_process_parent_class)->finalize(object);
}

}  // namespace

static void qz_audio_process_class_init(QzAudioProcessClass* klass) {
    GST_DEBUG_CATEGORY_INIT(qz_audio_debug, "qzaudioprocess", 0, "QZ_DataProcess audio process");
    GObjectClass* object = G_OBJECT_CLASS(klass);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass* trans = GST_BASE_TRANSFORM_CLASS(klass);
    object->set_property = SetProperty;
    object->get_property = GetProperty;
    object->finalize = Finalize;
    // The volume may follow a control binding; a new quality starts a new process at the next buffer.
    for (size_t i = 0; i < Rows().size(); ++i)
        g_object_class_install_property(object, guint(i + 1),
                                        qzgst::RowParamSpec(*Rows()[i], "QzAudioProcess",
                                                            Rows()[i]->kind == qzhost::SettingKind::kInteger));
    gst_element_class_add_static_pad_template(element, &sink_template);
    gst_element_class_add_static_pad_template(element, &src_template);
    gst_element_class_set_static_metadata(
        element, "QZ_DataProcess audio process", "Filter/Converter/Audio",
        "Converts the rate and channels of S16LE audio to what downstream asks for and scales its volume",
        "QZ_DataProcess developers");
    trans->transform_caps = GST_DEBUG_FUNCPTR(TransformCaps);
    trans->fixate_caps = GST_DEBUG_FUNCPTR(FixateCaps);
    trans->set_caps = GST_DEBUG_FUNCPTR(SetCaps);
    trans->generate_output = GST_DEBUG_FUNCPTR(GenerateOutput);
    trans->sink_event = GST_DEBUG_FUNCPTR(SinkEvent);
    trans->stop = GST_DEBUG_FUNCPTR(Stop);
}

static void qz_audio_process_init(QzAudioProcess* self) {
    self->settings = new qzhost::AudioSettings();
    for (const qzhost::SettingRow* row : Rows()) qzhost::PutSetting(*row, qzhost::DefaultValue(*row), nullptr, self->settings);
    gst_audio_info_init(&self->in);
    gst_audio_info_init(&self->out);
    self->host = nullptr;
    self->hostQuality = self->settings->quality;
    self->started = false;
    self->base = GST_CLOCK_TIME_NONE;
    self->produced = 0;
    self->consumed = 0;
    self->discont = false;
    self->pool = nullptr;
    self->poolBytes = 0;
}
