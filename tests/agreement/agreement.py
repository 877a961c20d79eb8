#!/usr/bin/python3
# SPDX-License-Identifier: BSD-2-Clause
"""Every host takes and refuses the values the settings table does.

The table (dumped to JSON by qz_agreement_table) is the reference: each row
names the hosts that have it and the cases to try (the edges of integers,
every name of a choice, a name none has) with the table's own verdict. Each
host is asked in its own idiom: the GStreamer elements' properties set as
gst-launch sets them, the VLC module's declared options, qzproc run on a tiny
Y4M clip or WAV file, the Python module's keywords as int and as text.
Prints a table of setting x case x host and fails on any disagreement that is
not marked below as known.
"""

import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HOSTS = ["gstreamer", "vlc", "qzproc", "python"]

# qzproc's audio command spells its options its own way; the video command
# takes the plugins' names (and its own spellings, from the table).
QZPROC_AUDIO = {"output-rate": "--rate", "output-channels": "--channels", "volume": "--volume",
                "quality": "--quality"}
# The Python module's lists of a choice's names.
PYTHON_LISTS = {"method": "METHODS", "aspect": "ASPECTS", "filters": "FILTERS",
                "watermark-position": "POSITIONS", "quality": "AUDIO_QUALITIES", "video-direction": "DIRECTIONS"}

# Known disagreements, left for the hosts to mend: (host, setting, value) ->
# what differs. A case listed here that agrees fails too, so that the mark
# goes when the host is mended.
KNOWN = {
    # The element's video-direction is GstVideoDirection's own enum (GstVideoOrientationMethod, as videoflip
    # has it): it lists "custom" beyond the table's names, and no other spelling can be added to it.
    ("gstreamer", "video-direction", "(names)"): "GStreamer's enum lists custom and none of the other spellings",
}
KNOWN.update({("gstreamer", "video-direction", alias): "GStreamer's enum has no other spellings"
              for alias in ["rotate-0", "rotate-90", "clockwise", "rotate-180", "rotate-270", "counterclockwise",
                            "horizontal-flip", "vertical-flip", "upper-left-diagonal", "upper-right-diagonal",
                            "automatic"]})


def refusal(row, given, name):
    """The table's message for a refused value, the setting spelt as the host spells it."""
    text = row["refusal"].replace("@VALUE@", given)
    return name + text[len(row["name"]):]


class Outcome:
    """What one host did with one case: taken or not, and what it said."""

    def __init__(self, taken, message="", message_ok=True):
        self.taken = taken
        self.message = message
        self.message_ok = message_ok


# ---- GStreamer: the probe loads the built plugin and sets properties as gst-launch does.

class GStreamer:
    ELEMENTS = {"video": "qzvideoprocess", "audio": "qzaudioprocess"}

    def __init__(self, probe, plugin, scratch):
        env = dict(os.environ)
        # The plugin is loaded from its file in this process: no scanner, no system plugins.
        env.update(GST_REGISTRY=os.path.join(scratch, "registry.bin"), GST_REGISTRY_FORK="no",
                   GST_PLUGIN_SYSTEM_PATH_1_0="", GST_PLUGIN_PATH_1_0="", GST_PLUGIN_PATH="")
        # In a sanitizer build: whole stacks, so that GLib's own allocations at load match the probe's suppression.
        asan = os.environ.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "fast_unwind_on_malloc=0"
        self.proc = subprocess.Popen([probe, plugin] + list(self.ELEMENTS.values()), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, env=env)
        self.props = json.loads(self.proc.stdout.readline())

    # Properties by GStreamer's own name for a setting where it has one (n-threads).
    def has(self, row):
        return row["gstreamer"] in self.props[self.ELEMENTS[row["group"]]]

    def names(self, row):
        return self.props[self.ELEMENTS[row["group"]]][row["gstreamer"]].get("names")

    def declared(self, row):
        p = self.props[self.ELEMENTS[row["group"]]][row["gstreamer"]]
        return p.get("min"), p.get("max")

    def run(self, row, value):
        self.proc.stdin.write("%s\t%s\t%s\n" % (self.ELEMENTS[row["group"]], row["gstreamer"], value))
        self.proc.stdin.flush()
        r = json.loads(self.proc.stdout.readline())
        if "error" in r:
            raise RuntimeError("gst_probe: " + r["error"])
        return [("", Outcome(r["taken"], r["message"]))]

    def close(self):
        self.proc.stdin.close()
        if self.proc.wait() != 0:
            raise RuntimeError("gst_probe failed")


