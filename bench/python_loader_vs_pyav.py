#!/usr/bin/env python3
"""A torch DataLoader of random 16-picture clips with 4 workers:
qetm2v.data.ClipDataset against the same dataset written with PyAV
(python3-av), in one run on the same page-cached bench streams; prints a
Markdown table (docs/benchmarks.md keeps the latest).

    /usr/bin/python3 bench/python_loader_vs_pyav.py

Both datasets give clip (file, s) as the pictures s .. s + 15 of the file,
(16, H, W, 3) uint8 RGB scaled to QET_BENCH_CLIP_SIZE (default 224x224).  The
PyAV one opens each file once in each worker, seeks to the pts of picture s
(backward, to a key frame) and decodes forward from the first picture whose
pts reaches it, as its users do.  Both loaders take the same random clips
(QET_BENCH_CLIPS, default 200, seed QET_BENCH_SEED) in batches of 4; the
figure is clips per second over the whole run, workers' start included.
Accuracy: the same clips once more in the decoder's own YUV (not timed),
each picture's md5 against `ffmpeg -f framemd5` of the whole file.  Ratio:
qetm2v's clips per second over PyAV's; above 1, qetm2v is faster.

QET_BUILD_DIR (default build/) holds python/qetm2v; QET_BENCH_DIR (default
/tmp/qet-bench) the streams, made as bench/python_vs_pyav.py makes them.
"""

import hashlib
import os
import random
import sys
import time

ROOT = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, ROOT)
import python_vs_pyav as common  # noqa: E402  (streams, framemd5, the module's path)

import av  # noqa: E402
import numpy as np  # noqa: E402
import torch  # noqa: E402

import qetm2v  # noqa: E402
from qetm2v.data import ClipDataset  # noqa: E402

CLIP_LEN = 16
CLIPS = int(os.environ.get("QET_BENCH_CLIPS", "200"))
SEED = int(os.environ.get("QET_BENCH_SEED", "9"))
WORKERS = 4
BATCH = 4
W, H = (int(v) for v in os.environ.get("QET_BENCH_CLIP_SIZE", "224x224").split("x"))


class PyAVClips(torch.utils.data.Dataset):
    """The clips of one file as a PyAV user writes them."""

    def __init__(self, path, count, size, fmt):
        self.path, self.count, self.size, self.fmt = path, count, size, fmt
        self.container = None

    def __len__(self):
        return self.count - CLIP_LEN + 1

    def _open(self):
        # Once per worker: a container made before the fork is not shared.
        if self.container is None:
            self.container = av.open(self.path)
            self.stream = self.container.streams.video[0]
            self.base = self.stream.time_base
            # A bare stream's first picture does not sit at pts 0.
            self.first = next(self.container.decode(self.stream)).pts
            self.rate = self.stream.average_rate
        return self.container

    def __getitem__(self, start):
        container = self._open()
        target = self.first + int(round(start / self.rate / self.base))
        container.seek(target, stream=self.stream, backward=True)
        out = []
        for frame in container.decode(self.stream):
            if frame.pts is not None and frame.pts < target and not out:
                continue
            if self.fmt == "rgb24":
                out.append(frame.to_ndarray(format="rgb24", width=self.size[0], height=self.size[1]))
            else:
                out.append(frame.to_ndarray(format="yuv420p"))
            if len(out) == CLIP_LEN:
                break
        while len(out) < CLIP_LEN:  # the stream ended early: pad, the check counts them wrong
            out.append(np.zeros_like(out[0]))
        return np.stack(out)


def run(dataset, picks):
    loader = torch.utils.data.DataLoader(dataset, batch_size=BATCH, sampler=picks, num_workers=WORKERS,
                                         multiprocessing_context="fork", persistent_workers=False)
    t0 = time.perf_counter()
    batches = [b for b in loader]
    return time.perf_counter() - t0, torch.cat(batches).numpy() if batches else None


def exact(clips, picks, want):
    good = 0
    for clip, start in zip(clips, picks):
        good += sum(hashlib.md5(np.ascontiguousarray(p).tobytes()).hexdigest() == want[start + k]
                    for k, p in enumerate(clip))
    return good


def bench(name, path):
    want = common.framemd5(path)
    qet = ClipDataset([path], CLIP_LEN, size=(W, H))
    count = len(qet) + CLIP_LEN - 1
    rng = random.Random(SEED)
    picks = [rng.randrange(len(qet)) for _ in range(CLIPS)]
    peer = PyAVClips(path, min(count, len(want)), (W, H), "rgb24")
    q_s, q_clips = run(qet, picks)
    p_s, p_clips = run(peer, picks)
    assert q_clips.shape == p_clips.shape == (CLIPS, CLIP_LEN, H, W, 3), (q_clips.shape, p_clips.shape)

    check = picks[:max(1, CLIPS // 4)]
    q_yuv = run(ClipDataset([path], CLIP_LEN, format="yuv420p"), check)[1]
    p_yuv = run(PyAVClips(path, min(count, len(want)), None, "yuv420p"), check)[1]
    pictures = len(check) * CLIP_LEN
    common.row(f"DataLoader, {WORKERS} workers, {CLIPS} random {CLIP_LEN}-picture clips at {W}x{H}", name,
               f"{CLIPS / q_s:.1f} clips/s ({q_s:.2f} s)", f"{CLIPS / p_s:.1f} clips/s ({p_s:.2f} s)",
               f"{p_s / q_s:.2f}")
    common.row(f"exact pictures (vs framemd5), {len(check)} of the clips", name,
               f"{exact(q_yuv, check, want)}/{pictures}", f"{exact(p_yuv, check, want)}/{pictures}", "-")


def main():
    os.makedirs(common.DIR, exist_ok=True)
    paths = []
    for name, file, min_bytes, args in common.STREAMS:
        path = os.path.join(common.DIR, file)
        common.make_stream(path, min_bytes, args)
        paths.append((name, path))
    print(f"bench/python_loader_vs_pyav.py, {time.strftime('%Y-%m-%d', time.gmtime())}, {os.cpu_count()} cores, "
          f"qetm2v vs PyAV {av.__version__}, torch {torch.__version__}; ratio = PyAV time / qetm2v time")
    print()
    common.row("measure", "stream", "qetm2v ClipDataset", "PyAV dataset", "ratio")
    common.row("---", "---", "---:", "---:", "---:")
    for name, path in paths:
        bench(name, path)


if __name__ == "__main__":
    main()
