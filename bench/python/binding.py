# SPDX-License-Identifier: BSD-2-Clause
"""The binding's cost over the library's own call: VideoProcess.process on a
1080p frame to 720p bilinear, against QZXProcessPlanes called in a C++ loop on
the same object and the same planes. Medians of repetitions, each the mean
of a batch of calls.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/python/binding.py [repetitions]"""

import statistics
import sys
import time

import numpy as np

import qzdataprocess


def main():
    reps = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    calls = 200
    rng = np.random.default_rng(1)
    y = rng.integers(16, 236, (1080, 1920), np.uint8)
    u = rng.integers(16, 241, (540, 960), np.uint8)
    v = rng.integers(16, 241, (540, 960), np.uint8)
    rows = []
    for label, settings in [("bilinear", dict(width=1280, height=720)),
                            ("bilinear + brightness, contrast, saturation",
                             dict(width=1280, height=720, brightness=10, contrast=20, saturation=30))]:
        vp = qzdataprocess.VideoProcess(**settings)
        out = vp.process(y, u, v)
        lib, new, into = [], [], []
        for _ in range(reps):
            lib.append(vp._time_library(y, u, v, calls) / calls)
            t = time.perf_counter()
            for _ in range(calls):
                vp.process(y, u, v, out=out)
            into.append((time.perf_counter() - t) / calls)
            t = time.perf_counter()
            for _ in range(calls):
                vp.process(y, u, v)
            new.append((time.perf_counter() - t) / calls)
        base = statistics.median(lib)
        for what, times in [("library's own call (QZXProcessPlanes)", lib),
                            ("vp.process(y, u, v, out=...)", into), ("vp.process(y, u, v)", new)]:
            m = statistics.median(times)
            rows.append((label, what, m * 1e3, (m / base - 1) * 100))
    print("%-44s %-40s %10s %8s" % ("1080p -> 720p", "call", "ms", "cost"))
    for label, what, ms, cost in rows:
        print("%-44s %-40s %10.4f %+7.1f%%" % (label, what, ms, cost))


if __name__ == "__main__":
    main()
