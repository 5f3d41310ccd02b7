"""Failures: exceptions with the result code and message; cancelling."""

import errno
import os
import pathlib

import pytest

import qetm2v
from conftest import frame_md5, stream_path


def test_missing_file_is_an_oserror(tmp_path):
    missing = str(tmp_path / "none.m2v")
    with pytest.raises(qetm2v.FileAccessError) as info:
        qetm2v.open(missing)
    e = info.value
    assert isinstance(e, OSError) and isinstance(e, qetm2v.Error)
    assert (e.code, e.message, e.filename, e.errno) == (0x80040303, "File access error.", missing, errno.ENOENT)
    assert str(e).startswith("0x80040303 File access error.")
    with pytest.raises(qetm2v.FileAccessError):
        qetm2v.is_m2v(missing)


def test_not_a_stream(tmp_path):
    junk = tmp_path / "junk.m2v"
    junk.write_bytes(os.urandom(200_000))
    assert qetm2v.is_m2v(str(junk)) is False
    assert qetm2v.is_m2v(pathlib.Path(stream_path("pal_open"))) is True
    with pytest.raises(qetm2v.Error) as info:
        qetm2v.open(str(junk))
    assert not isinstance(info.value, OSError)
    assert info.value.code & 0xFFFF0000 == 0x80040000 and info.value.message


def test_progress_runs_to_100_and_false_cancels(tmp_path):
    path = stream_path("pal_open")
    seen = []
    with qetm2v.open(path, progress=seen.append):
        pass
    assert seen[0] == 0 and seen[-1] == 100 and seen == sorted(seen)

    for stop_at in (0, 90):
        calls = []

        def cb(percent):
            calls.append(percent)
            return percent < stop_at

        with pytest.raises(qetm2v.Cancelled) as info:
            qetm2v.open(path, progress=cb)
        assert info.value.code == 0x8004030E
        assert calls[-1] == stop_at  # no event after the cancel


def test_exception_in_progress_cancels_and_is_raised():
    class Stop(Exception):
        pass

    def cb(percent):
        raise Stop(percent)

    with pytest.raises(Stop):
        qetm2v.open(stream_path("pal_open"), progress=cb)


def test_closed_reader_refuses():
    r = qetm2v.open(stream_path("pal_open"))
    f = r.frame_at(100.0)
    before = frame_md5(f)
    view, copy = f.planes()[0], f.planes(copy=True)[0]
    r.close()
    assert r.closed
    for call in (lambda: r.frame_at(0.0), r.read, lambda: r.seek(0.0), r.export_settings):
        with pytest.raises(ValueError):
            call()
    # Frames, and views of their planes, outlive their reader.
    assert frame_md5(f) == before
    del f
    assert (view == copy).all()


def test_parameters_out_of_range():
    path = stream_path("pal_open")
    for kwargs in ({"threads": -1}, {"threads": 65}, {"scan_pause": -1}, {"scan_pause": 1001}):
        with pytest.raises(ValueError):
            qetm2v.open(path, **kwargs)
    with qetm2v.open(path, threads=1, scan_pause=1000) as r:
        assert r.read().key
