"""Whole files and whole archives on Dask: pictures as a dask.array, and jobs
over many files (index, keyframes, thumbs, stats) as dask.bag work, run on
whatever scheduler is in use (a distributed.Client, local or remote).

    import qetm2v.dask as qd
    from distributed import Client
    client = Client()                                   # or Client("tcp://host:8786")
    pictures = qd.frames_array("film.m2v", size=(320, 180))
    first_second = pictures[:25].compute()              # (25, 180, 320, 3) uint8
    sheets = qd.map_files(paths, qd.thumbs).compute()

The workers read the files themselves: every worker must see them, by the
same path or through path_map.  Each chunk's task carries the file's settings
document, so a worker restores the index in milliseconds instead of scanning
the file, and refuses a copy of the file that does not match the document.
Needs Debian's python3-dask and python3-distributed; the rest of qetm2v works
without them.
"""

import os

import dask
import dask.array as _da
import dask.bag as _db
import numpy as _np

import qetm2v as _q
from ._qetm2v import _coded_pictures, _entry_pictures

__all__ = ["frames_array", "map_files", "index", "keyframes", "thumbs", "stats"]

# A chunk: the pictures of this many entries (at least; a chunk never splits one).
ENTRIES_PER_CHUNK = 4


def _mapped(path, path_map):
    """The path as a worker sees it: path_map is a callable, or a dict of
    path prefixes to replace (the longest that matches wins)."""
    path = os.fspath(path)
    if path_map is None:
        return path
    if callable(path_map):
        return os.fspath(path_map(path))
    for prefix in sorted(path_map, key=len, reverse=True):
        if path.startswith(prefix):
            return path_map[prefix] + path[len(prefix):]
    return path


def _open_restored(path, settings, pulldown):
    """The file opened from its settings document; an error when the reader
    refused the document (another file, or another copy of it)."""
    r = _q.open(path, settings=settings, pulldown=pulldown)
    if r.index_source != "restored":
        r.close()
        # The library's file format error: the document is not of this file.
        raise _q.Error(0x80040304, "the settings document does not match this copy of the file", path)
    return r


def _chunk(path, settings, pulldown, begin, end, size, fmt):
    with _open_restored(path, settings, pulldown) as r:
        frames = [r[n] for n in range(begin, end)]
        if fmt == "gray8":
            return _np.stack([f.planes()[0] for f in frames])
        return _np.stack([f.to_rgb(*size) if size else f.to_rgb() for f in frames])


def frames_array(path, size=None, format="rgb24", pulldown=None, entries_per_chunk=ENTRIES_PER_CHUNK,
                 path_map=None):  # noqa: A002 - the name the other readers use
    """frames_array(path, size=None, format="rgb24", ...) -> dask.array

    Every picture of the file in sequential reading's order: shape (pictures,
    H, W, 3) uint8 for "rgb24" (as Frame.to_rgb(), scaled to size=(width,
    height) when given), (pictures, H, W) for "gray8" (the luma plane).  One
    chunk per run of entries_per_chunk entries.  The file is indexed here,
    once; the chunks' tasks carry its settings document.  path_map: how the
    workers see the path (see map_files).
    """
    if format not in ("rgb24", "gray8"):
        raise ValueError('format must be "rgb24" or "gray8"')
    with _q.open(path, pulldown=pulldown) as r:
        settings = r.export_settings()
        pulldown = r.pulldown
        count = len(r)
        starts = [n for n in _entry_pictures(r) if 0 < n < count]
        width, height = size if size else (r.width, r.height)
    bounds = [0] + starts[entries_per_chunk - 1::entries_per_chunk] + [count]
    bounds = sorted(set(bounds))
    worker_path = _mapped(path, path_map)
    shape = (height, width, 3) if format == "rgb24" else (height, width)
    chunks = []
    for begin, end in zip(bounds, bounds[1:]):
        task = dask.delayed(_chunk, pure=True)(worker_path, settings, pulldown, begin, end, size, format)
        chunks.append(_da.from_delayed(task, shape=(end - begin,) + shape, dtype=_np.uint8))
    if not chunks:
        return _da.zeros((0,) + shape, dtype=_np.uint8)
    return _da.concatenate(chunks, axis=0)


def map_files(paths, fn, path_map=None, **kwargs):
    """map_files(paths, fn, path_map=None, **kwargs) -> dask.bag

    fn(path, **kwargs) for every file, one task each, in the order given:
    a bag to .compute() (or to map and fold further) on the scheduler in
    use.  path_map turns each path into the one the workers see: a callable,
    or a dict of prefixes ({"/home/me/films/": "/mnt/films/"}).
    """
    mapped = [_mapped(p, path_map) for p in paths]
    if not mapped:
        return _db.from_sequence([], npartitions=1)
    return _db.from_sequence(mapped, npartitions=len(mapped)).map(fn, **kwargs)


def index(path, pulldown=None):
    """The file's settings document (Reader.export_settings()): keep it to
    open the file later without scanning."""
    with _q.open(path, pulldown=pulldown) as r:
        return r.export_settings()


def keyframes(path, pulldown=None):
    """{"path", "number" (int64), "time_ms" (float64)}: the random-access
    entries, each by the number and time of its first picture."""
    with _q.open(path, pulldown=pulldown) as r:
        numbers = _np.array([n for n in _entry_pictures(r) if n < len(r)], dtype=_np.int64)
        times = _np.array([r[int(n)].time_ms for n in numbers], dtype=_np.float64)
    return {"path": os.fspath(path), "number": numbers, "time_ms": times}


def thumbs(path, columns=5, width=192, pulldown=None):
    """A contact sheet: one picture per random-access entry, width pixels
    wide at the display aspect, columns to a row, as an (H, W, 3) uint8
    array (black where the last row is short)."""
    with _q.open(path, pulldown=pulldown) as r:
        aspect = r.format.get("aspect")
        ratio = r.height / r.width
        if isinstance(aspect, str) and ":" in aspect:
            num, den = (int(v) for v in aspect.split(":"))
            ratio = den / num
        height = max(2, int(round(width * ratio / 2)) * 2)
        pictures = [r[int(n)].to_rgb(width, height) for n in _entry_pictures(r) if n < len(r)]
    rows = max(1, -(-len(pictures) // columns))
    sheet = _np.zeros((rows * height, columns * width, 3), _np.uint8)
    for i, p in enumerate(pictures):
        y, x = divmod(i, columns)
        sheet[y * height:(y + 1) * height, x * width:(x + 1) * width] = p
    return sheet


def stats(path, pulldown=None):
    """{"path", "type" (S1: I, P, B or D), "size" (bytes, int64), "time_ms",
    "duration_ms" (float64)}: every coded picture as the compressed delivery
    gives it, in coding order; a table of numpy arrays, no pandas needed."""
    table = _coded_pictures(os.fspath(path), None, pulldown)
    table["path"] = os.fspath(path)
    return table
