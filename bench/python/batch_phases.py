# SPDX-License-Identifier: BSD-2-Clause
"""Where a batch's time goes: the interpreter's start and each import (each in
a fresh interpreter), then the two local ways of running the tasks, phase by
phase: Dask's threaded scheduler in this process, and a LocalCluster of
worker processes (start, submission, first result, the rest, collection,
shutdown); the tasks' own mean time against one file run alone here.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/python/batch_phases.py WORKERS OUTDIR FILE..."""

import os
import subprocess
import sys
import time

SETTINGS = dict(width=640, height=360, brightness=10, contrast=20, filters="sepia", threads=1)


def fresh(code):
    """Seconds a fresh interpreter takes to run code (its start included when code is 'pass')."""
    start = time.monotonic()
    subprocess.run([sys.executable, "-c", code], check=True)
    return time.monotonic() - start


def import_cost(module):
    out = subprocess.run([sys.executable, "-c", "import time; t = time.monotonic(); import %s; "
                          "print(time.monotonic() - t)" % module], check=True, capture_output=True, text=True)
    return float(out.stdout)


def outputs(outdir, files):
    os.makedirs(outdir, exist_ok=True)
    return [os.path.join(outdir, os.path.splitext(os.path.basename(f))[0] + ".y4m") for f in files]


def threads(workers, outdir, files):
    import dask.threaded  # noqa: F401 (its import is timed on its own)

    from qzdataprocess.batch import run_batch

    start = time.monotonic()
    timings = {}
    rows = run_batch(files, outdir, SETTINGS, ending=".y4m", workers=workers, progress=False, timings=timings)
    end = time.monotonic()
    ready = start + timings["start"]
    return [("start", start), ("checks, graph and pool", ready), ("the tasks, the pool shut down", end)], rows


def local_cluster(workers, outdir, files):
    from distributed import Client, LocalCluster, as_completed

    from qzdataprocess.batch import process_one

    marks = [("start", time.monotonic())]
    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None)
    client = Client(cluster)
    marks.append(("LocalCluster and client started", time.monotonic()))
    futures = [client.submit(process_one, f, o, SETTINGS, {}, None, pure=False)
               for f, o in zip(files, outputs(outdir, files))]
    marks.append(("tasks submitted", time.monotonic()))
    for i, _ in enumerate(as_completed(futures)):
        if i == 0:
            marks.append(("first result", time.monotonic()))
    marks.append(("the other results", time.monotonic()))
    rows = client.gather(futures)
    marks.append(("gathered", time.monotonic()))
    client.close()
    cluster.close()
    marks.append(("shut down", time.monotonic()))
    return marks, rows


def main():
    workers, outdir, files = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    print("phases of a batch of %d files, %d at once" % (len(files), workers))
    print("  interpreter start (python3 -c pass):   %.3f s" % fresh("pass"))
    for module in ("qzdataprocess.files", "dask.threaded", "distributed"):
        print("  import %-31s %.3f s" % (module + ":", import_cost(module)))
    from qzdataprocess.files import process_video_file

    start = time.monotonic()
    process_video_file(files[0], outputs(outdir, files[:1])[0], SETTINGS)
    alone = time.monotonic() - start
    print("  one file alone, in this process:       %.3f s" % alone)
    for name, run in (("threaded scheduler", threads), ("LocalCluster of processes", local_cluster)):
        marks, rows = run(workers, outdir, files)
        print("  %s: %.3f s in all" % (name, marks[-1][1] - marks[0][1]))
        for (_, t0), (label, t1) in zip(marks, marks[1:]):
            print("    %-35s %.3f s" % (label, t1 - t0))
        tasks = [r["seconds"] for r in rows]
        print("    a task's mean time                  %.3f s (%.2f x one file alone)"
              % (sum(tasks) / len(tasks), sum(tasks) / len(tasks) / alone))


if __name__ == "__main__":
    main()
