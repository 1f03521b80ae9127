#pragma once

#include <SYS/SYS_Types.h>

#include <functional>
#include <string>

// What a program that drives renders itself can set on a Zembra node beyond
// its parameters, which the kit has no call for: where the count of frames
// encoded goes, the threads the node encodes on and the memory of the frames
// it encodes at once, whether anything can change how the frames are coded
// once they are captured, alpha as transparency, the preview method's
// quality, and the name the file is
// written under before it replaces its target; and what it can learn of the
// file written: how long it plays, why a write failed, and whether the
// finished file could not be put in place. A program
// that made the node through the kit reaches this from the node with
// dynamic_cast; the plug-in module exports no symbol for it, so the class
// is inline only and the two sides' type information meet by name.
//
// Set it before a render starts: the node reads these at render start and
// calls the callback from its encoding thread during the render.
class ROP_ZembraRenderControl {
public:
    using FramesEncodedCallback = std::function<void(int64 framesEncoded)>;

    // How long the file that render end wrote last plays: the sum of the
    // delays it gave the frames, and whether a delay was cut to the
    // longest a file holds (GIF_maxDelay), so that the file plays shorter
    // than the render.
    struct PlayedLength {
        int64 hundredths = 0;
        bool capped = false;
    };

    virtual ~ROP_ZembraRenderControl() = default;

    // Told how many frames of the render are encoded so far, from whichever
    // thread encoded them; what it uses must live as long as the node.
    virtual void setFramesEncodedCallback(FramesEncodedCallback callback) = 0;
    // Threads to encode on, as GIF_StreamWriter takes them (0: the threads
    // the process may run at once), instead of what the environment asks.
    virtual void setThreadCount(int32 threads) = 0;
    // Whether frames are encoded during the render, instead of what the
    // environment asks.
    virtual void setBackgroundEncoding(bool background) = 0;
    // Whether the coding parameters stay as they are at render start until
    // the file is written: no script of the render, the post-render script
    // included, changes one. Then a node that encodes during the render
    // keeps no copy of the frames to encode them again at render end, and
    // a render whose background work fails fails with that work's message.
    // False by default, as for a host, whose scripts can change them.
    virtual void setCodingFixed(bool fixed) = 0;

    // The errno of the write that kept the last render's file from being
    // written (ENOSPC, EFBIG, EPIPE, ...), 0 when none failed, so that the
    // program can name a cause that the node's fixed messages do not.
    virtual int writeError() const = 0;

    // Whether the last render's file was written whole but could not be put
    // in place of its target (the rename failed, writeError saying why), so
    // that the program can say that it was not the writing that failed.
    virtual bool replaceFailed() const = 0;

    // The name, beside the final target of "output_file", that render end
    // writes the file under before renaming it over the target, instead of
    // one it draws then: a temporary name for the target's file name
    // (GIF_TemporaryName, GIF_Limits.h) under which the program has made
    // and removed a file, so that a folder that takes no new file is known
    // before the render. With it an earlier file is never rewritten in
    // place, as the node would when the folder takes no new file at render
    // end: render end fails and leaves the earlier file whole. Empty, as
    // unless set, keeps the node's own way.
    virtual void setTemporaryName(const std::string &name) = 0;

    // Whether the file shows the pixels of alpha below one half (an alpha
    // byte below 128) transparent, over a canvas that starts cleared; off
    // unless set, which keeps the file as the parameters alone make it.
    virtual void setAlphaTransparency(bool transparent) = 0;

    // The quality the preview method codes at ("gif_method" Preview), as
    // GIF_CodingOptions takes it, a value beyond its range taken as the
    // nearest within it; GIF_CodingOptions::defaultQuality unless set, as
    // for a host, which has no parameter for it. The classic method reads
    // none.
    virtual void setPreviewQuality(int32 quality) = 0;

    // Bytes that the frames encoded at once during the render may take, the
    // frames with the encoder's memory for each, instead of no bound but the
    // threads: larger frames are encoded fewer at a time, down to one, and
    // the file is the same. 0 sets no bound.
    virtual void setEncodingMemory(int64 bytes) = 0;

    // What the last render end wrote; read it after the render.
    virtual PlayedLength playedLength() const = 0;

protected:
    ROP_ZembraRenderControl() = default;
    ROP_ZembraRenderControl(const ROP_ZembraRenderControl &) = default;
    ROP_ZembraRenderControl &operator=(const ROP_ZembraRenderControl &) = default;
};
