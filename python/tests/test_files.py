# SPDX-License-Identifier: BSD-2-Clause
"""The file commands on qzproc's FFmpeg paths: the same frames as qzproc, the
same damage rules, outputs that never replace their input, and interrupts
that leave an existing output as it was."""

import os
import signal
import subprocess
import sys
import time

import pytest

from conftest import read_y4m

PY = ["/usr/bin/python3", "-m", "qzdataprocess"]


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y"] + list(args), check=True)


@pytest.fixture(scope="module")
def made(tmp_path_factory):
    root = tmp_path_factory.mktemp("files")
    paths = {}
    src = "testsrc2=size=%s:rate=25"
    paths["anamorphic"] = str(root / "anamorphic.mkv")
    ffmpeg("-f", "lavfi", "-i", src % "720x576", "-frames:v", "4", "-vf", "setsar=64/45", "-c:v", "ffv1",
           paths["anamorphic"])
    paths["bframes"] = str(root / "bframes.mp4")
    ffmpeg("-f", "lavfi", "-i", src % "160x90", "-frames:v", "15", "-c:v", "libx264", "-bf", "2", paths["bframes"])
    paths["audio"] = str(root / "audio.mkv")
    ffmpeg("-f", "lavfi", "-i", src % "96x64", "-f", "lavfi", "-i", "sine=sample_rate=44100", "-frames:v", "6",
           "-c:v", "ffv1", "-c:a", "pcm_s16le", "-shortest", paths["audio"])
    avi = str(root / "whole.avi")
    ffmpeg("-f", "lavfi", "-i", src % "96x64", "-frames:v", "30", "-c:v", "rawvideo", "-pix_fmt", "yuv420p", avi)
    data = open(avi, "rb").read()
    paths["truncated"] = str(root / "truncated.avi")
    open(paths["truncated"], "wb").write(data[:len(data) // 3])
    paths["long"] = str(root / "long.mkv")
    ffmpeg("-f", "lavfi", "-i", src % "320x180", "-frames:v", "3000", "-c:v", "ffv1", paths["long"])
    # Long enough that a run writing Y4M, the quickest output, is still going when it is interrupted.
    paths["wide"] = str(root / "wide.mkv")
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-frames:v", "1000", "-c:v", "ffv1", paths["wide"])
    return paths


def run(args, **kw):
    return subprocess.run(PY + args, capture_output=True, text=True, timeout=120, **kw)


@pytest.mark.parametrize("clip,options", [
    ("anamorphic", ["--width", "320", "--height", "180", "--aspect", "source"]),
    ("anamorphic", ["--crop-left", "8", "--brightness", "12"]),
    ("bframes", ["--filters", "sepia", "--mirror"]),
])
def test_video_gives_qzprocs_frames(made, qzproc, tmp_path, clip, options):
    ours, ref = str(tmp_path / "py.y4m"), str(tmp_path / "ref.y4m")
    subprocess.run([qzproc, "video", made[clip], "-o", ref, "--quiet"] + options, check=True, timeout=120)
    done = run(["video", made[clip], "-o", ours] + options)
    assert done.returncode == 0, done.stderr
    assert open(ours, "rb").read() == open(ref, "rb").read()
    assert len(read_y4m(ours)[1]) == (15 if clip == "bframes" else 4)


def test_mp4_output_equals_qzprocs(made, qzproc, tmp_path):
    ours, ref = str(tmp_path / "py.mp4"), str(tmp_path / "ref.mp4")
    subprocess.run([qzproc, "video", made["bframes"], "-o", ref, "--quiet", "--brightness", "9"], check=True)
    assert run(["video", made["bframes"], "-o", ours, "--brightness", "9"]).returncode == 0
    assert open(ours, "rb").read() == open(ref, "rb").read()
    back = str(tmp_path / "back.y4m")
    subprocess.run([qzproc, "video", ours, "-o", back, "--quiet"], check=True)
    assert len(read_y4m(back)[1]) == 15


def test_audio_converted_as_qzproc_converts_it(made, qzproc, tmp_path):
    out, ref = str(tmp_path / "out.mkv"), str(tmp_path / "ref.wav")
    opts = ["--audio-rate", "48000", "--audio-channels", "1", "--volume", "80", "--quality", "defined"]
    assert run(["video", made["audio"], "-o", out] + opts).returncode == 0
    subprocess.run([qzproc, "audio", made["audio"], "-o", ref, "--rate", "48000", "--channels", "1", "--volume", "80",
                    "--quality", "defined", "--quiet"], check=True)
    got, want = str(tmp_path / "got.raw"), str(tmp_path / "want.raw")
    ffmpeg("-i", out, "-map", "0:a", "-f", "s16le", got)
    ffmpeg("-i", ref, "-f", "s16le", want)
    assert os.path.getsize(got) > 0 and open(got, "rb").read() == open(want, "rb").read()


def test_truncated_avi_fails_in_batch_and_qzproc(made, qzproc, tmp_path):
    from qzdataprocess.batch import run_batch

    rows = run_batch([made["truncated"], made["audio"]], str(tmp_path / "out"), {"brightness": 5}, workers=1,
                     ending=".y4m", progress=False)
    assert rows[0]["result"].startswith("failed: OSError: '%s' is damaged after frame " % made["truncated"]), rows[0]
    assert not os.path.exists(rows[0]["output"])
    assert rows[1]["result"] == "ok"
    done = subprocess.run([qzproc, "video", made["truncated"], "-o", str(tmp_path / "q.y4m")], capture_output=True,
                          text=True)
    assert done.returncode == 1 and done.stderr.startswith("qzproc: '%s' is damaged" % made["truncated"]), done.stderr


def test_output_that_is_the_input_is_refused(made, tmp_path):
    clip = str(tmp_path / "clip.mkv")
    open(clip, "wb").write(open(made["audio"], "rb").read())
    before = open(clip, "rb").read()
    os.symlink(clip, str(tmp_path / "link.mkv"))
    for out in (clip, str(tmp_path / "link.mkv")):
        done = run(["video", clip, "-o", out])
        assert done.returncode == 1 and "it is the input" in done.stderr, done.stderr
        assert open(clip, "rb").read() == before
    done = run(["batch", clip, "-o", str(tmp_path), "--workers", "1"])
    assert done.returncode == 2 and "it is the input" in done.stderr, done.stderr
    assert open(clip, "rb").read() == before


@pytest.mark.parametrize("sig,clip,name,options", [
    (signal.SIGINT, "long", "out.mkv", ["--codec", "ffv1"]),
    (signal.SIGTERM, "long", "out.mkv", ["--codec", "ffv1"]),
    (signal.SIGINT, "wide", "out.y4m", []),
])
def test_interrupt_keeps_an_existing_output(made, tmp_path, sig, clip, name, options):
    out = str(tmp_path / name)
    open(out, "wb").write(b"the earlier output")
    proc = subprocess.Popen(PY + ["video", made[clip], "-o", out] + options, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 60
    part = []
    while not part and proc.poll() is None and time.monotonic() < deadline:
        part = [f for f in os.listdir(str(tmp_path)) if ".part" in f]
    assert part, "no .part file appeared"
    proc.send_signal(sig)
    _, err = proc.communicate(timeout=60)
    assert proc.returncode == 128 + sig, err
    assert "interrupted by %s" % signal.Signals(sig).name in err and "Traceback" not in err, err
    assert open(out, "rb").read() == b"the earlier output"
    assert os.listdir(str(tmp_path)) == [name]


@pytest.mark.parametrize("args,message", [
    (["video", "{audio}", "-o", "{audio}/x.mkv"], "cannot write '{audio}/x.mkv': Not a directory"),
    (["video", "{audio}", "-o", "{tmp}/none/x.mkv"], "cannot write '{tmp}/none/x.mkv': No such file or directory"),
    (["video", "{audio}", "-o", "{tmp}/big.mkv", "--width", "16384", "--height", "16384"],
     "cannot open the video encoder"),
    (["video", "{tmp}/text.mp4", "-o", "{tmp}/x.mkv"], "Invalid data found when processing input"),
    (["batch", "{audio}", "-o", "{tmp}/out", "--workers", "-1"], "bad value '-1' for workers"),
])
def test_failures_say_what_and_end(made, tmp_path, args, message):
    open(str(tmp_path / "text.mp4"), "w").write("not a video")
    subst = {"audio": made["audio"], "tmp": str(tmp_path)}
    done = run([a.format(**subst) for a in args])
    assert done.returncode in (1, 2) and message.format(**subst) in done.stderr, done.stderr
    assert "Traceback" not in done.stderr and "[Errno" not in done.stderr, done.stderr
    assert not [f for f in os.listdir(str(tmp_path)) if f not in ("text.mp4",)]


def test_successful_batch_prints_no_traceback(made, tmp_path):
    done = run(["batch", made["audio"], made["bframes"], "-o", str(tmp_path), "--workers", "2", "--ending", ".y4m"])
    assert done.returncode == 0, done.stderr
    assert "CancelledError" not in done.stderr and "Traceback" not in done.stderr, done.stderr
