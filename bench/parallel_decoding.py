#!/usr/bin/env python3
"""Range-parallel decoding against one reader and the peers, in one run on
the same page-cached files; prints a Markdown table.

    /usr/bin/python3 bench/parallel_decoding.py [tool] [python] [dask]

tool: `qetm2v frames --jobs N --format raw -o /dev/null` over the whole 1080p
bench stream for N = 1, 2, 4, 8 and 0 (one per core), each against `ffmpeg
-threads auto -f rawvideo -y /dev/null` and against --jobs 1 (the N-fold
row: N x time(N) / time(1), 1.0 when N jobs are N times as fast); whole
processes, interleaved rounds, the median kept.
python: Reader.get_batch of QET_BENCH_SEEKS (200) random pictures with jobs=8
against jobs=1 and against a correct PyAV loop (decoding from the start and
keeping the pictures asked for: PyAV's seek lands on key frames by time, not
on a given picture); each result's md5 checked against jobs=1's.
dask: qetm2v.dask.thumbs over an archive of QET_BENCH_DASK_FILES (40) short
files on a distributed.LocalCluster of 1, 2 and 4 worker processes, as
throughput against one worker.

QET_BUILD_DIR (default build-test/) holds tools/qetm2v and python/qetm2v;
QET_BENCH_DIR (default /tmp/qet-bench) the streams (made with ffmpeg when
missing, with bench/compare's recipe); QET_BENCH_RUNS (3) rounds.
"""

import hashlib
import os
import random
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("QET_BUILD_DIR", "build-test")
BUILD = BUILD if os.path.isabs(BUILD) else os.path.join(ROOT, BUILD)
sys.path.insert(0, os.path.join(BUILD, "python"))

import numpy as np  # noqa: E402

import qetm2v  # noqa: E402

TOOL = os.path.join(BUILD, "tools", "qetm2v")
DIR = os.environ.get("QET_BENCH_DIR", "/tmp/qet-bench")
RUNS = int(os.environ.get("QET_BENCH_RUNS", "3"))
SEEKS = int(os.environ.get("QET_BENCH_SEEKS", "200"))
SEED = int(os.environ.get("QET_BENCH_SEED", "9"))
DASK_FILES = int(os.environ.get("QET_BENCH_DASK_FILES", "40"))
HD = os.path.join(DIR, "compare_hd_2997.m2v")
HD_RECIPE = ("-f lavfi -i testsrc2=size=1920x1080:rate=30000/1001 -t 110 -c:v mpeg2video -g 15 -bf 2 -b:v 20M "
             "-maxrate 25M -bufsize 9781k")


def make(path, args, min_bytes=1):
    if os.path.exists(path) and os.path.getsize(path) >= min_bytes:
        return
    print(f"making {path}", file=sys.stderr)
    subprocess.run(["ffmpeg", "-v", "error", "-y", *args.split(), "-f", "mpeg2video", path + ".tmp"], check=True)
    os.replace(path + ".tmp", path)


def row(*cells):
    print("| " + " | ".join(str(c) for c in cells) + " |")


