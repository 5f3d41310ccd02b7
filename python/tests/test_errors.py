"""Failures: exceptions with the result code and message; cancelling."""

import ast
import errno
import os
import pathlib

import pytest

import qetm2v
from conftest import frame_md5, stream_path


def unreadable_as_nobody(path):
    """What opening path raises in a child that runs as the user nobody (this
    suite runs as root, whom no permission stops): (class names, errno, str)."""
    rfd, wfd = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.setgid(65534)
            os.setuid(65534)
            try:
                qetm2v.open(path)
                out = "opened"
            except Exception as e:  # reported to the parent
                out = repr(([c.__name__ for c in type(e).__mro__], e.errno, str(e)))
            os.write(wfd, out.encode())
        finally:
            os._exit(0)
    os.close(wfd)
    with os.fdopen(rfd) as f:
        out = f.read()
    os.waitpid(pid, 0)
    return out


@pytest.mark.parametrize("case,cls,number,text", [
    ("missing", FileNotFoundError, errno.ENOENT, "No such file or directory"),
    ("directory", IsADirectoryError, errno.EISDIR, "Is a directory"),
    ("under_a_file", NotADirectoryError, errno.ENOTDIR, "Not a directory"),
])
def test_unreadable_paths_are_python_oserrors(tmp_path, case, cls, number, text):
    path = {"missing": tmp_path / "nope.m2v", "directory": tmp_path,
            "under_a_file": pathlib.Path(stream_path("pal_open")) / "x.m2v"}[case]
    for call in (qetm2v.open, qetm2v.is_m2v):
        with pytest.raises(cls) as info:
            call(path)
        e = info.value
        assert isinstance(e, qetm2v.Error) and isinstance(e, qetm2v.FileAccessError) and isinstance(e, OSError)
        assert (e.errno, e.filename, e.strerror) == (number, str(path), os.strerror(number))
        assert (e.hresult, e.code, e.message) == (0x80040303, 0x80040303, "File access error.")
        assert str(e) == f"{text}: {str(path)!r}"


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root to run a child as another user")
def test_a_file_this_user_may_not_read_is_a_permission_error(tmp_path):
    private = tmp_path / "private.m2v"
    private.write_bytes(pathlib.Path(stream_path("pal_open")).read_bytes()[:100_000])
    private.chmod(0o600)
    tmp_path.chmod(0o755)
    names, number, text = ast.literal_eval(unreadable_as_nobody(str(private)))
    assert "PermissionError" in names and "FileAccessError" in names and "Error" in names
    assert (number, text) == (errno.EACCES, f"Permission denied: {str(private)!r}")


def test_a_fifo_or_device_is_refused_at_once_as_no_regular_file(tmp_path):
    fifo = str(tmp_path / "fifo.m2v")
    os.mkfifo(fifo)  # nobody writes to it: opening it must not wait for a writer
    for path in (fifo, "/dev/null"):
        for call in (qetm2v.open, qetm2v.is_m2v):
            with pytest.raises(qetm2v.FileAccessError) as info:
                call(path)
            e = info.value
            assert e.errno is None and not isinstance(e, FileNotFoundError)
            assert (e.hresult, e.filename, e.strerror) == (0x80040303, path, "not a regular file")
            assert str(e) == f"not a regular file: {path!r}"


@pytest.mark.parametrize("content", [os.urandom(200_000), b"", b"\x89PNG\r\n\x1a\n" + bytes(5000)])
def test_not_a_stream_is_a_format_error(tmp_path, content):
    junk = tmp_path / "junk.bin"
    junk.write_bytes(content)
    if content:  # the library's stream recognition refuses an empty file as unreadable
        assert qetm2v.is_m2v(str(junk)) is False
    with pytest.raises(ValueError) as info:
        qetm2v.open(junk)
    e = info.value
    assert isinstance(e, qetm2v.FormatError) and isinstance(e, qetm2v.Error) and not isinstance(e, OSError)
    assert e.hresult in (0x80040304, 0x80040305) and e.message and e.filename == str(junk)
    assert str(e) == f"not an MPEG-1/2 video stream: {str(junk)!r}"


@pytest.mark.parametrize("hresult,message,cls,text", [
    # A message of the library's own says more than the fixed one: it follows.
    (0x80040303, "Not a regular file.", qetm2v.FileAccessError, "not a regular file: 'f'"),
    (0x80040305, "No MPEG-1/2 video stream in the transport stream.", qetm2v.FormatError,
     "not an MPEG-1/2 video stream: 'f' (no MPEG-1/2 video stream in the transport stream)"),
    (0x80040302, "Memory error.", MemoryError, "out of memory: 'f'"),
    (0x80040301, "Busy error.", qetm2v.Error, "busy error: 'f'"),
    (0x80040300, "Unexpected error.", qetm2v.Error, "unexpected error: 'f'"),
])
def test_library_messages_after_the_python_text(hresult, message, cls, text):
    from qetm2v._errors import from_library
    e = from_library(hresult, message, "f")
    assert isinstance(e, cls) and isinstance(e, qetm2v.Error)
    assert (str(e), e.hresult, e.message) == (text, hresult, message)


def test_is_m2v_of_a_stream():
    assert qetm2v.is_m2v(pathlib.Path(stream_path("pal_open"))) is True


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
        assert info.value.hresult == 0x8004030E and str(info.value) == f"opening cancelled: {path!r}"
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


def _rewrite_in_place(path, data):
    """What an encoder writing to the same name does: the same inode, new bytes."""
    inode = os.stat(path).st_ino
    with open(path, "r+b") as f:
        f.truncate(0)
        f.write(data)
    assert os.stat(path).st_ino == inode


def test_a_file_rewritten_in_place_under_a_holder(tmp_path):
    path = str(tmp_path / "clip.m2v")
    with open(stream_path("pal_open"), "rb") as f:
        first = f.read()
    with open(stream_path("ntsc"), "rb") as f:
        second = f.read()
    with open(path, "wb") as f:
        f.write(first)
    holder = qetm2v.open(path)
    before = (len(holder), holder.duration_ms)
    assert holder.read() is not None
    _rewrite_in_place(path, second)

    # A new opening is of the file as it is now, not of the holder's index.
    with qetm2v.open(stream_path("ntsc")) as truth, qetm2v.open(path) as fresh:
        assert (len(fresh), fresh.duration_ms) == (len(truth), truth.duration_ms)
        assert (len(fresh), fresh.duration_ms) != before
        assert frame_md5(fresh[len(fresh) - 1]) == frame_md5(truth[len(truth) - 1])

    # The holder says so instead of handing out the other file's pictures.
    for attempt in (lambda: holder.read(), lambda: holder.seek(1000.0), lambda: holder[len(holder) - 1]):
        with pytest.raises(qetm2v.FileAccessError) as info:
            attempt()
        assert info.value.code == 0x80040303
        assert "changed since it was opened" in str(info.value)
    holder.close()
