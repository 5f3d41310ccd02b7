"""Every picture the binding hands out equals ffmpeg's decoding of it."""

import hashlib
import subprocess
from fractions import Fraction

import numpy as np
import pytest

import qetm2v
from conftest import CORPUS, RECIPES, ffmpeg_md5s, frame_md5, stream_path

STREAMS = [n for n in RECIPES if n != "long_open" and "." not in n] + CORPUS  # bare streams


@pytest.mark.parametrize("name", STREAMS)
def test_sequential_frames_equal_framemd5(name):
    path = stream_path(name)
    want = ffmpeg_md5s(path)
    with qetm2v.open(path) as r:
        frames = list(r.frames())
        assert [frame_md5(f) for f in frames] == want
        # Whole pictures back to back on the timeline, from 0.
        assert frames[0].time_ms == pytest.approx(0.0, abs=1e-6)
        for a, b in zip(frames, frames[1:]):
            assert b.time_ms == pytest.approx(a.time_ms + a.duration_ms, abs=1e-6)
        # The iterator read with a cursor of its own: the reader is still at
        # the start.  Read to the end, the end stays the end.
        assert frame_md5(r.read()) == want[0]
        r[len(r) - 1]
        assert r.read() is None and r.read() is None


def test_planes_shapes_and_rgb():
    path = stream_path("yuv422")
    with qetm2v.open(path) as r:
        f = r.frame_at(500.0)
        y, u, v = f.planes()
        assert (y.shape, u.shape, v.shape) == ((576, 720), (576, 360), (576, 360))
        assert y.dtype == np.uint8 and not y.flags.writeable  # a view of the decoded picture
        copies = f.planes(copy=True)
        assert all(c.flags.writeable and c.flags.c_contiguous for c in copies)
        assert all((a == b).all() for a, b in zip(copies, (y, u, v)))
        assert f.chroma == "4:2:2" and (f.width, f.height) == (720, 576)
        rgb = f.to_rgb()
        assert rgb.shape == (576, 720, 3) and rgb.dtype == np.uint8
        small = f.to_rgb(192, 144)
        assert small.shape == (144, 192, 3)


@pytest.mark.parametrize("name,matrix,shape", [("pal_open", "bt601", (576, 720, 3)),
                                               ("hd_interlaced", "bt709", (1080, 1920, 3))])
def test_rgb_matches_ffmpeg_conversion(name, matrix, shape):
    """to_rgb() is the conversion ffmpeg's swscale makes with the same settings:
    BT.601 up to 576 lines, BT.709 above."""
    path = stream_path(name)
    with qetm2v.open(path) as r:
        rgb = r.frame_at(0.0).to_rgb()
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-frames:v", "1", "-sws_flags",
                          "bicubic+accurate_rnd+full_chroma_int", "-vf",
                          f"scale=in_range=tv:out_range=pc:in_color_matrix={matrix}", "-pix_fmt", "rgb24", "-f",
                          "rawvideo", "-"], check=True, capture_output=True).stdout
    theirs = np.frombuffer(raw, np.uint8).reshape(shape)
    assert rgb.shape == shape
    assert np.abs(rgb.astype(int) - theirs.astype(int)).max() <= 1


def test_facts_of_the_stream():
    path = stream_path("ntsc")
    with qetm2v.open(path) as r:
        assert (r.width, r.height) == (720, 480)
        assert r.frame_rate == Fraction(30000, 1001)
        e = r.entries
        assert e.dtype.names == ("offset", "pts_ms", "time_ms")
        assert e["offset"][0] == 0 and np.all(np.diff(e["offset"]) > 0)
        np.testing.assert_allclose(e["time_ms"], e["pts_ms"] - r.time_base_ms)
        frames = list(r.frames())
        n = len(frames)
        # At least one entry per GOP of 15, each the start of a key picture.
        assert len(e) >= -(-n // 15)
        key_times = [f.time_ms for f in frames if f.key]
        for t in e["time_ms"]:
            assert min(abs(k - t) for k in key_times) < 1e-6
            f = r.frame_at(float(t))
            assert f.key and f.time_ms == pytest.approx(t, abs=1e-6)
        # The library's duration reaches one picture past the last one's end.
        end = frames[-1].time_ms + frames[-1].duration_ms
        assert end == pytest.approx(n * 1001 / 30, abs=1e-6)
        assert end - 1e-6 <= r.duration_ms <= end + 2 * 1001 / 30


@pytest.mark.parametrize("fmt,ff_fmt,shape", [("gray", "gray", (576, 720)), ("bgr24", "bgr24", (576, 720, 3)),
                                              ("rgb24", "rgb24", (288, 352, 3))])
def test_to_ndarray_matches_ffmpeg_conversion(fmt, ff_fmt, shape):
    """Full-range grey and RGB as ffmpeg's swscale makes them, scaled too."""
    path = stream_path("pal_open")
    h, w = shape[:2]
    with qetm2v.open(path) as r:
        ours = r[0].to_ndarray(format=fmt, width=w, height=h)
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-frames:v", "1", "-sws_flags",
                          "bicubic+accurate_rnd+full_chroma_int", "-vf",
                          f"scale={w}:{h}:in_range=tv:out_range=pc:in_color_matrix=bt601", "-pix_fmt", ff_fmt, "-f",
                          "rawvideo", "-"], check=True, capture_output=True).stdout
    theirs = np.frombuffer(raw, np.uint8).reshape(shape)
    assert ours.shape == shape
    assert np.abs(ours.astype(int) - theirs.astype(int)).max() <= 1


@pytest.mark.parametrize("name,shape", [("pal_open", (864, 720)), ("yuv422", (1152, 720))])
def test_to_ndarray_by_default_is_the_decoders_bytes(name, shape):
    path = stream_path(name)
    want = ffmpeg_md5s(path)
    with qetm2v.open(path) as r:
        f = r[7]
        a = f.to_ndarray()
        assert a.shape == shape and a.flags.writeable and a.flags.c_contiguous
        assert hashlib.md5(a.tobytes()).hexdigest() == want[7]
        # Planar YUV scaled keeps its layout: 4:2:0 at half size.
        assert f.to_ndarray("yuv420p", 360, 288).shape == (432, 360)
        for bad in ({"format": "rgba"}, {"format": "yuv420p", "width": 359, "height": 288}, {"width": 0}):
            with pytest.raises(ValueError):
                f.to_ndarray(**bad)
