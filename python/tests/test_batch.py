# SPDX-License-Identifier: BSD-2-Clause
"""Batches as Dask tasks, on threads of the batch's process or on a LocalCluster
of worker processes: the bytes and the results of runs done one by one."""

import os
import re
import signal
import subprocess
import sys
import time

import pytest

from qzdataprocess.batch import output_paths, run_batch, summary_table
from qzdataprocess.files import process_video_file

SETTINGS = dict(width=64, height=36, aspect="16-9", brightness=15, filters=["sepia"])


@pytest.fixture(scope="module")
def four_clips(clips):
    return [clips("b%d.mkv" % i, 97 + 2 * i, 55 + i, 3 + i, audio=i % 2 == 0,
                  pattern="testsrc2" if i % 2 else "smptebars") for i in range(4)]


@pytest.mark.parametrize("processes", [False, True], ids=["threads", "local-cluster"])
def test_batch_equals_one_by_one(four_clips, tmp_path, processes):
    broken = str(tmp_path / "broken.mkv")
    open(broken, "wb").write(b"not a video")
    files = four_clips[:2] + [broken] + four_clips[2:]
    # FFV1, not the container's H.264: under load, x264 in this long-lived process has now and
    # then coded the last macroblock of these 36-line pictures differently; the batch is what is tested.
    rows = run_batch(files, str(tmp_path / "out"), SETTINGS, codec="ffv1", workers=2, progress=False,
                     processes=processes)
    assert [r["file"] for r in rows] == files
    assert rows[2]["result"].startswith("failed: ") and "broken.mkv" in rows[2]["result"]
    assert not os.path.exists(rows[2]["output"])
    for row, clip, frames in zip(rows[:2] + rows[3:], four_clips, (3, 4, 5, 6)):
        assert row["result"] == "ok" and row["frames"] == frames
        alone = str(tmp_path / ("alone-" + os.path.basename(clip)))
        process_video_file(clip, alone, SETTINGS, codec="ffv1")
        assert open(row["output"], "rb").read() == open(alone, "rb").read(), clip
    table = summary_table(rows).splitlines()
    assert table[0].split() == ["file", "frames", "seconds", "result"]
    assert len(table) == 2 + len(files) and "failed" in table[4]


def test_command_reports_failures_and_bad_settings(four_clips, tmp_path):
    env = dict(os.environ)
    cmd = [sys.executable, "-m", "qzdataprocess", "batch", four_clips[0], str(tmp_path / "missing.mkv"),
           "-o", str(tmp_path / "out"), "--workers", "2", "--ending", ".y4m", "--brightness", "20"]
    done = subprocess.run(cmd, capture_output=True, text=True, env=env)
    assert done.returncode == 1, done.stderr
    # The last line times the whole run, start-up included.
    assert re.search(r"^2 files, 1 failed, \d+\.\d\d s in all \(\d+\.\d\d s of it before the first task\)$",
                     done.stdout, re.M), done.stdout
    assert "missing.mkv" in done.stdout
    assert os.path.getsize(str(tmp_path / "out" / "b0.y4m")) > 0
    bad = subprocess.run(cmd[:-1] + ["300"], capture_output=True, text=True, env=env)
    assert bad.returncode == 2 and "brightness: bad value '300'" in bad.stderr


def test_outputs_with_one_name_are_refused(tmp_path):
    with pytest.raises(ValueError, match="would both write"):
        output_paths(["a/clip.mkv", "b/clip.mkv"], str(tmp_path))
    assert output_paths(["a/clip.mkv"], "out", ".y4m") == [os.path.join("out", "clip.y4m")]


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y"] + list(args), check=True)


def test_jobs_at_once_keep_their_own_damage(tmp_path):
    # Damage FFmpeg only logs: a container cut short (the demuxer, on the job's thread),
    # a slice's CRC (the decoder's slice threads), a bad NAL unit; next to sound files.
    src = "testsrc2=size=320x180:rate=25"
    mkv, mp4 = str(tmp_path / "good.mkv"), str(tmp_path / "good.mp4")
    ffmpeg("-f", "lavfi", "-i", src, "-frames:v", "60", "-c:v", "ffv1", "-slices", "4", "-slicecrc", "1", mkv)
    ffmpeg("-f", "lavfi", "-i", src, "-frames:v", "60", "-c:v", "libx264", mp4)
    files = []
    for name, whole, damage in [("cut.mkv", mkv, "cut"), ("crc.mkv", mkv, "flip"), ("nal.mp4", mp4, "flip")]:
        data = bytearray(open(whole, "rb").read())
        half = len(data) // 2
        if damage == "cut":
            del data[half:]
        else:
            data[half:half + 2000] = bytes(b ^ 0x55 for b in data[half:half + 2000])
        files += [str(tmp_path / name), str(tmp_path / ("sound-" + name))]
        open(files[-2], "wb").write(bytes(data))
        open(files[-1], "wb").write(open(whole, "rb").read())
    alone = [run_batch([f], str(tmp_path / ("alone%d" % i)), {}, workers=1, ending=".y4m", progress=False)[0]
             for i, f in enumerate(files)]
    assert [r["result"] == "ok" for r in alone] == [False, True] * 3, alone
    rows = run_batch(files, str(tmp_path / "out"), {}, workers=len(files), ending=".y4m", progress=False)
    assert [(r["result"], r["frames"]) for r in rows] == [(r["result"], r["frames"]) for r in alone]


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM])
def test_interrupted_batch_leaves_no_partial_output(clips, tmp_path, sig):
    # Long enough that both jobs are still writing when the signal comes.
    long = clips("long.mkv", 640, 360, 1000, pattern="testsrc")
    files = []
    for name in ("a.mkv", "b.mkv"):
        files.append(str(tmp_path / name))
        os.symlink(long, files[-1])
    out = tmp_path / "out"
    out.mkdir()
    (out / "b.y4m").write_bytes(b"the earlier output")
    proc = subprocess.Popen([sys.executable, "-m", "qzdataprocess", "batch"] + files +
                            ["-o", str(out), "--workers", "2", "--ending", ".y4m"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 60
    part = []
    while len(part) < 2 and proc.poll() is None and time.monotonic() < deadline:
        part = [f for f in os.listdir(str(out)) if ".part" in f]
    assert len(part) == 2, "the jobs did not start"
    proc.send_signal(sig)
    _, err = proc.communicate(timeout=60)
    assert proc.returncode == 128 + sig, err
    assert "interrupted by %s" % signal.Signals(sig).name in err and "Traceback" not in err, err
    assert sorted(os.listdir(str(out))) == ["b.y4m"] and (out / "b.y4m").read_bytes() == b"the earlier output"
