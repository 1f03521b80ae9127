// The module `zembra`: the encoder for Python scripts that hold their frames
// as NumPy arrays. Its files are the node's files for the same frames and
// settings.

#include "PY_Arguments.h"
#include "PY_ClipSettings.h"
#include "PY_ClipWriter.h"
#include "PY_FrameBytes.h"

#include <GIF_CodingOptions.h>
#include <GIF_Limits.h>

#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

// Gives Python a function that writes a whole clip and a class that takes its frames one by one,
// both ending in the same Writer. Arguments arrive as plain Python objects and are checked here,
// then options, path and frame size reach the clip, which makes the file. Each frame is read under
// the GIL, converted to RGBA without it and handed to the clip under the writer's lock. The file
// is finished only by close. Errors are noted while the GIL is released and raised as Python
// exceptions once it is back.
const char *const noFrames = "frames: have none, want at least one frame";
// These texts go both to the reader of an argument and to PY_refuseValue, so a wrong type and a
// wrong value are answered with the same wording of what was wanted.
const char *const playbackWant = "'none', 'loop' or 'once'";
const char *const fpsWant = "a number of frames a second above 0";
const char *const threadsWant = "0 (every CPU the process may use) or more";
const char *const methodWant = "'classic' or 'preview'";

// What write and Writer take besides the frames, checked before any file is
// made.
struct Options {
    PY_ClipSettings settings;
    // Kept apart from the settings because it acts on the conversion of a frame, before the
    // encoder: the settings go to the clip's open, this flag stays with the Writer.
    bool srgb = false;
};

// The method, and the options that apply to one method alone, None unless
// given: tolerance to classic (0 when not given), quality to preview. Their
// values are checked first, as every argument's, then whether they apply.
void readMethod(py::handle method, py::handle quality, py::handle tolerance,
                GIF_CodingOptions &coding)
{
    using Method = GIF_CodingOptions::Method;
    const std::string name = PY_textArgument("method", method, methodWant);
    // A known name sets coding.method here, and the two checks at the end of this function depend
    // on it, so it has to be read first.
    if (!GIF_CodingOptions::methodOfName(name, coding.method))
        PY_refuseValue("method", method, methodWant);
    // None leaves coding.quality at the value GIF_CodingOptions starts with.
    if (!quality.is_none()) {
        const std::string qualityWant = GIF_CodingOptions::qualityRange();
        const int64_t level = PY_integerArgument("quality", quality, qualityWant);
        // The range is tested on the 64-bit value, before the cast below. Cast first, 4294967296
        // would turn into 0 and be judged as that.
        if (!GIF_CodingOptions::isQuality(level))
            PY_refuseValue("quality", quality, qualityWant);
        coding.quality = int32_t(level);
    }
    if (!tolerance.is_none()) {
        const std::string toleranceWant = GIF_CodingOptions::toleranceRange();
        const int64_t range = PY_integerArgument("tolerance", tolerance, toleranceWant);
        if (!GIF_CodingOptions::isTolerance(range))
            PY_refuseValue("tolerance", tolerance, toleranceWant);
        coding.tolerance = int32_t(range);
    }
    // The test is for None and not for a value: tolerance=0 is refused with the preview method
    // too, although 0 is what leaving it out means for classic. Preview is the default method, so
    // a call giving tolerance alone ends here.
    if (coding.method == Method::preview && !tolerance.is_none())
        throw py::value_error("tolerance: applies to method='classic'; the preview method keeps "
                              "pixels by a test of its own, steered by quality");
    if (coding.method == Method::classic && !quality.is_none())
        throw py::value_error("quality: applies to method='preview'");
}

