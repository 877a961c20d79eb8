# SPDX-License-Identifier: BSD-2-Clause
"""VideoProcess against qzproc: the same clip, the same settings, the same bytes."""

import os
import subprocess
import threading

import numpy as np
import pytest

import qzdataprocess
from conftest import decoded_planes, qzproc_options, read_y4m


@pytest.fixture(scope="module")
def watermark_png(tmp_path_factory):
    """A PNG whose alpha and colour vary over it."""
    path = str(tmp_path_factory.mktemp("wm") / "wm.png")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "nullsrc=s=24x14,format=rgba,geq=r='X*10':g='Y*17':b='128':a='X*9+Y*4'",
                    "-frames:v", "1", path], check=True)
    return path


def rgba_of(png):
    import av

    with av.open(png) as c:
        return next(c.decode(video=0)).to_ndarray(format="rgba")


# (clip size, settings): odd sizes, crops, every aspect mode, filters, flips, watermarks.
CASES = [
    ((161, 91), dict(width=64, height=48, aspect="16-9", brightness=10, filters=["sepia"])),
    ((161, 91), dict(width=97, height=55, method="nearest", aspect="4-3")),
    ((160, 90), dict(width=120, height=120, aspect="source", contrast=40, saturation=-30)),
    ((160, 90), dict(width=50, height=70, aspect="fill", filters=["grey", "emboss"])),
    ((161, 91), dict(crop_left=11, crop_top=7, crop_right=20, crop_bottom=3)),
    ((161, 91), dict(crop_left=5, crop_bottom=9, width=80, height=45, mirror=True)),
    ((75, 43), dict(filters="invert+threshold", flip=True)),
    ((75, 43), dict(filters=["inverse-threshold"], mirror=True, flip=True, brightness=-40)),
    ((161, 91), dict(watermark="WM", watermark_position="bottom-right", watermark_opacity=70)),
    ((161, 91), dict(watermark="WM", watermark_position="top-right", watermark_margin=6)),
    ((161, 91), dict(watermark="WM", watermark_position="bottom", watermark_size="fit")),
    ((161, 91), dict(width=96, height=54, watermark="WM", watermark_rect="4,4,40,30", saturation=200)),
]


def run(vp, frames):
    return [tuple(np.array(p) for p in vp.process(*f)) for f in frames]


@pytest.mark.parametrize("size,settings", CASES, ids=[str(s) for _, s in CASES])
def test_planes_equal_qzproc(size, settings, clips, qzproc, watermark_png, tmp_path):
    settings = {k: (watermark_png if v == "WM" else v) for k, v in settings.items()}
    clip = clips("c%dx%d.mkv" % size, size[0], size[1], 4)
    ref = str(tmp_path / "ref.y4m")
    subprocess.run([qzproc, "video", clip, "-o", ref, "--quiet"] + qzproc_options(settings), check=True)
    _, expected = read_y4m(ref)
    got = run(qzdataprocess.VideoProcess(**settings), decoded_planes(clip))
    assert len(got) == len(expected) == 4
    for i, (g, e) in enumerate(zip(got, expected)):
        for plane, a, b in zip("YUV", g, e):
            assert a.shape == b.shape and np.array_equal(a, b), "frame %d plane %s differs" % (i, plane)


def test_file_command_equals_qzproc(clips, qzproc, tmp_path):
    clip = clips("a161x91.mkv", 161, 91, 5, audio=True)
    opts = ["--width", "64", "--height", "48", "--aspect", "16-9", "--filters", "grey,emboss", "--mirror"]
    ours, ref = str(tmp_path / "py.y4m"), str(tmp_path / "ref.y4m")
    subprocess.run([qzproc, "video", clip, "-o", ref, "--quiet"] + opts, check=True)
    subprocess.run(["/usr/bin/python3", "-m", "qzdataprocess", "video", clip, "-o", ours] + opts, check=True)
    (fo, a), (fr, b) = read_y4m(ours), read_y4m(ref)
    assert fo[1:4] == fr[1:4]  # size and rate
    assert len(a) == len(b) == 5
    assert all(np.array_equal(x, y) for fa, fb in zip(a, b) for x, y in zip(fa, fb))


