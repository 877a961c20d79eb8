// SPDX-License-Identifier: BSD-2-Clause
// qzaudioprocess: the library's audio process as a GstBaseTransform. Each
// mapped input buffer is handed to a SampleFeeder that the process object
// wraps; the library reads it straight into a buffer of the element's pool,
// which goes out as one buffer.
#include <gst/audio/audio.h>
#include <gst/base/gstbasetransform.h>

#include <algorithm>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "elements.h"
#include "host_settings.h"
#include "sample_feeder.h"

GST_DEBUG_CATEGORY_STATIC(qz_audio_debug);
#define GST_CAT_DEFAULT qz_audio_debug

namespace {

constexpr int kMinVolume = 0, kMaxVolume = 1000;  // qzproc's --volume range
constexpr int kMaxRate = 384000;

struct QzAudioProcess {
    GstBaseTransform parent;
    int volume;   // under the object lock
    int quality;  // QZX_AUDIO_QUALITY_*, under the object lock
    // Streaming thread only.
    GstAudioInfo in, out;
    qzgst::SampleFeeder* feeder;
    AudioDecoder* process;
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

enum { PROP_0, PROP_VOLUME, PROP_QUALITY };

// The converter qualities as a GLib enum, from the hosts' table.
GType QualityType() {
    static gsize type = 0;
    if (g_once_init_enter(&type)) {
        auto* values = g_new0(GEnumValue, qzhost::kAudioQualityCount + 1);
        for (int i = 0; i < qzhost::kAudioQualityCount; ++i)
            values[i] = GEnumValue{qzhost::kAudioQualities[i].value, qzhost::kAudioQualities[i].description,
                                   qzhost::kAudioQualities[i].nick};
        g_once_init_leave(&type, g_enum_register_static("QzAudioProcessQuality", values));
    }
    return GType(type);
}

#define QZ_AUDIO_PROCESS(obj) (reinterpret_cast<QzAudioProcess*>(obj))

#define QZ_AUDIO_CAPS                                                                      \
    "audio/x-raw, format = (string) S16LE, layout = (string) interleaved, "                \
    "rate = (int) [ 1, 384000 ], channels = (int) [ 1, 2 ]"

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(QZ_AUDIO_CAPS));
GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(QZ_AUDIO_CAPS));

void Release(QzAudioProcess* self) {
    if (self->process != nullptr) PCDestroyAudioProcess(self->process);
    self->process = nullptr;
    delete self->feeder;
    self->feeder = nullptr;
}

// A fresh process object: a discontinuity, a flush or new caps start one.
void Reset(QzAudioProcess* self, GstClockTime base) {
    Release(self);
    const int inRate = GST_AUDIO_INFO_RATE(&self->in), inCh = GST_AUDIO_INFO_CHANNELS(&self->in);
    const int outRate = GST_AUDIO_INFO_RATE(&self->out), outCh = GST_AUDIO_INFO_CHANNELS(&self->out);
    self->feeder = new qzgst::SampleFeeder(inRate, inCh);
    // The same format both sides: no converter, the library only scales the volume.
    const bool convert = inRate != outRate || inCh != outCh;
    self->process = PCCreateAudioProcess(self->feeder, convert ? outRate : 0, convert ? outCh : 0, 16);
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
    const int v = self->volume;
    GST_OBJECT_UNLOCK(self);
    return v;
}

// Room Produce needs for `count` input samples: each piece's bound, and one
// read's worth more, since a read may use all the room it is given.
int64_t ProduceRoom(QzAudioProcess* self, int64_t count) {
    const int inRate = GST_AUDIO_INFO_RATE(&self->in), inCh = GST_AUDIO_INFO_CHANNELS(&self->in);
    const int outRate = GST_AUDIO_INFO_RATE(&self->out), outCh = GST_AUDIO_INFO_CHANNELS(&self->out);
    const int64_t pieceSamples = qzgst::PieceFrames(inRate, outRate) * inCh;
    const int64_t pieces = std::max<int64_t>(1, (count + pieceSamples - 1) / pieceSamples);
    const int64_t room = std::max(pieceSamples + inCh, qzgst::OutputBound(pieceSamples / inCh + 1, inRate, inCh, outRate, outCh));
    return (pieces + 1) * room;
}

