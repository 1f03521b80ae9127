"""Float frames go through the driver's own conversion: the module's file
for float32 and float16 values is the renderer's for the same values in
OpenEXR files, edge values included, and srgb=True is the renderer's sRGB
curve."""

import numpy as np
import pytest

import zembra
from conftest import render, write_exr

# Values around every boundary of the conversion (0 and below, and NaN, to
# 0; 1 and above to 255; floor(v * 256) between).
EDGES = np.array([
    np.nan, -np.inf, -1.0, -0.0, 0.0, 1e-45, 1e-38, 1.0 / 512, np.nextafter(1.0 / 256, 0),
    1.0 / 256, 0.25, 0.5 - 2.0 ** -24, 0.5, 0.5 + 2.0 ** -23, 127.5 / 256, 254.0 / 256,
    np.nextafter(255.0 / 256, 0), 255.0 / 256, 0.99951171875, np.nextafter(np.float32(1), 0),
    1.0, 1.0 + 2.0 ** -23, 1.5, 65504.0, 1e30, np.inf,
], np.float32)


def edge_frames():
    """Two frames of 26 x 26 pixels: every value against every other on red
    and green, blue running along the diagonal, the second frame shifted, so
    that each frame has fewer colours than its table holds and the file
    shows every pixel's bytes."""
    n = len(EDGES)
    frames = np.empty((2, n, n, 3), np.float32)
    for k in range(2):
        red = np.roll(EDGES, k)
        frames[k, :, :, 0] = red[None, :]
        frames[k, :, :, 1] = EDGES[:, None]
        frames[k, :, :, 2] = np.roll(EDGES, 3 * k)[(np.arange(n)[:, None] + np.arange(n)) % n]
    return frames


def cast(values, dtype):
    """values as dtype; float16 takes 1e30 and 65504 + 1 to infinity."""
    with np.errstate(over="ignore"):
        return values.astype(dtype)


@pytest.mark.parametrize("dtype, pixel_type", [(np.float32, "float"), (np.float16, "half")])
def test_edge_values_give_the_renderers_file(dtype, pixel_type, tmp_path):
    values = cast(edge_frames(), dtype)
    pattern = write_exr(tmp_path, values.astype(np.float32), pixel_type)
    expected = render(tmp_path / "rendered.gif", "--source", pattern, "--display", "raw")
    zembra.write(tmp_path / "out.gif", values, method="classic")
    assert (tmp_path / "out.gif").read_bytes() == expected


@pytest.mark.parametrize("dtype, pixel_type", [(np.float32, "float"), (np.float16, "half")])
def test_srgb_is_the_renderers_curve(dtype, pixel_type, demo, tmp_path):
    """The demo's values taken as linear light, with values beyond [0, 1] and
    NaN in a corner, through the renderer's sRGB curve."""
    floats, _ = demo
    linear = floats[:6].copy()
    linear[:, :2, :len(EDGES), 0] = EDGES
    values = cast(linear, dtype)
    pattern = write_exr(tmp_path, values.astype(np.float32), pixel_type)
    expected = render(tmp_path / "rendered.gif", "--source", pattern)
    zembra.write(tmp_path / "out.gif", values, method="classic", srgb=True)
    assert (tmp_path / "out.gif").read_bytes() == expected
    assert np.array_equal(values, cast(linear, dtype), equal_nan=True)


@pytest.mark.parametrize("dtype", [np.float32, np.float16])
@pytest.mark.parametrize("components", [1, 2, 4])
def test_fewer_or_more_components_show_as_the_driver_shows_them(components, dtype, tmp_path):
    """One component shows as red, two as red and green; a fourth is alpha,
    which no file shows."""
    values = cast(edge_frames(), dtype)
    given = np.concatenate([values, values[..., :1]], axis=3)[..., :components]
    shown = np.zeros_like(values)
    shown[..., :min(components, 3)] = given[..., :3]
    zembra.write(tmp_path / "given.gif", given)
    zembra.write(tmp_path / "shown.gif", shown)
    assert (tmp_path / "given.gif").read_bytes() == (tmp_path / "shown.gif").read_bytes()