// Reads the options in a fixed order and raises at the first wrong one, so a call with several
// faults names just one. Both callers finish this before a Writer is constructed, so a bad option
// never touches the path. Needs the GIL.
Options readOptions(py::handle method, py::handle quality, py::handle dither, py::handle playback,
                    py::handle fps, py::handle tolerance, py::handle crop, py::handle colors,
                    py::handle threads, py::handle srgb)
{
    Options options;
    GIF_CodingOptions &coding = options.settings.coding;
    readMethod(method, quality, tolerance, coding);
    coding.dither = PY_flagArgument("dither", dither);
    const std::string mode = PY_textArgument("playback", playback, playbackWant);
    // As with the method, the lookup both tests the name and stores the result in coding; a name
    // it does not know leaves by the exception.
    if (!GIF_CodingOptions::playbackOfName(mode, coding.playback))
        PY_refuseValue("playback", playback, playbackWant);
    const double rate = PY_numberArgument("fps", fps, fpsWant);
    // The first test turns away infinity and NaN, the second 0 and negative rates. A frame's time
    // is n / fps, so a rate of 0 would have no meaning.
    if (!std::isfinite(rate) || !(rate > 0.0))
        PY_refuseValue("fps", fps, fpsWant);
    options.settings.fps = rate;
    coding.crop = PY_flagArgument("crop", crop);
    const std::string colorsWant = GIF_CodingOptions::colourCounts();
    const int64_t entries = PY_integerArgument("colors", colors, colorsWant);
    // The count is checked and turned into the table depth in one call; the encoder is given the
    // depth and not the number of entries.
    if (!GIF_CodingOptions::depthOfColours(entries, coding.depth))
        PY_refuseValue("colors", colors, colorsWant);
    // Held in 64 bits until it has been limited: 4294967296 cast directly to int32_t would be 0,
    // which asks for every CPU. A real 0 passes the limit unchanged and keeps that meaning.
    const int64_t count = PY_integerArgument("threads", threads, threadsWant);
    if (count < 0)
        PY_refuseValue("threads", threads, threadsWant);
    // The encoder runs no more than its most threads at any count asked
    // for, and the file is the same at every count.
    options.settings.threads = int32_t(std::min<int64_t>(count, GIF_maxThreads));
    options.srgb = PY_flagArgument("srgb", srgb);
    return options;
}

// The three items become the exception's errno, strerror and filename. The path is the object the
// caller passed, not its encoded bytes, so the message shows it as it was given. Needs the GIL.
[[noreturn]] void raiseOsError(int number, const py::object &path)
{
    // OSError picks its subclass (FileNotFoundError, PermissionError, ...)
    // from the number.
    PyErr_SetObject(PyExc_OSError, py::make_tuple(number, std::strerror(number), path).ptr());
    // Takes over the error just set and carries it through the C++ frames, so destructors run on
    // the way; pybind11 hands it back to Python at the binding.
    throw py::error_already_set();
}

// The path as the system takes it: str, bytes or any os.PathLike. A NUL
// would end it early, at another file's name, as open() refuses it too; an
// empty one names no file, as open() says.
std::string systemPath(const py::object &path)
{
    // Tested before os.fsencode, which would raise a TypeError of its own that does not name the
    // argument.
    if (!py::isinstance<py::str>(path) && !py::isinstance<py::bytes>(path) &&
        !py::hasattr(path, "__fspath__"))
        throw py::type_error("path: have " + PY_typeText(path) +
                             ", want a str, bytes or os.PathLike");
    // fsencode covers all three kinds: str in the file system's encoding, bytes unchanged, and a
    // path object through its __fspath__. The cast copies the bytes with their length, so a NUL
    // inside survives to be found below.
    const auto bytes = py::module_::import("os").attr("fsencode")(path).cast<std::string>();
    if (bytes.find('\0') != std::string::npos)
        throw py::value_error("path: have an embedded null byte, want a file name");
    if (bytes.empty())
        raiseOsError(ENOENT, path);
    return bytes;
}

