"""Exceptions raised by qetm2v.

Every failure the library reports is a ``qetm2v.Error`` and, where Python has
a class for the same failure, also that class: a missing file is a
``FileNotFoundError``, a file that is no MPEG-1/2 video stream a
``ValueError``.  The messages read as Python's do; the library's result code
stays in ``hresult`` and its own English message in ``message``.
"""

import errno as _errno
import os

FILE_ACCESS = 0x80040303
CANCELLED = 0x8004030E
MEMORY = (0x80040302, 0x8007000E)
NOT_A_STREAM = (0x80040304, 0x80040305)

# The fixed messages of the library's result codes: they say no more than the
# class and its text here do, so they are left out of str(error).
_FIXED = {
    0x80040300: "Unexpected error.",
    0x80040302: "Memory error.",
    FILE_ACCESS: "File access error.",
    0x80040304: "File format error.",
    0x80040305: "Video format unsupported.",
    CANCELLED: "File Open is cancelled",
}


class Error(Exception):
    """A failure reported by the library.

    ``hresult`` is its result code (e.g. ``0x80040305``; ``code`` is the same),
    ``message`` the library's English message (e.g. ``"Video format
    unsupported."``), ``filename`` the file concerned or None.  ``str()`` is
    the text of the failure, as Python words its own.
    """

    def __init__(self, text, hresult=0x80040300, message="", filename=None):
        super().__init__(text)
        self._text = text
        self.hresult = hresult
        self.message = message
        self.filename = filename

    @property
    def code(self):
        return self.hresult

    def __str__(self):
        return self._text


class FileAccessError(Error, OSError):
    """The file could not be read (result code 0x80040303); also an OSError.

    ``errno`` and ``strerror`` tell why when the operating system knows
    (ENOENT for a missing file); for a FIFO, socket or device ``errno`` is None
    and ``strerror`` is "not a regular file"; else both are None.  A missing file, a
    directory and a file this user may not read raise the subclasses that are
    also FileNotFoundError, IsADirectoryError and PermissionError (and
    NotADirectoryError for a path through a file).
    """

    def __init__(self, text, hresult=FILE_ACCESS, message="", filename=None, os_errno=0, reason=None):
        OSError.__init__(self, os_errno or None, os.strerror(os_errno) if os_errno else reason, filename)
        self._text = text
        self.hresult = hresult
        self.message = message

    __str__ = Error.__str__


class FileNotFound(FileAccessError, FileNotFoundError):
    """No file at the path (ENOENT)."""


class IsADirectory(FileAccessError, IsADirectoryError):
    """The path names a directory (EISDIR)."""


class NotADirectory(FileAccessError, NotADirectoryError):
    """A part of the path before its last is not a directory (ENOTDIR)."""


class PermissionDenied(FileAccessError, PermissionError):
    """This user may not read the file (EACCES, EPERM)."""


class FormatError(Error, ValueError):
    """The file is no MPEG-1/2 video stream the library can serve; also a ValueError."""


class Cancelled(Error):
    """The opening was cancelled from the progress callback (0x8004030E)."""


class OutOfMemory(Error, MemoryError):
    """The library ran out of memory; also a MemoryError."""


_BY_ERRNO = {
    _errno.ENOENT: FileNotFound,
    _errno.ENOTDIR: NotADirectory,
    _errno.EISDIR: IsADirectory,
    _errno.EACCES: PermissionDenied,
    _errno.EPERM: PermissionDenied,
}


def _sentence_part(message):
    """"Video format unsupported." -> "video format unsupported"."""
    text = message.strip().rstrip(".")
    if text[:1].isupper() and not text[1:2].isupper():
        text = text[0].lower() + text[1:]
    return text


def from_library(hresult, message, filename=None, os_errno=0, reason=None):
    """The exception for a failure the library reported: result code, the
    library's message, the file concerned (or None) and, for a file that
    could not be read, the errno the operating system gives for it or, when
    it gives none, a reason of the module's ("not a regular file")."""
    own = _sentence_part(message) if message and message != _FIXED.get(hresult) else ""
    kwargs = {}
    if hresult == FILE_ACCESS:
        cls = _BY_ERRNO.get(os_errno, FileAccessError)
        if os_errno:
            text = os.strerror(os_errno)
        else:
            text, own = reason or own or "cannot read the file", ""
        kwargs["os_errno"] = os_errno
        kwargs["reason"] = reason
    elif hresult in NOT_A_STREAM:
        cls, text = FormatError, "not an MPEG-1/2 video stream"
    elif hresult == CANCELLED:
        cls, text = Cancelled, "opening cancelled"
    elif hresult in MEMORY:
        cls, text = OutOfMemory, "out of memory"
    else:
        cls, text, own = Error, own or _sentence_part(_FIXED[0x80040300]), ""
    if filename is not None:
        text += f": {filename!r}"
    if own:
        text += f" ({own})"
    return cls(text, hresult, message, filename, **kwargs)


class DamageWarning(UserWarning):
    """Reading reached the end of the stream with pictures missing or damaged:
    fewer than the index counted, pictures the decoder could not make whole, or
    no random-access entry at all.  Reader.damage holds the tally."""
