# SPDX-License-Identifier: BSD-2-Clause
"""python3 -m qzdataprocess video IN -o OUT [settings]
python3 -m qzdataprocess batch FILES... -o DIR [settings] [--scheduler ADDRESS]"""

import argparse
import os
import signal
import sys
import time

from .files import add_setting_options, audio_from, process_video_file, settings_from


class _Signalled(Exception):
    """SIGTERM or SIGHUP, raised where Python checks for signals, so that the
    run ends the way an interrupt does: the partial output removed."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


def _raise_signalled(signum, frame):
    raise _Signalled(signum)


def _started():
    """When this process started, on time.monotonic's clock: Linux says so to
    its clock tick; elsewhere, now."""
    try:
        with open("/proc/self/stat") as f:
            ticks = int(f.read().rsplit(")", 1)[1].split()[19])
        age = time.clock_gettime(time.CLOCK_BOOTTIME) - ticks / os.sysconf("SC_CLK_TCK")
        return time.monotonic() - max(0.0, age)
    except (OSError, ValueError, IndexError, AttributeError):
        return time.monotonic()


def main(argv=None):
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, _raise_signalled)
    args = sys.argv[1:] if argv is None else argv
    # A batch keeps the files it finished.
    lost = "the files under way were not written" if args[:1] == ["batch"] else "the output was not written"
    try:
        return _main(argv)
    except KeyboardInterrupt:
        print("qzdataprocess: interrupted by SIGINT; %s" % lost, file=sys.stderr)
        return 128 + signal.SIGINT
    except _Signalled as e:
        print("qzdataprocess: interrupted by %s; %s" % (signal.Signals(e.signum).name, lost), file=sys.stderr)
        return 128 + e.signum


def _main(argv):
    started = _started()
    parser = argparse.ArgumentParser(prog="python3 -m qzdataprocess",
                                     description="QZ_DataProcess on files, one by one or as Dask tasks")
    sub = parser.add_subparsers(dest="command", required=True)
    video = sub.add_parser("video", help="one file through a video process (audio copied or converted)")
    video.add_argument("input")
    video.add_argument("-o", "--output", required=True)
    add_setting_options(video)
    batch = sub.add_parser("batch", help="many files in parallel, one Dask task per file")
    batch.add_argument("inputs", nargs="+")
    batch.add_argument("-o", "--output", required=True, help="directory for the outputs")
    batch.add_argument("--scheduler", help="address of a running dask-scheduler (default: a LocalCluster here)")
    batch.add_argument("--workers", type=int,
                       help="files at once, 1 or more (default: one per core this process may use)")
    batch.add_argument("--processes", action="store_true",
                       help="run on a LocalCluster of worker processes (default: threads of this process)")
    batch.add_argument("--ending", help="the outputs' ending, e.g. .mkv (default: the input's)")
    add_setting_options(batch)
    args = parser.parse_args(argv)
    try:
        settings, audio = settings_from(args), audio_from(args)
        if args.command == "video":
            frames = process_video_file(args.input, args.output, settings, audio, args.codec,
                                        progress=sys.stderr.isatty())
            print("%s: %d frames to %s" % (args.input, frames, args.output), file=sys.stderr)
            return 0
        from .batch import run_batch, summary_table

        timings = {}
        rows = run_batch(args.inputs, args.output, settings, audio, args.codec, args.ending, args.scheduler,
                         args.workers, timings=timings, processes=args.processes)
        print(summary_table(rows))
        failed = sum(1 for r in rows if r["result"] != "ok")
        # The whole run as a user waits for it: from the process's start, imports and workers included.
        whole = time.monotonic() - started
        print("%d files, %d failed, %.2f s in all (%.2f s of it before the first task)"
              % (len(rows), failed, whole, max(0.0, whole - timings["run"])))
        return 1 if failed else 0
    except ValueError as e:
        print("qzdataprocess: %s" % e, file=sys.stderr)
        return 2
    except OSError as e:
        print("qzdataprocess: %s" % e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