// Turns the failure the clip recorded into a Python exception. Needs the GIL, so callers come here
// only after their released block has ended.
[[noreturn]] void raiseFailure(const PY_ClipWriter &clip, const py::object &path)
{
    // pybind11 turns std::bad_alloc into MemoryError. Every other failure is reported as an
    // OSError with the clip's error number.
    if (clip.failure() == GIF_Failure::allocation)
        throw std::bad_alloc();
    raiseOsError(clip.errorNumber(), path);
}

// A side of the Writer's canvas, as the frames' sides are bounded.
int32_t readSide(const char *name, py::handle side)
{
    const std::string want = "1 to " + std::to_string(GIF_maxCanvasSide);
    const int64_t length = PY_integerArgument(name, side, want);
    // Compared in 64 bits, before the cast: 4294967297 would otherwise shrink to 1 and pass as a
    // valid side.
    if (length < 1 || length > GIF_maxCanvasSide)
        PY_refuseValue(name, side, want);
    return int32_t(length);
}

// zembra.Writer: a file whose frames arrive one by one, encoded on the
// node's background encoder's thread while the caller goes on.
class Writer {
public:
    // The sides are 1 to GIF_maxCanvasSide (a read side's or a frame's).
    // `whose` names where the canvas size came from, for the message of a
    // frame of another size.
    Writer(py::object path, int32_t width, int32_t height, const Options &options,
           const char *whose = "the writer's size")
        : filePath(std::move(path)), canvasWidth(width), canvasHeight(height), srgb(options.srgb),
          sizeSource(whose)
    {
        // Done before the GIL is released, since it runs Python code. The string is a local that
        // outlives the open call below.
        const std::string opened = systemPath(filePath);
        bool ok;
        {
            py::gil_scoped_release released;
            ok = clip.open(opened, width, height, options.settings);
        }
        // A throw here leaves the object unconstructed, so ~Writer does not run, but the members
        // already built, the clip among them, are still destroyed.
        if (!ok)
            raiseFailure(clip, filePath);
    }

    // The entry for Python's add. A closed writer is reported before the frame is looked at, so a
    // bad frame given to a closed writer raises the error about the writer. The count so far
    // serves as the frame's index in messages: the first is frame 0.
    void add(py::handle object)
    {
        if (!clip.isOpen())
            throw closedWriter();
        addFrame(PY_readFrame(object, added));
    }

    // Shared by add and by write, which has read its frame already to learn the canvas size.
    // Checks the frame, converts it and queues it, and counts it only if the clip took it. The
    // caller's PY_Frame keeps the pixels alive while the GIL is released.
    void addFrame(const PY_Frame &frame)
    {
        // Taken once, before the conversion, so that the messages below agree on the frame's
        // number even if the count moves on meanwhile.
        const size_t index = added;
        PY_checkFrameSize(frame, index, canvasWidth, canvasHeight, sizeSource);
        if (srgb && frame.kind == PY_Frame::bytes)
            throw py::value_error("frame " + std::to_string(index) +
                                  ": have uint8 with srgb=True, want float32 or "
                                  "float16 (the sRGB curve takes linear values)");
        // No Python exception can be made without the GIL, so the block below only records what
        // happened in these three flags, and they are turned into exceptions after it.
        bool enough = true;
        bool open = true;
        bool ok = false;
        {
            // Released before the lock is taken and regained after the lock is dropped. A thread
            // waiting for the lock with the GIL held would stop every other Python thread, and one
            // waiting for the GIL with the lock held could deadlock with it.
            py::gil_scoped_release released;
            std::vector<uint8_t> rgba;
            // The conversion runs outside the lock, so threads sharing a writer can convert at the
            // same time. Their frames enter the file in the order in which they then get the lock.
            try {
                rgba = PY_rgbaBytes(frame, srgb);
            } catch (const std::bad_alloc &) {
                enough = false;
            }
            if (enough) {
                std::lock_guard<std::mutex> hold(calls);
                // Asked again although add has asked already: another thread may have closed the
                // writer during the conversion.
                open = clip.isOpen();
                ok = open && clip.add(std::move(rgba));
                // Counted under the lock, so that a close on another thread
                // sees every frame the clip took.
                if (ok)
                    ++added;
            }
        }
        if (!enough) {
            // Widened before multiplying. Two sides of 65535 need 17179344900 bytes, far beyond
            // int32_t; a 1920 x 1080 frame needs 8294400.
            const size_t bytes = size_t(frame.width) * size_t(frame.height) * 4;
            PyErr_SetString(PyExc_MemoryError, ("frame " + std::to_string(index) +
                                                ": not enough memory for its RGBA bytes (" +
                                                std::to_string(bytes) + " bytes)")
                                                   .c_str());
            throw py::error_already_set();
        }
        // Comes before the test of ok, which is false for a closed clip as well; the other way
        // round, a closed writer would be reported as a failed write.
        if (!open)
            throw closedWriter();
        if (!ok)
            raiseFailure(clip, filePath);
    }

