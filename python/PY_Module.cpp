// The module `zembra`: the encoder for Python scripts that hold their frames
// as NumPy arrays. Its files are the node's files for the same frames and
// settings.

#include "PY_ClipSettings.h"
#include "PY_ClipWriter.h"
#include "PY_FrameBytes.h"

#include <GIF_Limits.h>

#include <pybind11/pybind11.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

// What write and Writer take besides the frames, checked before any file is
// made.
struct Options {
    // Handed to PY_ClipWriter as they are; srgb stays apart because it acts on the frames before
    // they get there.
    PY_ClipSettings settings;
    bool srgb = false;
};

// Checks the keyword arguments one by one and throws value_error at the first bad one, with what
// was given and what is accepted. PY_ClipWriter::open relies on this, as it expects settings
// already in range.
Options
readOptions(bool dither, const std::string &playback, double fps, int tolerance,
            bool crop, int colors, int threads, bool srgb)
{
    Options options;
    options.settings.dither = dither;
    if (playback == "none")
        options.settings.playback = ROP_ZembraPlayback::none;
    else if (playback == "loop")
        options.settings.playback = ROP_ZembraPlayback::loop;
    else if (playback == "once")
        options.settings.playback = ROP_ZembraPlayback::once;
    else
        throw py::value_error("playback: have '" + playback +
                              "', want 'none', 'loop' or 'once'");
    // Rules out NaN and infinity as well as 0 and below: delayOf divides by this number to place
    // frames in time.
    if (!std::isfinite(fps) || !(fps > 0.0))
        throw py::value_error("fps: have " + py::repr(py::float_(fps)).cast<std::string>() +
                              ", want a number of frames a second above 0");
    options.settings.fps = fps;
    if (tolerance < 0 || tolerance > 255)
        throw py::value_error("tolerance: have " + std::to_string(tolerance) +
                              ", want 0 to 255");
    options.settings.tolerance = tolerance;
    options.settings.crop = crop;
    // Looks for the power of two that equals colors: 64 stops the loop at depth 6. 100 runs on to
    // depth 8, where 256 still differs, and is refused. 2 is refused the same way, as the search
    // starts at 4.
    int32_t depth = 2;
    while (depth < 8 && (1 << depth) != colors)
        ++depth;
    if ((1 << depth) != colors)
        throw py::value_error("colors: have " + std::to_string(colors) +
                              ", want 4, 8, 16, 32, 64, 128 or 256");
    options.settings.depth = depth;
    // Sets no upper limit of its own; a count that the stream writer does not accept comes back as
    // a failure of open.
    if (threads < 0)
        throw py::value_error("threads: have " + std::to_string(threads) +
                              ", want 0 (every hardware thread) or more");
    options.settings.threads = threads;
    options.srgb = srgb;
    return options;
}

// The path as the system takes it: str, bytes or any os.PathLike. A NUL
// would end it early, at another file's name, as open() refuses it too.
std::string
systemPath(const py::object &path)
{
    // os.fsencode applies the file system's encoding to str, passes bytes through and asks a
    // PathLike for its path; for other types it raises TypeError. It runs Python code, so the GIL
    // is needed.
    const auto bytes =
        py::module_::import("os").attr("fsencode")(path).cast<std::string>();
    if (bytes.find('\0') != std::string::npos)
        throw py::value_error("path: have an embedded null byte, want a file name");
    return bytes;
}

// Turns the failure of the clip call just made into a Python exception, so it has to follow a call
// that returned false. Running out of memory becomes bad_alloc, which pybind11 raises as
// MemoryError. Needs the GIL.
[[noreturn]] void
raiseFailure(const PY_ClipWriter &clip, const py::object &path)
{
    if (clip.failure() == GIF_Failure::allocation)
        throw std::bad_alloc();
    const int number = clip.errorNumber();
    // OSError picks its subclass (FileNotFoundError, PermissionError, ...)
    // from the number.
    PyErr_SetObject(PyExc_OSError,
                    py::make_tuple(number, std::strerror(number), path).ptr());
    // Carries the exception set above through the C++ callers to pybind11, which hands it back to
    // Python.
    throw py::error_already_set();
}