// The output samples for what the process gives now from `samples` input
// samples (none: only what it still holds), read into out (capacity samples,
// at least ProduceRoom); returns how many.
int64_t Produce(QzAudioProcess* self, const int16_t* samples, int64_t count, int16_t* out, int64_t capacity) {
    const int inRate = GST_AUDIO_INFO_RATE(&self->in), inCh = GST_AUDIO_INFO_CHANNELS(&self->in);
    const int outRate = GST_AUDIO_INFO_RATE(&self->out), outCh = GST_AUDIO_INFO_CHANNELS(&self->out);
    PCSetVolum(self->process, Volume(self));
    GST_OBJECT_LOCK(self);
    const int quality = self->quality;
    GST_OBJECT_UNLOCK(self);
    QZXSetAudioQuality(self->process, quality);
    const int64_t pieceSamples = qzgst::PieceFrames(inRate, outRate) * inCh;
    int64_t at = 0, written = 0;
    do {
        const int64_t n = std::min(pieceSamples, count - at);
        // One read per piece: room for the whole piece (the decoder's scratch) and all
        // it converts to, so each piece is one push and the process keeps nothing back.
        // A frame more than the piece: the read of it is short, so the
        // high-quality converter never sees an empty read (its end of stream) mid-stream.
        const int64_t room = std::max(n + inCh, qzgst::OutputBound(n / inCh + 1, inRate, inCh, outRate, outCh));
        self->feeder->Feed(n > 0 ? samples + at : nullptr, int32_t(n));
        int32_t got;
        // The read writes up to room samples at out + written; never past the buffer.
        while (written + room <= capacity && (got = self->process->ReadSamples(out + written, int32_t(room))) > 0) {
            written += got;
            if (got < room) break;
        }
        at += n;
    } while (at < count);
    return written;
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

// What the process gives for count samples (none: what it still holds), in a
// pooled buffer; null when it gives nothing. *failed when no buffer could be had.
GstBuffer* ProduceBuffer(QzAudioProcess* self, const int16_t* samples, int64_t count, bool* failed) {
    *failed = false;
    const int64_t capacity = ProduceRoom(self, count);
    GstBuffer* buffer = AcquireOutput(self, gsize(capacity) * sizeof(int16_t));
    GstMapInfo map;
    if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        if (buffer != nullptr) gst_buffer_unref(buffer);
        *failed = true;
        return nullptr;
    }
    const int64_t n = Produce(self, samples, count, reinterpret_cast<int16_t*>(map.data), capacity);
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

// What the converter still holds goes out before it is reset, stamped after what went before.
void Drain(QzAudioProcess* self) {
    if (self->process == nullptr || !self->started) return;
    bool failed;
    GstBuffer* rest = StampBuffer(self, ProduceBuffer(self, nullptr, 0, &failed), nullptr);
    if (rest != nullptr) gst_pad_push(GST_BASE_TRANSFORM_SRC_PAD(&self->parent), rest);
}

}  // namespace

G_DEFINE_TYPE(QzAudioProcess, qz_audio_process, GST_TYPE_BASE_TRANSFORM)

namespace {

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    QzAudioProcess* self = QZ_AUDIO_PROCESS(object);
    if (id != PROP_VOLUME && id != PROP_QUALITY) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    GST_OBJECT_LOCK(self);
    if (id == PROP_VOLUME)
        self->volume = g_value_get_int(value);
    else
        self->quality = g_value_get_enum(value);
    GST_OBJECT_UNLOCK(self);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    QzAudioProcess* self = QZ_AUDIO_PROCESS(object);
    if (id == PROP_VOLUME) {
        g_value_set_int(value, Volume(self));
    } else if (id == PROP_QUALITY) {
        GST_OBJECT_LOCK(self);
        g_value_set_enum(value, self->quality);
        GST_OBJECT_UNLOCK(self);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

GstCaps* TransformCaps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps, GstCaps* filter) {
    GstCaps* result = gst_caps_new_empty();
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        GstStructure* st = gst_structure_copy(gst_caps_get_structure(caps, i));
        // Any rate and either channel count on the other side: the library converts.
        gst_structure_set(st, "rate", GST_TYPE_INT_RANGE, 1, kMaxRate, "channels", GST_TYPE_INT_RANGE, 1, 2, nullptr);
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
    if (self->process == nullptr) {
        gst_buffer_unref(in);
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
    if (GST_BUFFER_IS_DISCONT(in) || gap || !self->started) {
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
            if (self->process != nullptr) Reset(self, GST_CLOCK_TIME_NONE);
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
    g_object_class_install_property(
        object, PROP_VOLUME,
        g_param_spec_int("volume", "Volume", "Volume in percent (100: unchanged)", kMinVolume, kMaxVolume, 100,
                         GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING |
                                     GST_PARAM_CONTROLLABLE)));
    g_object_class_install_property(
        object, PROP_QUALITY,
        g_param_spec_enum("quality", "quality",
                          "Rate converter: high (windowed-sinc filter) or defined (linear interpolation, no filter)",
                          QualityType(), qzhost::kDefaultAudioQuality,
                          GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING)));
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
    self->volume = 100;
    self->quality = qzhost::kDefaultAudioQuality;
    gst_audio_info_init(&self->in);
    gst_audio_info_init(&self->out);
    self->feeder = nullptr;
    self->process = nullptr;
    self->started = false;
    self->base = GST_CLOCK_TIME_NONE;
    self->produced = 0;
    self->consumed = 0;
    self->discont = false;
    self->pool = nullptr;
    self->poolBytes = 0;
}
