"""Threads: readers used at once from several threads, and the GIL left free
while the library works."""

import os
import random
import signal
import threading
import time

import pytest

import qetm2v
from conftest import frame_md5, stream_path


def test_two_readers_in_two_threads():
    paths = [stream_path("pal_open"), stream_path("ntsc")]
    want = {}
    for p in paths:
        with qetm2v.open(p) as r:
            want[p] = [frame_md5(f) for f in r.frames()]
    got, errors = {}, []

    def run(p):
        try:
            with qetm2v.open(p) as r:
                got[p] = [frame_md5(f) for f in r.frames()]
        except Exception as e:  # reported below
            errors.append(e)

    threads = [threading.Thread(target=run, args=(p,)) for p in paths for _ in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    assert got == want


def test_one_reader_shared_by_two_threads():
    path = stream_path("pal_open")
    with qetm2v.open(path) as r:
        seq = [(f.time_ms, frame_md5(f)) for f in r.frames()]
        errors = []

        def run(seed):
            rng = random.Random(seed)
            for _ in range(40):
                i = rng.randrange(len(seq))
                f = r.frame_at(seq[i][0] + 3.0)
                if frame_md5(f) != seq[i][1]:
                    errors.append((seed, i))

        threads = [threading.Thread(target=run, args=(s,)) for s in (1, 2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert errors == []


def test_another_thread_runs_during_a_long_open():
    path = stream_path("long_open")
    beats = []
    done = threading.Event()

    def heart():
        while not done.is_set():
            beats.append(time.monotonic())
            time.sleep(0.001)

    t = threading.Thread(target=heart)
    t.start()
    time.sleep(0.05)
    start = time.monotonic()
    # A settings-free open of 160 MB: the scan takes well over 100 ms.
    with qetm2v.open(path, scan_pause=200, progress=lambda p: None) as r:
        end = time.monotonic()
        assert r.index_source in ("scanned", "attached")
    done.set()
    t.join()
    assert end - start > 0.15
    # The heartbeat kept beating through the opening: in nearly every 10 ms
    # slot of it (with the GIL held it would stop until the opening ended).
    slots = int((end - start) / 0.01)
    beating = {int((b - start) / 0.01) for b in beats if start <= b < end}
    assert len(beating) >= 0.8 * slots, (len(beating), slots)


def test_ctrl_c_cancels_a_long_open():
    path = stream_path("long_open")
    timer = threading.Timer(0.05, lambda: os.kill(os.getpid(), signal.SIGINT))
    start = time.monotonic()
    timer.start()
    try:
        # Pauses between the pieces keep the scan going past the first poll.
        with pytest.raises(KeyboardInterrupt):
            qetm2v.open(path, scan_pause=200)
    finally:
        timer.cancel()
    # Stopped at the next progress event, long before the scan would end.
    assert time.monotonic() - start < 0.3
    with qetm2v.open(path) as r:  # and a later opening is not disturbed
        assert r.read().key
