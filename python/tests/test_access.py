"""frame_at, frames(), seek, read and skip against the sequential pictures."""

import random

import pytest

import qetm2v
from conftest import frame_md5, stream_path


def sequential(path):
    with qetm2v.open(path) as r:
        return [(f.time_ms, f.duration_ms, frame_md5(f)) for f in r.frames()]


@pytest.mark.parametrize("name", ["pal_open", "ntsc", "mpeg1_cif", "hd_interlaced", "yuv422", "conf-sony-ct1.m2v",
                                  "conf-walken-repeat-sequence-aspect.m2v"])
def test_frame_at_stamps_and_inside_frames(name):
    path = stream_path(name)
    seq = sequential(path)
    rng = random.Random(15)
    picks = rng.sample(range(len(seq)), min(40, len(seq)))  # random order: backwards and forwards
    cases = []
    for i in picks:
        t, d, _ = seq[i]
        cases += [(t, i), (t + d * rng.uniform(0.01, 0.99), i), (t + d - 0.01, i)]
    with qetm2v.open(path) as r:
        for when, i in cases:
            f = r.frame_at(when)
            t, d, md5 = seq[i]
            assert (frame_md5(f), f.time_ms, f.duration_ms) == (md5, pytest.approx(t, abs=1e-6),
                                                             pytest.approx(d, abs=1e-6)), f"at {when} ms"


def test_frames_from_the_middle_and_until(pal):
    seq = sequential(pal)
    start_i, end_i = 17, 61
    with qetm2v.open(pal) as r:
        got = [(f.time_ms, frame_md5(f)) for f in
               r.frames(start_ms=seq[start_i][0] + 5.0, end_ms=seq[end_i][0])]
        assert got == [(pytest.approx(t, abs=1e-6), m) for t, _, m in seq[start_i:end_i]]
        assert list(r.frames(start_ms=100.0, end_ms=100.0)) == []
        assert list(r.frames(start_ms=r.duration_ms)) == []


def test_seek_modes(pal):
    seq = sequential(pal)
    by_time = {round(t, 3): m for t, _, m in seq}
    with qetm2v.open(pal) as r:
        entries = [float(t) for t in r.entries["time_ms"]]
        t = 1234.5
        r.seek(t, mode="key_before")
        f = r.read()
        assert f.key and f.time_ms == max(e for e in entries if e < t)
        assert frame_md5(f) == by_time[round(f.time_ms, 3)]

        r.seek(t, mode="key_at_or_after")
        f = r.read()
        assert f.key and f.time_ms == min(e for e in entries if e >= t)
        assert frame_md5(f) == by_time[round(f.time_ms, 3)]

        # The library's exact seek: the picture showing at t, stamped t, with
        # the rest of its duration; then whole pictures.
        r.seek(t)
        assert r.position_ms == pytest.approx(t)
        f = r.read()
        start = 1200.0
        assert frame_md5(f) == by_time[start]
        assert (f.time_ms, f.duration_ms) == (pytest.approx(t), pytest.approx(start + 40.0 - t))
        assert r.read().time_ms == pytest.approx(1240.0)

        r.skip(400.0)
        assert r.position_ms == pytest.approx(1680.0)
        assert frame_md5(r.read()) == by_time[1680.0]
        # frame_at after a skip into a picture still answers whole pictures.
        r.skip(10.0)
        f = r.frame_at(1725.0)
        assert (f.time_ms, frame_md5(f)) == (pytest.approx(1720.0), by_time[1720.0])
        with pytest.raises(ValueError):
            r.seek(0.0, mode="nearest")


def test_frame_at_outside_the_stream(pal):
    with qetm2v.open(pal) as r:
        for t in (-1.0, r.duration_ms, r.duration_ms + 1000.0, float("nan")):
            with pytest.raises(ValueError):
                r.frame_at(t)


def test_settings_round_trip(pal):
    seq = sequential(pal)
    with qetm2v.open(pal) as r:
        doc = r.export_settings()
        entries = r.entries
    assert doc.startswith("<?xml") or "<" in doc[:10]
    with qetm2v.open(pal, settings=doc) as r:
        assert r.index_source == "restored"
        assert (r.entries == entries).all()
        f = r.frame_at(seq[30][0] + 1.0)
        assert frame_md5(f) == seq[30][2]
