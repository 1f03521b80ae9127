// OpenColorIO configurations crafted as an attacker would: definitions,
// variables and file rules the library would follow without end, file
// transforms at what is no LUT, and an output that would replace the
// configuration or its LUT. Each is refused
// before the render, with one line, and keeps the user's files.

#include "ZR_LutFile.h"
#include "ZR_OcioTestConfig.h"
#include "ZR_RenderProgramRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The one view "screen/v" shows the colour space "a", defined by definition
// from "linear", with the looks given; more is put before the displays.
void writeConfig(const std::string &path, const std::string &definition,
                 const std::string &more = "", const std::string &looks = "")
{
    std::ofstream(path) << ZR_ocioTestConfigText(more +
                                                 "displays:\n"
                                                 "  screen:\n"
                                                 "    - !<View> {name: v, colorspace: a" +
                                                 (looks.empty() ? "" : ", looks: " + looks) +
                                                 "}\n"
                                                 "colorspaces:\n"
                                                 "  - !<ColorSpace> {name: linear}\n"
                                                 "  - !<ColorSpace>\n"
                                                 "    name: a\n"
                                                 "    from_scene_reference: " +
                                                 definition + "\n");
}

std::string through(const std::string &name)
{
    return "!<ColorSpaceTransform> {src: linear, dst: " + name + "}";
}

void colourSpaceThroughItself(const ZR_TestFolder &folder)
{
    writeConfig(folder.file("config.ocio"), through("a"));
}

void cycleOfThree(const ZR_TestFolder &folder)
{
    writeConfig(folder.file("config.ocio"), through("b"));
    std::ofstream(folder.file("config.ocio"), std::ios::app)
        << "  - !<ColorSpace>\n    name: b\n    from_scene_reference: " << through("c") << "\n"
        << "  - !<ColorSpace>\n    name: c\n    from_scene_reference: " << through("a") << "\n";
}

// The view is sound; the colour space that a file rule gives the frames is
// not.
void fileRuleThroughItself(const ZR_TestFolder &folder)
{
    std::ofstream(folder.file("config.ocio")) << ZR_ocioTestConfigText(
        "displays:\n"
        "  screen:\n"
        "    - !<View> {name: v, colorspace: linear}\n"
        "colorspaces:\n"
        "  - !<ColorSpace> {name: linear}\n"
        "  - !<ColorSpace>\n"
        "    name: loop\n"
        "    from_scene_reference: " +
            through("loop") + "\n",
        "", "  - !<Rule> {name: exrs, colorspace: loop, pattern: \"*\", extension: exr}\n");
}

void viewThroughItself(const ZR_TestFolder &folder)
{
    writeConfig(folder.file("config.ocio"),
                "!<DisplayViewTransform> {src: linear, display: screen, view: v}");
}

void lookThroughItself(const ZR_TestFolder &folder)
{
    writeConfig(folder.file("config.ocio"), "!<MatrixTransform> {}",
                "looks:\n"
                "  - !<Look>\n"
                "    name: L\n"
                "    process_space: linear\n"
                "    transform: !<LookTransform> {src: linear, dst: linear, looks: L}\n",
                "L");
}

// The file transform's file, found in the folder "luts" (which the
// comparison of the user's files does not read).
void loading(const ZR_TestFolder &folder, const std::string &lut)
{
    std::filesystem::create_directory(folder.file("luts"));
    writeConfig(folder.file("config.ocio"), "!<FileTransform> {src: " + lut + "}",
                "search_path: luts\n");
}

void lutAtDevZero(const ZR_TestFolder &folder) { loading(folder, "/dev/zero"); }

void lutLinkedToDevZero(const ZR_TestFolder &folder)
{
    loading(folder, "zero.cube");
    std::filesystem::create_symlink("/dev/zero", folder.file("luts/zero.cube"));
}

// Sparse: it takes no disk.
void lutLargerThanALut(const ZR_TestFolder &folder)
{
    loading(folder, "large.cube");
    std::ofstream(folder.file("luts/large.cube")).close();
    std::filesystem::resize_file(folder.file("luts/large.cube"), ZR_maxLutBytes + 1);
}

// A LUT in the folder, whose every file is compared.
void goodLut(const ZR_TestFolder &folder)
{
    writeConfig(folder.file("config.ocio"), "!<FileTransform> {src: half.cube}",
                "search_path: .\n");
    std::ofstream(folder.file("half.cube")) << "LUT_1D_SIZE 2\n0 0 0\n0.5 0.5 0.5\n";
}

void goodConfig(const ZR_TestFolder &folder) { ZR_writeOcioTestConfig(folder.file("config.ocio")); }