void
checkSide(const char *name, int side)
{
    if (side < 1 || side > GIF_maxCanvasSide)
        throw py::value_error(std::string(name) + ": have " + std::to_string(side) +
                              ", want 1 to " + std::to_string(GIF_maxCanvasSide));
}

// zembra.Writer: a file whose frames arrive one by one, encoded on the
// writer's own thread while the caller goes on.
class Writer {
public:
    // `whose` names where the canvas size came from, for the message of a
    // frame of another size.
    Writer(py::object path, int width, int height, const Options &options,
           const char *whose = "the writer's size")
        : filePath(std::move(path)), canvasWidth(width), canvasHeight(height),
          srgb(options.srgb), sizeSource(whose)
    {
        // Sizes and path are checked before the clip is opened, so a refusal here leaves nothing
        // on disk.
        checkSide("width", width);
        checkSide("height", height);
        const std::string opened = systemPath(filePath);
        bool ok;
        {
            // Other Python threads run while the file is created. The block ends before
            // raiseFailure, which needs the GIL again.
            py::gil_scoped_release released;
            ok = clip.open(opened, width, height, options.settings);
        }
        if (!ok)
            raiseFailure(clip, filePath);
    }

    void add(py::handle object)
    {
        // Tested before the frame is read, so that a closed writer is reported as such whatever
        // was passed. addFrame tests again, since another thread may close the writer while the
        // GIL is let go.
        if (!clip.isOpen())
            throw closedWriter();
        // The count of frames added so far is also the index of this one, from 0.
        addFrame(PY_readFrame(object, added));
    }

    // The common path of Writer.add and write(): check the size, convert to RGBA, queue for
    // encoding. write() comes here directly because it has already read the frame to learn the
    // canvas size.
    void addFrame(const PY_Frame &frame)
    {
        PY_checkFrameSize(frame, added, canvasWidth, canvasHeight, sizeSource);
        if (srgb && frame.kind == PY_Frame::bytes)
            throw py::value_error("frame " + std::to_string(added) +
                                  ": have uint8 with srgb=True, want float32 or "
                                  "float16 (the sRGB curve takes linear values)");
        bool ok;
        bool open;
        {
            // The GIL goes first and the lock is taken after it; on the way out the lock is let go
            // before the GIL is taken back. A thread therefore never waits for the GIL while
            // holding the lock, which could deadlock with one that waits the other way round.
            py::gil_scoped_release released;
            // Done before the lock is taken, so threads sharing a writer can convert side by side.
            // Frames enter the file in the order in which the threads then get the lock.
            std::vector<uint8_t> rgba = PY_rgbaBytes(frame, srgb);
            std::lock_guard<std::mutex> hold(calls);
            open = clip.isOpen();
            ok = open && clip.add(std::move(rgba));
        }
        // Comes before the failure check: with the writer closed no clip call was made, so there
        // is no new failure to report.
        if (!open)
            throw closedWriter();
        if (!ok)
            raiseFailure(clip, filePath);
        // Reached only when the frame was queued, and with the GIL held again, which keeps the
        // count consistent between Python threads.
        ++added;
    }

    void close()
    {
        bool ok;
        {
            py::gil_scoped_release released;
            std::lock_guard<std::mutex> hold(calls);
            // A writer that is no longer open counts as closed, whether by close, discard or a
            // failed add, and nothing is raised for it a second time.
            ok = !clip.isOpen() || clip.close();
        }
        if (!ok)
            raiseFailure(clip, filePath);
    }

    // Unlike close, reports nothing; it may also be called when no file is open.
    void discard()
    {
        py::gil_scoped_release released;
        std::lock_guard<std::mutex> hold(calls);
        clip.discard();
    }

    size_t frameCount() const { return added; }
    // Needs no lock, as the flag behind it is atomic.
    bool closed() const { return !clip.isOpen(); }

private:
    static py::value_error closedWriter()
    {
        return py::value_error("add: the writer is closed");
    }

