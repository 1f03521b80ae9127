#pragma once

#include "format/GIF_Format.h"

#include <cstdint>
#include <cstdlib>

// The children of every string in the LZW encoder's table as lists: a
// string's first child, each child's next sibling, its parent and the index
// it adds, so that a search over a string's children visits only those that
// exist, not every index as the dense GIF_CodeTree would, and climbs back
// without a stack. 0 ends a list: no child is a
// root, the clear or the end code. Taken at the first frame that needs it
// and kept, as GIF_CodeTree is; released with its owner.
class GIF_ChildList {
public:
    GIF_ChildList() = default;
    GIF_ChildList(const GIF_ChildList &) = delete;
    GIF_ChildList &operator=(const GIF_ChildList &) = delete;

    ~GIF_ChildList() { std::free(links); }

    // Whether the lists are there, taking them when they are not yet.
    bool allocate()
    {
        if (links == nullptr)
            links = static_cast<Link *>(std::malloc(size_t(GIF_Format::codeCount) * sizeof(Link)));
        return links != nullptr;
    }

    // Empties the table: the roots 0 .. roots - 1 have no children. The
    // other codes are emptied as they are assigned.
    void clear(uint32_t roots)
    {
        for (uint32_t code = 0; code < roots; ++code)
            links[code].first = 0;
    }

    void add(uint32_t parent, int32_t code, uint32_t index)
    {
        links[code].first = 0;
        links[code].next = links[parent].first;
        links[code].parent = uint16_t(parent);
        links[code].index = uint8_t(index);
        links[parent].first = uint16_t(code);
    }

    uint32_t firstChild(uint32_t code) const { return links[code].first; }
    uint32_t nextSibling(uint32_t code) const { return links[code].next; }
    uint32_t indexOf(uint32_t code) const { return links[code].index; }
    uint32_t parentOf(uint32_t code) const { return links[code].parent; }

private:
    struct Link {
        uint16_t first;
        uint16_t next;
        uint16_t parent;
        uint8_t index;
    };

    Link *links = nullptr;
};
