#pragma once

#include <HOST/HOST_PluginLoader.h>
#include <HOST/HOST_Scene.h>
#include <OP/OP_Operator.h>
#include <OP/OP_OperatorTable.h>

#include <gtest/gtest.h>

#include <string>

// A scene whose driver table got its node types from the plug-in, loaded
// the way the host loads it.
class LoadedPlugin : public ::testing::Test {
protected:
    LoadedPlugin() : loader(scene.getDriverTable()) {}

    void SetUp() override
    {
        plugin = loader.load(ZEMBRA_PLUGIN, &message);
        ASSERT_NE(plugin, nullptr) << message;
        op = scene.getDriverTable()->getOperator("zembra");
        ASSERT_NE(op, nullptr) << "no \"zembra\" node type in the driver table";
    }

    HOST_Scene scene;
    HOST_PluginLoader loader;
    std::string message;
    const HOST_Plugin *plugin = nullptr;
    OP_Operator *op = nullptr;
};
