"""Bad arguments raise ValueError, naming the frame or argument and what was
expected; files that cannot be made or written raise OSError with the errno
and the path. Neither leaves a new file, and an earlier file stays."""

import errno
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import zembra
from conftest import leftovers

EARLIER = b"an earlier file"


def frames(count=3, height=4, width=5, channels=4, dtype=np.uint8):
    return np.zeros((count, height, width, channels), dtype)


def frame(height=4, width=5, channels=4, dtype=np.uint8):
    return np.zeros((height, width, channels), dtype)


# (frames, keyword arguments, what the message must say)
BAD_WRITES = {
    "one_frame_not_a_clip": (frame(), {}, "frames: have an array of shape (4, 5, 4), want"),
    "no_frames": ([], {}, "frames: have none, want at least one frame"),
    "float64": ([frame(), frame(dtype=np.float64)], {},
                "frame 1: have dtype float64, want (height, width, 3 or 4) uint8"),
    "int16": (frames(dtype=np.int16), {}, "frame 0: have dtype int16"),
    "big_endian_float32": ([frame(dtype=">f4")], {}, "frame 0: have dtype >f4"),
    "uint8_two_channels": (frames(channels=2), {},
                           "frame 0: have shape (4, 5, 2) of uint8, want"),
    "float_five_channels": (frames(channels=5, dtype=np.float32), {},
                            "frame 0: have shape (4, 5, 5) of float32"),
    "two_dimensions": ([frame(), np.zeros((4, 5), np.uint8)], {},
                       "frame 1: have shape (4, 5) of uint8"),
    "not_an_array": ([frame(), [[0, 0, 0]]], {}, "frame 1: have a list, want a NumPy array"),
    "empty_frame": ([np.zeros((0, 5, 3), np.uint8)], {},
                    "frame 0: have shape (0, 5, 3), want 1 to 65535 rows and columns"),
    "too_wide": ([np.zeros((1, 65536, 3), np.uint8)], {},
                 "frame 0: have shape (1, 65536, 3), want 1 to 65535 rows and columns"),
    "other_size": ([frame(), frame(), frame(width=6)], {},
                   "frame 2: have shape (4, 6, 4), want (4, 5, ...), the first frame's size"),
    "srgb_on_bytes": (frames(), {"srgb": True},
                      "frame 0: have uint8 with srgb=True, want float32 or float16"),
    "playback": (frames(), {"playback": "bounce"},
                 "playback: have 'bounce', want 'none', 'loop' or 'once'"),
    "fps_zero": (frames(), {"fps": 0.0}, "fps: have 0.0, want"),
    "fps_negative": (frames(), {"fps": -24.0}, "fps: have -24.0, want"),
    "fps_nan": (frames(), {"fps": float("nan")}, "fps: have nan, want"),
    "fps_infinite": (frames(), {"fps": float("inf")}, "fps: have inf, want"),
    "tolerance_below": (frames(), {"tolerance": -1}, "tolerance: have -1, want 0 to 255"),
    "tolerance_above": (frames(), {"tolerance": 256}, "tolerance: have 256, want 0 to 255"),
    "tolerance_with_preview": (frames(), {"tolerance": 4},
                               "tolerance: applies to method='classic'; the preview method keeps "
                               "pixels by a test of its own, steered by quality"),
    "method": (frames(), {"method": "fast"}, "method: have 'fast', want 'classic' or 'preview'"),
    "method_capitals": (frames(), {"method": "Preview"},
                        "method: have 'Preview', want 'classic' or 'preview'"),
    "quality_0": (frames(), {"quality": 0}, "quality: have 0, want 1 to 100"),
    "quality_101": (frames(), {"quality": 101}, "quality: have 101, want 1 to 100"),
    "quality_with_classic": (frames(), {"method": "classic", "quality": 50},
                             "quality: applies to method='preview'"),
    "colors_3": (frames(), {"colors": 3}, "colors: have 3, want 4, 8, 16, 32, 64, 128 or 256"),
    "colors_2": (frames(), {"colors": 2}, "colors: have 2, want"),
    "colors_512": (frames(), {"colors": 512}, "colors: have 512, want"),
    "threads": (frames(), {"threads": -1}, "threads: have -1, want 0"),
}


@pytest.mark.parametrize("name", BAD_WRITES)
def test_bad_write_raises_value_error_and_keeps_the_earlier_file(name, tmp_path):
    given, kwargs, message = BAD_WRITES[name]
    path = tmp_path / "out.gif"
    path.write_bytes(EARLIER)
    with pytest.raises(ValueError) as raised:
        zembra.write(path, given, **kwargs)
    assert message in str(raised.value)
    assert path.read_bytes() == EARLIER
    assert leftovers(tmp_path) == []


