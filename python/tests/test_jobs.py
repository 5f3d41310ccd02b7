"""frames(jobs=N) and get_batch(jobs=N): readers decoding stretches of the
file side by side give exactly what one reader gives, in order."""

import random

import numpy as np
import pytest

import qetm2v
from qetm2v._qetm2v import _entry_pictures
from conftest import frame_md5, stream_path


def facts(frame):
    return (frame.number, frame.time_ms, frame.duration_ms, frame.picture_type, frame.interlaced,
            frame.top_field_first, frame_md5(frame))


@pytest.mark.parametrize("name", ["pal_open", "ntsc", "conf-sony-ct1.m2v"])
def test_frames_with_jobs_are_one_readers(name):
    path = stream_path(name)
    with qetm2v.open(path) as r:
        whole = [facts(f) for f in r.frames()]
        assert len(whole) == len(r)
        for jobs in (3, 0):
            assert [facts(f) for f in r.frames(jobs=jobs)] == whole
        # A stretch in the middle, from inside a picture to a time between two.
        start, end = whole[17][1] + 0.5, whole[-9][1] - 0.25
        one = [facts(f) for f in r.frames(start, end)]
        assert 0 < len(one) < len(whole) - 20
        assert [facts(f) for f in r.frames(start, end, jobs=4)] == one


def test_get_batch_with_jobs_is_one_readers():
    path = stream_path("ntsc")
    with qetm2v.open(path) as r:
        rng = random.Random(27)
        wanted = [rng.randrange(len(r)) for _ in range(40)] + [5, 5, -1, 0, -len(r)]
        one = r.get_batch(wanted)
        for jobs in (4, 0):
            many = r.get_batch(wanted, jobs=jobs)
            assert many.shape == one.shape == (len(wanted), r.height, r.width, 3)
            assert np.array_equal(many, one)
        # Runs across an entry, around it, and within one entry's stretch.
        starts = [n for n in _entry_pictures(r) if 0 < n < len(r)]
        a, b = starts[0], starts[1]
        for numbers in (list(range(a - 3, a + 4)), [a - 1, a, b - 1, b, b + 1], [a + 1, a + 2, a + 5]):
            assert np.array_equal(r.get_batch(numbers, jobs=3), r.get_batch(numbers)), numbers
        with pytest.raises(IndexError):
            r.get_batch([1, len(r)], jobs=3)
        with pytest.raises(ValueError):
            r.get_batch([1, 2], jobs=-1)
