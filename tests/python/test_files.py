"""zembra.write and zembra.Writer write the renderer's file, byte for byte,
for the demo's frames in each mode and with each file option, by either
method."""

import numpy as np
import pytest

import zembra
from conftest import PREVIEW_DEFAULTS, render

# (module arguments, renderer arguments, frames): each file option alone,
# then all of them at once, for method="classic".
CASES = {
    "defaults": ({}, [], 48),
    "dither": ({"dither": True}, ["--dither"], 12),
    "loop_24fps": ({"playback": "loop"}, ["--playback", "loop"], 24),
    "once_24fps": ({"playback": "once"}, ["--playback", "once"], 24),
    "loop_30fps": ({"playback": "loop", "fps": 30.0}, ["--playback", "loop", "--fps", "30"], 24),
    "once_12fps": ({"playback": "once", "fps": 12.0}, ["--playback", "once", "--fps", "12"], 13),
    "loop_23_976fps": ({"playback": "loop", "fps": 23.976},
                       ["--playback", "loop", "--fps", "23.976"], 30),
    "loop_60fps": ({"playback": "loop", "fps": 60.0}, ["--playback", "loop", "--fps", "60"], 12),
    "loop_one_frame": ({"playback": "loop"}, ["--playback", "loop"], 1),
    "tolerance_4": ({"tolerance": 4}, ["--tolerance", "4"], 12),
    "tolerance_255": ({"tolerance": 255}, ["--tolerance", "255"], 6),
    "crop": ({"crop": True}, ["--crop"], 12),
    "colors_4": ({"colors": 4}, ["--colors", "4"], 6),
    "colors_64": ({"colors": 64}, ["--colors", "64"], 12),
    "everything": ({"dither": True, "playback": "loop", "fps": 25.0, "tolerance": 6, "crop": True,
                    "colors": 32},
                   ["--dither", "--playback", "loop", "--fps", "25", "--tolerance", "6", "--crop",
                    "--colors", "32"], 20),
}


@pytest.fixture(scope="module")
def rendered(tmp_path_factory):
    """The renderer's file for each case, made once."""
    files = {}

    def file_of(name):
        if name not in files:
            _, arguments, count = CASES[name]
            path = tmp_path_factory.mktemp("rendered") / f"{name}.gif"
            files[name] = render(path, "--frames", "1", str(count), *arguments)
        return files[name]
    return file_of


@pytest.mark.parametrize("name", CASES)
@pytest.mark.parametrize("threads", [1, 3, 0])
def test_write_gives_the_renderers_file(name, threads, demo, rendered, tmp_path):
    kwargs, _, count = CASES[name]
    _, rgba = demo
    path = tmp_path / "out.gif"
    zembra.write(path, rgba[:count], method="classic", threads=threads, **kwargs)
    assert path.read_bytes() == rendered(name)


@pytest.mark.parametrize("name", ["defaults", "loop_24fps", "everything"])
def test_writer_gives_the_renderers_file(name, demo, rendered, tmp_path):
    kwargs, _, count = CASES[name]
    _, rgba = demo
    path = tmp_path / "out.gif"
    with zembra.Writer(path, 480, 270, method="classic", **kwargs) as writer:
        for frame in rgba[:count]:
            writer.add(frame)
        assert writer.frames == count
    assert writer.closed
    assert path.read_bytes() == rendered(name)


# (module arguments, renderer arguments, frames) for the preview method.
PREVIEW_CASES = {
    "defaults": ({}, [], 12),
    "named": ({"method": "preview"}, [], 6),
    "lowest_quality": ({"quality": 1}, ["--quality", "1"], 12),
    "highest_quality": ({"quality": 100}, ["--quality", "100"], 12),
    "everything": ({"quality": 40, "dither": True, "playback": "loop", "fps": 25.0, "crop": True,
                    "colors": 32},
                   ["--quality", "40", "--dither", "--playback", "loop", "--fps", "25", "--crop",
                    "--colors", "32"], 20),
}


@pytest.mark.parametrize("name", PREVIEW_CASES)
def test_the_preview_method_gives_the_renderers_file(name, demo, tmp_path):
    kwargs, arguments, count = PREVIEW_CASES[name]
    _, rgba = demo
    want = render(tmp_path / "rendered.gif", "--frames", "1", str(count), *arguments,
                  defaults=PREVIEW_DEFAULTS)
    zembra.write(tmp_path / "out.gif", rgba[:count], threads=3, **kwargs)
    assert (tmp_path / "out.gif").read_bytes() == want
    with zembra.Writer(tmp_path / "added.gif", 480, 270, **kwargs) as writer:
        for frame in rgba[:count]:
            writer.add(frame)
    assert (tmp_path / "added.gif").read_bytes() == want


# Every form the frames may take, against the same file.
INPUTS = {
    "rgba_array": lambda floats, rgba: rgba,
    "rgb_array": lambda floats, rgba: rgba[..., :3],
    "rgb_not_contiguous": lambda floats, rgba: rgba[..., 2::-1][..., ::-1],
    "rgba_list": lambda floats, rgba: list(rgba),
    "rgba_generator": lambda floats, rgba: (frame.copy() for frame in rgba),
    "float32_array": lambda floats, rgba: floats,
    "float32_generator": lambda floats, rgba: (frame for frame in floats),
    "float32_rgba": lambda floats, rgba: np.concatenate(
        [floats, np.full(floats.shape[:3] + (1,), 0.25, np.float32)], axis=3),
    "mixed_kinds": lambda floats, rgba: [floats[k] if k % 2 else rgba[k] for k in range(48)],
}


@pytest.mark.parametrize("name", INPUTS)
def test_every_form_of_frames_gives_the_same_file(name, demo, rendered, tmp_path):
    floats, rgba = demo
    path = tmp_path / "out.gif"
    zembra.write(str(path), INPUTS[name](floats, rgba), method="classic")
    assert path.read_bytes() == rendered("defaults")