# The largest accepted value of each limit refused one above.
GOOD_LIMITS = {
    "tolerance_0": {"method": "classic", "tolerance": 0},
    "tolerance_255": {"method": "classic", "tolerance": 255},
    "quality_1": {"quality": 1},
    "quality_100": {"method": "preview", "quality": 100},
    "quality_none": {"quality": None},
    "tolerance_none": {"tolerance": None},
    "classic": {"method": "classic", "quality": None},
    "colors_4": {"colors": 4},
    "colors_256": {"colors": 256},
    "threads_many": {"threads": 1000},
    "threads_beyond_int64": {"threads": 2**64},
    "fps_tiny": {"playback": "loop", "fps": 1e-9},
}


@pytest.mark.parametrize("name", GOOD_LIMITS)
def test_arguments_at_their_limits_are_taken(name, tmp_path):
    zembra.write(tmp_path / "out.gif", frames(), **GOOD_LIMITS[name])
    assert (tmp_path / "out.gif").read_bytes()[:6] == b"GIF89a"


WANT_FRAMES = ("want (frames, height, width, components) or an iterable of "
               "(height, width, components) arrays")
WANT_FPS = "want a number of frames a second above 0"

# An argument of another type than it takes, or a whole number beyond any
# range, named in one line with what it takes: (argument, value, exception,
# message, the calls that take the argument).
WRONG_ARGUMENTS = {
    "path_int": ("path", 5, TypeError,
                 "path: have an int, want a str, bytes or os.PathLike", "both"),
    "path_none": ("path", None, TypeError,
                  "path: have None, want a str, bytes or os.PathLike", "both"),
    "frames_int": ("frames", 5, TypeError, "frames: have an int, " + WANT_FRAMES, "write"),
    "width_str": ("width", "5", TypeError, "width: have a str, want an int 1 to 65535", "Writer"),
    "width_float": ("width", 5.0, TypeError, "width: have a float, want an int 1 to 65535",
                    "Writer"),
    "height_beyond_int64": ("height", 2**70, ValueError,
                            "height: have 1180591620717411303424, want 1 to 65535", "Writer"),
    "dither_str": ("dither", "yes", TypeError, "dither: have a str, want True or False", "both"),
    "dither_list": ("dither", [True], TypeError, "dither: have a list, want True or False",
                    "both"),
    "crop_str": ("crop", "maybe", TypeError, "crop: have a str, want True or False", "both"),
    "srgb_array": ("srgb", np.ones(2, bool), TypeError,
                   "srgb: have a ndarray, want True or False", "both"),
    "playback_none": ("playback", None, TypeError,
                      "playback: have None, want 'none', 'loop' or 'once'", "both"),
    "playback_int": ("playback", 1, TypeError,
                     "playback: have an int, want 'none', 'loop' or 'once'", "both"),
    "playback_long": ("playback", "x" * 1000, ValueError,
                      "playback: have '" + "x" * 36 + "..., want 'none', 'loop' or 'once'",
                      "both"),
    "fps_str": ("fps", "24", TypeError, "fps: have a str, " + WANT_FPS, "both"),
    "fps_none": ("fps", None, TypeError, "fps: have None, " + WANT_FPS, "both"),
    "fps_beyond_double": ("fps", 10**400, ValueError,
                          "fps: have 1" + "0" * 36 + "..., " + WANT_FPS, "both"),
    "tolerance_beyond_int64": ("tolerance", 2**70, ValueError,
                               "tolerance: have 1180591620717411303424, want 0 to 255", "both"),
    "tolerance_beyond_text": ("tolerance", 10**5000, ValueError,
                              "tolerance: have an int, want 0 to 255", "both"),
    "tolerance_float": ("tolerance", 1.5, TypeError,
                        "tolerance: have a float, want an int 0 to 255", "both"),
    "method_int": ("method", 1, TypeError, "method: have an int, want 'classic' or 'preview'",
                   "both"),
    "method_none": ("method", None, TypeError,
                    "method: have None, want 'classic' or 'preview'", "both"),
    "quality_str": ("quality", "80", TypeError, "quality: have a str, want an int 1 to 100",
                    "both"),
    "quality_float": ("quality", 80.0, TypeError, "quality: have a float, want an int 1 to 100",
                      "both"),
    "quality_beyond_int64": ("quality", 2**70, ValueError,
                             "quality: have 1180591620717411303424, want 1 to 100", "both"),
    "colors_beyond_int64": ("colors", 2**64, ValueError,
                            "colors: have 18446744073709551616, "
                            "want 4, 8, 16, 32, 64, 128 or 256", "both"),
    "colors_float": ("colors", 256.0, TypeError,
                     "colors: have a float, want an int 4, 8, 16, 32, 64, 128 or 256", "both"),
    "threads_str": ("threads", "4", TypeError,
                    "threads: have a str, want an int 0 (every CPU the process may use) or more", "both"),
    "threads_below_int64": ("threads", -2**63 - 1, ValueError,
                            "threads: have -9223372036854775809, "
                            "want 0 (every CPU the process may use) or more", "both"),
}