def test_watermark_array_equals_file(clips, watermark_png):
    frames = decoded_planes(clips("c161x91.mkv", 161, 91, 4))
    by_file = run(qzdataprocess.VideoProcess(watermark=watermark_png, watermark_position="top-left"), frames)
    vp = qzdataprocess.VideoProcess(watermark=rgba_of(watermark_png), watermark_position="top-left")
    assert all(np.array_equal(a, b) for fa, fb in zip(run(vp, frames), by_file) for a, b in zip(fa, fb))
    vp.set(watermark=None)
    plain = run(qzdataprocess.VideoProcess(), frames)
    assert all(np.array_equal(a, b) for fa, fb in zip(run(vp, frames), plain) for a, b in zip(fa, fb))


def test_strided_views_and_out(clips):
    y, u, v = decoded_planes(clips("c161x91.mkv", 161, 91, 4))[0]
    vp = qzdataprocess.VideoProcess(width=80, height=46, brightness=25, filters=["sepia"])
    expected = vp.process(y, u, v)
    # Padded rows (a view into a wider array), every other column, rows backwards:
    # the first is read in place, the others are copied first; all give the same bytes.
    pad = lambda p: np.pad(p, ((3, 5), (7, 33)))[3:3 + p.shape[0], 7:7 + p.shape[1]]
    wide = lambda p: np.repeat(p, 2, axis=1)[:, ::2]
    back = lambda p: np.ascontiguousarray(p[::-1])[::-1]
    for view in (pad, wide, back, np.asfortranarray):
        got = vp.process(view(y), view(u), view(v))
        assert all(np.array_equal(a, b) for a, b in zip(got, expected)), view
    assert not pad(y).flags.c_contiguous
    # Output into views of bigger arrays, untouched around them.
    big = [np.full((s.shape[0] + 2, s.shape[1] + 9), 7, np.uint8) for s in expected]
    out = tuple(b[1:-1, 4:-5] for b in big)
    assert vp.process(y, u, v, out=out)[0] is out[0]
    for b, o, e in zip(big, out, expected):
        assert np.array_equal(o, e)
        assert (b[0] == 7).all() and (b[-1] == 7).all() and (b[:, :4] == 7).all() and (b[:, -5:] == 7).all()


def test_set_between_frames_equals_fresh_objects(clips):
    frames = decoded_planes(clips("c161x91.mkv", 161, 91, 4))
    vp = qzdataprocess.VideoProcess(width=64, height=36, brightness=10)
    first = vp.process(*frames[0])
    vp.set(brightness=-20, filters=["grey"])
    second = vp.process(*frames[1])
    fresh = qzdataprocess.VideoProcess(width=64, height=36, brightness=-20, filters=["grey"])
    assert all(np.array_equal(a, b) for a, b in zip(second, fresh.process(*frames[1])))
    assert not np.array_equal(first[0], second[0])
    assert vp.settings["filters"] == ["grey"] and vp.settings["brightness"] == -20


@pytest.mark.parametrize("threads", [2, 3, 8, 0])
def test_every_thread_count_gives_the_planes_of_one(threads, clips):
    frames = decoded_planes(clips("c161x91.mkv", 161, 91, 4))
    settings = dict(width=97, height=55, aspect="4-3", brightness=10, filters=["emboss", "sepia"], flip=True,
                    video_direction="90r")
    one = run(qzdataprocess.VideoProcess(threads=1, **settings), frames)
    got = run(qzdataprocess.VideoProcess(threads=threads, **settings), frames)
    assert all(np.array_equal(a, b) for f, g in zip(one, got) for a, b in zip(f, g))


