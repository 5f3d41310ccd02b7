"""Pictures by number: r[n], len(r), get_batch and Frame.number against
sequential reading."""

import hashlib
import random

import numpy as np
import pytest

import qetm2v
from conftest import ffmpeg_md5s, frame_md5, stream_path


def sequential(r):
    return [(f.number, f.time_ms, frame_md5(f)) for f in r.frames()]


@pytest.mark.parametrize("name", ["pal_open", "ntsc", "hd_interlaced", "conf-sony-ct1.m2v"])
def test_picture_n_is_the_nth_of_sequential_reading(name):
    path = stream_path(name)
    with qetm2v.open(path) as r:
        seq = sequential(r)
        assert len(r) == len(seq)
        assert [n for n, _, _ in seq] == list(range(len(seq)))
        rng = random.Random(7)
        picks = [rng.randrange(len(seq)) for _ in range(60)] + [0, len(seq) - 1]
        for n in picks:
            f = r[n]
            assert (f.number, frame_md5(f)) == (n, seq[n][2]), f"picture {n}"
            assert f.time_ms == pytest.approx(seq[n][1], abs=1e-6)
        # Reading on after r[n] continues with n + 1; frame_at knows numbers too.
        n = len(seq) // 2
        r[n]
        assert r.read().number == n + 1
        assert r.frame_at(seq[n][1] + 1.0).number == n


def test_index_bounds_and_batches(pal):
    with qetm2v.open(pal) as r:
        count = len(r)
        assert r[-1].number == count - 1
        for bad in (count, -count - 1):
            with pytest.raises(IndexError):
                r[bad]
        with pytest.raises(TypeError):
            r[1.5]
        with pytest.raises(IndexError):
            r.get_batch([0, count])
        assert r.get_batch([]).shape == (0, 576, 720, 3)


@pytest.mark.parametrize("key", [slice(1, 3), slice(-5, None), slice(None, None, 7), slice(30, 10, -3),
                                 slice(5, 5), slice(-1000, 4), slice(None, None, -1)])
def test_slices_are_lists_of_frames(pal, key):
    with qetm2v.open(pal) as r:
        seq = sequential(r)
        got = r[key]
        assert isinstance(got, list)
        assert [(f.number, frame_md5(f)) for f in got] == [(n, m) for n, _, m in seq[key]]


def record_pictures(r):
    """The numbers r decodes by number, in order."""
    asked = []
    decode = r._picture

    def spy(n):
        asked.append(n)
        return decode(n)

    r._picture = spy
    return asked


@pytest.mark.parametrize("fmt,shape", [("rgb24", (576, 720, 3)), ("bgr24", (576, 720, 3)), ("gray", (576, 720)),
                                       ("yuv420p", (864, 720))])
def test_get_batch_formats(pal, fmt, shape):
    want = ffmpeg_md5s(pal)
    numbers = [12, 3, 12, -1, 40, 3]
    with qetm2v.open(pal) as r:
        count = len(r)
        asked = record_pictures(r)
        batch = r.get_batch(numbers, format=fmt)
        # Each distinct picture decoded once, in ascending order.
        assert asked == sorted({n % count for n in numbers})
        del r._picture
        assert batch.shape == (len(numbers),) + shape and batch.dtype == np.uint8
        for row, n in zip(batch, numbers):
            assert (row == r[n].to_ndarray(format=fmt)).all()
            if fmt == "yuv420p":  # the decoder's bytes, as ffmpeg digests them
                assert hashlib.md5(row.tobytes()).hexdigest() == want[n % count]
        if fmt == "bgr24":
            assert (batch[..., ::-1] == r.get_batch(numbers)).all()


def test_get_batch_scales_streams_of_several_sizes_to_one():
    paths = [stream_path("pal_open"), stream_path("mpeg1_cif"), stream_path("hd_interlaced")]
    rows = []
    for p in paths:
        with qetm2v.open(p) as r:
            batch = r.get_batch([0, 5], size=(224, 160))
            assert batch.shape == (2, 160, 224, 3)
            assert (batch[1] == r[5].to_rgb(224, 160)).all()
            rows.append(batch)
    assert np.stack(rows).shape == (3, 2, 160, 224, 3)


def test_numbers_survive_the_settings_document(pal):
    with qetm2v.open(pal) as r:
        doc = r.export_settings()
        want = frame_md5(r[42])
        count = len(r)
    with qetm2v.open(pal, settings=doc) as r:
        assert r.index_source == "restored"
        assert len(r) == count
        assert frame_md5(r[42]) == want