WRONG_CALLS = [pytest.param(name, how, id=f"{how}-{name}")
               for name, case in WRONG_ARGUMENTS.items()
               for how in ("write", "Writer") if case[4] in (how, "both")]


@pytest.mark.parametrize("name, how", WRONG_CALLS)
def test_an_argument_of_the_wrong_type_is_named_in_one_line(name, how, tmp_path):
    argument, value, kind, message, _ = WRONG_ARGUMENTS[name]
    path = tmp_path / "out.gif"
    path.write_bytes(EARLIER)
    given = {"path": path, "frames": frames(), "width": 5, "height": 4}
    keywords = {}
    if argument in given:
        given[argument] = value
    else:
        keywords[argument] = value
    with pytest.raises(kind) as raised:
        if how == "write":
            zembra.write(given["path"], given["frames"], **keywords)
        else:
            zembra.Writer(given["path"], given["width"], given["height"], **keywords)
    assert str(raised.value) == message
    assert path.read_bytes() == EARLIER
    assert leftovers(tmp_path) == []


# Calls that match no signature, refused in one line as Python refuses a
# call of its own functions: (call of a path, message).
REFUSED_CALLS = {
    "write_unknown_keyword": (lambda path: zembra.write(path, frames(), dithr=True),
                              "write() got an unexpected keyword argument 'dithr'"),
    "write_keyword_given_by_position": (lambda path: zembra.write(path, frames(), True),
                                        "write() takes 2 positional arguments but 3 were given"),
    "write_no_frames_argument": (lambda path: zembra.write(path),
                                 "write() missing required argument 'frames'"),
    "write_path_twice": (lambda path: zembra.write(frames(), path=path),
                         "write() got multiple values for argument 'path'"),
    "writer_unknown_keyword": (lambda path: zembra.Writer(path, 5, 4, colour=4),
                               "Writer() got an unexpected keyword argument 'colour'"),
    "writer_no_height": (lambda path: zembra.Writer(path, 5),
                         "Writer() missing required argument 'height'"),
    "writer_keyword_given_by_position": (lambda path: zembra.Writer(path, 5, 4, 256),
                                         "Writer() takes 3 positional arguments but 4 were given"),
}


@pytest.mark.parametrize("name", REFUSED_CALLS)
def test_a_call_that_matches_no_signature_is_refused_in_one_line(name, tmp_path):
    call, message = REFUSED_CALLS[name]
    path = tmp_path / "out.gif"
    path.write_bytes(EARLIER)
    with pytest.raises(TypeError) as raised:
        call(path)
    assert str(raised.value) == message
    assert path.read_bytes() == EARLIER
    assert leftovers(tmp_path) == []


def test_largest_canvas_side_is_taken(tmp_path):
    zembra.write(tmp_path / "wide.gif", [np.zeros((1, 65535, 3), np.uint8)])
    zembra.write(tmp_path / "tall.gif", [np.zeros((65535, 1, 3), np.uint8)])
    assert (tmp_path / "wide.gif").read_bytes()[6:10] == bytes([0xFF, 0xFF, 1, 0])
    assert (tmp_path / "tall.gif").read_bytes()[6:10] == bytes([1, 0, 0xFF, 0xFF])


