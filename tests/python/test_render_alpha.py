"""zembra-render --alpha read back by Pillow: each frame clear where the
PNG's alpha is below one half, and the PNG's colour elsewhere, over frames
whose transparent area grows and shrinks; the same file on any number of
threads."""

import subprocess

import numpy as np
from PIL import Image

from conftest import program

WIDTH, HEIGHT, FRAMES = 64, 40, 8
# Four colours, which the palette holds exactly; a fifth under the
# transparent pixels, which it must not spend an entry on.
COLOURS = np.array([[200, 30, 30], [30, 200, 30], [30, 30, 200], [230, 230, 40]], np.uint8)
HIDDEN = np.array([250, 0, 250], np.uint8)


def frame(f):
    """A disc that moves and grows, then shrinks, over a band that comes and
    goes; alpha 128 at the disc's edge is opaque and 127 just outside it is
    not. Frame 3 is wholly transparent."""
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH]
    radius = [6, 12, 17, 0, 9, 4, 14, 7][f]
    distance = (x - 12 - 5 * f) ** 2 + (y - 20) ** 2
    alpha = np.where(distance < radius * radius, 128, 127).astype(np.uint8)
    alpha[distance < radius * radius - 2 * radius] = 255
    alpha[distance >= radius * radius + 2 * radius] = 0
    if f % 3 != 1:
        alpha[:5, :] = 200
    if f == 3:
        alpha[:] = 0
    rgb = COLOURS[(x // 8 + y // 8 + f) % 4]
    rgb[alpha < 128] = HIDDEN
    return np.dstack([rgb, alpha])


def test_pillow_shows_the_alpha_as_transparency(tmp_path):
    frames = [frame(f) for f in range(FRAMES)]
    for f, pixels in enumerate(frames):
        Image.fromarray(pixels, "RGBA").save(tmp_path / f"cg.{f + 1:04d}.png")
    files = []
    for threads in (1, 2, 3, 8):
        output = tmp_path / f"cg{threads}.gif"
        subprocess.run([program("ZEMBRA_RENDER"), "--source", str(tmp_path / "cg.####.png"),
                        "--alpha", "--method", "classic", "--tolerance", "0", "--threads",
                        str(threads), "-o", str(output)], check=True, stdout=subprocess.DEVNULL)
        files.append(output.read_bytes())
    assert all(data == files[0] for data in files), "every thread count writes the same file"

    shown = Image.open(tmp_path / "cg1.gif")
    assert shown.n_frames == FRAMES
    for f, wanted in enumerate(frames):
        shown.seek(f)
        pixels = np.asarray(shown.convert("RGBA"))
        opaque = wanted[..., 3] >= 128
        assert np.array_equal(pixels[..., 3] == 255, opaque), f"frame {f}: coverage"
        assert np.all(pixels[..., 3][~opaque] == 0), f"frame {f}: clear"
        assert np.array_equal(pixels[..., :3][opaque], wanted[..., :3][opaque]), f"frame {f}: colour"