def test_pyav_frame_round_trip(clips):
    import av

    clip = clips("c75x43.mkv", 75, 43, 4)
    planes = decoded_planes(clip)
    vp = qzdataprocess.VideoProcess(width=40, height=30, aspect="16-9", mirror=True)
    ref = qzdataprocess.VideoProcess(width=40, height=30, aspect="16-9", mirror=True)
    with av.open(clip) as c:
        for frame, p in zip(c.decode(video=0), planes):
            out = vp.process(frame)
            assert isinstance(out, av.VideoFrame) and out.format.name == "yuv420p"
            assert (out.width, out.height, out.pts) == (40, 30, frame.pts)
            expected = ref.process(*p)
            got = [np.frombuffer(out.planes[i], np.uint8).reshape(-1, out.planes[i].line_size)
                   [:e.shape[0], :e.shape[1]] for i, e in enumerate(expected)]
            assert all(np.array_equal(a, b) for a, b in zip(got, expected))
        rgb = av.VideoFrame(8, 8, "rgb24")
        with pytest.raises(ValueError, match="yuv420p"):
            vp.process(rgb)


def test_snapshot_equals_qzproc(clips, qzproc, tmp_path):
    clip = clips("c161x91.mkv", 161, 91, 4)
    settings = dict(width=64, height=36, brightness=30, filters=["sepia"], flip=True)
    ref = str(tmp_path / "ref.bmp")
    subprocess.run([qzproc, "video", clip, "--snapshot", ref, "--at", "2", "--quiet"] + qzproc_options(settings),
                   check=True)
    vp = qzdataprocess.VideoProcess(**settings)
    with pytest.raises(RuntimeError, match="no frame"):
        vp.snapshot(str(tmp_path / "early.bmp"))
    for f in decoded_planes(clip)[:3]:
        vp.process(*f)
    ours = str(tmp_path / "ours.bmp")
    vp.snapshot(ours)
    assert open(ours, "rb").read() == open(ref, "rb").read()
    with pytest.raises(ValueError, match="bmp or .jpg"):
        vp.snapshot(str(tmp_path / "x.png"))
    with pytest.raises(OSError):
        vp.snapshot(str(tmp_path / "no" / "dir" / "x.bmp"))


BAD = [
    (dict(brightness=256), ValueError, "brightness: bad value '256': must be a whole number from -255 to 255"),
    (dict(contrast=-101), ValueError, "contrast: bad value '-101': must be a whole number from -100 to 1000"),
    (dict(width=16385), ValueError, "width: bad value '16385': must be a whole number from 0 to 16384"),
    (dict(watermark_opacity=101), ValueError, "watermark_opacity: bad value '101': must be a whole number from 0 to 100"),
    (dict(height=2 ** 70), ValueError, "height: bad value '%d': must be a whole number" % 2 ** 70),
    (dict(crop_left=np.int64(-1)), ValueError, "crop_left: bad value '-1'"),
    (dict(width=12.5), ValueError, "width: bad value '12.5'"),
    (dict(width=True), ValueError, "width: bad value 'True'"),
    (dict(brightness="ten"), ValueError, "brightness: bad value 'ten'"),
    (dict(mirror="maybe"), ValueError, "mirror: bad value 'maybe': must be true or false"),
    (dict(flip=2), ValueError, "flip: bad value '2': must be true or false"),
    (dict(aspect="5-4"), ValueError, "aspect: bad value '5-4': must be one of none, "),
    (dict(method="cubic"), ValueError, "method: bad value 'cubic': must be one of bilinear or nearest"),
    (dict(filters=["grey", "blur"]), ValueError, "filters: bad value 'blur': must be names among grey"),
    (dict(filters=[3]), ValueError, "filters: bad value '3'"),
    (dict(watermark_position="middle"), ValueError, "watermark_position: bad value 'middle'"),
    (dict(watermark_rect="1,2,3"), ValueError, "watermark_rect: bad value '1,2,3': must be L,T,R,B"),
    (dict(watermark_rect=(1, 2, 3)), ValueError, "watermark_rect: bad value '(1, 2, 3)'"),
    (dict(watermark_rect=(1, 2, 3, 2 ** 40)), ValueError, "watermark_rect: bad value"),
    (dict(watermark=np.zeros((4, 4, 3), np.uint8)), ValueError, "RGBA uint8 array"),
    (dict(watermark="/nonexistent/wm.png"), FileNotFoundError, "cannot open '/nonexistent/wm.png'"),
    (dict(watermark=__file__), OSError, ""),
    (dict(watermark="wm\0.png"), ValueError, "watermark: bad value 'wm\\x00.png': must be a path"),
    (dict(watermark="wm\ud800.png"), ValueError, "watermark: bad value 'wm\\ud800.png': must be a path"),
    (dict(resource_watermark="/nonexistent/wm.y41a"), FileNotFoundError, "cannot open"),
    (dict(blur=3), TypeError, "unknown setting 'blur'"),
    (dict(snapshot_picture="source"), TypeError, "unknown setting 'snapshot_picture'"),
    (dict(volume=50), TypeError, "unknown setting 'volume'"),
]


