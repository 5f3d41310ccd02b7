"""Iterators with cursors of their own: frames() and iter(r) are not moved by
r[n], frame_at, seek or one another."""

import random

import pytest

import qetm2v
from conftest import ffmpeg_md5s, frame_md5, stream_path


@pytest.fixture(scope="module")
def ntsc():
    path = stream_path("ntsc")
    return path, ffmpeg_md5s(path)


def test_random_access_in_the_middle_of_an_iteration(ntsc):
    path, want = ntsc
    rng = random.Random(3)
    with qetm2v.open(path) as r:
        got = []
        for i, f in enumerate(r):
            got.append(frame_md5(f))
            if i % 7 == 3:
                n = rng.randrange(len(want))
                assert frame_md5(r[n]) == want[n]
                r.frame_at(rng.uniform(0, r.duration_ms - 1))
                r.seek(rng.uniform(0, r.duration_ms - 1), mode="key_before")
                r.read()
        assert got == want


def test_iterators_do_not_interleave(ntsc):
    path, want = ntsc
    with qetm2v.open(path) as r:
        t20 = r[20].time_ms
        a, b = r.frames(), r.frames(start_ms=t20)
        # b first: zip would take one more from a before seeing b's end.
        pairs = list((x, y) for y, x in zip(b, a))
        assert [frame_md5(x) for x, _ in pairs] == want[:len(pairs)]
        assert [frame_md5(y) for _, y in pairs] == want[20:]
        # a goes on where it was, b is spent.
        assert [frame_md5(x) for x in a] == want[len(pairs):]
        assert list(b) == []
        # And the reader's own position is where r[20] left it.
        assert r.read().number == 21


def test_a_cursor_attaches_to_the_index_and_ends_with_its_reader(ntsc):
    path, want = ntsc
    r = qetm2v.open(path)
    it = r.frames()
    (cursor,) = list(r._cursors)
    assert cursor.index_source == "attached" and cursor.pulldown == r.pulldown
    assert frame_md5(next(it)) == want[0]
    r.close()
    assert cursor.closed
    with pytest.raises(ValueError):
        next(it)
    with pytest.raises(ValueError):
        r.frames()


def test_a_finished_iterator_closes_its_cursor(ntsc):
    path, want = ntsc
    with qetm2v.open(path) as r:
        assert len(list(r.frames(start_ms=r[100].time_ms))) == len(want) - 100
        assert list(r._cursors) == [] or all(c.closed for c in r._cursors)


def test_a_restored_reader_iterates_from_its_document(ntsc):
    path, want = ntsc
    with qetm2v.open(path) as r:
        doc = r.export_settings()
    with qetm2v.open(path, settings=doc) as r:
        it = iter(r)
        assert frame_md5(next(it)) == want[0]
        (cursor,) = list(r._cursors)
        assert cursor.index_source == "restored"
        assert [frame_md5(f) for f in it] == want[1:]