// The fixture of the next test clears OCIO again.
void goodConfigInTheEnvironment(const ZR_TestFolder &folder)
{
    goodConfig(folder);
    setenv("OCIO", folder.file("config.ocio").c_str(), 1);
}

// Holds an escape, a bell and a newline byte. Printed raw they would reach the terminal and break
// the message in two; the refusal has to show them as \x1b, \x07 and \x0a.
const char controlsName[] = "\x1b]0;owned\x07\n.ocio";

void configNamedWithControls(const ZR_TestFolder &folder)
{
    writeConfig(folder.file(controlsName), through("a"));
}

// A LUT found through the search path, in a folder an environment variable
// names: value is that variable's, set for the test's process and so for
// the renderer's. The config has no environment: section, so the library
// takes every variable of the environment.
void searchPathThrough(const ZR_TestFolder &folder, const char *variable, const char *value)
{
    setenv(variable, value, 1);
    writeConfig(folder.file("config.ocio"), "!<FileTransform> {src: half.cube}",
                "search_path: $" + std::string(variable) + "\n");
}

void variableThroughItself(const ZR_TestFolder &folder) { searchPathThrough(folder, "ZA", "x$ZA"); }

void variableTwiceThroughItself(const ZR_TestFolder &folder)
{
    searchPathThrough(folder, "ZB", "${ZB}${ZB}");
}

// The defaults of an environment: section name each other; no variable of
// the environment has their names.
void defaultsThroughEachOther(const ZR_TestFolder &folder)
{
    writeConfig(folder.file("config.ocio"), "!<FileTransform> {src: $ZC.cube}",
                "environment:\n"
                "  ZC: $ZD\n"
                "  ZD: x$ZC\n");
}

// An environment: section names the variable with a sound default; the
// environment's own value, which the library takes over it, is not.
void environmentOverADefault(const ZR_TestFolder &folder)
{
    setenv("ZE", "$ZE/luts", 1);
    writeConfig(folder.file("config.ocio"), "!<FileTransform> {src: half.cube}",
                "environment:\n"
                "  ZE: luts\n"
                "search_path: $ZE\n");
}

const std::string fortyAs(40, 'a');

// A rule that backtracks without end against the first frame's path, 40
// a's, behind one that does not match.
void ruleThatBacktracks(const ZR_TestFolder &folder)
{
    for (int frame = 1; frame <= 3; ++frame)
        writeFrame(folder.file(fortyAs + "." + std::to_string(frame) + ".exr"), frame, 4, 2);
    std::ofstream(folder.file("config.ocio")) << ZR_ocioTestConfigText(
        "displays:\n"
        "  screen:\n"
        "    - !<View> {name: v, colorspace: linear}\n"
        "colorspaces:\n"
        "  - !<ColorSpace> {name: linear}\n",
        "",
        "  - !<Rule> {name: tiffs, colorspace: linear, pattern: \"*\", extension: tif}\n"
        "  - !<Rule> {name: slow, colorspace: linear, regex: \"(.*a){20}\"}\n");
}

// The frames of every refusal through the config, into output.
std::vector<std::string> renderingThrough(const std::string &config,
                                          const std::string &output = "FOLDER/out.gif")
{
    return with(sequence, {"--ocio", config, "-o", output});
}