def test_a_path_with_a_null_byte_is_refused(tmp_path):
    with pytest.raises(ValueError, match="path: have an embedded null byte"):
        zembra.write(str(tmp_path / "out.gif") + "\0.txt", frames())
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("path", ["", b""], ids=["str", "bytes"])
@pytest.mark.parametrize("how", ["write", "Writer"])
def test_an_empty_path_raises_file_not_found_error(how, path, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(FileNotFoundError) as raised:
        if how == "write":
            zembra.write(path, frames())
        else:
            zembra.Writer(path, 5, 4)
    assert raised.value.errno == errno.ENOENT
    assert raised.value.filename == path
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("width, height", [(0, 4), (5, 0), (65536, 4), (5, -1)])
def test_writer_refuses_a_canvas_out_of_range(width, height, tmp_path):
    with pytest.raises(ValueError, match="want 1 to 65535"):
        zembra.Writer(tmp_path / "out.gif", width, height)
    assert list(tmp_path.iterdir()) == []


def test_writer_refuses_a_frame_of_another_size(tmp_path):
    path = tmp_path / "out.gif"
    path.write_bytes(EARLIER)
    with pytest.raises(ValueError) as raised:
        with zembra.Writer(path, 5, 4) as writer:
            writer.add(frame())
            writer.add(frame(height=3))
    assert "frame 1: have shape (3, 5, 4), want (4, 5, ...), the writer's size" in str(raised.value)
    assert path.read_bytes() == EARLIER
    assert leftovers(tmp_path) == []


def test_a_closed_writer_takes_no_frame(tmp_path):
    writer = zembra.Writer(tmp_path / "out.gif", 5, 4)
    writer.add(frame())
    writer.close()
    writer.close()
    with pytest.raises(ValueError, match="the writer is closed"):
        writer.add(frame())


@pytest.mark.parametrize("make_path, number, kind", [
    (lambda folder: folder / "missing" / "out.gif", errno.ENOENT, FileNotFoundError),
    (lambda folder: folder, errno.EISDIR, IsADirectoryError),
])
def test_a_file_that_cannot_be_made_raises_os_error(make_path, number, kind, tmp_path):
    path = make_path(tmp_path)
    with pytest.raises(kind) as raised:
        zembra.write(path, frames())
    assert raised.value.errno == number
    assert raised.value.filename == path
    with pytest.raises(kind) as raised:
        zembra.Writer(str(path), 5, 4)
    assert raised.value.errno == number
    assert raised.value.filename == str(path)


# Run in a process of its own: the file-size limit and the ignored signal
# are the process's.
FULL_DISK = textwrap.dedent("""
    import os, resource, signal, sys
    import numpy as np
    import zembra
    path, threads, use_writer = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "writer"
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (20000, resource.RLIM_INFINITY))
    noise = np.random.default_rng(1).integers(0, 256, (8, 64, 64, 3), np.uint8)
    try:
        if use_writer:
            with zembra.Writer(path, 64, 64, threads=threads) as writer:
                for frame in noise:
                    writer.add(frame)
        else:
            zembra.write(path, noise, threads=threads)
    except OSError as error:
        print(error.errno, error.filename == path, type(error).__name__)
""")


@pytest.mark.parametrize("threads", [1, 4])
@pytest.mark.parametrize("how", ["write", "writer"])
def test_a_full_disk_raises_os_error_and_keeps_the_earlier_file(how, threads, tmp_path):
    path = tmp_path / "out.gif"
    path.write_bytes(EARLIER)
    result = subprocess.run([sys.executable, "-c", FULL_DISK, str(path), str(threads), how],
                            capture_output=True, text=True, env=os.environ, check=True)
    assert result.stdout.split() == [str(errno.EFBIG), "True", "OSError"]
    assert path.read_bytes() == EARLIER
    assert leftovers(tmp_path) == []


# Run in a process of its own, with its address space limited to what it
# holds plus a margin far below the frame's copy. AddressSanitizer's
# allocator has to return nothing, as the system's does, instead of ending
# the process.
NO_MEMORY = textwrap.dedent("""
    import resource, sys
    import numpy as np
    import zembra
    path, case = sys.argv[1], sys.argv[2]

    def limit_address_space():
        with open("/proc/self/status") as status:
            held = next(int(line.split()[1]) for line in status
                        if line.startswith("VmSize:"))
        resource.setrlimit(resource.RLIMIT_AS,
                           (held * 1024 + (1 << 30), resource.RLIM_INFINITY))

    try:
        if case == "strided_view":
            # A view of 64 GiB over 16 bytes: its contiguous copy is that size.
            clip = [np.zeros((4, 5, 4), np.float32)] * 3 + [
                np.broadcast_to(np.zeros(4, np.float32), (65535, 65535, 4))]
            limit_address_space()
            zembra.write(path, clip)
        else:
            # Untouched zeros: address space, no memory.
            frame = np.zeros((20000, 20000, 3), np.uint8)
            with zembra.Writer(path, 20000, 20000, threads=1) as writer:
                limit_address_space()
                writer.add(frame)
    except MemoryError as error:
        print(error)
""")


@pytest.mark.parametrize("case, message", [
    ("strided_view", "frame 3: not enough memory for a contiguous copy (68717379600 bytes)"),
    ("rgba_bytes", "frame 0: not enough memory for its RGBA bytes (1600000000 bytes)"),
])
def test_a_frame_without_memory_for_its_copy_raises_memory_error(case, message, tmp_path):
    environment = dict(os.environ)
    if "libasan" in environment.get("LD_PRELOAD", ""):
        if case == "rgba_bytes":
            pytest.skip("AddressSanitizer's operator new ends the process instead of throwing")
        environment["ASAN_OPTIONS"] += ":allocator_may_return_null=1"
    path = tmp_path / "out.gif"
    path.write_bytes(EARLIER)
    result = subprocess.run([sys.executable, "-c", NO_MEMORY, str(path), case],
                            capture_output=True, text=True, env=environment, check=True)
    assert result.stdout.strip() == message
    assert path.read_bytes() == EARLIER
    assert leftovers(tmp_path) == []
