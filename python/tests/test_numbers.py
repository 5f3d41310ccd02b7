"""Pictures by number: r[n], len(r), get_batch and Frame.number against
sequential reading."""

import random

import numpy as np
import pytest

import qetm2v
from conftest import frame_md5, stream_path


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
        batch = r.get_batch([12, 3, 12, -1])
        assert batch.shape == (4, 576, 720, 3) and batch.dtype == np.uint8
        for row, n in zip(batch, [12, 3, 12, count - 1]):
            assert (row == r[n].to_rgb()).all()
        assert r.get_batch([]).shape == (0, 576, 720, 3)


def test_numbers_survive_the_settings_document(pal):
    with qetm2v.open(pal) as r:
        doc = r.export_settings()
        want = frame_md5(r[42])
        count = len(r)
    with qetm2v.open(pal, settings=doc) as r:
        assert r.index_source == "restored"
        assert len(r) == count
        assert frame_md5(r[42]) == want
