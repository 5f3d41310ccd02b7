"""qetm2v.dask on a distributed.LocalCluster of worker processes: the
pictures of frames_array equal sequential reading, and map_files' jobs over
an archive equal the same jobs run here.  Skipped without Dask."""

import os
import subprocess

import numpy as np
import pytest

import qetm2v
from conftest import STREAM_DIR, stream_path

pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")
qd = pytest.importorskip("qetm2v.dask")


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True, host="127.0.0.1",
                                       dashboard_address=None)
    c = distributed.Client(cluster)
    yield c
    c.close()
    cluster.close()


@pytest.fixture(scope="module")
def archive():
    """20 small streams of different lengths, sizes and GOPs."""
    folder = os.path.join(STREAM_DIR, "archive")
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i in range(20):
        path = os.path.join(folder, f"clip{i:02d}.m2v")
        if not os.path.exists(path):
            size = ["176x144", "320x240", "352x288"][i % 3]
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            f"testsrc2=size={size}:rate=25", "-t", f"{1 + i % 4 * 0.5}", "-c:v", "mpeg2video",
                            "-g", str(6 + i % 3 * 3), "-bf", "2", "-f", "mpeg2video", path + ".part"], check=True)
            os.replace(path + ".part", path)
        paths.append(path)
    return paths


def test_frames_array_is_sequential_reading(client):
    path = stream_path("ntsc")
    with qetm2v.open(path) as r:
        want = np.stack([f.to_rgb() for f in r.frames()])
        small = np.stack([f.to_rgb(160, 120) for f in r.frames()])
    pictures = qd.frames_array(path)
    assert pictures.shape == want.shape
    assert len(pictures.chunks[0]) > 1
    assert np.array_equal(pictures.compute(), want)
    assert np.array_equal(qd.frames_array(path, size=(160, 120))[40:70].compute(), small[40:70])


def test_a_document_of_another_file_is_refused(client, archive):
    with qetm2v.open(archive[1]) as r:
        document = r.export_settings()
    with pytest.raises(qetm2v.Error):
        qd._chunk(archive[4], document, None, 0, 2, None, "rgb24")


def test_map_files_equals_the_jobs_run_here(client, archive):
    def same(a, b):
        if isinstance(a, dict):
            return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
        if isinstance(a, np.ndarray):
            return a.dtype == b.dtype and np.array_equal(a, b)
        return a == b

    for job in (qd.index, qd.keyframes, qd.thumbs, qd.stats):
        remote = qd.map_files(archive, job).compute()
        local = [job(p) for p in archive]
        assert len(remote) == len(local) == 20
        assert all(same(a, b) for a, b in zip(remote, local)), job.__name__
    table = qd.stats(archive[0])
    assert set(table["type"].tolist()) >= {b"I", b"P", b"B"}
    assert (table["size"] > 0).all()
    keys = qd.keyframes(archive[0])
    assert keys["number"][0] == 0 and len(keys["number"]) > 1


def test_path_map_rewrites_prefixes():
    assert qd._mapped("/a/b/c.m2v", {"/a/": "/x/", "/a/b/": "/y/"}) == "/y/c.m2v"
    assert qd._mapped("/a/b/c.m2v", lambda p: p.upper()) == "/A/B/C.M2V"
    assert qd._mapped("/q/c.m2v", {"/a/": "/x/"}) == "/q/c.m2v"
