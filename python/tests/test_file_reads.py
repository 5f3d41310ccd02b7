"""How much of the file an opening reads, counted by strace in a child
interpreter: the scan once, with the stream facts that choose the pulldown
mode; the picture times one pass more; the entries' numbers nothing more."""

import os
import re
import shutil
import subprocess
import sys

import pytest

from conftest import stream_path

# Besides whole passes: the file's identity, the first picture's coding and
# the sequence header read the head.
HEAD_READS = 4 << 20

CALL = re.compile(r"^(\d+)\s+(?:<\.\.\. (\w+) resumed>|(\w+)\((\d+)?)(.*)$")
RESULT = re.compile(r"= (-?\d+)(\s.*)?$")


def bytes_read_of(log, path):
    """Bytes that read and pread64 returned on descriptors opened for path."""
    fds, pending, total = set(), {}, 0
    for line in log.splitlines():
        m = CALL.match(line)
        if not m:
            continue
        pid, resumed, call, fd, rest = m.groups()
        unfinished = "<unfinished ...>" in rest
        result = RESULT.search(rest)
        value = int(result.group(1)) if result and not unfinished else None
        if call == "openat" or resumed == "openat":
            ours = f'"{path}"' in rest if call else pending.pop(pid, False)
            if unfinished:
                pending[pid] = ours
            elif ours and value is not None and value >= 0:
                fds.add(value)
        elif call == "close" and fd is not None:
            fds.discard(int(fd))
        elif call in ("read", "pread64") or resumed in ("read", "pread64"):
            on = int(fd) if call else pending.pop(pid, -1)
            if unfinished:
                pending[pid] = on
            elif on in fds and value is not None and value > 0:
                total += value
    return total


@pytest.mark.skipif(shutil.which("strace") is None, reason="strace is not installed")
@pytest.mark.parametrize("asks, passes", [("r.pulldown", 1), ("r.key_frames", 1), ("r.timestamps", 2)])
def test_an_opening_reads_the_file_as_often_as_its_work_needs(tmp_path, asks, passes):
    one = open(stream_path("ntsc"), "rb").read()
    path = str(tmp_path / "clip.m2v")
    with open(path, "wb") as f:
        f.write(one * max(1, (16 << 20) // len(one)))
    size = os.path.getsize(path)
    log = tmp_path / "strace.log"
    script = f"import qetm2v\nwith qetm2v.open({path!r}) as r:\n    {asks}\n"
    subprocess.run(["strace", "-f", "-qq", "-e", "trace=openat,read,pread64,close", "-o", str(log),
                    sys.executable, "-c", script], check=True)
    read = bytes_read_of(log.read_text(), path)
    assert read >= size, "the scan reads the whole file"
    assert read <= passes * size + HEAD_READS, f"{read / size:.2f} times the file"
