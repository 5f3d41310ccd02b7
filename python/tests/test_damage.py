"""Never silent: Reader.damage, qetm2v.DamageWarning at the end of an
iteration that met damage or fell short of the index, and len() on every
index that opens."""

import os
import re
import warnings

import pytest

import qetm2v
from conftest import ffmpeg_md5s, frame_md5, stream_path


def edited(tmp_path, name, data):
    path = tmp_path / name
    path.write_bytes(bytes(data))
    return str(path)


def intra_as_predictive(data):
    """Every intra picture's coding type set to predictive: no random-access entry."""
    out = bytearray(data)
    at = out.find(b"\x00\x00\x01\x00")
    while 0 <= at < len(out) - 6:
        if (out[at + 5] >> 3) & 7 == 1:
            out[at + 5] = (out[at + 5] & ~0x38) | (2 << 3)
        at = out.find(b"\x00\x00\x01\x00", at + 4)
    return out


def clean(damage):
    return damage == {"damaged": 0, "lost": 0, "rejected": 0, "no_entries": False}


@pytest.mark.parametrize("name", ["pal_open", "mpeg1_cif", "conf-sony-ct1.m2v", "conf-walken-repeat-sequence-aspect.m2v"])
def test_a_whole_stream_iterates_without_a_warning(name):
    with qetm2v.open(stream_path(name)) as r:
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            frames = list(r)
        assert len(frames) == len(r)
        assert clean(r.damage)


def test_a_stream_without_entries_is_read_from_its_first_byte(tmp_path):
    path = edited(tmp_path, "no_entry.m2v", intra_as_predictive(open(stream_path("pal_open"), "rb").read()))
    with qetm2v.open(path) as r:
        assert len(r.entries) == 0
        assert len(r) == 0 and r  # nothing by number, yet a reader
        with pytest.raises(IndexError, match="no random-access entry"):
            r[0]
        with pytest.warns(qetm2v.DamageWarning, match="no random-access entry") as caught:
            md5s = [frame_md5(f) for f in r.frames()]
        assert len(caught) == 1
        damage = r.damage
        assert damage["no_entries"] and damage["damaged"] > 0
        # libavcodec's pictures, the first of which it gives out twice.
        reference = ffmpeg_md5s(path)
        assert md5s == [m for i, m in enumerate(reference) if i == 0 or m != reference[i - 1]]
        assert len(md5s) >= len(reference) - 1 > 50
        # frame_at reads on from the first byte too.
        assert r.frame_at(1000.0).time_ms == pytest.approx(1000.0)


def test_a_file_cut_meanwhile(tmp_path):
    path = edited(tmp_path, "shrinking.m2v", open(stream_path("pal_open"), "rb").read())
    with qetm2v.open(path) as r:
        count = len(r)
        second_half = int(r.entries[len(r.entries) // 2]["offset"])
        os.truncate(path, second_half)
        # An iteration's own reader would index the file as it is now, not
        # as this reader did: the iteration says the file changed.
        with pytest.raises(qetm2v.FileAccessError, match="changed since it was opened"):
            next(iter(r.frames()))
        # The reader itself reads on: what remains is the same file.
        delivered = 0
        while r.read() is not None:
            delivered += 1
        assert 0 < delivered < count
        assert r.damage["lost"] == count - delivered


def test_damage_met_on_the_way_is_told(tmp_path):
    data = bytearray(open(stream_path("pal_open"), "rb").read())
    # The capture stops halfway through the intra picture of its last entry.
    sequence = data.rfind(b"\x00\x00\x01\xb3")
    picture = data.find(b"\x00\x00\x01\x00", sequence)
    following = data.find(b"\x00\x00\x01\x00", picture + 4)
    path = edited(tmp_path, "cut.m2v", data[: picture + (following - picture) // 2])
    with qetm2v.open(path) as r:
        with pytest.warns(qetm2v.DamageWarning, match="1 damaged"):
            frames = list(r)
        assert r.damage["damaged"] == 1 and r.damage["lost"] == 0
        assert len(frames) == len(r)
        # Reaching the damaged entry by number gives sequential reading's picture.
        assert frame_md5(r[len(r) - 1]) == frame_md5(frames[-1])
