"""The index cache from Python: a second open() of a file restores the index
the first kept; cache=False and QETM2V_NO_CACHE leave it alone; a changed
file or a damaged entry means a scan; an unusable cache directory is said
once on stderr and left alone.  Every test has a cache of its own."""

import os
import shutil
import stat
import subprocess
import sys

import pytest

import qetm2v
from conftest import frame_md5, stream_path


@pytest.fixture
def cache(tmp_path, monkeypatch):
    monkeypatch.delenv("QETM2V_NO_CACHE", raising=False)
    path = tmp_path / "cache"
    monkeypatch.setenv("QETM2V_CACHE_DIR", str(path))
    return path


@pytest.fixture
def clip(tmp_path):
    path = tmp_path / "clip.m2v"
    shutil.copyfile(stream_path("pal_open"), path)
    return path


def entries(cache):
    return sorted(p for p in cache.iterdir() if not p.name.startswith(".tmp-")) if cache.exists() else []


def opened(path, **kwargs):
    with qetm2v.open(path, **kwargs) as r:
        return r.index_source, len(r), r.entries.copy(), r.pulldown


def test_second_open_restores_what_the_first_kept(cache, clip):
    with qetm2v.open(clip) as r:
        assert r.index_source == "scanned"
        first = (len(r), r.duration_ms, r.entries.copy())
        md5s = [frame_md5(r[n]) for n in (0, 37, len(r) - 1)]
    with qetm2v.open(clip) as r:
        assert r.index_source == "restored"
        assert (len(r), r.duration_ms) == first[:2]
        assert (r.entries == first[2]).all()
        assert [frame_md5(r[n]) for n in (0, 37, len(r) - 1)] == md5s
    assert stat.S_IMODE(cache.stat().st_mode) == 0o700
    files = entries(cache)
    assert len(files) == 1  # the document, the stream facts inside it
    for f in files:
        assert len(f.name) == 64 and set(f.name) <= set("0123456789abcdef")
        assert stat.S_IMODE(f.stat().st_mode) == 0o600


def test_cache_false_and_no_cache_leave_it_alone(cache, clip, monkeypatch):
    assert opened(clip, cache=False)[0] == "scanned"
    assert not cache.exists()
    assert opened(clip)[0] == "scanned"
    assert opened(clip, cache=False)[0] == "scanned"
    monkeypatch.setenv("QETM2V_NO_CACHE", "1")
    assert opened(clip)[0] == "scanned"
    monkeypatch.delenv("QETM2V_NO_CACHE")
    assert opened(clip)[0] == "restored"


def test_changed_file_is_never_served_from_the_cache(cache, clip):
    source, count, _, _ = opened(clip)
    assert (source, opened(clip)[0]) == ("scanned", "restored")
    st = os.stat(clip)
    os.utime(clip, ns=(st.st_atime_ns, st.st_mtime_ns + 1_000_000_000))
    assert opened(clip)[0] == "scanned"
    assert opened(clip)[0] == "restored"
    os.truncate(clip, st.st_size // 2)
    source, cut, _, _ = opened(clip)
    assert source == "scanned"
    assert cut < count
    assert cut == opened(clip, cache=False)[1]


def test_pulldown_mode_is_part_of_the_key(cache, tmp_path):
    clip = tmp_path / "film.m2v"
    shutil.copyfile(stream_path("conf-sony-ct1.m2v"), clip)
    film = opened(clip)
    assert (film[0], film[3]) == ("scanned", "film")
    coded = opened(clip, pulldown="coded")
    assert (coded[0], coded[3]) == ("scanned", "coded")
    assert opened(clip)[0::3] == ("restored", "film")
    assert opened(clip, pulldown="coded")[0::3] == ("restored", "coded")


def test_damaged_entries_are_refused_and_rebuilt(cache, clip):
    assert opened(clip)[0] == "scanned"
    for f in entries(cache):
        f.write_bytes(b"qetm2v-cache 1 " + f.name.encode() + b" 5\n<bad>")
    assert opened(clip)[0] == "scanned"
    assert opened(clip)[0] == "restored"


def test_settings_given_win_over_the_cache(cache, clip):
    assert opened(clip)[0] == "scanned"
    # The caller's document is tried, not the cache's: refused, so a scan.
    assert opened(clip, settings="<not a settings document/>")[0] == "scanned"
    assert opened(clip)[0] == "restored"


UNUSABLE = """
import os, sys, qetm2v
for _ in range(2):
    with qetm2v.open(sys.argv[1]) as r:
        print(r.index_source)
"""


def test_unusable_cache_directory_is_said_once_and_skipped(tmp_path, clip):
    real = tmp_path / "real"
    real.mkdir(mode=0o700)
    link = tmp_path / "link"
    link.symlink_to(real)
    env = dict(os.environ, QETM2V_CACHE_DIR=str(link))
    env.pop("QETM2V_NO_CACHE")
    run = subprocess.run([sys.executable, "-c", UNUSABLE, str(clip)], env=env, capture_output=True, text=True,
                         check=True)
    assert run.stdout.split() == ["scanned", "scanned"]
    assert run.stderr == f"qetm2v: index cache not used: {link} is a symbolic link\n"
    assert list(real.iterdir()) == []


def test_iterators_attach_and_leave_the_cache_alone(cache, clip):
    assert opened(clip)[0] == "scanned"
    with qetm2v.open(clip) as r:
        assert r.index_source == "restored"
        files = {f.name: f.stat().st_mtime_ns for f in entries(cache)}
        pictures = [frame_md5(f) for f in r.frames()]
        assert len(pictures) == len(r)
    # Only the opening used the cache; the iterator's cursor attached.
    assert {f.name: f.stat().st_mtime_ns for f in entries(cache)} == files
