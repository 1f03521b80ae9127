#pragma once

#include "RasterMaker.h"

#include <COP2/COP2_Node.h>
#include <HOST/HOST_RenderDriver.h>
#include <HOST/HOST_Scene.h>
#include <OP/OP_Network.h>
#include <ROP/ROP_ScriptRun.h>
#include <ROP_Zembra.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The script runs as "pre-render@0.000000 pre-frame@0.000000 ...", each time
// given in frames at 24 per second, or "(none)".
inline std::string describeScripts(const std::vector<ROP_ScriptRun> &runs)
{
    static const char *const names[] = {"pre-render", "pre-frame", "post-frame", "post-render"};
    std::string text;
    for (const ROP_ScriptRun &run : runs)
        text += std::string(text.empty() ? "" : " ") + names[run.kind] + "@" +
                std::to_string(run.time * 24);
    return text.empty() ? "(none)" : text;
}

// /out/zembra1 reads plane "C" of /img/comp1, a 4 × 3 float RGBA plane, and
// writes its file where nothing is kept.
class DriverScene : public ::testing::Test {
public:
    DriverScene() : driver(scene)
    {
        OP_Network *root = scene.getRoot();
        out = root->createChild<OP_Network>("out");
        img = root->createChild<OP_Network>("img");
        comp = img->createChild<COP2_Node>("comp1");
        comp->setPlane("C", [](fpreal) { return makeSolid(4, 3); });
        node = out->createChild<ROP_Zembra>("zembra1", nullptr);
        setPath("/img/comp1");
        node->setString(UT_String("C"), CH_STRING_LITERAL, "cop2_plane", 0, 0);
        node->setString(UT_String("/dev/null"), CH_STRING_LITERAL, "output_file", 0, 0);
    }

    void setPath(const char *path)
    {
        node->setString(UT_String(path), CH_STRING_LITERAL, "cop2_path", 0, 0);
    }

    HOST_CopResolver &resolver() { return *scene.getCopResolver(); }

    HOST_Scene scene;
    HOST_RenderDriver driver;
    OP_Network *out;
    OP_Network *img;
    COP2_Node *comp;
    ROP_Zembra *node;
};
