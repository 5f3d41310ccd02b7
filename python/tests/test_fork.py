"""A reader made before the process forks works in the child (os.fork, a
multiprocessing pool, a torch DataLoader with workers), with the decoder's
default threads; one sent to a spawned worker opens there again and attaches
to the index the parent holds.  Every child's pictures are the parent's."""

import multiprocessing
import os
import pickle
import select
import signal
import time

import pytest

import qetm2v
from conftest import ffmpeg_md5s, frame_md5

LIMIT_S = 60  # only keeps a hang from stalling the suite; nothing is timed
NUMBERS = [0, 1, 2, 37, 12, 13, 99, 60]


def run_in_fork(body):
    """body() in a child made by os.fork; its text result, or an assertion
    failure when the child hung, died or raised."""
    rfd, wfd = os.pipe()
    pid = os.fork()
    if pid == 0:
        code = 0
        try:
            os.close(rfd)
            os.write(wfd, body().encode())
        except BaseException:  # noqa: B036 - the child must end here whatever happened
            code = 2
        os._exit(code)
    os.close(wfd)
    chunks = []
    deadline = time.monotonic() + LIMIT_S
    while True:
        ready, _, _ = select.select([rfd], [], [], max(0.0, deadline - time.monotonic()))
        data = os.read(rfd, 65536) if ready else b""
        if not data:
            break
        chunks.append(data)
    os.close(rfd)
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            assert os.waitstatus_to_exitcode(status) == 0, "the child failed"
            return b"".join(chunks).decode()
        time.sleep(0.01)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    pytest.fail("the child hung")


def pictures(reader, numbers):
    return " ".join(f"{n}:{reader[n].time_ms!r}:{frame_md5(reader[n])}" for n in numbers)


@pytest.mark.parametrize("before", ["opened", "read_on", "exact_seek", "frame_at"])
def test_os_fork_child_reads_what_the_parent_reads(pal, before):
    with qetm2v.open(pal) as r:
        if before == "read_on":
            r[0], r[1], r[2]
        elif before == "exact_seek":
            r.seek(1010.0)
        elif before == "frame_at":
            r.frame_at(2222.0)
        child = run_in_fork(lambda: pictures(r, NUMBERS) + f" next:{frame_md5(r.read())}")
        # The parent goes on from where it stood, as the child did.
        parent = pictures(r, NUMBERS) + f" next:{frame_md5(r.read())}"
    assert child == parent
    md5s = ffmpeg_md5s(pal)
    assert [p.split(":")[2] for p in parent.split()[:-1]] == [md5s[n] for n in NUMBERS]


# The pool's workers find the reader in the module, as they inherit it.
_inherited = None


def _md5_of_inherited(n):
    return frame_md5(_inherited[n])


def _md5_and_source(reader, n):
    return frame_md5(reader[n]), reader.index_source


def test_fork_pool_workers_use_the_reader_they_inherit(pal):
    global _inherited
    with qetm2v.open(pal) as r:
        _inherited = r
        try:
            with multiprocessing.get_context("fork").Pool(2) as pool:
                got = pool.map_async(_md5_of_inherited, NUMBERS, chunksize=1).get(LIMIT_S)
        finally:
            _inherited = None
        assert got == [frame_md5(r[n]) for n in NUMBERS]


def test_spawn_pool_workers_open_again_and_attach(pal):
    with qetm2v.open(pal) as r:
        with multiprocessing.get_context("spawn").Pool(2) as pool:
            got = pool.starmap_async(_md5_and_source, [(r, n) for n in NUMBERS], chunksize=1).get(LIMIT_S)
        assert got == [(frame_md5(r[n]), "attached") for n in NUMBERS]


def test_a_pickled_reader_opens_the_same_stream_in_the_same_mode(pal):
    with qetm2v.open(pal, pulldown="honour") as r:
        again = pickle.loads(pickle.dumps(r))
        with again:
            assert (again.path, again.pulldown, again.index_source, len(again)) == (r.path, "honour", "attached", len(r))
            assert frame_md5(again[50]) == frame_md5(r[50])
    with pytest.raises(ValueError):
        pickle.dumps(r)


class _Pictures:
    """A torch dataset over a reader made in the parent."""

    def __init__(self, reader):
        self.reader = reader

    def __len__(self):
        return len(self.reader)

    def __getitem__(self, n):
        return frame_md5(self.reader[n])


@pytest.mark.parametrize("start", ["fork", "spawn"])
def test_torch_dataloader_workers_read_the_parents_reader(pal, start):
    torch_data = pytest.importorskip("torch.utils.data")
    with qetm2v.open(pal) as r:
        loader = torch_data.DataLoader(_Pictures(r), batch_size=None, num_workers=4,
                                       multiprocessing_context=start, timeout=LIMIT_S)
        got = list(loader)
        assert got == [frame_md5(r[n]) for n in range(len(r))]