# ---- VLC: the module's declared options; VLC holds values to them.

class Vlc:
    def __init__(self, probe, plugins):
        # VLC's own plugins leak at exit (as in the VLC tests); a sanitizer build still fails on memory errors.
        asan = os.environ.get("ASAN_OPTIONS", "")
        env = dict(os.environ, VLC_PLUGIN_PATH=plugins, ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0")
        out = subprocess.run([probe], env=env, check=True, stdout=subprocess.PIPE, text=True).stdout
        self.options = json.loads(out)

    def option(self, row):
        return self.options.get("qzdataprocess-" + row["name"])

    def has(self, row):
        return self.option(row) is not None

    def names(self, row):
        return self.option(row).get("names")

    def declared(self, row):
        o = self.option(row)
        return o.get("min"), o.get("max")

    def run(self, row, value):
        o = self.option(row)
        if row["kind"] == "integer":
            return [("", Outcome(o["min"] <= int(value) <= o["max"], "declared %d..%d" % (o["min"], o["max"])))]
        if row["kind"] == "decimal":
            # VLC holds a float option as a float.
            v = struct.unpack("f", struct.pack("f", float(value)))[0]
            return [("", Outcome(o["min"] <= v <= o["max"], "declared %s..%s" % (o["min"], o["max"])))]
        # The module takes the other spellings at run time (and warns at any other name): only its list is declared.
        return []


# ---- qzproc: the program run on a tiny clip, its exit status and message.

class Qzproc:
    def __init__(self, path, ffmpeg, scratch):
        self.path = path
        self.scratch = scratch
        self.y4m = os.path.join(scratch, "clip.y4m")
        self.wav = os.path.join(scratch, "tone.wav")
        self.mark = os.path.join(scratch, "mark.png")
        quiet = [ffmpeg, "-v", "error", "-y"]
        subprocess.run(quiet + ["-f", "lavfi", "-i", "testsrc2=size=32x32:rate=10", "-frames:v", "1",
                                "-pix_fmt", "yuv420p", self.y4m], check=True)
        subprocess.run(quiet + ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "0.02",
                                "-ac", "2", "-c:a", "pcm_s16le", self.wav], check=True)
        subprocess.run(quiet + ["-f", "lavfi", "-i", "color=c=red@0.5:s=4x4,format=rgba", "-frames:v", "1",
                                self.mark], check=True)

    def has(self, row):
        if "qzproc" in row["hosts"]:
            return True  # its cases show it
        # A row it lacks is an unknown option, by the plugins' name.
        value = next((c["value"] for c in row["cases"] if c["taken"]), "1")
        command = "audio" if row["group"] == "audio" else "video"
        source = self.wav if command == "audio" else self.y4m
        out = os.path.join(self.scratch, "out.wav" if command == "audio" else "out.y4m")
        r = subprocess.run([self.path, command, source, "-o", out, "--quiet", "--" + row["name"], value],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=60)
        return not (r.returncode == 2 and "unknown option" in r.stderr)

    def options(self, row):
        """The options that set the row, each taking the value as the plugins write it."""
        if row["group"] == "audio":
            return [QZPROC_AUDIO[row["name"]]]
        found = ["--" + row["name"]]
        if row["qzproc"] and row["qzproc"] not in found and row["qzprocValue"] is None:
            found.append(row["qzproc"])
        return found

    def companions(self, row, value):
        """What the option needs beside it to make a run qzproc takes."""
        name = row["name"]
        if name in ("width", "height"):
            # A size is both or neither: with a size the other is set too, with 0 ("not set") it is not.
            return ["--height" if name == "width" else "--width", "16" if int(value) != 0 else "0"]
        if name.startswith("watermark"):
            return ["--watermark", self.mark]
        return []

    def run(self, row, value):
        results = []
        for option in self.options(row):
            if row["group"] == "audio":
                out = os.path.join(self.scratch, "out.wav")
                cmd = [self.path, "audio", self.wav, "-o", out, "--quiet", option, value]
            else:
                out = os.path.join(self.scratch, "out.y4m")
                cmd = [self.path, "video", self.y4m, "-o", out, "--quiet", option, value] + self.companions(row, value)
            r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=60)
            message = r.stderr.strip()
            # Status 2 is a refused command line; anything else but 0 failed while running, which no case should.
            ok = r.returncode == 0 or (r.returncode == 2 and refusal(row, value, "") in message)
            if r.returncode not in (0, 2):
                message = "status %d running %s: %s" % (r.returncode, " ".join(cmd), message)
            label = "" if option == "--" + row["name"] else option
            results.append((label, Outcome(r.returncode == 0, message, ok)))
        return results


