// One workload's frames through one writer on one thread, without the
// benchmark library's timing loop: the run to profile under callgrind, whose
// instruction counts do not depend on the machine's load.
//
//   zembra_encoder_profile photopan|photo 1920 1080 frames ours|plain [dither]
//
// The frames are made before the first addFrame; collect with
// --toggle-collect='*GIF_StreamWriter::addFrame*'.
#include "BenchWorkload.h"

#include "GIF_StreamWriter.h"
#include "reference/GIF_StreamWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

template <typename Writer>
bool encode(const std::vector<std::vector<uint8_t>> &frames, const Workload &workload)
{
    Writer writer;
    if (!writer.open("/dev/null", workload.width, workload.height, 0))
        return false;
    for (const std::vector<uint8_t> &frame : frames)
        if (!writer.addFrame(frame.data(), workload.width, workload.height, 0, 8,
                             workload.diffusion))
            return false;
    return writer.close();
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: %s photopan|photo width height frames "
                     "ours|plain [dither]\n",
                     argv[0]);
        return 2;
    }
    const Picture picture = std::strcmp(argv[1], "photo") == 0 ? Picture::photo : Picture::photoPan;
    const Workload workload = {picture, std::atoi(argv[2]), std::atoi(argv[3]),
                               argc > 6 && std::strcmp(argv[6], "dither") == 0};
    const std::vector<std::vector<uint8_t>> frames = makeFrames(workload, std::atoi(argv[4]));
    if (frames.empty()) {
        std::fprintf(stderr, "no frames: is %s installed?\n", photoPath);
        return 1;
    }
    const bool plain = std::strcmp(argv[5], "plain") == 0;
    const bool written = plain ? encode<reference::GIF_StreamWriter>(frames, workload)
                               : encode<GIF_StreamWriter>(frames, workload);
    return written ? 0 : 1;
}