@pytest.mark.parametrize("settings,error,message", BAD, ids=[str(s) for s, _, _ in BAD])
def test_bad_values_raise_and_change_nothing(settings, error, message):
    vp = qzdataprocess.VideoProcess(brightness=5)
    with pytest.raises(error) as e:
        vp.set(saturation=10, **settings)
    assert message in str(e.value)
    assert vp.settings["brightness"] == 5 and vp.settings["saturation"] == 0
    with pytest.raises(error):
        qzdataprocess.VideoProcess(**settings)


def test_every_setting_name_is_a_keyword():
    samples = {"int": 2, "number": 1.5, "flag": True, "filters": ["grey"], "nick": None, "text": ""}
    nicks = {"method": "nearest", "aspect": "16:9", "watermark_position": "center", "watermark_size": "fit"}
    for name, kind in qzdataprocess.SETTING_KINDS.items():
        qzdataprocess.VideoProcess(**{name: nicks.get(name, samples[kind])})
    assert set(qzdataprocess.SETTING_KINDS) == set(qzdataprocess.SETTING_NAMES)
    assert "crop_left" in qzdataprocess.SETTING_NAMES and "watermark_opacity" in qzdataprocess.SETTING_NAMES


@pytest.mark.parametrize("planes,message", [
    ((np.zeros((4, 4), np.uint8), np.zeros((2, 2), np.uint8), np.zeros((2, 3), np.uint8)), "V plane is 2x3"),
    ((np.zeros((5, 5), np.uint8), np.zeros((2, 2), np.uint8), np.zeros((2, 2), np.uint8)), "U plane is 2x2"),
    ((np.zeros((4, 4), np.float32), np.zeros((2, 2), np.uint8), np.zeros((2, 2), np.uint8)), "uint8"),
    ((np.zeros((4, 4, 1), np.uint8), np.zeros((2, 2), np.uint8), np.zeros((2, 2), np.uint8)), "2-D"),
    ((np.zeros((0, 4), np.uint8), np.zeros((0, 2), np.uint8), np.zeros((0, 2), np.uint8)), "at least 1x1"),
])
def test_bad_planes_raise(planes, message):
    with pytest.raises(ValueError, match=message):
        qzdataprocess.VideoProcess(brightness=3).process(*planes)


def test_read_only_output_is_refused():
    vp = qzdataprocess.VideoProcess()
    y, u, v = np.zeros((4, 4), np.uint8), np.zeros((2, 2), np.uint8), np.zeros((2, 2), np.uint8)
    out = (y.copy(), u.copy(), v.copy())
    out[0].flags.writeable = False
    with pytest.raises(ValueError, match="read-only"):
        vp.process(y, u, v, out=out)