# ---- Python: the module's keywords, given as int and as text.

class Python:
    def __init__(self, path):
        sys.path.insert(0, path)
        import qzdataprocess
        self.q = qzdataprocess

    def has(self, row):
        names = self.q.AUDIO_SETTING_NAMES if row["group"] == "audio" else self.q.SETTING_NAMES
        return row["snake"] in names

    def names(self, row):
        listed = getattr(self.q, PYTHON_LISTS.get(row["name"], "-"), None)
        return list(listed) if listed is not None else None

    def make(self, row, value):
        if row["group"] == "audio":
            kw = {"input_rate": 48000, "input_channels": 2}
            kw[row["snake"]] = value
            return self.q.AudioProcess(**kw)
        return self.q.VideoProcess(**{row["snake"]: value})

    def run(self, row, value):
        forms = [("text", value)]
        if row["kind"] == "integer":
            forms.insert(0, ("", int(value)))
        elif row["kind"] == "decimal":
            forms.insert(0, ("", float(value)))
        results = []
        for label, given in forms:
            try:
                self.make(row, given)
                results.append((label, Outcome(True)))
            except Exception as e:  # a refusal is a ValueError with the table's message
                want = refusal(row, value if label else str(given), row["snake"])
                said = str(e) if isinstance(e, ValueError) else "%s: %s" % (type(e).__name__, e)
                results.append((label, Outcome(False, said, said == want)))
        return results


# ---- The comparison.

class Report:
    def __init__(self):
        self.faults = []
        self.known_seen = set()

    def check(self, host, setting, case, agrees, detail):
        key = (host, setting, case)
        if key in KNOWN:
            self.known_seen.add(key)
            if agrees:
                self.faults.append("%s %s %s: now agrees; remove its mark from KNOWN (%s)" %
                                   (host, setting, case, KNOWN[key]))
                return "pass?"
            return "known"
        if not agrees:
            self.faults.append("%s %s %s: %s" % (host, setting, case, detail))
        return "ok" if agrees else "FAIL"