INSTANTIATE_TEST_SUITE_P(
    HostileOcioConfig, RenderProgramRefusal,
    testing::Values(
        Refusal{"ColourSpaceThroughItself", colourSpaceThroughItself,
                renderingThrough("FOLDER/config.ocio"), 2,
                "the OpenColorIO config \"FOLDER/config.ocio\": colour space \"a\" is defined "
                "through itself (colour space \"a\" -> colour space \"a\")"},
        Refusal{"CycleOfThreeColourSpaces", cycleOfThree, renderingThrough("FOLDER/config.ocio"), 2,
                "the OpenColorIO config \"FOLDER/config.ocio\": colour space \"a\" is defined "
                "through itself (colour space \"a\" -> colour space \"b\" -> colour space \"c\" "
                "-> colour space \"a\")"},
        Refusal{"FileRuleToAColourSpaceThroughItself", fileRuleThroughItself,
                renderingThrough("FOLDER/config.ocio"), 2,
                "the OpenColorIO config \"FOLDER/config.ocio\": colour space \"loop\" is "
                "defined through itself (colour space \"loop\" -> colour space \"loop\")"},
        Refusal{"ViewThroughItself", viewThroughItself, renderingThrough("FOLDER/config.ocio"), 2,
                "the OpenColorIO config \"FOLDER/config.ocio\": view \"screen/v\" is defined "
                "through itself (view \"screen/v\" -> colour space \"a\" -> view \"screen/v\")"},
        Refusal{"LookThroughItself", lookThroughItself, renderingThrough("FOLDER/config.ocio"), 2,
                "the OpenColorIO config \"FOLDER/config.ocio\": look \"L\" is defined through "
                "itself (look \"L\" -> look \"L\")"},
        Refusal{"FileTransformAtDevZero", lutAtDevZero, renderingThrough("FOLDER/config.ocio"), 2,
                "the OpenColorIO config \"FOLDER/config.ocio\" loads \"/dev/zero\", which is "
                "not a regular file"},
        Refusal{"LutLinkedToDevZero", lutLinkedToDevZero, renderingThrough("FOLDER/config.ocio"), 2,
                "the OpenColorIO config \"FOLDER/config.ocio\" loads \"FOLDER/luts/zero.cube\", "
                "which is not a regular file"},
        Refusal{"LutLargerThanALut", lutLargerThanALut, renderingThrough("FOLDER/config.ocio"), 2,
                "the OpenColorIO config \"FOLDER/config.ocio\" loads "
                "\"FOLDER/luts/large.cube\", which is 268435457 bytes, more than the 268435456 "
                "a LUT may take"},
        Refusal{"OutputIsTheConfig", goodConfig,
                renderingThrough("FOLDER/config.ocio", "FOLDER/config.ocio"), 2,
                "cannot write \"FOLDER/config.ocio\": it is the OpenColorIO configuration the "
                "render reads"},
        Refusal{"OutputIsTheConfigOfTheEnvironment", goodConfigInTheEnvironment,
                with(sequence, {"-o", "FOLDER/config.ocio"}), 2,
                "cannot write \"FOLDER/config.ocio\": it is the OpenColorIO configuration the "
                "render reads"},
        Refusal{"OutputIsALutOfTheConfig", goodLut,
                renderingThrough("FOLDER/config.ocio", "FOLDER/half.cube"), 2,
                "cannot write \"FOLDER/half.cube\": it is a file the OpenColorIO configuration "
                "loads"},
        Refusal{"VariableThroughItselfInTheSearchPath", variableThroughItself,
                renderingThrough("FOLDER/config.ocio"), 2,
                "the OpenColorIO config \"FOLDER/config.ocio\": environment variable \"ZA\" "
                "is defined through itself (\"ZA\" -> \"ZA\"), in its search path \"$ZA\""},
        Refusal{"VariableTwiceThroughItself", variableTwiceThroughItself,
                renderingThrough("FOLDER/config.ocio"), 2,
                "the OpenColorIO config \"FOLDER/config.ocio\": environment variable \"ZB\" "
                "is defined through itself (\"ZB\" -> \"ZB\"), in its search path \"$ZB\""},
        Refusal{"EnvironmentDefaultsThroughEachOther", defaultsThroughEachOther,
                renderingThrough("FOLDER/config.ocio"), 2,
                "the OpenColorIO config \"FOLDER/config.ocio\": environment variable \"ZC\" "
                "is defined through itself (\"ZC\" -> \"ZD\" -> \"ZC\"), in \"$ZC.cube\", "
                "the file of colour space \"a\""},
        Refusal{"EnvironmentThroughItselfOverADefault", environmentOverADefault,
                renderingThrough("FOLDER/config.ocio"), 2,
                "the OpenColorIO config \"FOLDER/config.ocio\": environment variable \"ZE\" "
                "is defined through itself (\"ZE\" -> \"ZE\"), in its search path \"$ZE\""},
        Refusal{"FileRuleThatBacktracksWithoutEnd",
                ruleThatBacktracks,
                {"--frames", "1", "3", "--source", "FOLDER/" + fortyAs + ".$F.exr", "--ocio",
                 "FOLDER/config.ocio", "-o", "FOLDER/out.gif"},
                2,
                "the OpenColorIO config \"FOLDER/config.ocio\": its file rule \"slow\" takes "
                "more than 1 s to match \"FOLDER/" +
                    fortyAs + ".1.exr\""},
        Refusal{"ConfigNamedWithControls", configNamedWithControls,
                renderingThrough(std::string("FOLDER/") + controlsName), 2,
                "the OpenColorIO config \"FOLDER/\\x1b]0;owned\\x07\\x0a.ocio\": colour space "
                "\"a\" is defined through itself (colour space \"a\" -> colour space \"a\")"}),
    [](const testing::TestParamInfo<Refusal> &info) { return info.param.caseName; });

}  // namespace