def test_threads_on_separate_objects_equal_serial_runs(clips):
    frames = decoded_planes(clips("c161x91.mkv", 161, 91, 4)) * 8
    configs = [dict(width=64, height=36, brightness=b, filters=["sepia"]) for b in (-30, 0, 20, 45)]
    serial = [run(qzdataprocess.VideoProcess(**c), frames) for c in configs]
    results = [None] * len(configs)
    start = threading.Barrier(len(configs))

    def work(i):
        vp = qzdataprocess.VideoProcess(**configs[i])
        start.wait()
        results[i] = run(vp, frames)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(configs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for got, expected in zip(results, serial):
        assert all(np.array_equal(a, b) for fa, fb in zip(got, expected) for a, b in zip(fa, fb))


def test_one_object_from_two_threads_is_serialised(clips):
    frames = decoded_planes(clips("c161x91.mkv", 161, 91, 4))
    vp = qzdataprocess.VideoProcess(width=64, height=36)
    errors = []

    def work():
        try:
            for _ in range(50):
                for f in frames:
                    vp.process(*f)
                    vp.set(brightness=int(f[0][0, 0]) % 200)
        except Exception as e:
            errors.append(e)

    threads = [threading.Thread(target=work) for _ in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors


def test_snapshot_and_set_racing_process_on_one_object(clips, tmp_path):
    """Three threads process strided views, two take snapshots, one changes the
    size: every frame is made under one set of settings, nothing is freed under
    a snapshot (run under ASan by the sanitizer job)."""
    frames = decoded_planes(clips("c161x91.mkv", 161, 91, 4))
    sizes = [(64, 36), (80, 46)]
    expected = {size: [qzdataprocess.VideoProcess(width=size[0], height=size[1]).process(*f) for f in frames]
                for size in sizes}
    # A fresh padded copy per call: the object's last frame is often the only reference to it.
    pad = lambda p: np.pad(p, ((2, 3), (5, 9)))[2:2 + p.shape[0], 5:5 + p.shape[1]]
    vp = qzdataprocess.VideoProcess(width=64, height=36)
    vp.process(*frames[0])
    errors, done = [], threading.Event()

    def guarded(f):
        def run(*args):
            try:
                f(*args)
            except Exception as e:
                errors.append(e)
        return run

    @guarded
    def processing():
        for _ in range(30):
            for i, f in enumerate(frames):
                got = vp.process(*(pad(p) for p in f))
                size = (got[0].shape[1], got[0].shape[0])
                assert all(np.array_equal(a, b) for a, b in zip(got, expected[size][i])), size

    @guarded
    def snapshots(n):
        while not done.is_set():
            vp.snapshot(str(tmp_path / ("s%d.bmp" % n)))

    @guarded
    def setting():
        k = 0
        while not done.is_set():
            k += 1
            vp.set(width=sizes[k % 2][0], height=sizes[k % 2][1])

    workers = [threading.Thread(target=processing) for _ in range(3)]
    others = [threading.Thread(target=snapshots, args=(n,)) for n in range(2)] + [threading.Thread(target=setting)]
    for t in workers + others:
        t.start()
    for t in workers:
        t.join()
    done.set()
    for t in others:
        t.join()
    assert not errors, errors[:3]


def run_python(code, tmp_path, timeout=60):
    """code in a new interpreter: a crash or a hang fails the test, not the run."""
    done = subprocess.run(["/usr/bin/python3", "-c", code], capture_output=True, text=True, timeout=timeout,
                          cwd=str(tmp_path))
    assert done.returncode == 0, (done.returncode, done.stderr[-2000:])
    return done.stdout


def test_uninitialised_objects_raise_type_error(tmp_path):
    code = """
import numpy as np
import qzdataprocess as q
from qzdataprocess import _native
y, u = np.zeros((4, 4), np.uint8), np.zeros((2, 2), np.uint8)
calls = [
    lambda: q.VideoProcess.__new__(q.VideoProcess).process(y, u, u),
    lambda: _native.VideoProcess.__new__(_native.VideoProcess).process_planes(y, u, u),
    lambda: q.VideoProcess.__new__(q.VideoProcess).set(brightness=3),
    lambda: q.VideoProcess.__new__(q.VideoProcess).settings,
    lambda: q.VideoProcess.__new__(q.VideoProcess).output_size(4, 4),
    lambda: q.VideoProcess.__new__(q.VideoProcess).snapshot('x.bmp'),
    lambda: q.AudioProcess.__new__(q.AudioProcess).push(np.zeros(4, np.int16)),
    lambda: q.AudioProcess.__new__(q.AudioProcess).flush(),
    lambda: q.AudioProcess.__new__(q.AudioProcess).volume,
    lambda: setattr(q.AudioProcess.__new__(q.AudioProcess), 'volume', 5),
    lambda: _native.VideoProcess.set(q.AudioProcess(input_rate=8000, input_channels=1), brightness=1),
]
for call in calls:
    try:
        call()
    except TypeError as e:
        print('TypeError', e)
    else:
        print('no error')
"""
    lines = run_python(code, tmp_path).splitlines()
    assert len(lines) == 11 and all(line.startswith("TypeError") for line in lines), lines
    assert "not initialised" in lines[0] and "not initialised" in lines[6]


def test_fifo_watermarks_are_refused_without_blocking(tmp_path):
    fifo = str(tmp_path / "wm.fifo")
    os.mkfifo(fifo)
    code = """
import qzdataprocess as q
for key in ('watermark', 'resource_watermark'):
    try:
        q.VideoProcess(**{key: %r})
    except OSError as e:
        print(key, e)
""" % fifo
    out = run_python(code, tmp_path, timeout=30).splitlines()
    assert [line.split()[0] for line in out] == ["watermark", "resource_watermark"]
    assert all("not a regular file" in line for line in out), out


def test_output_planes_overlapping_the_input_are_refused():
    vp = qzdataprocess.VideoProcess(brightness=7)
    big = np.zeros((40, 40), np.uint8)
    y, u, v = big[:8, :8], big[20:24, :4], big[30:34, :4]
    apart = (big[10:18, :8], big[24:28, :4], big[34:38, :4])
    assert all(np.array_equal(a, b) for a, b in zip(vp.process(y, u, v, out=apart), vp.process(y, u, v)))
    cases = [
        ((y, u, v), "output Y plane overlaps the input Y plane"),
        ((big[4:12, 4:12], apart[1], apart[2]), "output Y plane overlaps the input Y plane"),
        ((big[:8, 10:18], apart[1], apart[2]), "output Y plane overlaps the input Y plane"),  # rows interleave
        ((apart[0], big[22:26, 2:6], apart[2]), "output U plane overlaps the input U plane"),
        ((apart[0], apart[1], big[32:36, 2:6]), "output V plane overlaps the input V plane"),
        ((apart[0], apart[1], apart[1]), "output V plane overlaps the output U plane"),
    ]
    for out, message in cases:
        before = big.copy()
        with pytest.raises(ValueError, match=message):
            vp.process(y, u, v, out=out)
        assert np.array_equal(big, before)


class BytesPath:
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


def test_paths_as_python_gives_them(clips, watermark_png, tmp_path):
    import pathlib

    # os.PathLike returning bytes, decoded as os.fsdecode does.
    with pytest.raises(FileNotFoundError, match="cannot open '/nonexistent/w\u00e9.png'"):
        qzdataprocess.VideoProcess(watermark=BytesPath("/nonexistent/w\u00e9.png".encode()))
    # A name that is not UTF-8 reaches the file system as its bytes.
    odd = os.path.join(os.fsencode(str(tmp_path)), b"wm\xff.png")
    with open(watermark_png, "rb") as src, open(odd, "wb") as dst:
        dst.write(src.read())
    frames = decoded_planes(clips("c161x91.mkv", 161, 91, 4))[:1]
    ref = run(qzdataprocess.VideoProcess(watermark=watermark_png), frames)
    for given in (odd, os.fsdecode(odd), BytesPath(odd), pathlib.Path(os.fsdecode(odd))):
        vp = qzdataprocess.VideoProcess(watermark=given)
        assert vp.settings["watermark"] == os.fsdecode(odd)
        assert all(np.array_equal(a, b) for a, b in zip(run(vp, frames)[0], ref[0]))
    # Snapshots take path objects; a path the library cannot take is refused by name.
    vp.snapshot(tmp_path / "snap.bmp")
    assert (tmp_path / "snap.bmp").stat().st_size > 0
    for bad, message in [(str(tmp_path / "a\0.bmp"), "NUL"), (str(tmp_path / "a\ud800.bmp"), "a\\\\ud800.bmp"),
                         (os.fsdecode(os.fsencode(str(tmp_path)) + b"/a\xff.bmp"), "not UTF-8")]:
        with pytest.raises(ValueError, match=message):
            vp.snapshot(bad)


def test_numpy_values_and_none():
    vp = qzdataprocess.VideoProcess(width=np.uint16(64), height=np.int32(36), brightness=np.int8(-5),
                                    mirror=np.bool_(True), watermark_rect=(np.int64(1), 2, 30, 20))
    s = vp.settings
    assert (s["width"], s["height"], s["brightness"], s["mirror"], s["watermark_rect"]) == (64, 36, -5, True,
                                                                                            "1,2,30,20")
    assert vp.output_size(161, 91) == (64, 36)
    # None is the hosts' default; text is any host's text.
    vp.set(brightness=None, mirror="on", aspect="16:9", filters="grey+sepia")
    s = vp.settings
    assert (s["brightness"], s["mirror"], s["aspect"], s["filters"]) == (0, True, "16-9", ["grey", "sepia"])


def decoded_audio(path):
    import av

    with av.open(path) as c:
        return [f for f in c.decode(audio=0)]


# Converted audio follows qzproc's own conversion: test_files.py compares the two.
@pytest.mark.parametrize("options", [[]])
def test_file_command_audio_copied_or_converted(options, clips, tmp_path):
    clip = clips("a161x91.mkv", 161, 91, 5, audio=True)
    out = str(tmp_path / "out.mkv")
    subprocess.run(["/usr/bin/python3", "-m", "qzdataprocess", "video", clip, "-o", out, "--brightness", "9"]
                   + options, check=True)
    got = np.concatenate([f.to_ndarray().reshape(-1) for f in decoded_audio(out)])
    frames = decoded_audio(clip)
    expected = np.concatenate([f.to_ndarray().reshape(-1) for f in frames])
    assert got.dtype == np.int16 and np.array_equal(got, expected)
    assert len(decoded_planes(out)) == 5


def test_type_stub_lists_every_keyword():
    import ast

    stub = os.path.join(os.path.dirname(qzdataprocess.__file__), "__init__.pyi")
    tree = ast.parse(open(stub).read())
    classes = {c.name: c for c in tree.body if isinstance(c, ast.ClassDef)}

    def keywords(cls, method):
        f = [d for d in classes[cls].body if isinstance(d, ast.FunctionDef) and d.name == method][0]
        return tuple(a.arg for a in f.args.kwonlyargs)

    assert keywords("VideoProcess", "__init__") == keywords("VideoProcess", "set") == qzdataprocess.SETTING_NAMES
    assert keywords("AudioProcess", "__init__") == qzdataprocess.AUDIO_SETTING_NAMES
    assert os.path.exists(os.path.join(os.path.dirname(stub), "py.typed"))


def test_colorimetry_of_arrays_is_the_setting_and_of_files_their_tags(clips, qzproc, watermark_png, tmp_path):
    frames = decoded_planes(clips("c161x91.mkv", 161, 91, 2))
    marked = lambda **kw: run(qzdataprocess.VideoProcess(watermark=watermark_png, **kw), frames)
    same = lambda a, b: all(np.array_equal(x, y) for fa, fb in zip(a, b) for x, y in zip(fa, fb))
    # Arrays say no colorimetry: auto is the library's own BT.601 studio range.
    assert same(marked(), marked(colorimetry="bt601"))
    assert not same(marked(), marked(colorimetry="bt709"))
    # A file tagged BT.709: the file command reads the tags as qzproc does.
    clip = str(tmp_path / "hd709.mkv")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=10",
                    "-frames:v", "2", "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_range", "tv",
                    "-c:v", "ffv1", clip], check=True)
    ours, ref, pinned = (str(tmp_path / n) for n in ("py.y4m", "ref.y4m", "pinned.y4m"))
    opts = ["--watermark", watermark_png]
    subprocess.run([qzproc, "video", clip, "-o", ref, "--quiet"] + opts, check=True)
    subprocess.run([qzproc, "video", clip, "-o", pinned, "--quiet", "--colorimetry", "bt601"] + opts, check=True)
    subprocess.run(["/usr/bin/python3", "-m", "qzdataprocess", "video", clip, "-o", ours] + opts, check=True)
    (_, a), (_, b), (_, c) = read_y4m(ours), read_y4m(ref), read_y4m(pinned)
    assert same(a, b) and not same(a, c)
