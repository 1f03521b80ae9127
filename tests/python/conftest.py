"""The programs the module's tests compare with, and the demo's frames."""

import os
import subprocess

import numpy as np
import pytest

import zembra  # noqa: F401  (the module under test, from PYTHONPATH)

DEMO_WIDTH = 480
DEMO_HEIGHT = 270
DEMO_FRAMES = 48

# zembra-render's options for the file of a driver left at its defaults; the
# module's defaults with method="classic" are those.
DRIVER_DEFAULTS = ["--method", "classic", "--playback", "none", "--tolerance", "0", "--crop=false",
                   "--colors", "256"]


def program(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.fail(f"{variable} names no program: run the tests through ctest")
    return path


@pytest.fixture(scope="session")
def demo(tmp_path_factory):
    """The demo's 48 frames as the renderer hands them to the driver: float32
    (display values, three components) and the RGBA bytes the driver
    captures from them."""
    folder = tmp_path_factory.mktemp("demo")
    floats, rgba = folder / "demo.f32", folder / "demo.rgba"
    subprocess.run([program("ZEMBRA_PYTHON_FRAMES"), "demo", str(DEMO_FRAMES), str(floats),
                    str(rgba)], check=True)
    shape = (DEMO_FRAMES, DEMO_HEIGHT, DEMO_WIDTH)
    return (np.fromfile(floats, np.float32).reshape(shape + (3,)),
            np.fromfile(rgba, np.uint8).reshape(shape + (4,)))


# The same for the preview method, which takes no tolerance.
PREVIEW_DEFAULTS = ["--method", "preview", "--playback", "none", "--crop=false", "--colors", "256"]


def render(path, *arguments, defaults=DRIVER_DEFAULTS):
    """Runs zembra-render with the driver's defaults (or `defaults`), then
    `arguments`, and returns the bytes of its file."""
    subprocess.run([program("ZEMBRA_RENDER"), *defaults, *arguments, "-o", str(path)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path.read_bytes()


def write_exr(folder, frames, pixel_type):
    """Writes float32 (N, H, W, 3) frames as OpenEXR files of `pixel_type`
    ("half" or "float") and returns the renderer's pattern for them."""
    frames = np.ascontiguousarray(frames, np.float32)
    raw = folder / "frames.f32"
    frames.tofile(raw)
    count, height, width, _ = frames.shape
    prefix = folder / "frame"
    subprocess.run([program("ZEMBRA_PYTHON_FRAMES"), "exr", str(raw), str(width), str(height),
                    str(count), pixel_type, str(prefix)], check=True)
    return f"{prefix}.####.exr"


def leftovers(folder):
    """Temporary files of the writer left in `folder`."""
    return sorted(p.name for p in folder.iterdir() if ".zembra-" in p.name)


def image_count(data):
    """The images of a GIF file, walking its blocks; fails on a file that
    does not end in its trailer."""
    at = 13 + ((3 << ((data[10] & 7) + 1)) if data[10] & 0x80 else 0)

    def skip_sub_blocks(at):
        while data[at]:
            at += data[at] + 1
        return at + 1

    images = 0
    while data[at] != 0x3B:
        if data[at] == 0x21:
            at = skip_sub_blocks(at + 2)
        else:
            assert data[at] == 0x2C, f"no block at {at}"
            flags = data[at + 9]
            at += 10 + ((3 << ((flags & 7) + 1)) if flags & 0x80 else 0)
            at = skip_sub_blocks(at + 1)
            images += 1
    assert at == len(data) - 1
    return images
