# SPDX-License-Identifier: BSD-2-Clause
"""Batches as Dask tasks: a LocalCluster of two workers gives the bytes of runs done one by one."""

import os
import subprocess
import sys

import pytest

from qzdataprocess.batch import output_paths, run_batch, summary_table
from qzdataprocess.files import process_video_file

SETTINGS = dict(width=64, height=36, aspect="16-9", brightness=15, filters=["sepia"])


@pytest.fixture(scope="module")
def four_clips(clips):
    return [clips("b%d.mkv" % i, 97 + 2 * i, 55 + i, 3 + i, audio=i % 2 == 0,
                  pattern="testsrc2" if i % 2 else "smptebars") for i in range(4)]


def test_local_cluster_equals_one_by_one(four_clips, tmp_path):
    broken = str(tmp_path / "broken.mkv")
    open(broken, "wb").write(b"not a video")
    files = four_clips[:2] + [broken] + four_clips[2:]
    rows = run_batch(files, str(tmp_path / "out"), SETTINGS, workers=2, progress=False)
    assert [r["file"] for r in rows] == files
    assert rows[2]["result"].startswith("failed: ") and "broken.mkv" in rows[2]["result"]
    assert not os.path.exists(rows[2]["output"])
    for row, clip, frames in zip(rows[:2] + rows[3:], four_clips, (3, 4, 5, 6)):
        assert row["result"] == "ok" and row["frames"] == frames
        alone = str(tmp_path / ("alone-" + os.path.basename(clip)))
        process_video_file(clip, alone, SETTINGS)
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
    assert "2 files, 1 failed" in done.stdout and "missing.mkv" in done.stdout
    assert os.path.getsize(str(tmp_path / "out" / "b0.y4m")) > 0
    bad = subprocess.run(cmd[:-1] + ["300"], capture_output=True, text=True, env=env)
    assert bad.returncode == 2 and "brightness: bad value '300'" in bad.stderr


def test_outputs_with_one_name_are_refused(tmp_path):
    with pytest.raises(ValueError, match="would both write"):
        output_paths(["a/clip.mkv", "b/clip.mkv"], str(tmp_path))
    assert output_paths(["a/clip.mkv"], "out", ".y4m") == [os.path.join("out", "clip.y4m")]