    // A clip of no frame would be a file of no image, which decoders
    // refuse: it is refused as write() refuses no frames, and no file is
    // left.
    void close()
    {
        bool empty;
        bool ok;
        {
            py::gil_scoped_release released;
            std::lock_guard<std::mutex> hold(calls);
            // Decided under the lock, so no frame can be added between the count and the discard.
            // A clip no longer open does not count as empty, so closing again after this refusal
            // does not raise it twice.
            empty = clip.isOpen() && added == 0;
            if (empty)
                clip.discard();
            // A clip that is not open counts as success. That makes a second close do nothing, for
            // example when a with block ends after an explicit close inside it.
            ok = !clip.isOpen() || clip.close();
        }
        if (empty)
            throw py::value_error(noFrames);
        if (!ok)
            raiseFailure(clip, filePath);
    }

    // Gives the clip up instead of completing it; __exit__ calls it when the block raised. The
    // lock makes it wait for an add in progress on another thread.
    void discard()
    {
        py::gil_scoped_release released;
        std::lock_guard<std::mutex> hold(calls);
        clip.discard();
    }

    size_t frameCount() const { return added; }
    bool closed() const { return !clip.isOpen(); }

private:
    static py::value_error closedWriter() { return py::value_error("add: the writer is closed"); }

    // The caller's own object, kept for the path in later OSErrors. Since it is a Python
    // reference, a Writer has to be destroyed with the GIL held.
    py::object filePath;
    int32_t canvasWidth;
    int32_t canvasHeight;
    bool srgb;
    // Only the pointer is kept, so the text must outlive the writer; the default and write both
    // give string literals.
    const char *sizeSource;
    // Atomic because it grows while the GIL is released, and frameCount and add read it without
    // the lock.
    std::atomic<size_t> added{0};
    // The GIL is let go while the clip works, so Python threads sharing a
    // writer take turns here instead.
    std::mutex calls;
    PY_ClipWriter clip;
};

