#!/usr/bin/env python3
"""The qetm2v Python module against PyAV (python3-av) on the SD and HD bench
streams, in one run on the same page-cached files; prints a Markdown table
(docs/benchmarks.md keeps the latest).

    /usr/bin/python3 bench/python_vs_pyav.py

Random access: 200 random frames by time, each asked for by its start time.
qetm2v: Reader.frame_at(t), and the same frames by number, r[n].  PyAV: container.seek() to the pts of t (backward,
to a key frame), then decoding forward to the first frame whose pts reaches
it, as its users do.  Accuracy: each answer's md5 (packed Y, U, V) against
`ffmpeg -f framemd5` of the whole file.  Sequential: every frame of the first
QET_BENCH_SEQ_SECONDS (default 120) seconds decoded to numpy (qetm2v:
Frame.planes(); PyAV: VideoFrame.to_ndarray()).  Ratio: PyAV's time over
qetm2v's; above 1, qetm2v is faster.

QET_BUILD_DIR (default build/) holds python/qetm2v; QET_BENCH_DIR (default
/tmp/qet-bench) the streams, made with ffmpeg when missing, with the same
recipes as bench/compare; QET_BENCH_SEEKS (default 200), QET_BENCH_SEED (9).
"""

import hashlib
import os
import random
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("QET_BUILD_DIR", os.path.join(ROOT, "build"))
sys.path.insert(0, os.path.join(BUILD if os.path.isabs(BUILD) else os.path.join(ROOT, BUILD), "python"))

import av  # noqa: E402
import numpy as np  # noqa: E402

import qetm2v  # noqa: E402

DIR = os.environ.get("QET_BENCH_DIR", "/tmp/qet-bench")
SEEKS = int(os.environ.get("QET_BENCH_SEEKS", "200"))
SEED = int(os.environ.get("QET_BENCH_SEED", "9"))
SEQ_SECONDS = float(os.environ.get("QET_BENCH_SEQ_SECONDS", "120"))

STREAMS = [
    ("720x576 25 fps, open GOPs", "compare_pal_open.m2v", 400_000_000,
     "-f lavfi -i testsrc2=size=720x576:rate=25 -t 600 -c:v mpeg2video -g 12 -bf 2 -b:v 8M -maxrate 9M -bufsize 1835k"),
    ("1920x1080 29.97 fps", "compare_hd_2997.m2v", 100_000_000,
     "-f lavfi -i testsrc2=size=1920x1080:rate=30000/1001 -t 60 -c:v mpeg2video -g 15 -bf 2 -b:v 20M -maxrate 25M "
     "-bufsize 9781k"),
]


def make_stream(path, min_bytes, args):
    if os.path.exists(path) and os.path.getsize(path) >= min_bytes:
        return
    print(f"making {path}", file=sys.stderr)
    subprocess.run(["ffmpeg", "-v", "error", "-y", *args.split(), "-f", "mpeg2video", path + ".tmp"], check=True)
    os.replace(path + ".tmp", path)


def framemd5(path):
    """ffmpeg's digests of every picture, cached next to the file as bench/compare caches them."""
    st = os.stat(path)
    cache = f"{path}.framemd5.{st.st_size}-{int(st.st_mtime)}"
    if not os.path.exists(cache):
        out = subprocess.run(["ffmpeg", "-v", "error", "-threads", "1", "-i", path, "-f", "framemd5", "-"],
                             check=True, capture_output=True, text=True).stdout
        with open(cache + ".tmp", "w") as f:
            for line in out.splitlines():
                if line and not line.startswith("#"):
                    f.write(line.rsplit(",", 1)[1].strip() + "\n")
        os.replace(cache + ".tmp", cache)
    with open(cache) as f:
        return f.read().split()


def md5_planes(planes):
    h = hashlib.md5()
    for p in planes:
        h.update(np.ascontiguousarray(p).tobytes())
    return h.hexdigest()


def qet_random(path, times):
    answers, elapsed = [], []
    with qetm2v.open(path) as r:
        for t in times:
            t0 = time.perf_counter()
            f = r.frame_at(t)
            planes = f.planes()
            elapsed.append(time.perf_counter() - t0)
            answers.append(md5_planes(planes))
    return answers, elapsed


def qet_by_number(path, picks):
    answers, elapsed = [], []
    with qetm2v.open(path) as r:
        for n in picks:
            t0 = time.perf_counter()
            f = r[n]
            planes = f.planes()
            elapsed.append(time.perf_counter() - t0)
            answers.append(md5_planes(planes))
    return answers, elapsed


def pyav_stream(container, threads):
    stream = container.streams.video[0]
    if threads:
        stream.codec_context.thread_count = threads
    return stream


