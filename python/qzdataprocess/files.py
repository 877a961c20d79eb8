# SPDX-License-Identifier: BSD-2-Clause
"""Files through the library with PyAV: video processed, audio copied or converted."""

import os
import sys
import time

from . import AudioProcess, SETTING_KINDS, VideoProcess

# The encoder each output ending gets when none is named; others take the container's default.
# Outputs that hold video alone: the audio is left out.
_VIDEO_ONLY = {".y4m", ".yuv"}
_CODECS = {".y4m": "wrapped_avframe", ".yuv": "rawvideo", ".nut": "rawvideo", ".avi": "rawvideo", ".mkv": "ffv1"}


def add_setting_options(parser):
    """Every video setting as an option, by the plugins' names (--crop-left, --watermark-opacity)."""
    group = parser.add_argument_group("video settings (the plugins' names and values)")
    for name, kind in SETTING_KINDS.items():
        option = "--" + name.replace("_", "-")
        if kind == "flag":
            group.add_argument(option, dest=name, action="store_true", default=None)
        else:
            group.add_argument(option, dest=name, metavar=kind.upper(), default=None)
    audio = parser.add_argument_group("audio (copied unless one of these is given)")
    audio.add_argument("--audio-rate", type=int, help="output sample rate")
    audio.add_argument("--audio-channels", type=int, help="1 or 2")
    audio.add_argument("--volume", type=int, help="percent, 0 to 1000")
    audio.add_argument("--quality", help="the converter's quality")
    parser.add_argument("--codec", help="video encoder (default by the output's ending)")


def settings_from(args):
    """The keyword arguments of VideoProcess from parsed options."""
    out = {}
    for name, kind in SETTING_KINDS.items():
        value = getattr(args, name, None)
        if value is None:
            continue
        if kind == "int":
            try:
                value = int(value)
            except ValueError:
                raise ValueError("bad value '%s' for %s: not a whole number" % (value, name)) from None
        out[name] = value
    return out


def audio_from(args):
    keys = {"audio_rate": "output_rate", "audio_channels": "output_channels", "volume": "volume",
            "quality": "quality"}
    return {k2: getattr(args, k1) for k1, k2 in keys.items() if getattr(args, k1, None) is not None}


class _Progress:
    """A one-line bar on a terminal, nothing elsewhere."""

    def __init__(self, total, enabled):
        self.total, self.enabled, self.last = total, enabled, 0.0

    def update(self, done, force=False):
        if not self.enabled:
            return
        now = time.monotonic()
        if not force and now - self.last < 0.1:
            return
        self.last = now
        if self.total:
            part = min(1.0, done / self.total)
            bar = "#" * int(part * 30)
            sys.stderr.write("\r[%-30s] %3d%% %d/%d frames" % (bar, part * 100, done, self.total))
        else:
            sys.stderr.write("\r%d frames" % done)
        sys.stderr.flush()

    def close(self, done):
        if self.enabled:
            self.update(done, force=True)
            sys.stderr.write("\n")


def process_video_file(src, dst, settings=None, audio=None, codec=None, progress=False):
    """Reads src with PyAV, runs every video frame through a VideoProcess with
    settings, copies the first audio stream (or converts it through an
    AudioProcess with audio: output_rate, output_channels, volume, quality)
    and writes dst. Returns the number of video frames written. Bad settings
    raise ValueError before anything is written; files OSError."""
    import av

    vp = VideoProcess(**(settings or {}))
    audio = dict(audio or {})
    try:
        inp = av.open(os.fspath(src))
    except av.AVError as e:
        raise OSError("cannot read '%s': %s" % (src, e)) from None
    frames = 0
    try:
        if not inp.streams.video:
            raise ValueError("'%s' has no video stream" % src)
        vin = inp.streams.video[0]
        ain = inp.streams.audio[0] if inp.streams.audio else None
        try:
            # Bit-exact muxing: no random identifiers or dates, so a file's bytes
            # depend on its frames alone (the same run gives the same file).
            out = av.open(os.fspath(dst), "w", options={"fflags": "+bitexact"})
        except (av.AVError, ValueError) as e:
            raise OSError("cannot write '%s': %s" % (dst, e)) from None
        try:
            frames = _transcode(inp, out, vin, ain, vp, audio, codec, dst, progress)
        finally:
            out.close()
    finally:
        inp.close()
    return frames


