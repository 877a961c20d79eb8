# SPDX-License-Identifier: BSD-2-Clause
"""AudioProcess: each push one block handed to the converter, the volume, the defaults and the errors."""

import threading

import numpy as np
import pytest

import qzdataprocess


def audio(**kw):
    return qzdataprocess.AudioProcess(**kw)


# (process, pushes, expected output of each push), the converter's and the volume's defined cases.
D = dict(quality="defined")
CASES = [
    (dict(input_rate=8000, input_channels=1, output_channels=2, **D), [[100, -200]], [[100, 100, -200, -200]]),
    (dict(input_rate=8000, input_channels=2, output_channels=1, **D), [[3, 5, -3, -6]], [[3, -4]]),
    (dict(input_rate=100, input_channels=1, output_rate=200, **D), [[100, 200]], [[50, 100, 150, 200]]),
    (dict(input_rate=200, input_channels=1, output_rate=100, **D), [[0, 0, 30], [60, 90, 120]], [[0, 30], [120]]),
    (dict(input_rate=8000, input_channels=1, volume=50), [[1001, -1001, -32768]], [[500, -500, -16384]]),
    (dict(input_rate=8000, input_channels=2, volume=200), [[20000, -20000]], [[32767, -32767]]),
    (dict(input_rate=8000, input_channels=1, volume=100), [[-32768, 32767]], [[-32768, 32767]]),
    (dict(input_rate=8000, input_channels=1, volume=0), [[5, -5]], [[0, 0]]),
]


@pytest.mark.parametrize("settings,pushes,expected", CASES, ids=[str(c[0]) for c in CASES])
def test_pushes(settings, pushes, expected):
    a = audio(**settings)
    for block, want in zip(pushes, expected):
        got = a.push(np.array(block, np.int16))
        assert got.dtype == np.int16 and got.tolist() == want
    assert a.flush().size == 0


def test_blocks_are_the_converter_s_blocks():
    """Pushing a signal in different blocks gives different bytes: each push is one block."""
    signal = (np.sin(np.arange(44100 * 2) / 7.0) * 20000).astype(np.int16)
    whole = audio(input_rate=44100, input_channels=2, output_rate=48000, **D).push(signal)
    a = audio(input_rate=44100, input_channels=2, output_rate=48000, **D)
    again = np.concatenate([a.push(signal), a.push(signal[:0]), a.flush()])
    assert np.array_equal(whole, again)
    split = audio(input_rate=44100, input_channels=2, output_rate=48000, **D)
    pieces = np.concatenate([split.push(signal[i:i + 1024]) for i in range(0, signal.size, 1024)])
    assert abs(pieces.size - whole.size) <= 4 and pieces.size % 2 == 0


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


@pytest.mark.parametrize("settings,message", [
    (dict(input_rate=0, input_channels=2), "bad value '0' for input_rate: must be between 1 and 384000"),
    (dict(input_rate=44100, input_channels=3), "bad value '3' for input_channels: must be between 1 and 2"),
    (dict(input_rate=44100, input_channels=2, output_rate=500000), "for output_rate"),
    (dict(input_rate=44100, input_channels=2, volume=1001), "bad value '1001' for volume: must be between 0 and 1000"),
    (dict(input_rate=44100, input_channels=2, quality="ultra"), "unknown quality 'ultra'"),
])
def test_bad_settings(settings, message):
    with pytest.raises(ValueError, match=message.replace("(", r"\(").replace(")", r"\)")):
        audio(**settings)


def test_bad_samples():
    a = audio(input_rate=8000, input_channels=2)
    with pytest.raises(ValueError, match="int16"):
        a.push(np.zeros(4, np.float32))
    with pytest.raises(ValueError, match="not whole frames of 2 channels"):
        a.push(np.zeros(3, np.int16))
    with pytest.raises(ValueError):
        a.volume = -1
    # A block whose conversion would not fit one read is refused, not truncated.
    up = audio(input_rate=1, input_channels=1, output_rate=384000, quality="defined")
    with pytest.raises(ValueError, match="push smaller blocks"):
        up.push(np.zeros(1000, np.int16))
    assert up.push(np.zeros(10, np.int16)).size > 0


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
