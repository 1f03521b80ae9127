/*
 * Takes an output node through a whole render, setting the scene time before each step so that
 * whatever reads the scene's clock agrees with the time passed to the node. The first step that
 * answers 0 ends the render, so onRenderEnd does not run after a stopped start or frame.
 */
#include <HOST/HOST_RenderDriver.h>
#include <HOST/HOST_Scene.h>
#include <ROP/ROP_Node.h>

#include <algorithm>
#include <climits>

HOST_RenderDriver::HOST_RenderDriver(HOST_Scene &scene, fpreal fps) : myScene(scene), myFps(fps) {}

fpreal HOST_RenderDriver::frameTime(int frame) const
{
    // Frame 1 lies at time 0; at 24 frames per second, frame 25 gives 24 / 24 = 1.
    return (static_cast<fpreal>(frame) - 1) / myFps;
}

HOST_RenderOutcome HOST_RenderDriver::render(ROP_Node &node, int first, int last, int step)
{
    // The 64-bit difference cannot overflow. Frames 1 to 10 by 4 give 9 / 4 + 1 = 3, namely 1, 5
    // and 9, so the end time is that of frame 9. The step must not be 0.
    const int64 count = last < first ? 0 : (int64(last) - first) / step + 1;
    const fpreal start = frameTime(first);
    const fpreal end = count ? frameTime(static_cast<int>(first + (count - 1) * step)) : start;

    node.clearErrors();
    if (myBeforeStart)
        myBeforeStart(node);

    myScene.setTime(start);
    if (!node.onRenderStart(static_cast<int>(std::min<int64>(count, INT_MAX)), start, end))
        return {HOST_RENDER_STOPPED_AT_START, 0, 0};

    int64 rendered = 0;
    for (int64 i = 0; i < count; ++i) {
        const int frame = static_cast<int>(first + i * step);
        myScene.setTime(frameTime(frame));
        if (!node.onRenderFrame(frameTime(frame), nullptr))
            return {HOST_RENDER_STOPPED_AT_FRAME, frame, rendered};
        ++rendered;
    }

    myScene.setTime(end);
    if (!node.onRenderEnd())
        return {HOST_RENDER_STOPPED_AT_END, 0, rendered};
    return {HOST_RENDER_COMPLETED, 0, rendered};
}

HOST_RenderOutcome HOST_RenderDriver::renderRange(ROP_Node &node)
{
    const fpreal now = myScene.getTime();
    return render(node, static_cast<int>(node.evalInt("f", 0, now)),
                  static_cast<int>(node.evalInt("f", 1, now)));
}
