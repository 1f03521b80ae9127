"""The file is put in place only when the clip is complete: an exception in
a Writer's block, from the frames' iterable, or a Writer dropped unclosed,
leaves no new file and an earlier file as it was."""

import gc
import threading

import numpy as np
import pytest

import zembra
from conftest import image_count, leftovers

EARLIER = b"an earlier file"


class Stop(Exception):
    pass


def noise(count):
    return np.random.default_rng(7).integers(0, 256, (count, 36, 64, 3), np.uint8)


@pytest.mark.parametrize("earlier", [False, True], ids=["no_earlier_file", "earlier_file"])
@pytest.mark.parametrize("playback", ["none", "loop"])
def test_an_exception_in_the_block_leaves_no_new_file(earlier, playback, tmp_path):
    path = tmp_path / "out.gif"
    if earlier:
        path.write_bytes(EARLIER)
    with pytest.raises(Stop):
        with zembra.Writer(path, 64, 36, playback=playback, threads=2) as writer:
            for frame in noise(10):
                writer.add(frame)
            raise Stop()
    assert writer.closed
    assert (path.read_bytes() == EARLIER) if earlier else not path.exists()
    assert leftovers(tmp_path) == []


def test_an_exception_from_the_frames_leaves_no_new_file(tmp_path):
    path = tmp_path / "out.gif"
    path.write_bytes(EARLIER)

    def frames():
        yield from noise(5)
        raise Stop()

    with pytest.raises(Stop):
        zembra.write(path, frames())
    assert path.read_bytes() == EARLIER
    assert leftovers(tmp_path) == []


def test_a_writer_dropped_unclosed_leaves_no_new_file(tmp_path):
    path = tmp_path / "out.gif"
    path.write_bytes(EARLIER)
    writer = zembra.Writer(path, 64, 36)
    for frame in noise(4):
        writer.add(frame)
    del writer
    gc.collect()
    assert path.read_bytes() == EARLIER
    assert leftovers(tmp_path) == []


def test_a_completed_block_replaces_the_earlier_file(tmp_path):
    path = tmp_path / "out.gif"
    path.write_bytes(EARLIER)
    clip = noise(6)
    with zembra.Writer(path, 64, 36) as writer:
        for frame in clip:
            writer.add(frame)
    zembra.write(tmp_path / "same.gif", clip)
    assert path.read_bytes() == (tmp_path / "same.gif").read_bytes()
    assert leftovers(tmp_path) == []


@pytest.mark.parametrize("earlier", [False, True], ids=["no_earlier_file", "earlier_file"])
@pytest.mark.parametrize("how", ["close", "block"])
def test_a_writer_closed_with_no_frame_raises_value_error_and_leaves_no_file(
        how, earlier, tmp_path):
    """A file of no image is one that decoders refuse: a writer given no
    frame is refused as write() refuses an empty clip."""
    path = tmp_path / "out.gif"
    if earlier:
        path.write_bytes(EARLIER)
    writer = zembra.Writer(path, 64, 36)
    with pytest.raises(ValueError, match="^frames: have none, want at least one frame$"):
        if how == "close":
            writer.close()
        else:
            with writer:
                pass
    assert writer.closed
    writer.close()
    assert (path.read_bytes() == EARLIER) if earlier else not path.exists()
    assert leftovers(tmp_path) == []


def test_threads_sharing_a_writer_take_turns(tmp_path):
    """Two threads adding to one writer while a third closes it: every call
    either lands or meets a closed writer, and the file holds the frames
    that landed."""
    clip = noise(20)
    writer = zembra.Writer(tmp_path / "out.gif", 64, 36, threads=2)
    # A first frame before the race, so that a close that wins it still has
    # a frame to write.
    writer.add(clip[0])
    refused = []

    def add_all():
        for frame in clip:
            try:
                writer.add(frame)
            except ValueError:
                refused.append(frame)

    adders = [threading.Thread(target=add_all) for _ in range(2)]
    for adder in adders:
        adder.start()
    writer.close()
    for adder in adders:
        adder.join()
    assert writer.frames + len(refused) == 41
    assert image_count((tmp_path / "out.gif").read_bytes()) == writer.frames