def main():
    ap = argparse.ArgumentParser()
    for a in ["table", "qzproc", "ffmpeg", "gst-probe", "gst-plugin", "vlc-probe", "vlc-plugins", "python",
              "scratch"]:
        ap.add_argument("--" + a, required=True)
    args = ap.parse_args()
    with open(args.table) as f:
        rows = json.load(f)["rows"]
    os.makedirs(args.scratch, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="agreement-", dir=args.scratch)
    try:
        return compare(rows, args, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def compare(rows, args, scratch):
    hosts = {"gstreamer": GStreamer(args.gst_probe, args.gst_plugin, scratch),
             "vlc": Vlc(args.vlc_probe, args.vlc_plugins),
             "qzproc": Qzproc(args.qzproc, args.ffmpeg, scratch)}
    if args.python != "-":
        hosts["python"] = Python(args.python)
    else:
        print("python: not checked (a sanitizer build: Debian's interpreter cannot load the module)")

    report = Report()
    table = []  # setting, case, table verdict, {host: cell}

    for row in rows:
        name = row["name"]
        # The row set: a host has the setting exactly when the table says so.
        for host, h in hosts.items():
            want = host in row["hosts"]
            got = h.has(row)
            report.check(host, name, "(offered)", want == got,
                         "the table says %s, the host %s it" % ("offered" if want else "not offered",
                                                               "offers" if got else "lacks"))
        # The names a host lists for a choice.
        if row["kind"] in ("choice", "flags"):
            for host, h in hosts.items():
                if host not in row["hosts"] or not hasattr(h, "names") or not h.has(row):
                    continue
                listed = h.names(row)
                if listed is None:
                    print("%s lists no names for %s (it takes them all: see the cases)" % (host, name))
                    continue
                # GLib enums list the other spellings as values too.
                want = row["values"] + (row["aliases"] if host == "gstreamer" else [])
                report.check(host, name, "(names)", sorted(listed) == sorted(want),
                             "lists %s, the table %s" % (listed, want))
        if row["kind"] in ("integer", "decimal"):
            scale = 100 if row["kind"] == "decimal" else 1  # a decimal's range is in hundredths
            for host, h in hosts.items():
                if host in row["hosts"] and hasattr(h, "declared") and h.has(row):
                    lo, hi = h.declared(row)
                    agrees = lo is not None and hi is not None and \
                        (round(lo * scale), round(hi * scale)) == (row["min"], row["max"])
                    edges = [row["min"] / scale, row["max"] / scale] if scale != 1 else [row["min"], row["max"]]
                    report.check(host, name, "(range)", agrees, "declares %s..%s, the table %s..%s" %
                                 tuple([lo, hi] + edges))
        for case in row["cases"]:
            value, want = case["value"], case["taken"]
            cells = {}
            for host, h in hosts.items():
                if host not in row["hosts"] or not h.has(row):
                    cells[host] = "-"
                    continue
                parts = []
                for label, outcome in h.run(row, value):
                    agrees = outcome.taken == want and outcome.message_ok
                    detail = ("%s, the table %s" % ("takes it" if outcome.taken else "refuses it",
                                                    "takes it" if want else "refuses it"))
                    if outcome.taken == want and not outcome.message_ok:
                        detail = "refuses it saying %r; the table's message is %r" % (
                            outcome.message, refusal(row, value, "<name>"))
                    elif outcome.message:
                        detail += ": " + outcome.message.splitlines()[-1]
                    mark = report.check(host, name, value + (" " + label if label else ""), agrees, detail)
                    if mark == "FAIL" and outcome.taken == want:
                        mark = "message"
                    word = ("take" if outcome.taken else "refuse") + ("" if mark == "ok" else "!" + mark)
                    parts.append(word if not label else "%s=%s" % (label, word))
                cells[host] = " ".join(parts) if parts else "n/a"
            table.append((name, value, "take" if want else "refuse", cells))

    hosts["gstreamer"].close()
    for key in KNOWN:
        if key not in report.known_seen:
            report.faults.append("%s %s %s: marked in KNOWN but never tried" % key)

    columns = [h for h in HOSTS if h in hosts]
    lines = [["setting", "value", "table"] + columns]
    lines += [[name, value, want] + [cells[h] for h in columns] for name, value, want, cells in table]
    widths = [max(len(line[i]) for line in lines) + 2 for i in range(len(lines[0]))]
    for line in lines:
        print("".join(c.ljust(w) for c, w in zip(line, widths)).rstrip())
    print("(take/refuse: what the host did; !FAIL: the table does the other; !message: refused, but not with the"
          " table's message; !known: a known disagreement; -: the host has no such setting; n/a: the host declares"
          " no such values)")
    if report.faults:
        print("\n%d disagreement(s):" % len(report.faults))
        for f in report.faults:
            print("  " + f)
        return 1
    print("\nevery host agrees with the table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
