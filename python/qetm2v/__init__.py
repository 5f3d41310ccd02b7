"""Frame-exact access to MPEG-1/MPEG-2 video, bare (.m2v, .m1v) or in program
and transport streams (.mpg, .vob, .ts, .m2ts).

    import qetm2v
    with qetm2v.open("film.m2v") as r:
        rgb = r.frame_at(1234.5).to_rgb()      # (H, W, 3) uint8

Opening builds the file's index (or attaches to the index another reader of
the file already holds); from then on every picture is reached exactly by
its time in milliseconds.  All times are milliseconds on the reader's
timeline, which starts at 0 with the stream's first random-access picture.
"""

import json
import operator
import os
import warnings
import weakref
from fractions import Fraction

import numpy as _np

from . import _errors
from ._errors import Cancelled, DamageWarning, Error, FileAccessError, FormatError
from ._qetm2v import Frame, _PartFrames, _Reader, _batch_rgb
from ._qetm2v import is_m2v as _is_m2v

Frame.__module__ = __name__

__all__ = ["open", "is_m2v", "Reader", "Frame", "Error", "FileAccessError", "FormatError", "Cancelled",
           "DamageWarning"]


def _ratio(text):
    """"16:15" -> Fraction(16, 15); None stays None."""
    if text is None:
        return None
    num, den = text.split(":")
    return Fraction(int(num), int(den))


def _format_fact(key, doc):
    return property(lambda self: self.format[key], doc=doc)


