"""r[n] for the picture right after the one read last takes no seek; after
any other move (seek, skip, frame_at, the end) it is still picture n."""

import pytest

import qetm2v
from conftest import ffmpeg_md5s, frame_md5, stream_path


@pytest.mark.parametrize("name", ["pal_open", "ntsc"])
def test_next_picture_after_each_kind_of_move(name):
    path = stream_path(name)
    want = ffmpeg_md5s(path)
    with qetm2v.open(path) as r:
        count = len(r)
        period = 1000.0 / float(r.frame_rate)

        def check(n):
            f = r[n]
            assert (f.number, frame_md5(f)) == (n, want[n]), f"picture {n}"

        check(0)
        check(1)  # read on
        check(30)
        check(31)
        check(31)  # the same picture again
        r.seek(40.5 * period)  # exact, into the middle of picture 40
        check(41)
        r.skip(3.2 * period)
        check(45)
        r.seek(10 * period, mode="key_before")
        check(46)
        f = r.frame_at(60.5 * period)
        assert f.number == 60
        check(61)
        check(count - 1)
        assert r.read() is None  # the end: nothing is next
        check(count - 2)
        check(count - 1)
        r.read()
        check(5)
