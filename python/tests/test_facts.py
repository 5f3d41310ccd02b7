"""The stream's facts as Python has them: the format dict equal to the tool's
`info --json` format, and the rates, aspect ratios and field order against
ffprobe's."""

import json
import os
import shutil
import subprocess
from fractions import Fraction

import pytest

import qetm2v
from conftest import stream_path

TOOL = os.environ.get("QET_TOOL") or shutil.which("qetm2v")
STREAMS = ["pal_open", "ntsc", "mpeg1_cif", "hd_interlaced", "yuv422", "conf-sony-ct1.m2v",
           "conf-tek7-422-smallslices.m2v", "conf-walken-repeat-sequence-aspect.m2v", "conf-compcore-ccm1.m1v",
           "conf-mei2-stream17.m2v", "conf-tcela-8-fp-dp.m2v"]


def ffprobe_stream(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_streams", "-of", "json", path],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)["streams"][0]


@pytest.mark.skipif(not TOOL, reason="the qetm2v tool is not built")
@pytest.mark.parametrize("name", STREAMS)
@pytest.mark.parametrize("pulldown", ["coded", "film"])
def test_format_is_the_tools_info_json_format(name, pulldown):
    path = stream_path(name)
    out = subprocess.run([TOOL, "info", path, "--json", "--pulldown", pulldown], check=True, capture_output=True,
                         text=True).stdout
    info = json.loads(out)
    theirs = dict(info["format"], container=info["container"])
    with qetm2v.open(path, pulldown=pulldown) as r:
        ours = r.format
    assert ours == theirs
    assert {k: type(v) for k, v in ours.items()} == {k: type(v) for k, v in theirs.items()}


# Field-picture streams left out: ffprobe counts their fields in the rates.
@pytest.mark.parametrize("name", [n for n in STREAMS if n not in ("conf-sony-ct1.m2v", "conf-tcela-8-fp-dp.m2v")])
def test_facts_are_ffprobes(name):
    path = stream_path(name)
    probe = ffprobe_stream(path)
    with qetm2v.open(path, pulldown="coded") as r:
        assert r.codec == probe["codec_name"]
        assert r.frame_rate == Fraction(probe["r_frame_rate"]) and isinstance(r.frame_rate, Fraction)
        assert r.average_rate == Fraction(probe["avg_frame_rate"])
        assert r.sample_aspect_ratio == Fraction(probe["sample_aspect_ratio"].replace(":", "/"))
        assert r.display_aspect_ratio == Fraction(probe["display_aspect_ratio"].replace(":", "/"))
        # ffprobe says "unknown" for MPEG-1, whose pictures are all frames.
        want_order = {"tt": "tff", "bb": "bff", "progressive": "progressive", "unknown": "progressive"}
        assert r.field_order == want_order[probe.get("field_order", "unknown")]
        assert r.profile == (None if probe.get("profile", "unknown") == "unknown" else probe["profile"])
        assert r.chroma == {"yuv420p": "4:2:0", "yuv422p": "4:2:2"}[probe["pix_fmt"]]
        assert (r.width, r.height) == (probe["width"], probe["height"])
        fmt = r.format
        assert fmt["frame_rate"] == float(r.frame_rate)
        assert Fraction(fmt["frame_rate_num"], fmt["frame_rate_den"]) == r.frame_rate


def test_film_rates():
    path = stream_path("conf-sony-ct1.m2v")
    with qetm2v.open(path, pulldown="honour") as r:
        # 30 frames a second in the header; 24 pictures a second on the timeline.
        assert (r.frame_rate, r.average_rate) == (30, 24)
        assert r.field_order == "bff" and r.format["field_order"] == "bff"
    with qetm2v.open(stream_path("ntsc")) as r:
        assert r.format["frame_rate_num"] == 30000 and r.format["frame_rate_den"] == 1001
        assert r.format["frame_rate"] == 30000 / 1001