class Reader(_Reader):
    """An open stream.  Made by qetm2v.open(); use it as a context manager.

    Facts: duration_ms, frame_rate, average_rate, width, height,
    sample_aspect_ratio, display_aspect_ratio, field_order, codec, profile,
    level, chroma, format, entries, time_base_ms, index_source, sharing
    (sharing_reason, builder_pid), pulldown, damage; timestamps, durations and
    key_frames (numpy arrays, found without decoding).  Pictures: frame_at(t),
    frames(start_ms, end_ms) and iter(r) (each iterator with a cursor of its
    own), and by number r[n], r[a:b:c], len(r), get_batch([n, ...]); the
    library's own moves: seek(t, mode), read(), skip(ms), position_ms.
    export_settings() gives the index as a document.

    A stream without any random-access entry (no intra-coded picture) has an
    index that covers no time and numbers no picture: duration_ms is 0,
    len(r) is 0 and r[n] raises IndexError; iterating it still reads every
    picture the decoder makes of the stream from its first byte, timed from 0,
    and ends with a DamageWarning.
    """

    def __init__(self, path, progress=None, threads=0, scan_pause=0, settings=None, pulldown=None, stream=0,
                 cache=True):
        super().__init__(path, progress, threads, scan_pause, settings, pulldown, stream, cache)
        # What a cursor of its own needs to open the file the same way: the
        # request (auto stays auto, to meet the same shared index).
        self._threads = threads
        self._settings = settings
        self._stream = stream
        self._cache = cache
        self._pulldown_asked = pulldown
        self._times = None
        self._cursors = weakref.WeakSet()
        self._met = {}  # the most the iterators' cursors met, by key of damage

    def close(self):
        """Closes the file, and the cursors of its iterators; frames already read stay valid."""
        for cursor in list(self._cursors):
            cursor.close()
        super().close()

    # ---- facts --------------------------------------------------------------

    @property
    def damage(self):
        """What reading met that the decoder could not make whole, from the
        opening on, this reader's and its iterators' alike (the most any of
        them met, by key): damaged, lost, rejected, no_entries; see
        _Reader.damage.  All 0 / False for a clean stream."""
        tally = _Reader.damage.__get__(self)
        return {key: max(value, self._met.get(key, value)) for key, value in tally.items()}

    def _absorb(self, damage):
        for key, value in damage.items():
            self._met[key] = max(value, self._met.get(key, value))

    @property
    def format(self):
        """The video format as a dict, key for key and value for value the
        "format" of `qetm2v info --json`: codec, profile, level (names, None
        for MPEG-1), width, height, display_aspect and sample_aspect ("4:3"),
        frame_rate (a float) with frame_rate_num / frame_rate_den and
        frame_rate_exact ({"num", "den"}), chroma ("4:2:0"), interlaced,
        field_order, bitrate (= file_bitrate: the file's size over its
        duration), max_bitrate (the sequence header's); and under
        "container" the info's "container" object: kind ("es", "ps", "ts"...),
        name, stream (the PID or stream_id served), streams (each with id,
        codec, stream_type), continuity_errors, sync_losses, dropped_packets
        (None unless this reader scanned the file), first_pts (90 kHz)."""
        return json.loads(self._format_json) or {}

    @property
    def frame_rate(self):
        """Frames per second of the sequence header, a Fraction (30000/1001), as
        PyAV's and ffprobe's rates; None when unknown."""
        f = self.format
        return Fraction(f["frame_rate_num"], f["frame_rate_den"]) if f.get("frame_rate_num") else None

    @property
    def average_rate(self):
        """Pictures per second over the whole timeline, a Fraction (24000/1001
        for film read with pulldown="film"); the nearest with a denominator of
        at most 1001.  The frame rate when the count is unknown."""
        count, duration = self._picture_count, self.duration_ms
        if count <= 0 or not duration > 0:
            return self.frame_rate
        return Fraction(count * 1000.0 / duration).limit_denominator(1001)

    @property
    def sample_aspect_ratio(self):
        """The pixels' shape, width over height, a Fraction (16/15 for 4:3 PAL); None when unknown."""
        return _ratio(self.format.get("sample_aspect"))

    @property
    def display_aspect_ratio(self):
        """The picture's shape on display, a Fraction (4/3); None when unknown."""
        return _ratio(self.format.get("display_aspect"))

    codec = _format_fact("codec", '"mpeg1video" or "mpeg2video".')
    profile = _format_fact("profile", 'The MPEG-2 profile\'s name ("Main", "4:2:2"...); None for MPEG-1.')
    level = _format_fact("level", 'The MPEG-2 level\'s name ("Main", "High"...); None for MPEG-1.')
    chroma = _format_fact("chroma", '"4:2:0", "4:2:2" or "4:4:4".')
    field_order = _format_fact(
        "field_order", '"progressive", "tff" or "bff": how the first picture is coded, as ffprobe tells it (in a '
        "container, how most of the stream's pictures are, as the scan counted them).")

    # ---- picture times, without decoding -------------------------------------

    def _picture_times_once(self):
        if self._times is None:
            starts, durations = self._picture_times()
            starts.flags.writeable = False
            durations.flags.writeable = False
            self._times = (starts, durations)
        return self._times

    @property
    def timestamps(self):
        """Every picture's time stamp on the timeline (ms), one per picture of
        sequential reading in its order (r[n]'s time_ms is timestamps[n]), in the
        reader's pulldown mode: a read-only numpy float64 array.  Equal to the
        times read() gives, found from the index and a pass over the pictures'
        headers without decoding: the first ask reads the file once, later ones
        give the same array.  The reader's position does not move."""
        return self._picture_times_once()[0]

    @property
    def durations(self):
        """Every picture's duration (ms), as timestamps: a read-only numpy float64 array."""
        return self._picture_times_once()[1]

    @property
    def key_frames(self):
        """The picture numbers of the random-access entries (each one's first
        picture, as r[n] numbers them), a numpy int64 array: from the index, or
        for an index restored from a document without numbers, from the
        pictures' times (-1 where an entry's time starts no picture)."""
        return self._key_frames()

    # ---- pictures by number -------------------------------------------------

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

    def _numbers(self, numbers):
        """Picture numbers as asked (negative ones from the end), checked."""
        count = len(self)
        out = []
        for number in numbers:
            n = operator.index(number)
            if n < 0:
                n += count
            if not 0 <= n < count:
                if self._picture_count < 0:
                    why = ("it has no random-access entry" if len(self.entries) == 0 else
                           "it was restored from a document without them")
                    raise IndexError(f"no picture {number!r}: the index numbers no pictures ({why})")
                raise IndexError(f"no picture {number!r} (the stream has {count})")
            out.append(n)
        return out

    def _decoded_once(self, wanted):
        """{n: Frame} for the distinct numbers of wanted, decoded in ascending order."""
        frames = {}
        for n in sorted(set(wanted)):
            frame = self._picture(n)
            if frame is None:
                raise IndexError(f"no picture {n!r} (the stream has {len(self)})")
            frames[n] = frame
        return frames

    def __getitem__(self, key):
        """r[n] -> Frame: the n-th picture of sequential reading (from 0; negative
        numbers count from the end), exact, at the cost of one seek (none when
        it is the next picture).  r[a:b:c] -> [Frame, ...]: the pictures of the
        slice, as Python slices a list, each decoded once in ascending order."""
        if isinstance(key, slice):
            wanted = range(*key.indices(len(self)))
            frames = self._decoded_once(wanted)
            return [frames[n] for n in wanted]
        (n,) = self._numbers([key])
        frame = self._picture(n)
        if frame is None:
            raise IndexError(f"no picture {key!r} (the stream has {len(self)})")
        return frame

    def get_batch(self, numbers, size=None, format="rgb24", jobs=1):  # noqa: A002 - PyAV's and decord's name
        """get_batch([n1, n2, ...], size=None, format="rgb24", jobs=1) -> numpy.ndarray, uint8

        The pictures r[n1], r[n2], ... in the order asked, as one array: (N, H,
        W, 3) for "rgb24" or "bgr24", (N, H, W) for "gray", (N, H * 3 / 2, W)
        for "yuv420p" (Frame.to_ndarray's shapes).  size=(W, H) scales every
        picture to it, so streams of several sizes stack; without it they must
        all have the stream's size.  Each distinct picture is decoded once, in
        ascending order, and converted straight into the array.

        jobs > 1 (0: one per core) decodes RGB pictures of the stream's own size
        with that many readers of the file side by side, each over a stretch of
        entries, on threads that do not hold the GIL; the result is the same.
        (Other formats and sizes are read by this reader alone.)
        """
        wanted = self._numbers(numbers)
        width, height = size if size is not None else (self.width, self.height)
        places = {}
        for i, n in enumerate(wanted):
            places.setdefault(n, []).append(i)
        jobs = _jobs(jobs)
        if jobs != 1 and len(places) > 1 and format == "rgb24" and (width, height) == (self.width, self.height):
            distinct = sorted(places)
            for n in distinct:
                if not 0 <= n < len(self):
                    raise IndexError(f"no picture {n!r} (the stream has {len(self)})")
            # Each picture is converted straight into its first place.
            out = _batch_rgb(self, distinct, [places[n][0] for n in distinct], len(wanted), jobs)
            for n in distinct:
                first, *others = places[n]
                for i in others:
                    out[i] = out[first]
            return out
        out = _np.empty((len(wanted),) + tuple(Frame._shape(format, width, height)), _np.uint8)
        for n in sorted(places):
            frame = self._picture(n)
            if frame is None:
                raise IndexError(f"no picture {n!r} (the stream has {len(self)})")
            if size is None and (frame.width, frame.height) != (width, height):
                raise ValueError(f"picture {n} is {frame.width}x{frame.height}, not {width}x{height}: pass size=")
            first, *others = places[n]
            frame._convert_into(out[first], format, width, height)
            for i in others:
                out[i] = out[first]
        return out

    # ---- pictures by time ---------------------------------------------------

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

    def _cursor(self):
        """A reader of its own on the same file, opened as this one was: it
        attaches to the index this one holds (or restores it from the same
        settings document), so it costs milliseconds and no scan."""
        if self.closed:
            raise ValueError("the reader is closed")
        # It attaches to this reader's index: the cache has nothing to add.
        cursor = Reader(self.path, None, self._threads, 0, self._settings, self._pulldown_asked, self._stream, False)
        if (cursor._picture_count, len(cursor.entries)) != (self._picture_count, len(self.entries)):
            # The file is no longer the one this reader indexed (rewritten,
            # cut or grown): a new opening indexes it as it is now, and its
            # pictures would not be this reader's.
            cursor.close()
            raise _errors.from_library(_errors.FILE_ACCESS, "The file changed since it was opened.", self.path)
        self._cursors.add(cursor)
        return cursor

    def frames(self, start_ms=0.0, end_ms=None, jobs=1):
        """frames(start_ms=0.0, end_ms=None, jobs=1) -> iterator of Frame

        Every picture from the one showing at start_ms on, in display order,
        until the end of the stream or the first picture starting at or after
        end_ms.  The iterator has a cursor of its own (a second reader on the
        same index): r[n], frame_at, seek and other iterators do not move it.
        Closing the reader ends it.

        When it reaches the end of the stream with pictures missing (fewer
        than the index counted: the decoder lost some), damaged ones
        delivered, or no random-access entry in the stream, it warns with
        qetm2v.DamageWarning (see Reader.damage).  A file rewritten, cut or
        grown since the reader opened raises FileAccessError: the iterator's
        reader would index it anew.

        jobs > 1 (0: one per core) decodes the pictures after the first with
        that many more readers of the file side by side, each over a stretch
        of entries, and hands them on in order: the same frames, with a few
        stretches in memory at a time.
        """
        jobs = _jobs(jobs)
        if end_ms is not None and end_ms <= start_ms:
            return iter(())
        return _frames(self, self._cursor(), max(start_ms, 0.0), end_ms, jobs)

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
        # file again there, with the same pulldown request; while a reader holds
        # the file's index the new one attaches to it instead of scanning.
        # The position does not travel.  (A forked child needs none of this:
        # the reader it inherits works there as it is.)
        if self.closed:
            raise ValueError("a closed reader cannot be sent to another process")
        return (open, (self.path, None, 0, 0, None, self._pulldown_asked, self._stream, self._cache))

    def __repr__(self):
        state = "closed" if self.closed else f"{self.width}x{self.height}, {self.duration_ms:.3f} ms"
        return f"<qetm2v.Reader {self.path!r} {state}>"


