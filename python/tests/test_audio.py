# SPDX-License-Identifier: BSD-2-Clause
"""AudioProcess: pushes in any blocks give the stream's bytes, the volume, the defaults and the errors."""

import threading

import numpy as np
import pytest

import qzdataprocess


def audio(**kw):
    return qzdataprocess.AudioProcess(**kw)


# (process, pushes, expected output of them all), the converter's and the volume's defined cases.
D = dict(quality="defined")
CASES = [
    (dict(input_rate=8000, input_channels=1, output_channels=2, **D), [[100, -200]], [[100, 100, -200, -200]]),
    (dict(input_rate=8000, input_channels=2, output_channels=1, **D), [[3, 5, -3, -6]], [[3, -4]]),
    (dict(input_rate=1000, input_channels=1, output_rate=2000, **D), [[100, 200]], [[50, 100, 150, 200]]),
    (dict(input_rate=2000, input_channels=1, output_rate=1000, **D), [[0, 0, 30], [60, 90, 120]], [[0, 30], [120]]),
    (dict(input_rate=8000, input_channels=1, volume=50), [[1001, -1001, -32768]], [[500, -500, -16384]]),
    (dict(input_rate=8000, input_channels=2, volume=200), [[20000, -20000]], [[32767, -32767]]),
    (dict(input_rate=8000, input_channels=1, volume=100), [[-32768, 32767]], [[-32768, 32767]]),
    (dict(input_rate=8000, input_channels=1, volume=0), [[5, -5]], [[0, 0]]),
]


@pytest.mark.parametrize("settings,pushes,expected", CASES, ids=[str(c[0]) for c in CASES])
def test_pushes(settings, pushes, expected):
    a = audio(**settings)
    got = [a.push(np.array(block, np.int16)) for block in pushes] + [a.flush()]
    assert all(g.dtype == np.int16 for g in got)
    assert np.concatenate(got).tolist() == sum(expected, [])


SIGNAL = (np.sin(np.arange(44100 * 2) / 7.0) * 20000).astype(np.int16)


