/*
 * Takes the depth and all 256 slots of the five arrays, however few of them the depth needs.
 */
#include "TableCopy.h"

GIF_ColourTable copyTable(const reference::GIF_ColourTable &from)
{
    GIF_ColourTable to;
    to.depth = from.depth;
    for (int i = 0; i < 256; ++i) {
        to.red[i] = from.red[i];
        to.green[i] = from.green[i];
        to.blue[i] = from.blue[i];
        to.splitChannel[i] = from.splitChannel[i];
        to.splitValue[i] = from.splitValue[i];
    }
    return to;
}