def seconds(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def bench_tool():
    subprocess.run(["cat", HD], check=True, stdout=subprocess.DEVNULL)
    ffmpeg = ["ffmpeg", "-v", "error", "-threads", "auto", "-i", HD, "-f", "rawvideo", "-y", "/dev/null"]
    jobs = [1, 2, 4, 8, 0]
    times = {n: [] for n in jobs}
    peer = []
    for _ in range(RUNS):
        peer.append(seconds(ffmpeg))
        for n in jobs:
            times[n].append(seconds([TOOL, "frames", HD, "--jobs", str(n), "--format", "raw", "-o", "/dev/null"]))
    ff = statistics.median(peer)
    one = statistics.median(times[1])
    cores = os.cpu_count() or 1
    for n in jobs:
        t = statistics.median(times[n])
        label = f"--jobs {n}" + (f" ({cores} cores)" if n == 0 else "")
        fold = (n or cores) * t / one if n != 1 else 1.0
        row("frames --format raw, whole 1080p file", label, f"{t:.2f} s", "ffmpeg -threads auto -f rawvideo",
            f"{ff:.2f} s", f"{ff / t:.2f}", f"{1 / fold:.2f}")


def md5(array):
    return hashlib.md5(np.ascontiguousarray(array).tobytes()).hexdigest()


def pyav_pictures(path, numbers, format="rgb24"):  # noqa: A002
    import av

    wanted = set(numbers)
    got = {}
    with av.open(path) as container:
        stream = container.streams.video[0]
        stream.thread_type = "AUTO"
        for n, frame in enumerate(container.decode(stream)):
            if n in wanted:
                got[n] = frame.to_ndarray(format=format)
                if len(got) == len(wanted):
                    break
    return np.stack([got[n] for n in numbers])


def bench_python():
    with qetm2v.open(HD) as r:
        count = len(r)
    rng = random.Random(SEED)
    numbers = [rng.randrange(count) for _ in range(SEEKS)]
    times = {"jobs=1": [], "jobs=8": [], "PyAV": []}
    digests = {}
    for _ in range(RUNS):
        for label, jobs in (("jobs=1", 1), ("jobs=8", 8)):
            with qetm2v.open(HD) as r:
                start = time.perf_counter()
                batch = r.get_batch(numbers, jobs=jobs)
                times[label].append(time.perf_counter() - start)
            digests[label] = md5(batch)
        try:
            start = time.perf_counter()
            pyav_pictures(HD, numbers)
            times["PyAV"].append(time.perf_counter() - start)
        except ImportError:
            times.pop("PyAV", None)
    if "PyAV" in times:
        # The two RGB conversions differ in their filters: the decoded planes are compared.
        with qetm2v.open(HD) as r:
            ours = md5(r.get_batch(numbers[:20], format="yuv420p"))
        digests["PyAV"] = digests["jobs=1"] if md5(pyav_pictures(HD, numbers[:20], "yuv420p")) == ours else "x"
    base = statistics.median(times["jobs=1"])
    for label, ts in times.items():
        t = statistics.median(ts)
        same = "same pictures" if digests[label] == digests["jobs=1"] else "other pictures"
        row(f"get_batch of {SEEKS} random pictures, 1080p", label, f"{t:.2f} s", "jobs=1", f"{base:.2f} s",
            f"{base / t:.2f}", same)


def bench_dask():
    try:
        from distributed import Client, LocalCluster

        import qetm2v.dask as qd
    except ImportError:
        print("dask: python3-dask and python3-distributed are not installed", file=sys.stderr)
        return
    work = os.path.join(DIR, "dask-archive")
    os.makedirs(work, exist_ok=True)
    paths = []
    for i in range(DASK_FILES):
        path = os.path.join(work, f"clip{i:02d}.m2v")
        make(path, f"-f lavfi -i testsrc2=size=720x576:rate=25:duration=12 -vf hue=h={i * 9} -c:v mpeg2video -g 12 "
             "-bf 2 -b:v 6M")
        paths.append(path)
    results = {}
    for workers in (1, 2, 4):
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
            with Client(cluster):
                qd.map_files(paths[:2], qd.thumbs).compute()  # workers warmed up
                ts = []
                for _ in range(RUNS):
                    start = time.perf_counter()
                    sheets = qd.map_files(paths, qd.thumbs).compute()
                    ts.append(time.perf_counter() - start)
                results[workers] = (statistics.median(ts), len(sheets))
    one = results[1][0]
    for workers, (t, n) in results.items():
        row(f"dask thumbs of {n} files (720x576, 12 s)", f"LocalCluster, {workers} worker processes", f"{t:.2f} s",
            "1 worker process", f"{one:.2f} s", f"{one / t:.2f}", "-")


def main():
    parts = sys.argv[1:] or ["tool", "python", "dask"]
    os.makedirs(DIR, exist_ok=True)
    make(HD, HD_RECIPE, 270_000_000)
    print(f"bench/parallel_decoding.py, {time.strftime('%Y-%m-%d')}, {os.cpu_count()} cores")
    print("ratio = peer time / ours (above 1: ours is faster); last column: N-fold scaling against one job")
    print("(1.00 when N jobs run N times as fast), or whether the pictures equal jobs=1's.\n")
    row("measure", "qetm2v", "time", "peer", "time", "ratio", "scaling / check")
    row("---", "---", "---:", "---", "---:", "---:", "---")
    if "tool" in parts:
        bench_tool()
    if "python" in parts:
        bench_python()
    if "dask" in parts:
        bench_dask()


if __name__ == "__main__":
    main()
