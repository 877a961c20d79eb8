# SPDX-License-Identifier: BSD-2-Clause
"""Many files, one Dask task each: on a LocalCluster of this machine, or on a
running Dask cluster given by its scheduler's address."""

import os
import time


def process_one(src, dst, settings, audio, codec):
    """One task: never raises, so that a failed file is reported and the others go on."""
    from .files import process_video_file

    start = time.monotonic()
    try:
        frames = process_video_file(src, dst, settings, audio, codec)
        return {"file": src, "output": dst, "frames": frames, "seconds": time.monotonic() - start, "result": "ok"}
    except Exception as e:  # the message goes into the summary; the job left no partial output
        return {"file": src, "output": dst, "frames": 0, "seconds": time.monotonic() - start,
                "result": "failed: %s: %s" % (type(e).__name__, e)}


def output_paths(files, outdir, ending=None):
    """DIR/NAME for each input (its own ending, or ending); two inputs with one name are refused."""
    paths, seen = [], {}
    for f in files:
        base = os.path.basename(os.fspath(f))
        if ending:
            base = os.path.splitext(base)[0] + ending
        if base in seen:
            raise ValueError("'%s' and '%s' would both write %s" % (seen[base], f, os.path.join(outdir, base)))
        seen[base] = f
        paths.append(os.path.join(outdir, base))
    return paths


def run_batch(files, outdir, settings=None, audio=None, codec=None, ending=None, scheduler=None, workers=None,
              progress=True, timings=None):
    """Processes files into outdir in parallel; returns one summary row (a dict) per file, in input order.
    timings, a dict when given, receives "start" (seconds to reach the cluster) and "run"."""
    import sys

    from distributed import Client, LocalCluster, as_completed

    from . import VideoProcess

    settings, audio = dict(settings or {}), dict(audio or {})
    # One worker per core already: each file on one thread unless asked otherwise.
    settings.setdefault("threads", 1)
    VideoProcess(**settings)  # bad settings fail here, once, not in every task
    if workers is not None and (isinstance(workers, bool) or not isinstance(workers, int) or workers < 1):
        raise ValueError("bad value '%s' for workers: must be a whole number from 1 up" % (workers,))
    for f, o in zip(files, output_paths(files, outdir, ending)):
        # An output that would replace its own input is refused before any work.
        if os.path.exists(f) and os.path.exists(o) and os.path.samefile(f, o):
            raise ValueError("cannot write '%s': it is the input '%s'" % (o, f))
    os.makedirs(outdir, exist_ok=True)
    outputs = output_paths(files, outdir, ending)
    cluster = None
    started = time.monotonic()
    if scheduler:
        client = Client(scheduler)
    else:
        # One single-threaded worker process per core: the library runs one frame per call.
        n = workers or os.cpu_count() or 1
        cluster = LocalCluster(n_workers=n, threads_per_worker=1, processes=True, dashboard_address=None)
        client = Client(cluster)
    ready = time.monotonic()
    try:
        futures = [client.submit(process_one, os.path.abspath(f), os.path.abspath(o), settings, audio, codec,
                                 pure=False, key="qzdataprocess-%d-%s" % (i, os.path.basename(f)))
                   for i, (f, o) in enumerate(zip(files, outputs))]
        if progress:
            # Counted here as the tasks end: distributed's own bar keeps a feed open on the
            # scheduler, and closing the cluster under it logs a CancelledError traceback.
            for done, _ in enumerate(as_completed(futures), 1):
                sys.stderr.write("\r%d/%d files" % (done, len(futures)))
                sys.stderr.flush()
            sys.stderr.write("\n")
        rows = client.gather(futures)
        if timings is not None:
            timings["start"], timings["run"] = ready - started, time.monotonic() - ready
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    for row, f in zip(rows, files):
        row["file"] = f
    return rows


def summary_table(rows):
    """The summary: file, frames, seconds, result."""
    head = ("file", "frames", "seconds", "result")
    table = [(r["file"], str(r["frames"]), "%.2f" % r["seconds"], r["result"]) for r in rows]
    widths = [max(len(head[i]), *(len(t[i]) for t in table)) if table else len(head[i]) for i in range(4)]
    lines = ["  ".join(h.ljust(w) for h, w in zip(head, widths))]
    lines.append("  ".join("-" * w for w in widths))
    for t in table:
        lines.append("  ".join([t[0].ljust(widths[0]), t[1].rjust(widths[1]), t[2].rjust(widths[2]), t[3]]))
    return "\n".join(lines)
