/*
 * Settles a render's frame rate: the options' rate is stored first and replaced only when the
 * start frame's OpenEXR header gives one within range.
 */
#include "ZR_SceneRate.h"

#include "ZR_ExrSequenceSource.h"
#include "ZR_FileKind.h"
#include "ZR_FrameFile.h"
#include "ZR_FramePattern.h"

bool ZR_chooseRate(const ZR_Options &options, ZR_SceneRate &rate, std::string &message)
{
    rate = ZR_SceneRate{options.fps, false};
    ZR_FramePattern pattern;
    ZR_FileKind kind;
    std::string unused;
    // A pattern that fails to parse counts as success here, since ZR_makeSource parses the same
    // pattern and reports it.
    if (options.fpsGiven || options.source == "demo" ||
        !ZR_FramePattern::parse(options.source, pattern, unused) ||
        !ZR_fileKindOf(pattern, kind, unused) || kind != ZR_FileKind::OpenExr)
        return true;
    Imf::Rational fileRate;
    if (!ZR_ExrSequenceSource(pattern).framesPerSecond(options.frameStart, fileRate))
        return true;
    // A zero denominator becomes 0.0, which the range test below refuses; 24000/1001 gives about
    // 23.976 and passes.
    const double fps = fileRate.d == 0 ? 0.0 : double(fileRate.n) / double(fileRate.d);
    if (!(fps >= ZR_lowestFileRate && fps <= ZR_highestFileRate)) {
        message = ZR_frameFileLabel(options.frameStart, pattern.expand(options.frameStart)) +
                  ": its framesPerSecond, " + std::to_string(fileRate.n) + "/" +
                  std::to_string(fileRate.d) + ", is no rate of " +
                  std::to_string(int(ZR_lowestFileRate)) + " to " +
                  std::to_string(int(ZR_highestFileRate)) + " frames a second (give --fps)";
        return false;
    }
    rate = ZR_SceneRate{fps, true};
    return true;
}
