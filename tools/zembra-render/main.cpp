// zembra-render: renders a frame range of a compositing source through the
// Zembra driver, loaded as a plug-in the way the host loads it.

#include "ZR_FrameRange.h"
#include "ZR_Options.h"
#include "ZR_ProgramOutput.h"
#include "ZR_Render.h"
#include "ZR_SignalCleanup.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

namespace {

// A standard stream the renderer was started without is given a stand-in,
// so that the descriptor is not handed to the output file (whose bytes the
// summary would then overwrite). Standard output gets one that refuses
// writes, so that the summary still fails as it would have.
void holdStandardDescriptors()
{
    const int flags[] = {O_RDONLY, O_RDONLY, O_WRONLY};
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = open("/dev/null", flags[fd]);
        if (opened != -1 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    holdStandardDescriptors();
    const ZR_ParsedOptions parsed = ZR_parseOptions(argc, argv);
    switch (parsed.action) {
    case ZR_ParsedOptions::Action::ShowHelp:
        return ZR_printOut(stdout, parsed.text, "help");
    case ZR_ParsedOptions::Action::Fail:
        return ZR_failWith(parsed.text, parsed.exitCode());
    case ZR_ParsedOptions::Action::Render:
        break;
    }
    std::string message;
    if (!ZR_startSignalCleanup(message))
        return ZR_failWith(message);
    try {
        // Without --frames, a sequence renders the frames it has on disk.
        ZR_Options options = parsed.options;
        if (!ZR_chooseFrames(parsed.options, options.frameStart, options.frameEnd, message))
            return ZR_failWith(message);
        return ZR_render(options);
    } catch (const std::bad_alloc &) {
        return ZR_failWith("not enough memory for the render");
    } catch (const std::exception &e) {
        return ZR_failWith(e.what());
    }
}