def _jobs(jobs):
    jobs = operator.index(jobs)
    if jobs < 0:
        raise ValueError("jobs must be 0 (one per core) or more")
    return jobs


def _frames(reader, cursor, start_ms, end_ms, jobs=1):
    try:
        frame = cursor._frame_at(start_ms)
        if jobs != 1 and frame is not None and frame.number is not None:
            parts = _PartFrames(cursor, frame.number + 1, _np.inf if end_ms is None else float(end_ms), jobs)
            if parts.parallel:
                if end_ms is None or frame.time_ms < end_ms:
                    yield frame
                    frame = parts.next()
                    while frame is not None:
                        yield frame
                        frame = parts.next()
                return
        delivered, last = 0, None
        while frame is not None and (end_ms is None or frame.time_ms < end_ms):
            yield frame
            delivered, last = delivered + 1, frame
            frame = cursor.read()
        if frame is None:
            cursor._warn_of_damage(delivered, last)
    finally:
        if not cursor.closed:
            reader._absorb(cursor.damage)
            cursor.close()


def open(path, progress=None, threads=0, scan_pause=0, settings=None, pulldown=None, stream=0,  # noqa: A001
         cache=True):
    """open(path, progress=None, threads=0, scan_pause=0, settings=None, pulldown=None, stream=0,
         cache=True) -> Reader

    Opens an MPEG-1/MPEG-2 video stream, bare or in a program or transport
    stream (.mpg, .vob, .ts, .m2ts), and builds its index.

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
                repeat_first_field flags display), "film" (1001/24 ms over
                regular 3:2 stretches at 29.97) or "auto" (the default, also
                for None): "film" when at least 95 % of the pictures follow a
                regular 3:2 cadence, else "coded", as the scan that builds the
                index finds it (the file is read once).  Reader.pulldown tells
                which.
    stream:     in a container, the video stream to read: its PID (transport
                stream) or PES stream_id (program stream); 0 takes the first
                MPEG-1/2 video stream.  The "VideoStream" parameter.
    cache:      restore the index from the index cache that qetm2v keeps
                (QETM2V_CACHE_DIR, else $XDG_CACHE_HOME/qetm2v, else
                ~/.cache/qetm2v), and keep it there after a scan; False (or
                QETM2V_NO_CACHE=1) neither reads nor writes it.  A cached
                index is only used for the very file it was made of, and the
                library checks it as any settings document.

    Failures raise qetm2v.Error, with the result code in hresult and the
    library's message in message, of a subclass that is also Python's class
    for the failure: a file that cannot be read raises qetm2v.FileAccessError,
    an OSError (FileNotFoundError, IsADirectoryError, PermissionError with
    errno and filename); one that is no MPEG-1/2 video stream raises
    qetm2v.FormatError, a ValueError.
    The GIL is released while the file is opened, sought and decoded, so
    other threads run meanwhile.
    """
    return Reader(os.fspath(path), progress, threads, scan_pause, settings, pulldown, stream, cache)


def is_m2v(path):
    """is_m2v(path) -> bool

    Whether the file looks like an MPEG-1/MPEG-2 video elementary stream: a
    sequence header and a group-of-pictures start code near its start.  Raises
    qetm2v.FileAccessError (an OSError) when the file cannot be read.
    """
    return _is_m2v(os.fspath(path))
