"""Video in program and transport streams: the stream chosen with stream=,
its pictures and their container time stamps (Frame.pts) against ffmpeg's,
the container's facts in Reader.format, and what cannot be served."""

import json
import subprocess

import pytest

import qetm2v
from conftest import frame_md5, stream_path
from test_facts import TOOL


def ffmpeg_stream_md5s(path, index):
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", f"0:v:{index}", "-f", "framemd5", "-"],
                         check=True, capture_output=True, text=True).stdout
    return [line.rsplit(",", 1)[1].strip() for line in out.splitlines() if line and not line.startswith("#")]


def ffprobe_pts(path, index):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", f"v:{index}", "-show_entries", "frame=pts",
                          "-of", "csv=p=0", path], check=True, capture_output=True, text=True).stdout
    return [int(line.split(",")[0]) for line in out.splitlines() if line.strip()]


@pytest.mark.parametrize("name,stream,index,size", [("two_videos.ts", 0, 0, (720, 576)),
                                                    ("two_videos.ts", 0x101, 1, (352, 288)),
                                                    ("program.mpg", 0, 0, (720, 480))])
def test_the_chosen_streams_pictures_and_time_stamps(name, stream, index, size):
    path = stream_path(name)
    want, pts = ffmpeg_stream_md5s(path, index), ffprobe_pts(path, index)
    with qetm2v.open(path, stream=stream) as r:
        assert (r.width, r.height) == size
        frames = list(r)  # the iterator's own reader serves the same stream
        assert [frame_md5(f) for f in frames] == want
        if name.endswith(".ts"):
            assert [f.pts for f in frames] == pts
        else:
            # ffmpeg's program stream: ffprobe has a time stamp for a picture
            # (1 of 90) whose PES the reader finds without one.
            assert [f.pts for f in frames if f.pts is not None] == [p for f, p in zip(frames, pts) if f.pts is not None]
            assert sum(f.pts is None for f in frames) <= len(frames) // 20
        # By number, the same pictures with the same stamps.
        for n in (len(want) - 1, 3, 40):
            f = r[n]
            assert (frame_md5(f), f.pts) == (want[n], frames[n].pts)


def test_container_facts_in_the_format():
    path = stream_path("two_videos.ts")
    with qetm2v.open(path, stream=0x101) as r:
        c = r.format["container"]
    assert (c["kind"], c["stream"]) == ("ts", 0x101)
    assert [(s["id"], s["codec"]) for s in c["streams"]] == [(0x100, "MPEG-2 video"), (0x101, "MPEG-2 video"),
                                                              (0x102, "MPEG audio")]
    # This reader scanned the file: the damage it met is counted (none here).
    assert (c["continuity_errors"], c["sync_losses"], c["dropped_packets"]) in ((0, 0, 0), (None, None, None))
    assert c["first_pts"] == ffprobe_pts(path, 1)[0]


@pytest.mark.skipif(not TOOL, reason="the qetm2v tool is not built")
@pytest.mark.parametrize("name,stream", [("two_videos.ts", 0x101), ("program.mpg", 0), ("pal_open", 0)])
def test_container_facts_are_the_tools(name, stream):
    path = stream_path(name)
    with qetm2v.open(path, stream=stream) as r:
        ours = r.format
    args = ["--stream", str(stream)] if stream else []
    info = json.loads(subprocess.run([TOOL, "info", path, "--json", *args], check=True, capture_output=True,
                                     text=True).stdout)
    # The counts are the scan's: the tool's reader attached to ours, or scanned itself.
    for c in (ours["container"], info["container"]):
        for key in ("continuity_errors", "sync_losses", "dropped_packets"):
            c.pop(key)
    assert ours == dict(info["format"], container=info["container"])


@pytest.mark.parametrize("name,stream,index", [("two_videos.ts", 0, 0), ("two_videos.ts", 0x101, 1),
                                              ("program.mpg", 0, 0), ("bottom_first.ts", 0, 0)])
def test_field_order_in_a_container_is_ffprobes(name, stream, index):
    path = stream_path(name)
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", f"v:{index}", "-show_entries",
                          "stream=field_order", "-of", "csv=p=0", path], check=True, capture_output=True,
                         text=True).stdout.split()[0].strip(",")
    with qetm2v.open(path, stream=stream) as r:
        assert r.field_order == {"tt": "tff", "bb": "bff", "progressive": "progressive"}[out]
        assert r.format["field_order"] == r.field_order


def test_a_bare_stream_has_no_time_stamps():
    with qetm2v.open(stream_path("pal_open")) as r:
        assert r[5].pts is None and r.format["container"]["stream"] is None
        assert r.field_order == "progressive"


@pytest.mark.parametrize("name,stream", [("two_videos.ts", 0x102), ("two_videos.ts", 0x999), ("h264.ts", 0)])
def test_what_cannot_be_served_is_a_format_error(name, stream):
    path = stream_path(name)
    with pytest.raises(qetm2v.FormatError) as info:
        qetm2v.open(path, stream=stream)
    e = info.value
    assert isinstance(e, ValueError) and e.filename == path
    # The library's own words on the container follow the Python text.
    assert str(e).startswith(f"not an MPEG-1/2 video stream: {path!r} (") and "transport stream" in str(e)


@pytest.mark.parametrize("stream", [-1, 0x10000])
def test_stream_out_of_range(stream):
    with pytest.raises(ValueError, match="stream must be"):
        qetm2v.open(stream_path("pal_open"), stream=stream)
