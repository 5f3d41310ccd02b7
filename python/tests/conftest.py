"""Streams for the binding's tests: made with ffmpeg at test time (cached in
the build tree), or taken from the conformance corpus; and ffmpeg's framemd5
of them, the reference for every decoded picture."""

import hashlib
import os
import subprocess
import tempfile

import pytest

# No test meets the user's index cache: those of the cache choose their own.
os.environ["QETM2V_NO_CACHE"] = "1"

STREAM_DIR = os.environ.get("QET_TEST_STREAM_DIR") or os.path.join(tempfile.gettempdir(), "qetm2v-py-streams")
CORPUS_DIR = os.environ.get("QET_CORPUS_DIR", "")

# name -> ffmpeg arguments after the input; a few seconds each.
RECIPES = {
    # open GOPs with B-pictures, 25 fps
    "pal_open": "-f lavfi -i testsrc2=size=720x576:rate=25 -t 4 -c:v mpeg2video -g 12 -bf 2 -b:v 3M",
    # 29.97 fps: durations that do not add up exactly in binary
    "ntsc": "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 4 -c:v mpeg2video -g 15 -bf 2 -b:v 3M",
    "mpeg1_cif": "-f lavfi -i testsrc2=size=352x288:rate=25 -t 4 -c:v mpeg1video -g 12 -bf 2 -b:v 1M -f mpeg1video",
    "yuv422": "-f lavfi -i testsrc2=size=720x576:rate=25 -t 2 -pix_fmt yuv422p -c:v mpeg2video -g 12 -bf 2 -b:v 8M",
    "hd_interlaced": "-f lavfi -i testsrc2=size=1920x1080:rate=25 -t 2 -c:v mpeg2video -g 12 -bf 2 "
    "-flags +ilme+ildct -top 1 -b:v 12M",
    # 160 MB at a constant 40 Mbit/s: an opening that takes a while
    "long_open": "-f lavfi -i testsrc2=size=720x576:rate=25 -t 32 -c:v mpeg2video -g 12 -bf 2 "
    "-b:v 40M -minrate 40M -maxrate 40M -bufsize 2M",
    # Containers (named with their extension): two video streams and audio
    # in a transport stream (PIDs 0x100, 0x101, 0x102), video and audio in a
    # program stream, and H.264 video, which no reader serves.
    "two_videos.ts": "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i testsrc=size=352x288:rate=25 "
    "-f lavfi -i sine=frequency=440 -t 3 -map 0:v -map 1:v -map 2:a -c:v mpeg2video -g 12 -bf 2 -b:v 3M -c:a mp2 "
    "-f mpegts",
    "program.mpg": "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i sine=frequency=440 -t 3 "
    "-c:v mpeg2video -g 15 -bf 2 -b:v 4M -c:a mp2 -f vob",
    "h264.ts": "-f lavfi -i testsrc2=size=320x240:rate=25 -t 1 -c:v libx264 -f mpegts",
    "bottom_first.ts": "-f lavfi -i testsrc2=size=720x576:rate=25 -t 2 -c:v mpeg2video -g 12 -bf 2 -b:v 5M "
    "-flags +ilme+ildct -top 0 -f mpegts",
}

CORPUS = ["conf-sony-ct1.m2v", "conf-tek7-422-smallslices.m2v", "conf-walken-repeat-sequence-aspect.m2v",
          "conf-compcore-ccm1.m1v"]


def make_stream(name):
    os.makedirs(STREAM_DIR, exist_ok=True)
    container = "." in name
    path = os.path.join(STREAM_DIR, name if container else name + ".m2v")
    if not os.path.exists(path):
        args = RECIPES[name]
        if not container and "-f mpeg1video" not in args:
            args += " -f mpeg2video"
        partial = path + ".part"
        subprocess.run(["ffmpeg", "-v", "error", "-y", *args.split(), partial], check=True)
        os.replace(partial, path)
    return path


def stream_path(name):
    """A recipe name or a corpus file name; skips when the corpus is absent."""
    if name in RECIPES:
        return make_stream(name)
    path = os.path.join(CORPUS_DIR, name) if CORPUS_DIR else ""
    if not path or not os.path.exists(path):
        pytest.skip(f'conformance corpus absent (QET_CORPUS_DIR is "{CORPUS_DIR}"): README.md, '
                    'section "Conformance corpus", says how to get it')
    return path


def ffmpeg_md5s(path):
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "framemd5", "-"], check=True,
                         capture_output=True, text=True).stdout
    return [line.rsplit(",", 1)[1].strip() for line in out.splitlines() if line and not line.startswith("#")]


def frame_md5(frame):
    return hashlib.md5(b"".join(p.tobytes() for p in frame.planes())).hexdigest()


@pytest.fixture(params=["pal_open", "ntsc", "mpeg1_cif"])
def generated(request):
    return stream_path(request.param)


@pytest.fixture
def pal():
    return stream_path("pal_open")
