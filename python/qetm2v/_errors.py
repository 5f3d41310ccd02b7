"""Exceptions raised by qetm2v."""

import os


class Error(Exception):
    """A failure reported by the library.

    ``code`` is its result code (e.g. ``0x80040304``), ``message`` the library's
    English message (e.g. ``"File format error."``), ``filename`` the file concerned
    or None.
    """

    def __init__(self, code, message, filename=None, os_errno=0):
        super().__init__(code, message)
        self.code = code
        self.message = message
        self.filename = filename

    def __str__(self):
        text = f"0x{self.code:08X} {self.message}".rstrip()
        return f"{text}: {self.filename!r}" if self.filename else text


class FileAccessError(Error, OSError):
    """The file could not be read (result code 0x80040303); also an OSError.

    ``errno`` and ``strerror`` tell why, when the operating system knows
    (ENOENT for a missing file), else they are None.
    """

    def __init__(self, code, message, filename=None, os_errno=0):
        OSError.__init__(self, os_errno or None, os.strerror(os_errno) if os_errno else None, filename)
        self.code = code
        self.message = message
        self.filename = filename

    __str__ = Error.__str__


class Cancelled(Error):
    """The opening was cancelled from the progress callback (0x8004030E)."""


class DamageWarning(UserWarning):
    """Reading reached the end of the stream with pictures missing or damaged:
    fewer than the index counted, pictures the decoder could not make whole, or
    no random-access entry at all.  Reader.damage holds the tally."""