def pyav_random(path, times, threads=0):
    answers, elapsed = [], []
    with av.open(path) as container:
        stream = pyav_stream(container, threads)
        base = stream.time_base
        # A bare stream has no start time and its first picture does not sit
        # at pts 0: take the first picture's pts as frame 0, as a careful user
        # would (outside the timing).
        start = next(container.decode(stream)).pts
        for t in times:
            t0 = time.perf_counter()
            target = start + int(round(t / 1000 / base))
            container.seek(target, stream=stream, backward=True)
            picked = None
            for frame in container.decode(stream):
                if frame.pts is not None and frame.pts >= target:
                    picked = frame
                    break
                picked = frame
            planes = picked.to_ndarray() if picked is not None else np.zeros(0, np.uint8)
            elapsed.append(time.perf_counter() - t0)
            answers.append(md5_planes([planes]))
    return answers, elapsed


def qet_sequential(path, end_ms):
    n = 0
    t0 = time.perf_counter()
    with qetm2v.open(path) as r:
        t0 = time.perf_counter()
        for f in r.frames(0.0, end_ms):
            f.planes()
            n += 1
    return n, time.perf_counter() - t0


def pyav_sequential(path, count, threads=0):
    n = 0
    with av.open(path) as container:
        stream = pyav_stream(container, threads)
        t0 = time.perf_counter()
        for frame in container.decode(stream):
            frame.to_ndarray()
            n += 1
            if n == count:
                break
    return n, time.perf_counter() - t0


def row(*cells):
    print("| " + " | ".join(str(c) for c in cells) + " |")


def ms(seconds):
    return f"{seconds * 1000:.3f} ms"


def bench(name, path):
    want = framemd5(path)
    with qetm2v.open(path) as r:
        rate = r.frame_rate
        duration = r.duration_ms
    frame_ms = 1000.0 / rate
    count = min(len(want), int(duration / frame_ms))
    rng = random.Random(SEED)
    picks = [rng.randrange(count) for _ in range(SEEKS)]
    times = [n * frame_ms for n in picks]

    q_md5, q_t = qet_random(path, times)
    q_ok = sum(a == want[n] for a, n in zip(q_md5, picks))
    q_med, q_sum = statistics.median(q_t), sum(q_t)
    label = f"random access ({SEEKS} frames)"
    n_md5, n_t = qet_by_number(path, picks)
    n_ok = sum(a == want[n] for a, n in zip(n_md5, picks))
    row(label, name, "r[n] + planes(), median / total", f"{ms(statistics.median(n_t))} / {ms(sum(n_t))}",
        f"(frame_at, same frames: {ms(q_med)} / {ms(q_sum)})", "-", "-")
    row("frame accuracy (vs framemd5)", name, "r[n]", f"{n_ok}/{SEEKS}", "-", "-", "-")
    for threads, how in ((0, "threads auto"), (1, "threads 1")):
        p_md5, p_t = pyav_random(path, times, threads)
        p_ok = sum(a == want[n] for a, n in zip(p_md5, picks))
        p_med, p_sum = statistics.median(p_t), sum(p_t)
        peer = f"seek(pts) + decode forward + to_ndarray(), {how}"
        row(label, name, "frame_at(t) + planes(), median", ms(q_med), peer, ms(p_med), f"{p_med / q_med:.2f}")
        row(label, name, "frame_at(t) + planes(), total", ms(q_sum), peer + ", total", ms(p_sum),
            f"{p_sum / q_sum:.2f}")
        row(label, name, "r[n] + planes(), total", ms(sum(n_t)), peer + ", total", ms(p_sum),
            f"{p_sum / sum(n_t):.2f}")
        row("frame accuracy (vs framemd5)", name, "frame_at(t)", f"{q_ok}/{SEEKS}", peer, f"{p_ok}/{SEEKS}", "-")

    seq_frames = min(count, int(SEQ_SECONDS * rate))
    qn, qs = qet_sequential(path, seq_frames * frame_ms - frame_ms / 2)
    for threads, how in ((0, "threads auto"), (1, "threads 1")):
        pn, ps = pyav_sequential(path, seq_frames, threads)
        row(f"decoded read to numpy ({qn} / {pn} frames)", name, "frames() + planes()",
            f"{ms(qs)} ({qn / qs:.0f} fps)", f"decode() + to_ndarray(), {how}", f"{ms(ps)} ({pn / ps:.0f} fps)",
            f"{(pn / ps and ps / pn) / (qs / qn):.2f}")


def main():
    os.makedirs(DIR, exist_ok=True)
    paths = []
    for name, file, min_bytes, args in STREAMS:
        path = os.path.join(DIR, file)
        make_stream(path, min_bytes, args)
        paths.append((name, path))
    print(f"bench/python_vs_pyav.py, {time.strftime('%Y-%m-%d', time.gmtime())}, {os.cpu_count()} cores, "
          f"qetm2v vs PyAV {av.__version__}; ratio = PyAV time / qetm2v time (above 1: qetm2v is faster)")
    print()
    row("measure", "stream", "qetm2v", "time", "PyAV", "time", "ratio")
    row("---", "---", "---", "---:", "---", "---:", "---:")
    for name, path in paths:
        bench(name, path)


if __name__ == "__main__":
    main()
