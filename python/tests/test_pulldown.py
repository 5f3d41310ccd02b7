"""pulldown=: the three modes on a stream whose flags make a 3:2 cadence
(conf-sony-ct1: field pairs and repeated-field frames by turns), against
ffprobe's per-frame durations, and the default the cadence picks."""

import subprocess

import pytest

import qetm2v
from conftest import stream_path


def ffprobe_durations_ms(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_frames", "-show_entries", "frame=pkt_duration_time",
                          "-of", "csv=p=0", path], capture_output=True, text=True, check=True).stdout
    return [float(line.split(",")[0]) * 1000.0 for line in out.splitlines() if line[:1].isdigit()]


def test_modes_time_the_pictures_as_their_flags_say():
    path = stream_path("conf-sony-ct1.m2v")
    honoured = ffprobe_durations_ms(path)
    frame = min(honoured)
    with qetm2v.open(path, pulldown="honour") as r:
        assert r.pulldown == "honour"
        got = [f.duration_ms for f in r.frames()]
    assert got == pytest.approx(honoured, abs=0.001)
    with qetm2v.open(path, pulldown="coded") as r:
        # One frame per picture header: a field pair lasts two, a frame
        # (one repeating a field too, 1.5 honoured) one.
        coded = [f.duration_ms for f in r.frames()]
    assert len(coded) == len(honoured)
    assert all(abs(c - frame) < 0.001 or abs(c - 2 * frame) < 0.001 for c in coded)
    assert any(abs(c - 2 * frame) < 0.001 for c in coded)
    assert all(abs(c - frame) < 0.001 for c, h in zip(coded, honoured) if abs(h - 1.5 * frame) < 0.002)
    with qetm2v.open(path) as r:
        # In cadence throughout: the default is film, 1.25 frames a picture.
        assert r.pulldown == "film"
        assert [f.duration_ms for f in r.frames()] == pytest.approx([frame * 1.25] * len(honoured), abs=0.002)


def test_no_pulldown_defaults_to_coded_and_bad_modes_are_refused():
    path = stream_path("pal_open")
    with qetm2v.open(path) as r:
        assert r.pulldown == "coded"
    for bad in ("Film", "", "honor"):
        with pytest.raises(ValueError):
            qetm2v.open(path, pulldown=bad)