void write(const py::object &path, const py::object &frames, const Options &options)
{
    // Iterating an array walks its first axis, so a single image of shape (480, 640, 3) would come
    // apart into 480 pieces of shape (640, 3). It is refused here as a whole, with a message about
    // frames.
    if (py::isinstance<py::array>(frames) && py::reinterpret_borrow<py::array>(frames).ndim() != 4)
        throw py::value_error("frames: have an array of shape " +
                              py::str(frames.attr("shape")).cast<std::string>() +
                              ", want (frames, height, width, components) or an iterable of "
                              "(height, width, components) arrays");
    // An object with only __getitem__ is accepted because Python can iterate it as a sequence. For
    // anything else py::iter would raise an error that does not name the argument.
    if (!py::hasattr(frames, "__iter__") && !py::hasattr(frames, "__getitem__"))
        throw py::type_error("frames: have " + PY_typeText(frames) +
                             ", want (frames, height, width, components) or an "
                             "iterable of (height, width, components) arrays");
    py::iterator each = py::iter(frames);
    // The comparison fetches the first item, so an empty iterable, or an array with no frames in
    // it, is refused before any file is made. An exception from the iterable's first step also
    // comes out here.
    if (each == py::iterator::sentinel())
        throw py::value_error(noFrames);
    std::unique_ptr<Writer> writer;
    for (size_t index = 0; each != py::iterator::sentinel(); ++each, ++index) {
        // Frames from an array come without running any Python code, which
        // is where Ctrl-C would otherwise be noticed.
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
        // Read before the writer exists, since the first frame's size becomes the canvas size. One
        // frame is held at a time, so a generator can supply a clip larger than memory.
        const PY_Frame frame = PY_readFrame(*each, index);
        // The writer, and with it the new file, goes when a frame is refused
        // or the iterable raises; an earlier file stays.
        if (!writer)
            writer = std::make_unique<Writer>(path, frame.width, frame.height, options,
                                              "the first frame's size");
        writer->addFrame(frame);
    }
    // Has to be called explicitly: a writer that is merely destroyed removes its new file.
    writer->close();
}

// The keyword-only options that write and Writer share. An option added to the bindings must be
// added here too, or refuseCall would call it unexpected whenever some other argument is at fault.
const char *const optionNames[] = {"method",    "quality", "dither", "playback", "fps",
                                   "tolerance", "crop",    "colors", "threads",  "srgb"};

// A call that matches none of write's or the Writer's arguments: the binding
// would refuse it by listing the signature and printing every argument,
// the frames among them, so it is refused here in one line as Python
// refuses a call of its own functions.
[[noreturn]] void refuseCall(const char *function, const std::vector<std::string> &positional,
                             const py::args &given, const py::kwargs &keywords)
{
    const std::string called = std::string(function) + "() ";
    // The third argument of write("a.gif", frames, "classic") stops here, with 3 given where 2 are
    // taken, because the options are accepted by keyword only.
    if (given.size() > positional.size())
        throw py::type_error(called + "takes " + std::to_string(positional.size()) +
                             " positional arguments but " + std::to_string(given.size()) +
                             " were given");
    for (const auto &keyword : keywords) {
        const auto name = py::str(keyword.first).cast<std::string>();
        const auto at = std::find(positional.begin(), positional.end(), name);
        // A positional name is a duplicate only if its place was filled by position. In
        // write("a.gif", path="b.gif") path has place 0 and one argument was given, so it is
        // refused; frames= in the same call has place 1 and is fine.
        if (at != positional.end() && size_t(at - positional.begin()) < given.size())
            throw py::type_error(called + "got multiple values for argument '" + name + "'");
        if (at == positional.end() && std::find(std::begin(optionNames), std::end(optionNames),
                                                name) == std::end(optionNames))
            throw py::type_error(called + "got an unexpected keyword argument '" + name + "'");
    }
    // The places before given.size() are filled, so the search starts after them: write("a.gif")
    // starts at 1 and reports frames as missing.
    for (size_t k = given.size(); k < positional.size(); ++k)
        if (!keywords.contains(positional[k]))
            throw py::type_error(called + "missing required argument '" + positional[k] + "'");
    // Reached when none of the tests above explains the mismatch. It also keeps the promise of
    // noreturn, as every path must end in a throw.
    throw py::type_error(called + "got arguments that match none of its signatures");
}

const char *const moduleText =
    "Animated GIF files from NumPy frames, written by Zembra's encoder.\n\n"
    "By default the files are previews, coded by the preview method, which\n"
    "spends fewer bytes where they do not show. With method='classic' they\n"
    "are those the Zembra output driver writes for the same frames and\n"
    "settings, byte for byte, and the other defaults are the driver's.";

