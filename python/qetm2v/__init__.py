"""Frame-exact access to MPEG-1/MPEG-2 video elementary streams (.m2v, .m1v).

    import qetm2v
    with qetm2v.open("film.m2v") as r:
        rgb = r.frame_at(1234.5).to_rgb()      # (H, W, 3) uint8

Opening builds the file's index (or attaches to the index another reader of
the file already holds); from then on every picture is reached exactly by
its time in milliseconds.  All times are milliseconds on the reader's
timeline, which starts at 0 with the stream's first random-access picture.
"""

import operator
import os
import warnings

import numpy as _np

from ._errors import Cancelled, DamageWarning, Error, FileAccessError, FormatError
from ._qetm2v import Frame, _Reader
from ._qetm2v import is_m2v as _is_m2v

Frame.__module__ = __name__

__all__ = ["open", "is_m2v", "Reader", "Frame", "Error", "FileAccessError", "FormatError", "Cancelled",
           "DamageWarning"]


class Reader(_Reader):
    """An open stream.  Made by qetm2v.open(); use it as a context manager.

    Facts: duration_ms, frame_rate, width, height, format, entries,
    time_base_ms, index_source, pulldown, damage.  Pictures: frame_at(t),
    frames(start_ms, end_ms) (also iter(r)), and by number r[n], len(r),
    get_batch([n, ...]); the library's own moves: seek(t, mode), read(),
    skip(ms), position_ms.  export_settings() gives the index as a document.

    A stream without any random-access entry (no intra-coded picture) has an
    index that covers no time and numbers no picture: duration_ms is 0,
    len(r) is 0 and r[n] raises IndexError; iterating it still reads every
    picture the decoder makes of the stream from its first byte, timed from 0,
    and ends with a DamageWarning.
    """

    def __len__(self):
        """The number of pictures reachable by number: those sequential reading
        delivers, as the index counts them; 0 when the index numbers none (no
        random-access entry, or restored from a document without numbers)."""
        return max(self._picture_count, 0)

    def __bool__(self):
        return True

    def __iter__(self):
        """Every picture from the start: frames()."""
        return self.frames()

    def __getitem__(self, number):
        """r[n] -> Frame: the n-th picture of sequential reading (from 0; negative
        numbers count from the end), exact, at the cost of one seek (none when
        it is the next picture)."""
        n = operator.index(number)
        count = len(self)
        if n < 0:
            n += count
        frame = self._picture(n) if 0 <= n < count else None
        if frame is None:
            if self._picture_count < 0:
                why = "it has no random-access entry" if len(self.entries) == 0 else "it was restored from a document without them"
                raise IndexError(f"no picture {number!r}: the index numbers no pictures ({why})")
            raise IndexError(f"no picture {number!r} (the stream has {count})")
        return frame

    def get_batch(self, numbers):
        """get_batch([n1, n2, ...]) -> numpy.ndarray of shape (N, H, W, 3), uint8

        The pictures r[n1], r[n2], ... as RGB (Frame.to_rgb()), in the order
        asked; each distinct picture is decoded once, in ascending order.
        """
        wanted = [operator.index(n) for n in numbers]
        count = len(self)
        wanted = [n + count if n < 0 else n for n in wanted]
        out = None
        places = {}
        for i, n in enumerate(wanted):
            places.setdefault(n, []).append(i)
        for n in sorted(places):
            rgb = self[n].to_rgb()
            if out is None:
                out = _np.empty((len(wanted),) + rgb.shape, _np.uint8)
            elif rgb.shape != out.shape[1:]:
                raise ValueError(f"picture {n} is {rgb.shape[1]}x{rgb.shape[0]}, not like the others")
            out[places[n]] = rgb
        if out is None:
            out = _np.empty((0, self.height, self.width, 3), _np.uint8)
        return out

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def frame_at(self, time_ms):
        """frame_at(time_ms) -> Frame

        The picture showing at time_ms, whole: its time_ms is the picture's own
        start (at most time_ms) and its duration_ms its full length.  Costs one
        seek to the random-access entry before time_ms and the decoding from
        there, or just reading on when time_ms lies shortly ahead.  Raises
        ValueError for a time outside [0, duration_ms).
        """
        frame = self._frame_at(time_ms)
        if frame is None:
            raise ValueError(f"no picture at {time_ms!r} ms (the stream lasts {self.duration_ms!r} ms)")
        return frame

    def frames(self, start_ms=0.0, end_ms=None):
        """frames(start_ms=0.0, end_ms=None) -> iterator of Frame

        Every picture from the one showing at start_ms on, in display order,
        until the end of the stream or the first picture starting at or after
        end_ms.  It moves the reader: do not seek or read it meanwhile.

        When it reaches the end of the stream with pictures missing (fewer
        than the index counted: the file was cut meanwhile, or the decoder
        lost some), damaged ones delivered, or no random-access entry in the
        stream, it warns with qetm2v.DamageWarning (see Reader.damage).
        """
        if end_ms is not None and end_ms <= start_ms:
            return
        frame = self._frame_at(max(start_ms, 0.0))
        delivered, last = 0, None
        while frame is not None and (end_ms is None or frame.time_ms < end_ms):
            yield frame
            delivered, last = delivered + 1, frame
            frame = self.read()
        if frame is None:
            self._warn_of_damage(delivered, last)

    def _warn_of_damage(self, delivered, last):
        damage = self.damage
        count = len(self)
        short = last is not None and last.number is not None and last.number + 1 < count
        if not (short or damage["damaged"] or damage["lost"] or damage["rejected"] or damage["no_entries"]):
            return
        text = f"{self.path}: {delivered} picture{'' if delivered == 1 else 's'} delivered"
        lost = max(damage["lost"], count - last.number - 1 if short else 0)
        if lost:
            text += f", about {lost} lost"
        if self._damage_text:
            text += ", " + self._damage_text
        warnings.warn(DamageWarning(text), stacklevel=3)

    def __reduce__(self):
        # A reader sent to another process (a spawned worker, say) opens the
        # file again there, with the same pulldown mode; while a reader holds
        # the file's index the new one attaches to it instead of scanning.
        # The position does not travel.  (A forked child needs none of this:
        # the reader it inherits works there as it is.)
        if self.closed:
            raise ValueError("a closed reader cannot be sent to another process")
        return (open, (self.path, None, 0, 0, None, self.pulldown))

    def __repr__(self):
        state = "closed" if self.closed else f"{self.width}x{self.height}, {self.duration_ms:.3f} ms"
        return f"<qetm2v.Reader {self.path!r} {state}>"