    // The caller's own object, kept so that an OSError can show the path as it was given.
    py::object filePath;
    int32_t canvasWidth;
    int32_t canvasHeight;
    bool srgb;
    // Not copied, so the text must outlive the writer; the callers here pass string literals.
    const char *sizeSource;
    size_t added = 0;
    // The GIL is let go while the clip works, so Python threads sharing a
    // writer take turns here instead.
    std::mutex calls;
    // Declared last and so destroyed first; its destructor joins the encoding thread and drops an
    // unfinished file.
    PY_ClipWriter clip;
};

void
write(const py::object &path, const py::object &frames, const Options &options)
{
    // A single image passed by mistake would otherwise be taken apart by rows: an array of shape
    // (480, 640, 3) iterates as 480 arrays of shape (640, 3). The message here names the whole
    // shape instead.
    if (py::isinstance<py::array>(frames) && py::reinterpret_borrow<py::array>(frames).ndim() != 4)
        throw py::value_error(
            "frames: have an array of shape " +
            py::str(frames.attr("shape")).cast<std::string>() +
            ", want (frames, height, width, components) or an iterable of "
            "(height, width, components) arrays");
    py::iterator each = py::iter(frames);
    // The comparison fetches the first item, which the iterator keeps for the loop below, so a
    // generator loses nothing by it.
    if (each == py::iterator::sentinel())
        throw py::value_error("frames: have none, want at least one frame");
    // Made once the first frame has been read, since the canvas size comes from it. An empty
    // iterable or a bad first frame thus never gets as far as creating a file.
    std::unique_ptr<Writer> writer;
    for (size_t index = 0; each != py::iterator::sentinel(); ++each, ++index) {
        // Frames from an array come without running any Python code, which
        // is where Ctrl-C would otherwise be noticed.
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
        // Holds its own reference to the pixels. Only the current frame is kept here; its RGBA
        // copy is what waits in the queue.
        const PY_Frame frame = PY_readFrame(*each, index);
        // The writer, and with it the new file, goes when a frame is refused
        // or the iterable raises; an earlier file stays.
        if (!writer)
            writer = std::make_unique<Writer>(path, frame.width, frame.height,
                                              options, "the first frame's size");
        writer->addFrame(frame);
    }
    // Batches still in the queue are encoded during this call, so a write error may show up only
    // here, after the last frame was accepted.
    writer->close();
}

const char *const moduleText =
    "Animated GIF files from NumPy frames, written by Zembra's encoder.\n\n"
    "The files are those the Zembra output driver writes for the same frames\n"
    "and settings, byte for byte; the defaults are the driver's defaults.";

// The defaults in this signature repeat those of the py::arg list below and have to change with
// them. They also match PY_ClipSettings: colors=256 becomes its depth of 8.
const char *const writeText =
    "write(path, frames, *, dither=False, playback='none', fps=24.0, tolerance=0,\n"
    "      crop=False, colors=256, threads=0, srgb=False)\n\n"
    "Writes frames into one animated GIF file at path.\n\n"
    "frames is an array of shape (N, H, W, C) or an iterable of (H, W, C)\n"
    "arrays, taken one at a time: uint8 display bytes with C 3 or 4 (alpha is\n"
    "not read), or float32 or float16 values with C 1 to 4, turned into bytes\n"
    "as the driver turns a raster's values (0 and below, and NaN, to 0, 1 and\n"
    "above to 255, floor(v * 256) between; one component shows as red, two as\n"
    "red and green). srgb=True passes the red, green and blue of float frames\n"
    "through zembra-render's sRGB curve first.\n\n"
    "dither: Floyd-Steinberg error diffusion instead of nearest colour.\n"
    "playback: 'none' (every delay 0, no looping block), 'loop' or 'once'\n"
    "(delays at fps, frame n at n / fps seconds, with or without the looping\n"
    "block).\n"
    "tolerance: 0 to 255; a pixel within it of what is on screen on each of\n"
    "red, green and blue is left transparent.\n"
    "crop: frames after the first as the rectangle of their changed pixels.\n"
    "colors: entries of each frame's table, 4, 8, ... 256.\n"
    "threads: encoding threads, 0 for every hardware thread; the file is the\n"
    "same at any count.\n\n"
    "The file is written beside path and renamed over it once complete: on\n"
    "any failure, or an exception from the iterable, no new file is left and\n"
    "an earlier one stays. Raises ValueError for a bad argument or frame\n"
    "(naming the frame and what was expected) and OSError, with the errno and\n"
    "the path, when the file cannot be made or written. The GIL is released\n"
    "while frames are converted and encoded.";