def _transcode(inp, out, vin, ain, vp, audio, codec, dst, progress):
    import av
    from fractions import Fraction

    # Frame and slice threads in the decoder, four as qzproc has: a batch runs
    # one file per core already.
    vin.thread_type = "AUTO"
    vin.codec_context.thread_count = 4
    rate = vin.average_rate or vin.guessed_rate or Fraction(25)
    ext = os.path.splitext(os.fspath(dst))[1].lower()
    name = codec or _CODECS.get(ext) or out.default_video_codec
    w, h = vp.output_size(vin.codec_context.width, vin.codec_context.height)
    vout = out.add_stream(name, rate=rate)
    vout.width, vout.height, vout.pix_fmt = w, h, "yuv420p"
    aout = aconv = resampler = None
    if ext in _VIDEO_ONLY:
        ain = None
    if ain is not None:
        if audio:
            rate_in = ain.codec_context.sample_rate
            ch_in = min(2, ain.codec_context.channels)
            aconv = AudioProcess(input_rate=rate_in, input_channels=ch_in, **audio)
            orate = audio.get("output_rate", rate_in)
            och = audio.get("output_channels", ch_in)
            resampler = av.AudioResampler(format="s16", layout="mono" if ch_in == 1 else "stereo", rate=rate_in)
            acodec = "pcm_s16le" if ext in (".wav", ".avi", ".mkv", ".nut") else out.default_audio_codec
            aout = out.add_stream(acodec, rate=orate)
            aout.layout = "mono" if och == 1 else "stereo"
            aout_ch, aout_rate = och, orate
        else:
            aout = out.add_stream(template=ain)
    # The frame count for the bar: the stream's, else from its duration or the container's.
    total = vin.frames
    if not total and vin.duration:
        total = int(float(vin.duration * vin.time_base) * rate + 0.5)
    if not total and inp.duration:
        total = int(inp.duration / 1e6 * float(rate) + 0.5)
    bar = _Progress(total, progress)
    frames = 0
    apts = 0
    streams = [vin] + ([ain] if ain is not None else [])
    for packet in inp.demux(*streams):
        if packet.stream is vin:
            for frame in packet.decode():
                if frame.format.name != "yuv420p":
                    frame = frame.reformat(format="yuv420p")
                result = vp.process(frame)
                for p in vout.encode(result):
                    out.mux(p)
                frames += 1
                bar.update(frames)
        elif aconv is None:
            if packet.dts is None:
                continue
            packet.stream = aout
            out.mux(packet)
        else:
            for frame in packet.decode():
                for f in resampler.resample(frame):
                    apts = _write_audio(out, aout, aconv.push(f.to_ndarray().reshape(-1)), aout_ch, aout_rate, apts)
    for p in vout.encode(None):
        out.mux(p)
    if aconv is not None:
        for f in resampler.resample(None):
            apts = _write_audio(out, aout, aconv.push(f.to_ndarray().reshape(-1)), aout_ch, aout_rate, apts)
        apts = _write_audio(out, aout, aconv.flush(), aout_ch, aout_rate, apts)
        for p in aout.encode(None):
            out.mux(p)
    bar.close(frames)
    return frames


def _write_audio(out, stream, samples, channels, rate, pts):
    import av

    n = samples.size // channels
    if n == 0:
        return pts
    frame = av.AudioFrame.from_ndarray(samples.reshape(1, -1), format="s16", layout="mono" if channels == 1 else "stereo")
    frame.sample_rate = rate
    frame.pts = pts
    from fractions import Fraction
    frame.time_base = Fraction(1, rate)
    for p in stream.encode(frame):
        out.mux(p)
    return pts + n
