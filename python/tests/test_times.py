"""Reader.timestamps, durations and key_frames: the times read() gives every
picture and the numbers of the entries, found without decoding, on plain and
container streams, in each pulldown mode, and from an index restored without
picture numbers."""

import re

import numpy as np
import pytest

import qetm2v
from conftest import stream_path


def sequential(r):
    """Times and durations read() gives, and the numbers of the pictures at the entries' times."""
    frames = list(r.frames())
    times = [f.time_ms for f in frames]
    return times, [f.duration_ms for f in frames], [times.index(t) for t in r.entries["time_ms"].tolist()]


@pytest.mark.parametrize("name, pulldown", [("pal_open", None), ("ntsc", None), ("mpeg1_cif", None),
                                            ("program.mpg", None), ("two_videos.ts", None),
                                            ("conf-sony-ct1.m2v", None), ("conf-sony-ct1.m2v", "honour"),
                                            ("conf-sony-ct1.m2v", "coded")])
def test_times_are_those_reading_gives(name, pulldown):
    with qetm2v.open(stream_path(name), pulldown=pulldown) as r:
        times, durations, keys = sequential(r)
        assert r.timestamps.dtype == np.float64 and r.durations.dtype == np.float64
        assert r.timestamps.tolist() == times
        assert r.durations.tolist() == durations
        assert len(r.timestamps) == len(r)
        assert r.key_frames.dtype == np.int64
        assert r.key_frames.tolist() == keys
        # One array, read-only: asked again, the same.
        assert r.timestamps is r.timestamps
        with pytest.raises(ValueError):
            r.timestamps[0] = 1.0


def test_reading_goes_on_where_it_stood():
    with qetm2v.open(stream_path("pal_open")) as r:
        r.seek(1000.0)
        before = r.position_ms
        assert len(r.timestamps) == len(r)
        assert r.position_ms == before
        assert r.read().time_ms == before


def test_an_index_without_numbers_is_timed_from_its_start():
    path = stream_path("pal_open")
    with qetm2v.open(path) as r:
        document = r.export_settings()
        times, durations, keys = r.timestamps.tolist(), r.durations.tolist(), r.key_frames.tolist()
    # As an older version wrote it: no numbers, nor the checksum that covers them.
    stripped = re.sub(r"<(PictureNumbers|TableChecksum)>.*?</\1>", "", document, flags=re.S)
    assert stripped != document
    with qetm2v.open(path, settings=stripped) as r:
        assert r.index_source == "restored"
        assert len(r) == 0
        assert r.timestamps.tolist() == times
        assert r.durations.tolist() == durations
        assert r.key_frames.tolist() == keys
