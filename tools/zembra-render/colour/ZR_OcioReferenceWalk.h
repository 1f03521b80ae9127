#pragma once

#include <OpenColorIO/OpenColorIO.h>

#include <cstdint>
#include <string>
#include <vector>

// What the library follows when it makes the processor from a colour space
// to a display and view, walked before it does: colour spaces (through roles
// and context variables), named transforms, looks and their process spaces,
// view transforms (the default one between scene- and display-referred
// colour spaces too), views, and the transforms inside each of them. The
// library follows each reference by recursing, with no check of its own: a
// definition through itself never ends, a long chain ends its stack, and a
// definition that uses another twice, level after level, makes a processor
// whose size doubles with every level. The walk is a recursion bounded by
// the two limits below, and it walks every definition once.

// The deepest the walk goes, counting definitions through definitions and
// groups of transforms in groups alike: the library recurses for each,
// with a kilobyte or more of stack, and ends the process at a few thousand;
// the configurations in use nest a handful.
constexpr int ZR_maxOcioNesting = 256;

// The most steps a processor may have before the library simplifies it:
// it builds and then simplifies every one, and 65536 take it seconds where
// 4096 take a fraction of one; the configurations in use take tens.
constexpr uint64_t ZR_maxOcioSteps = 4096;

// True, with the files the processor's file transforms load (resolved as the
// library resolves them, through the search path, the working folder and the
// context variables; one it cannot find is left to its own message), when
// the library can make the processor from source to display and view; false
// with why it cannot: "colour space \"a\" is defined through itself (colour
// space \"a\" -> colour space \"b\" -> colour space \"a\")", "view
// \"screen/v\" nests more than 256 definitions and groups deep",
// "the transform from \"linear\" to \"screen/v\" takes more than 4096
// steps", or why a name's variables would not end their expansion
// (ZR_expandOcioVariables) and the name. Names are escaped as ZR_printable
// escapes them. Never throws.
bool ZR_walkOcioReferences(const OCIO_NAMESPACE::ConstConfigRcPtr &config,
                           const std::string &source, const std::string &display,
                           const std::string &view, std::vector<std::string> &files,
                           std::string &problem);
