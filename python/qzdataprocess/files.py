# SPDX-License-Identifier: BSD-2-Clause
"""Files through the library on qzproc's FFmpeg paths: video processed, audio copied or converted."""

import os
import sys
import time

from . import AudioProcess, SETTING_KINDS, VideoProcess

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


class Cancelled(Exception):
    """The job was ended by its cancel event; it left no output."""


def process_video_file(src, dst, settings=None, audio=None, codec=None, progress=False, cancel=None):
    """Runs src through a VideoProcess with settings on qzproc's FFmpeg paths
    and writes dst: Y4M (.y4m, or - for standard output), raw I420 frames
    (.yuv), or any container FFmpeg writes, the video encoded (codec, else
    the container's own encoder) and the audio copied, or converted through
    the library's audio process with audio (output_rate, output_channels,
    volume, quality). Returns the number of video frames written. Bad
    settings raise ValueError before anything is written; a file that cannot
    be read or written, or is damaged, OSError with FFmpeg's message. dst
    appears only when complete: on an error or an interrupt
    (KeyboardInterrupt) nothing is left, and an existing dst is kept. cancel,
    an Event, raises Cancelled at the next frame once it is set (from another
    thread: Python hears signals in its main thread alone)."""
    from . import _native

    settings = dict(settings or {})
    VideoProcess(**settings)  # the settings' own checks and messages
    bar = _Progress(0, progress)

    def tick(done, total):
        if cancel is not None and cancel.is_set():
            raise Cancelled("cancelled")
        bar.total = total
        bar.update(done)

    result = _native.run_video_job(os.fspath(src), os.fspath(dst), settings, dict(audio) if audio else None,
                                   codec, tick if progress or cancel is not None else None)
    bar.close(result["frames"])
    for line in result["warnings"]:
        sys.stderr.write("qzdataprocess: warning: %s\n" % line)
    return result["frames"]
