#pragma once

#include <ROP_Zembra.h>

#include <cstddef>
#include <vector>

// Frame k as the node keeps it; empty when it cannot be read back.
inline std::vector<uint8> keptFrame(const ROP_Zembra &node, std::size_t k)
{
    std::vector<uint8> bytes;
    if (!node.frames.read(k, bytes))
        bytes.clear();
    return bytes;
}
