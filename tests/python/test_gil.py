"""The GIL is released while frames are converted and encoded: another
Python thread runs during the call. The new file's temporary file, beside
the path, exists only inside the call (from opening to the rename at the
end), so another thread sees it, and sees it grow, only if the call lets it
run."""

import threading

import numpy as np

import zembra
from conftest import leftovers


class Watcher:
    """A thread that notes each size of the temporary file it sees while
    `watching` is set."""

    def __init__(self, folder):
        self.folder = folder
        self.sizes = set()
        self.watching = threading.Event()
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run)

    def run(self):
        while not self.done.is_set():
            if self.watching.is_set():
                for name in leftovers(self.folder):
                    try:
                        self.sizes.add((self.folder / name).stat().st_size)
                    except FileNotFoundError:
                        pass

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exception):
        self.done.set()
        self.thread.join()


def clip():
    # Dithered frames of noise at one thread: tens of milliseconds each.
    return np.random.default_rng(3).random((12, 360, 640, 3), np.float32)


def test_another_thread_runs_during_write(tmp_path):
    frames = clip()
    with Watcher(tmp_path) as watcher:
        watcher.watching.set()
        zembra.write(tmp_path / "out.gif", frames, dither=True, threads=1)
        watcher.watching.clear()
    assert len(watcher.sizes) >= 2


def test_another_thread_runs_while_a_writer_finishes(tmp_path):
    frames = clip()
    with Watcher(tmp_path) as watcher:
        with zembra.Writer(tmp_path / "out.gif", 640, 360, dither=True, threads=1) as writer:
            for frame in frames:
                writer.add(frame)
            # The frames still queued are encoded inside close.
            watcher.watching.set()
            writer.close()
            watcher.watching.clear()
    assert len(watcher.sizes) >= 2