// Put together when the module is loaded, so the ranges and the default quality follow
// GIF_CodingOptions. The other defaults and the limit of 64 threads are written out and must be
// kept in step with the code by hand.
const std::string writeText =
    std::string("write(path, frames, *, method='preview', quality=None, dither=False,\n"
                "      playback='none', fps=24.0, tolerance=None, crop=False, colors=256,\n"
                "      threads=0, srgb=False)\n\n"
                "Writes frames into one animated GIF file at path.\n\n"
                "frames is an array of shape (N, H, W, C) or an iterable of (H, W, C)\n"
                "arrays, taken one at a time: uint8 display bytes with C 3 or 4 (alpha is\n"
                "not read), or float32 or float16 values with C 1 to 4, turned into bytes\n"
                "as the driver turns a raster's values (0 and below, and NaN, to 0, 1 and\n"
                "above to 255, floor(v * 256) between; one component shows as red, two as\n"
                "red and green). srgb=True passes the red, green and blue of float frames\n"
                "through zembra-render's sRGB curve first.\n\n"
                "method: 'preview', for a viewer, or 'classic', the driver's coding\n"
                "(its default) and its files.\n") +
    "quality: for method='preview', " + GIF_CodingOptions::qualityRange() +
    ", lower for fewer bytes (None: " + std::to_string(GIF_CodingOptions::defaultQuality) + ").\n" +
    std::string("dither: Floyd-Steinberg error diffusion instead of nearest colour.\n"
                "playback: 'none' (every delay 0, no looping block), 'loop' or 'once'\n"
                "(delays at fps, frame n at n / fps seconds, with or without the looping\n"
                "block).\n") +
    "tolerance: for method='classic', " + GIF_CodingOptions::toleranceRange() +
    " (None: 0); a pixel within it of what is\n"
    "on screen on each of red, green and blue is left transparent.\n"
    "crop: frames after the first as the rectangle of their changed pixels.\n"
    "colors: entries of each frame's table, 4, 8, ... 256.\n"
    "threads: encoding threads, 0 for every CPU the process may use; no more than 64\n"
    "run, and the file is the same at any count.\n\n"
    "The file is written beside path and renamed over it once complete: on\n"
    "any failure, or an exception from the iterable, no new file is left and\n"
    "an earlier one stays. Raises ValueError for a bad argument or frame and\n"
    "TypeError for an argument of the wrong type (naming the argument or frame\n"
    "and what was expected), MemoryError naming a frame that there is no\n"
    "memory to convert, and OSError, with the errno and the path, when the\n"
    "file cannot be made or written (FileNotFoundError for an empty path). The\n"
    "GIL is released while frames are converted and encoded.";

// Used twice, as the opening of the class's text and as the text of its constructor, so both show
// the same signature.
const char *const writerSignature =
    "Writer(path, width, height, *, method='preview', quality=None, dither=False,\n"
    "       playback='none', fps=24.0, tolerance=None, crop=False, colors=256,\n"
    "       threads=0, srgb=False)";

const std::string writerText =
    std::string(writerSignature) +
    "\n\n"
    "A GIF file whose frames arrive over time, each encoded on the writer's\n"
    "own threads while the caller goes on. The arguments are those of\n"
    "write(); every frame must be height x width. As a context manager the\n"
    "file is completed on leaving the block and removed (an earlier file\n"
    "kept) when the block raises. A writer dropped without close() removes\n"
    "its new file, and one closed with no frame raises ValueError, as write()\n"
    "does, leaving no new file.";

}  // namespace

