"""Clips of video files for training loops: a map-style dataset that a torch
DataLoader takes as it is (torch is not needed to use it).

    from qetm2v.data import ClipDataset
    clips = ClipDataset(["a.m2v", "b.m2v"], clip_len=16, size=(224, 224))
    loader = torch.utils.data.DataLoader(clips, batch_size=8, shuffle=True, num_workers=4)
"""

import bisect
import collections
import operator
import os

from . import open as _open


class ClipDataset:
    """ClipDataset(paths, clip_len, stride=1, size=None, transform=None, format="rgb24")

    Every clip of clip_len pictures of the files: clip (file, s) holds the
    pictures s, s + stride, ..., s + (clip_len - 1) * stride of the file, for
    each start s from which the last one is still in the file; the clips run
    file by file, start by start.  len(ds) counts them; ds[i] is clip i as a
    (clip_len, H, W, 3) uint8 RGB array (Reader.get_batch), of its file's
    size or scaled to size=(W, H) (so that files of several sizes batch
    together), passed through transform when given; format= names another
    layout of get_batch ("gray", "yuv420p"...).  ds.clip_at(i) tells its (path,
    start).

    Each file is indexed once, here; the index goes to the workers inside
    the dataset (as the reader's settings document, so a spawned worker needs
    no scan either), and each process opens its own readers on it as it
    needs them, keeping the last few open.  A forked worker may use the
    readers the parent already had open.
    """

    # Readers kept open in one process; the least recently used closes.
    MAX_OPEN = 16

    def __init__(self, paths, clip_len, stride=1, size=None, transform=None, format="rgb24"):  # noqa: A002
        clip_len, stride = operator.index(clip_len), operator.index(stride)
        if clip_len < 1 or stride < 1:
            raise ValueError("clip_len and stride must be at least 1")
        self.clip_len, self.stride = clip_len, stride
        self.size = None if size is None else (operator.index(size[0]), operator.index(size[1]))
        self.transform = transform
        self.format = format
        self.paths = [os.fspath(p) for p in paths]
        self._opening = []  # per file: (settings document, pulldown mode)
        self._ends = []  # clips up to the end of each file, cumulated
        total = 0
        span = (clip_len - 1) * stride
        for path in self.paths:
            with _open(path) as r:
                count = len(r)  # 0 when the index numbers no pictures: no clips then
                self._opening.append((r.export_settings(), r.pulldown))
            total += max(0, count - span)
            self._ends.append(total)
        self._readers = collections.OrderedDict()

    def __len__(self):
        return self._ends[-1] if self._ends else 0

    def _locate(self, index):
        i = operator.index(index)
        n = len(self)
        if i < 0:
            i += n
        if not 0 <= i < n:
            raise IndexError(f"no clip {index!r} (the dataset has {n})")
        f = bisect.bisect_right(self._ends, i)
        return f, i - (self._ends[f - 1] if f else 0)

    def clip_at(self, index):
        """(path, start picture) of clip index."""
        f, start = self._locate(index)
        return self.paths[f], start

    def _reader(self, f):
        r = self._readers.get(f)
        if r is not None and not r.closed:
            self._readers.move_to_end(f)
            return r
        document, pulldown = self._opening[f]
        r = _open(self.paths[f], settings=document, pulldown=pulldown)
        self._readers[f] = r
        while len(self._readers) > self.MAX_OPEN:
            self._readers.popitem(last=False)[1].close()
        return r

    def __getitem__(self, index):
        f, start = self._locate(index)
        numbers = range(start, start + self.clip_len * self.stride, self.stride)
        clip = self._reader(f).get_batch(numbers, size=self.size, format=self.format)
        return self.transform(clip) if self.transform is not None else clip

    def close(self):
        """Closes the readers this process opened."""
        while self._readers:
            self._readers.popitem()[1].close()

    def __getstate__(self):
        # Readers stay in their process; a worker opens its own.
        state = self.__dict__.copy()
        state["_readers"] = collections.OrderedDict()
        return state

    def __repr__(self):
        return (f"<qetm2v.data.ClipDataset {len(self)} clips of {self.clip_len} (stride {self.stride}) "
                f"from {len(self.paths)} files>")
