"""qetm2v.data.ClipDataset: the clips of a list of files, exact against
sequential decoding, in this process, in a multiprocessing pool and in a torch
DataLoader's workers (forked and spawned), each file indexed once."""

import hashlib
import multiprocessing
import random

import numpy as np
import pytest

import qetm2v
from qetm2v.data import ClipDataset
from conftest import ffmpeg_md5s, stream_path

LIMIT_S = 120  # keeps a hang from stalling the suite; nothing is timed


@pytest.fixture(scope="module")
def files():
    return [stream_path("pal_open"), stream_path("ntsc"), stream_path("mpeg1_cif")]


def sequential_rgb(path, size=None):
    with qetm2v.open(path) as r:
        return [f.to_rgb(*size) if size else f.to_rgb() for f in r.frames()]


def expected_clip(seq, start, clip_len, stride):
    return np.stack([seq[start + k * stride] for k in range(clip_len)])


def test_clips_count_and_place(files):
    pal, ntsc, _ = files
    ds = ClipDataset([pal, ntsc], clip_len=16, stride=2)
    # 100 and 120 pictures; a clip spans 31 of them.
    assert len(ds) == (100 - 30) + (120 - 30)
    assert ds.clip_at(0) == (pal, 0) and ds.clip_at(69) == (pal, 69)
    assert ds.clip_at(70) == (ntsc, 0) and ds.clip_at(-1) == (ntsc, 89)
    for bad in (len(ds), -len(ds) - 1):
        with pytest.raises(IndexError):
            ds[bad]
    assert len(ClipDataset([pal], clip_len=101)) == 0
    with pytest.raises(ValueError):
        ClipDataset([pal], clip_len=0)


@pytest.mark.parametrize("clip_len,stride", [(16, 1), (4, 5)])
def test_clips_are_the_sequential_pictures(files, clip_len, stride):
    pal, ntsc, _ = files
    seqs = {p: sequential_rgb(p) for p in (pal, ntsc)}
    ds = ClipDataset([pal, ntsc], clip_len=clip_len, stride=stride)
    for i in (0, 7, len(ds) // 2, len(ds) - 1, 3):
        path, start = ds.clip_at(i)
        clip = ds[i]
        assert clip.shape == (clip_len, seqs[path][0].shape[0], seqs[path][0].shape[1], 3)
        assert (clip == expected_clip(seqs[path], start, clip_len, stride)).all(), i


def test_sizes_and_transform(files):
    assert ClipDataset(files, clip_len=4)[-1].shape == (4, 288, 352, 3)  # each file's own size
    ds = ClipDataset(files, clip_len=4, size=(160, 128), transform=lambda c: c[:, ::2])
    seq = sequential_rgb(files[2], size=(160, 128))
    i = len(ds) - 10
    path, start = ds.clip_at(i)
    assert path == files[2]
    assert (ds[i] == expected_clip(seq, start, 4, 1)[:, ::2]).all()


def test_clips_in_the_decoders_own_bytes(files):
    want = ffmpeg_md5s(files[0])
    ds = ClipDataset(files[:1], clip_len=5, stride=3, format="yuv420p")
    for i in (0, 17, len(ds) - 1):
        _, start = ds.clip_at(i)
        clip = ds[i]
        assert clip.shape == (5, 864, 720)
        assert [hashlib.md5(p.tobytes()).hexdigest() for p in clip] == want[start:start + 15:3]


def opened_by(ds_and_index):
    """In a worker: the clip, and how its reader got the index."""
    ds, i = ds_and_index
    clip = ds[i]
    f = next(iter(ds._readers))
    return clip, ds._readers[f].index_source


@pytest.mark.parametrize("method", ["fork", "spawn"])
def test_clips_in_a_pool_of_workers(files, method):
    ds = ClipDataset(files[:2], clip_len=8, stride=3)
    picks = [0, 50, len(ds) - 1, 99]
    want = [ds[i] for i in picks]  # the parent's own readers go with a fork
    with multiprocessing.get_context(method).Pool(2) as pool:
        got = pool.map_async(opened_by, [(ds, i) for i in picks]).get(LIMIT_S)
    for (clip, source), w in zip(got, want):
        assert (clip == w).all()
        # Never scanned again: the index the dataset carries (in the parent's
        # readers a fork inherits, or in a spawned worker's own).
        assert source == "restored"


@pytest.mark.parametrize("method", ["fork", "spawn"])
def test_a_torch_dataloader_with_workers(files, method):
    torch = pytest.importorskip("torch")
    ds = ClipDataset(files, clip_len=6, stride=2, size=(96, 64))
    seqs = {p: sequential_rgb(p, size=(96, 64)) for p in files}
    order = random.Random(5).sample(range(len(ds)), 24)  # random clips, in an order known here
    loader = torch.utils.data.DataLoader(ds, batch_size=4, sampler=order, num_workers=2, multiprocessing_context=method,
                                         timeout=LIMIT_S)
    seen = 0
    for b, batch in enumerate(loader):
        assert batch.dtype == torch.uint8 and tuple(batch.shape[1:]) == (6, 64, 96, 3)
        for k, clip in enumerate(batch.numpy()):
            path, start = ds.clip_at(int(order[b * 4 + k]))
            assert (clip == expected_clip(seqs[path], start, 6, 2)).all()
            seen += 1
    assert seen == 24