@pytest.mark.parametrize("quality", ["high", "defined"])
@pytest.mark.parametrize("block", [2, 30, 1024, 44100])
def test_any_blocks_give_the_stream_s_bytes(quality, block):
    """Short blocks lose nothing: the high-quality filter's look-ahead and the
    defined converter's empty results wait for more input, not end the stream."""
    settings = dict(input_rate=44100, input_channels=2, output_rate=48000, quality=quality)
    one = audio(**settings)
    whole = np.concatenate([one.push(SIGNAL), one.flush()])
    assert abs(whole.size // 2 - 48000) <= 4
    a = audio(**settings)
    pieces = np.concatenate([a.push(SIGNAL[i:i + block]) for i in range(0, SIGNAL.size, block)] + [a.flush()])
    if quality == "high":
        assert np.array_equal(pieces, whole)
    else:
        # The defined converter's bytes follow its blocks; the count does not.
        assert pieces.size == whole.size
    # After a flush the next push is a new stream.
    again = np.concatenate([a.push(SIGNAL), a.flush()])
    assert again.size == whole.size
    if quality == "high":
        assert np.array_equal(again, whole)


0


def test_frames_by_channels_and_volume_change():
    a = audio(input_rate=8000, input_channels=2)
    assert a.push(np.array([[10, 20], [30, 40]], np.int16)).tolist() == [10, 20, 30, 40]
    a.volume = 50
    assert a.push(np.array([10, 20], np.int16)).tolist() == [5, 10]
    assert a.volume == 50


def test_defaults_from_the_hosts_table():
    a = audio(input_rate=44100, input_channels=2)
    assert a.volume == 100 and a.quality in qzdataprocess.AUDIO_QUALITIES
    signal = (np.sin(np.arange(44100 * 2) / 9.0) * 12000).astype(np.int16)
    for q in qzdataprocess.AUDIO_QUALITIES:
        # A second of audio at every quality: pushes and the flush give a second's frames.
        a = audio(input_rate=44100, input_channels=2, output_rate=48000, quality=q)
        assert a.quality == q
        out = np.concatenate([a.push(signal[:44100]), a.push(signal[44100:]), a.flush()])
        assert abs(out.size // 2 - 48000) <= 4, q


@pytest.mark.parametrize("settings,error,message", [
    (dict(input_rate=0, input_channels=2), ValueError, "input_rate: bad value '0': must be a whole number from 1000 to 384000"),
    (dict(input_rate=44100, input_channels=3), ValueError, "input_channels: bad value '3': must be a whole number from 1 to 2"),
    (dict(input_rate=44100, input_channels=2, output_rate=500000), ValueError, "output_rate: bad value '500000'"),
    (dict(input_rate=44100, input_channels=2, volume=1001), ValueError, "volume: bad value '1001': must be a whole number from 0 to 1000"),
    (dict(input_rate=44100, input_channels=2, volume=True), ValueError, "volume: bad value 'True'"),
    (dict(input_rate=44100.5, input_channels=2), ValueError, "input_rate: bad value '44100.5'"),
    (dict(input_rate=44100, input_channels=2, quality="ultra"), ValueError, "quality: bad value 'ultra': must be one of high or defined"),
    (dict(input_rate=44100), TypeError, "needs input_rate and input_channels"),
    (dict(input_rate=44100, input_channels=2, brightness=3), TypeError, "unknown setting 'brightness'"),
])
def test_bad_settings(settings, error, message):
    with pytest.raises(error) as e:
        audio(**settings)
    assert message in str(e.value)


def test_numpy_and_table_values():
    a = audio(input_rate=np.int32(8000), input_channels=np.uint8(2), output_rate=16000.0, volume=np.int64(50),
              quality="DEFINED")
    assert a.volume == 50 and a.quality == "defined"
    a.volume = np.int16(100)
    assert a.volume == 100


def test_bad_samples():
    a = audio(input_rate=8000, input_channels=2)
    with pytest.raises(ValueError, match="int16"):
        a.push(np.zeros(4, np.float32))
    with pytest.raises(ValueError, match="not whole frames of 2 channels"):
        a.push(np.zeros(3, np.int16))
    for shape in [(10, 3), (10, 1), (4, 2, 1)]:
        with pytest.raises(ValueError, match="frames x channels"):
            a.push(np.zeros(shape, np.int16))
    for bad in (-1, 1001, 2.5, True, "loud"):
        with pytest.raises(ValueError, match="volume: bad value"):
            a.volume = bad
    assert a.volume == 100
    # A block whose conversion would not fit one push's output is refused, not truncated.
    up = audio(input_rate=1000, input_channels=1, output_rate=384000, quality="defined")
    with pytest.raises(ValueError, match="push smaller blocks"):
        up.push(np.zeros(1 << 20, np.int16))
    assert up.push(np.zeros(10, np.int16)).size + up.flush().size > 0


def test_one_object_from_threads_loses_nothing():
    blocks = [SIGNAL[i:i + 882] for i in range(0, SIGNAL.size, 882)]
    ref = audio(input_rate=44100, input_channels=1, output_rate=48000)
    expected = np.concatenate([ref.push(SIGNAL), ref.flush()])
    a = audio(input_rate=44100, input_channels=1, output_rate=48000)
    lock, got = threading.Lock(), []

    def work(part):
        for b in part:
            with lock:  # the order of the blocks is the caller's; the object is safe either way
                got.append(a.push(b))
            a.volume = 100

    threads = [threading.Thread(target=work, args=(blocks[i::4],)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert sum(g.size for g in got) + a.flush().size == expected.size


def test_threads_on_separate_objects_equal_serial_runs():
    signal = (np.sin(np.arange(44100) / 5.0) * 15000).astype(np.int16)
    blocks = [signal[i:i + 4410] for i in range(0, signal.size, 4410)]

    def run():
        a = audio(input_rate=44100, input_channels=1, output_rate=48000, output_channels=2, volume=80)
        return np.concatenate([a.push(b) for b in blocks] + [a.flush()])

    expected = run()
    results = []
    threads = [threading.Thread(target=lambda: results.append(run())) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(results) == 4 and all(np.array_equal(r, expected) for r in results)