// Repeats the option defaults as well, this time those of the class binding.
const char *const writerText =
    "Writer(path, width, height, *, dither=False, playback='none', fps=24.0,\n"
    "       tolerance=0, crop=False, colors=256, threads=0, srgb=False)\n\n"
    "A GIF file whose frames arrive over time, each encoded on the writer's\n"
    "own threads while the caller goes on. The arguments are those of\n"
    "write(); every frame must be height x width. As a context manager the\n"
    "file is completed on leaving the block and removed (an earlier file\n"
    "kept) when the block raises. A writer dropped without close() removes\n"
    "its new file.";

} // namespace

// The first argument is the name Python imports; the built extension must carry the same one.
PYBIND11_MODULE(zembra, module)
{
    module.doc() = moduleText;

    module.def(
        "write",
        [](const py::object &path, const py::object &frames, bool dither,
           const std::string &playback, double fps, int tolerance, bool crop,
           int colors, int threads, bool srgb) {
            // readOptions runs before write is entered, so a bad option is refused before anything
            // is taken from the iterable.
            write(path, frames,
                  readOptions(dither, playback, fps, tolerance, crop, colors,
                              threads, srgb));
        },
        py::arg("path"), py::arg("frames"), py::kw_only(),
        py::arg("dither") = false, py::arg("playback") = "none",
        py::arg("fps") = 24.0, py::arg("tolerance") = 0,
        py::arg("crop") = false, py::arg("colors") = 256,
        py::arg("threads") = 0, py::arg("srgb") = false, writeText);

    py::class_<Writer>(module, "Writer", writerText)
        .def(py::init([](const py::object &path, int width, int height,
                         bool dither, const std::string &playback, double fps,
                         int tolerance, bool crop, int colors, int threads,
                         bool srgb) {
                 // The options are checked before the constructor starts. pybind11 takes over the
                 // returned pointer, and the Writer then lives as long as its Python object.
                 return std::make_unique<Writer>(
                     path, width, height,
                     readOptions(dither, playback, fps, tolerance, crop,
                                 colors, threads, srgb));
             }),
             py::arg("path"), py::arg("width"), py::arg("height"),
             py::kw_only(), py::arg("dither") = false,
             py::arg("playback") = "none", py::arg("fps") = 24.0,
             py::arg("tolerance") = 0, py::arg("crop") = false,
             py::arg("colors") = 256, py::arg("threads") = 0,
             py::arg("srgb") = false)
        .def("add", &Writer::add, py::arg("frame"),
             "Adds the next frame, (height, width, C) as write() takes them;\n"
             "waits only while earlier frames fill the writer's queue.")
        .def("close", &Writer::close,
             "Waits for every frame, completes the file and puts it at the\n"
             "path. Does nothing when already closed.")
        .def_property_readonly("closed", &Writer::closed)
        .def_property_readonly("frames", &Writer::frameCount,
                               "The frames added so far.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__",
             [](Writer &writer, const py::object &type, const py::object &,
                const py::object &) {
                 // None means the block ended without an exception. Completing the file can still
                 // raise OSError here, which then leaves the with statement.
                 if (type.is_none())
                     writer.close();
                 else
                     writer.discard();
                 // False tells Python to let an exception from the block go on to the caller.
                 return false;
             });
}