def open(path, progress=None, threads=0, scan_pause=0, settings=None, pulldown=None):  # noqa: A001 - the file-like name
    """open(path, progress=None, threads=0, scan_pause=0, settings=None, pulldown=None) -> Reader

    Opens an MPEG-1/MPEG-2 video elementary stream and builds its index.

    progress:   called as progress(percent) (0..100) while the index is built;
                returning False cancels the opening (qetm2v.Cancelled), an
                exception it raises cancels it and is raised.  Ctrl-C cancels too.
    threads:    decoder threads, 0 (automatic) to 64: the library's
                "DecoderThreads" parameter (a library without it ignores it).
    scan_pause: milliseconds, 0 to 1000, that the scan rests after each
                50 MiB piece: the "ScanPause" parameter; 0 scans at full speed.
    settings:   a document from Reader.export_settings(): the index is
                restored from it instead of scanning the file.
    pulldown:   how long pictures last, the "Pulldown" parameter: "coded"
                (one frame duration each), "honour" (the fields their
                repeat_first_field flags display) or "film" (1001/24 ms over
                regular 3:2 stretches at 29.97).  None: "film" when at least
                95 % of the pictures follow a regular 3:2 cadence, else
                "coded".  Reader.pulldown tells which.

    Failures raise qetm2v.Error, with the result code in hresult and the
    library's message in message, of a subclass that is also Python's class
    for the failure: a file that cannot be read raises qetm2v.FileAccessError,
    an OSError (FileNotFoundError, IsADirectoryError, PermissionError with
    errno and filename); one that is no MPEG-1/2 video stream raises
    qetm2v.FormatError, a ValueError.
    The GIL is released while the file is opened, sought and decoded, so
    other threads run meanwhile.
    """
    return Reader(os.fspath(path), progress, threads, scan_pause, settings, pulldown)


def is_m2v(path):
    """is_m2v(path) -> bool

    Whether the file looks like an MPEG-1/MPEG-2 video elementary stream: a
    sequence header and a group-of-pictures start code near its start.  Raises
    qetm2v.FileAccessError (an OSError) when the file cannot be read.
    """
    return _is_m2v(os.fspath(path))
