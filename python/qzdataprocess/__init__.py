# SPDX-License-Identifier: BSD-2-Clause
"""QZ_DataProcess from Python: video frames as numpy arrays or PyAV frames,
audio as int16 arrays, with the library's exact bytes.

    vp = VideoProcess(width=1280, height=720, aspect='16-9', brightness=10, filters=['sepia'])
    y, u, v = vp.process(y, u, v)        # 2-D uint8 arrays, any strides
    frame = vp.process(frame)            # a PyAV VideoFrame in yuv420p
    vp.set(brightness=20)
    vp.snapshot('out.jpg')

    a = AudioProcess(input_rate=44100, input_channels=2, output_rate=48000, output_channels=2)
    out = a.push(samples)                # int16, interleaved
    rest = a.flush()

Settings take the plugins' names in snake_case (crop_left, watermark_opacity),
their values and ranges: whole numbers (numpy's too), bools for on/off
settings, names as strings, or any value as text as the other hosts take it;
None is the default. A bad value raises ValueError, a file that cannot be
read (or is no regular file) OSError, and nothing of the call is applied.
One object may be used from several threads; pushes in any blocks give the
same audio at the high quality.
"""

from . import _native
from ._native import (ASPECTS, AUDIO_QUALITIES, AUDIO_SETTING_NAMES, FILTERS, MAX_SIZE, METHODS, POSITIONS,
                      SETTING_KINDS, SETTING_NAMES, AudioProcess)

__all__ = ["VideoProcess", "AudioProcess", "SETTING_NAMES", "AUDIO_SETTING_NAMES", "SETTING_KINDS", "METHODS",
           "ASPECTS", "FILTERS", "POSITIONS", "AUDIO_QUALITIES", "MAX_SIZE"]


def _plane_view(plane, rows, cols):
    """A numpy view of one plane of a PyAV frame: its rows with their line size, no copy."""
    import numpy as np

    stride = plane.line_size
    flat = np.frombuffer(plane, dtype=np.uint8)
    if flat.size < stride * (rows - 1) + cols:
        raise ValueError("a plane of the frame is shorter than its size says")
    return np.lib.stride_tricks.as_strided(flat, shape=(rows, cols), strides=(stride, 1), writeable=False)


def _writable_plane(plane, rows, cols):
    import numpy as np

    stride = plane.line_size
    flat = np.frombuffer(memoryview(plane), dtype=np.uint8)
    if not flat.flags.writeable:
        flat = np.asarray(memoryview(plane).cast("B"))
    return np.lib.stride_tricks.as_strided(flat, shape=(rows, cols), strides=(stride, 1))


class VideoProcess(_native.VideoProcess):
    """A video process object: crop, scale, aspect, adjustments, filters, flips, watermarks."""

    def process(self, y, u=None, v=None, out=None):
        """(y, u, v) numpy planes in, a tuple of output planes out; or a PyAV
        VideoFrame (yuv420p) in, a new VideoFrame out. out=(y, u, v) writes
        into arrays of the output size instead of new ones."""
        if u is None and v is None and hasattr(y, "planes") and hasattr(y, "format"):
            return self._process_frame(y)
        if u is None or v is None:
            raise TypeError("process takes (y, u, v) planes or one PyAV VideoFrame")
        return self.process_planes(y, u, v, out)

    def _process_frame(self, frame):
        import av

        if frame.format.name != "yuv420p":
            raise ValueError("the frame is %s; process takes yuv420p frames (frame.reformat(format='yuv420p'))"
                             % frame.format.name)
        w, h = frame.width, frame.height
        cw, ch = (w + 1) // 2, (h + 1) // 2
        planes = frame.planes
        y = _plane_view(planes[0], h, w)
        u = _plane_view(planes[1], ch, cw)
        v = _plane_view(planes[2], ch, cw)
        ow, oh = self.output_size(w, h)
        result = av.VideoFrame(ow, oh, "yuv420p")
        ocw, och = (ow + 1) // 2, (oh + 1) // 2
        out = (_writable_plane(result.planes[0], oh, ow), _writable_plane(result.planes[1], och, ocw),
               _writable_plane(result.planes[2], och, ocw))
        self.process_planes(y, u, v, out)
        result.pts = frame.pts
        result.time_base = frame.time_base
        return result
