# SPDX-License-Identifier: BSD-2-Clause
"""Shared pieces of the Python tests: the build's qzproc, clips made with the
ffmpeg program, and a reader of Y4M frames."""

import os
import shutil
import subprocess

import numpy as np
import pytest

BUILD = os.environ.get("QZ_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))


@pytest.fixture(scope="session")
def qzproc():
    path = os.path.join(BUILD, "tools", "qzproc")
    if not os.access(path, os.X_OK):
        pytest.fail("qzproc is not built at %s (set QZ_BUILD to the build directory)" % path)
    return path


@pytest.fixture(scope="session")
def clips(tmp_path_factory):
    """make(name, width, height, frames, audio=False) -> path of an FFV1 clip of a moving test pattern."""
    if shutil.which("ffmpeg") is None:
        pytest.fail("the ffmpeg program is missing (scripts/install-deps.sh installs it)")
    root = tmp_path_factory.mktemp("clips")
    made = {}

    def make(name, width, height, frames, audio=False, pattern="testsrc2"):
        key = (name, width, height, frames, audio, pattern)
        if key in made:
            return made[key]
        path = str(root / name)
        cmd = ["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
               "%s=size=%dx%d:rate=25" % (pattern, width, height)]
        if audio:
            cmd += ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-c:a", "pcm_s16le"]
        cmd += ["-frames:v", str(frames), "-c:v", "ffv1", "-pix_fmt", "yuv420p", "-shortest", path]
        subprocess.run(cmd, check=True)
        made[key] = path
        return path

    return make


def read_y4m(path):
    """(header fields, [(y, u, v), ...]) of a 4:2:0 Y4M file."""
    data = open(path, "rb").read()
    end = data.index(b"\n")
    fields = data[:end].split()
    w = int([f for f in fields if f.startswith(b"W")][0][1:])
    h = int([f for f in fields if f.startswith(b"H")][0][1:])
    cw, ch = (w + 1) // 2, (h + 1) // 2
    frames, at = [], end + 1
    while at < len(data):
        at = data.index(b"\n", at) + 1  # FRAME line
        y = np.frombuffer(data, np.uint8, w * h, at).reshape(h, w)
        u = np.frombuffer(data, np.uint8, cw * ch, at + w * h).reshape(ch, cw)
        v = np.frombuffer(data, np.uint8, cw * ch, at + w * h + cw * ch).reshape(ch, cw)
        frames.append((y, u, v))
        at += w * h + 2 * cw * ch
    return fields, frames


def decoded_planes(path):
    """Every frame of a clip as (y, u, v) arrays, decoded by PyAV."""
    import av

    from qzdataprocess import _plane_view

    out = []
    with av.open(path) as c:
        for f in c.decode(video=0):
            w, h = f.width, f.height
            cw, ch = (w + 1) // 2, (h + 1) // 2
            out.append(tuple(np.array(_plane_view(f.planes[i], *s))
                             for i, s in enumerate([(h, w), (ch, cw), (ch, cw)])))
    return out


def qzproc_options(settings):
    """qzproc's options for keyword settings: it takes the plugins' names too."""
    import qzdataprocess

    opts = []
    for name, value in settings.items():
        option = "--" + name.replace("_", "-")
        kind = qzdataprocess.SETTING_KINDS[name]
        if kind == "flag":
            if value:
                opts.append(option)
        elif kind == "filters":
            opts += [option, ",".join(value) if isinstance(value, (list, tuple)) else value]
        else:
            opts += [option, str(value)]
    return opts