PYBIND11_MODULE(zembra, module)
{
    module.doc() = moduleText;
    py::class_<Writer> writerClass(module, "Writer", writerText.c_str());

    {
        // Each argument is read here, to name it when it is wrong, so the
        // binding's signatures would show every one as an object: the
        // texts give the signatures instead.
        py::options options;
        // Lasts until the end of this block, where the options object restores the earlier
        // setting. The methods bound after the block keep their generated signatures.
        options.disable_function_signatures();

        module.def(
            "write",
            [](const py::object &path, const py::object &frames, const py::object &method,
               const py::object &quality, const py::object &dither, const py::object &playback,
               const py::object &fps, const py::object &tolerance, const py::object &crop,
               const py::object &colors, const py::object &threads, const py::object &srgb) {
                // readOptions is evaluated before write's body starts, so a wrong option is
                // reported before anything wrong with the path or the frames.
                write(path, frames,
                      readOptions(method, quality, dither, playback, fps, tolerance, crop, colors,
                                  threads, srgb));
            },
            py::arg("path"), py::arg("frames"), py::kw_only(), py::arg("method") = "preview",
            py::arg("quality") = py::none(), py::arg("dither") = false,
            py::arg("playback") = "none", py::arg("fps") = 24.0, py::arg("tolerance") = py::none(),
            py::arg("crop") = false, py::arg("colors") = 256, py::arg("threads") = 0,
            py::arg("srgb") = false, writeText.c_str());
        // Overloads are tried in the order they were registered, so this one, which accepts any
        // arguments, must come second; placed first, it would refuse every call. An exception
        // raised inside the first overload does not lead here, only arguments that do not fit it.
        module.def("write", [](const py::args &given, const py::kwargs &keywords) {
            refuseCall("write", {"path", "frames"}, given, keywords);
        });

        writerClass.def(
            py::init([](const py::object &path, const py::object &width, const py::object &height,
                        const py::object &method, const py::object &quality,
                        const py::object &dither, const py::object &playback, const py::object &fps,
                        const py::object &tolerance, const py::object &crop,
                        const py::object &colors, const py::object &threads,
                        const py::object &srgb) {
                // The sides are read before the options and the path is looked at last, in the
                // constructor, so with several wrong arguments the width is named first.
                const int32_t columns = readSide("width", width);
                const int32_t rows = readSide("height", height);
                return std::make_unique<Writer>(path, columns, rows,
                                                readOptions(method, quality, dither, playback, fps,
                                                            tolerance, crop, colors, threads,
                                                            srgb));
            }),
            py::arg("path"), py::arg("width"), py::arg("height"), py::kw_only(),
            py::arg("method") = "preview", py::arg("quality") = py::none(),
            py::arg("dither") = false, py::arg("playback") = "none", py::arg("fps") = 24.0,
            py::arg("tolerance") = py::none(), py::arg("crop") = false, py::arg("colors") = 256,
            py::arg("threads") = 0, py::arg("srgb") = false, writerSignature);
        // Like write's second overload, it must follow the real constructor. The return type is
        // spelled out because the body never returns: it would be deduced as void, which py::init
        // cannot use as a factory.
        writerClass.def(py::init(
            [](const py::args &given, const py::kwargs &keywords) -> std::unique_ptr<Writer> {
                refuseCall("Writer", {"path", "width", "height"}, given, keywords);
            }));
    }
    writerClass
        .def("add", &Writer::add, py::arg("frame"),
             "Adds the next frame, (height, width, C) as write() takes them;\n"
             "waits only while earlier frames fill the writer's queue.")
        .def("close", &Writer::close,
             "Waits for every frame, completes the file and puts it at the\n"
             "path. Does nothing when already closed; raises ValueError, with\n"
             "no new file left, when no frame was added.")
        .def_property_readonly("closed", &Writer::closed)
        .def_property_readonly("frames", &Writer::frameCount, "The frames added so far.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__",
             [](Writer &writer, const py::object &type, const py::object &, const py::object &) {
                 // No exception type means the block ended normally. close can still raise here,
                 // for a block that added no frame or for a file that could not be completed.
                 if (type.is_none())
                     writer.close();
                 else
                     writer.discard();
                 // False tells Python not to swallow the block's exception, so it goes on to the
                 // caller after the discard.
                 return false;
             });
}
