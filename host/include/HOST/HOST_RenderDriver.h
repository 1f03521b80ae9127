#pragma once

#include <SYS/SYS_Types.h>

#include <functional>
#include <utility>

class HOST_Scene;
class ROP_Node;

// Where a render stopped.
enum HOST_RenderStop {
    // Every operation answered 1.
    HOST_RENDER_COMPLETED,
    HOST_RENDER_STOPPED_AT_START,
    HOST_RENDER_STOPPED_AT_FRAME,
    // onRenderEnd answered 0 after every frame had been rendered.
    HOST_RENDER_STOPPED_AT_END
};

struct HOST_RenderOutcome {
    HOST_RenderStop stop;
    // The frame whose onRenderFrame answered 0; meaningful only for
    // HOST_RENDER_STOPPED_AT_FRAME.
    int frame;
    // Frames whose onRenderFrame answered 1.
    int64 framesRendered;

    bool completed() const { return stop == HOST_RENDER_COMPLETED; }
};

// Renders a driver over frames first..last, every step-th frame from first
// (step 1 or more, the frame range's increment), the way the host does:
//   1. the node's error list is cleared, then the before-start hook runs;
//   2. onRenderStart(frame count, time of first, time of the last frame
//      rendered) at the time of first;
//   3. onRenderFrame(time, null) for each frame, with the scene's time set to
//      the frame's time, frame f at (f - 1) / fps;
//   4. onRenderEnd() at the time of the last frame rendered.
// An answer of 0 ends the render there: no further frame, and after a stop
// at start or at a frame, no onRenderEnd. A range with last < first renders
// no frame. The count is taken in 64 bits, so any range of int frames has
// one; onRenderStart, whose count is an int, is given INT_MAX for a range
// of more frames than that.
class SYS_API HOST_RenderDriver {
public:
    using BeforeStart = std::function<void(ROP_Node &node)>;

    explicit HOST_RenderDriver(HOST_Scene &scene, fpreal fps = 24);

    HOST_RenderOutcome render(ROP_Node &node, int first, int last, int step = 1);
    // Renders the range of the node's "f" parameter, read at the scene's time.
    HOST_RenderOutcome renderRange(ROP_Node &node);

    // Runs after the error list is cleared and before onRenderStart, as where
    // the host itself attaches messages found while preparing a render.
    void setBeforeStart(BeforeStart hook) { myBeforeStart = std::move(hook); }

    fpreal getFps() const { return myFps; }
    fpreal frameTime(int frame) const;

private:
    HOST_Scene &myScene;
    fpreal myFps;
    BeforeStart myBeforeStart;
};
