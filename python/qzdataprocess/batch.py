# SPDX-License-Identifier: BSD-2-Clause
"""Many files, one Dask task each: on threads of this process (Dask's threaded
scheduler), on a LocalCluster of worker processes, or on a running Dask
cluster given by its scheduler's address."""

import os
import signal
import sys
import threading
import time


def process_one(src, dst, settings, audio, codec, cancel=None):
    """One task: never raises, so that a failed file is reported and the others go on.
    cancel, an Event shared by the tasks of one process, ends the job at its next frame."""
    from .files import process_video_file

    start = time.monotonic()
    try:
        frames = process_video_file(src, dst, settings, audio, codec, cancel=cancel)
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
              progress=True, timings=None, processes=False):
    """Processes files into outdir in parallel; returns one summary row (a dict) per file, in input order.
    Without a scheduler the tasks run on Dask's threaded scheduler in this process (the jobs
    run without the GIL), or with processes=True on a LocalCluster of worker processes.
    timings, a dict when given, receives "start" (seconds to reach the workers) and "run"."""
    from . import VideoProcess

    settings, audio = dict(settings or {}), dict(audio or {})
    # One worker per core already: each file on one thread unless asked otherwise.
    settings.setdefault("threads", 1)
    VideoProcess(**settings)  # bad settings fail here, once, not in every task
    if workers is not None and (isinstance(workers, bool) or not isinstance(workers, int) or workers < 1):
        raise ValueError("bad value '%s' for workers: must be a whole number from 1 up" % (workers,))
    outputs = output_paths(files, outdir, ending)
    for f, o in zip(files, outputs):
        # An output that would replace its own input is refused before any work.
        if os.path.exists(f) and os.path.exists(o) and os.path.samefile(f, o):
            raise ValueError("cannot write '%s': it is the input '%s'" % (o, f))
    os.makedirs(outdir, exist_ok=True)
    tasks = [("qzdataprocess-%d-%s" % (i, os.path.basename(f)), os.path.abspath(f), os.path.abspath(o))
             for i, (f, o) in enumerate(zip(files, outputs))]
    n = workers or _usable_cores()
    counter = _Counter(len(tasks), progress)
    if scheduler or processes:
        rows = _run_distributed(tasks, settings, audio, codec, scheduler, n, counter, timings)
    else:
        rows = _run_threads(tasks, settings, audio, codec, n, counter, timings)
    for row, f in zip(rows, files):
        row["file"] = f
    return rows


def _usable_cores():
    """The processors this process may run on (taskset, cgroups' cpusets), as the library counts them."""
    try:
        return len(os.sched_getaffinity(0)) or 1
    except (AttributeError, OSError):
        return os.cpu_count() or 1


class _Counter:
    """Files done so far, on standard error."""

    def __init__(self, total, enabled):
        self.total, self.enabled, self.done = total, enabled, 0

    def tick(self):
        self.done += 1
        if self.enabled:
            sys.stderr.write("\r%d/%d files" % (self.done, self.total))
            sys.stderr.flush()

    def close(self):
        if self.enabled:
            sys.stderr.write("\n")


# What __main__ turns into an interrupt: blocked in the tasks' threads, so that
# the waiting thread hears them at once and cancels the jobs.
_INTERRUPTS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


def _quiet_thread():
    signal.pthread_sigmask(signal.SIG_BLOCK, _INTERRUPTS)


def _run_threads(tasks, settings, audio, codec, n, counter, timings):
    """Dask's threaded scheduler on n threads of this process: no processes to start,
    no data to move. An interrupt cancels the running jobs (their partial
    outputs removed) and starts no more before it goes on."""
    from concurrent.futures import ThreadPoolExecutor
    from functools import partial

    import dask.threaded

    started = time.monotonic()
    cancel = threading.Event()
    graph = {key: (partial(process_one, src, dst, settings, audio, codec, cancel),) for key, src, dst in tasks}
    pool = ThreadPoolExecutor(min(n, len(tasks)) or 1, thread_name_prefix="qzdataprocess",
                              initializer=_quiet_thread)
    ready = time.monotonic()
    try:
        # (start, start_state, pretask, posttask, finish), as the local scheduler takes it.
        done = (None, None, None, lambda key, result, dsk, state, worker: counter.tick(), None)
        rows = dask.threaded.get(graph, [key for key, _, _ in tasks], pool=pool, callbacks=[done])
    except BaseException:
        cancel.set()
        raise
    finally:
        counter.close()
        pool.shutdown(wait=True, cancel_futures=True)
    if timings is not None:
        timings["start"], timings["run"] = ready - started, time.monotonic() - ready
    return list(rows)


def _run_distributed(tasks, settings, audio, codec, scheduler, n, counter, timings):
    """The tasks on a running Dask cluster, or on a LocalCluster of n worker processes."""
    from distributed import Client, LocalCluster, as_completed

    cluster = None
    started = time.monotonic()
    if scheduler:
        client = Client(scheduler)
    else:
        # One single-threaded worker process per core: the library runs one frame per call.
        cluster = LocalCluster(n_workers=n, threads_per_worker=1, processes=True, dashboard_address=None)
        client = Client(cluster)
    ready = time.monotonic()
    try:
        futures = [client.submit(process_one, src, dst, settings, audio, codec, pure=False, key=key)
                   for key, src, dst in tasks]
        # Counted here as the tasks end: distributed's own bar keeps a feed open on the
        # scheduler, and closing the cluster under it logs a CancelledError traceback.
        for _ in as_completed(futures):
            counter.tick()
        counter.close()
        rows = client.gather(futures)
        if timings is not None:
            timings["start"], timings["run"] = ready - started, time.monotonic() - ready
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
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
