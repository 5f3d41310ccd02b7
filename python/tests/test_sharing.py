"""Sharing the index with the file's other readers: whether this reader's index
is the shared one, and what a reader does when the builder it waits on stops."""

import os
import shutil
import signal
import subprocess
import time

import pytest

import qetm2v
from conftest import stream_path

HELPER = os.path.join(os.environ.get("QET_TEST_HELPER_DIR", ""), "indexer_race")


def test_an_index_built_or_attached_here_is_shared(tmp_path):
    path = str(tmp_path / "clip.m2v")
    shutil.copyfile(stream_path("pal_open"), path)
    with qetm2v.open(path) as first, qetm2v.open(path) as second:
        assert (first.index_source, second.index_source) == ("scanned", "attached")
        for r in (first, second):
            assert (r.sharing, r.sharing_reason, r.builder_pid) == ("shared", None, None)


@pytest.mark.skipif(not os.access(HELPER, os.X_OK), reason="the indexer_race test helper is not built")
def test_a_stopped_builder_is_given_up_after_ten_seconds(tmp_path):
    path = str(tmp_path / "clip.m2v")
    shutil.copyfile(stream_path("pal_open"), path)
    # A builder in the user's own scope, scanning in many small pieces and held
    # before its publication until told: it cannot finish before it is stopped.
    piece = os.path.getsize(path) // 40 + 1
    builder = subprocess.Popen([HELPER, "/dev/shm", path, str(piece), "steps"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    try:
        builder.stdin.write("go 0\n")
        builder.stdin.flush()
        assert builder.stdout.readline().strip() == "looked"
        os.kill(builder.pid, signal.SIGSTOP)
        stopped = time.monotonic()
        # The builder's index is the coded one: the default, auto, is another.
        with qetm2v.open(path, pulldown="coded") as r:
            # The stall limit (10 s), then the private scan: the margin is for
            # a loaded machine (20 s was exceeded at a load of 30).
            assert time.monotonic() - stopped < 60
            assert r.index_source == "scanned"
            assert r.sharing == "private"
            assert r.sharing_reason == f"process {builder.pid} has made no progress for 10 s"
            assert r.builder_pid == builder.pid
            assert r.read().key
        os.kill(builder.pid, signal.SIGCONT)
        # It resumes and finishes its own build.
        builder.stdin.write("next\n" * 5)
        builder.stdin.flush()
        assert any(line.startswith("done ") for line in builder.stdout)
    finally:
        os.kill(builder.pid, signal.SIGCONT)
        builder.stdin.close()
        builder.wait(timeout=60)
