#pragma once

#include <OpenColorIO/OpenColorIO.h>

#include <cstddef>
#include <string>

// The library expands the variables of a configuration's context (every
// environment variable, or, with an environment: section, those it declares
// with their defaults) in search paths, file names and the names transforms
// give, as "${NAME}", "$NAME" or "%NAME%" anywhere in the text. One pass
// replaces every variable in turn, longer names first and names of one
// length in order, and passes repeat until one changes nothing, each a
// level of recursion with no limit of its own: a variable whose value holds
// itself ("x$ZA") ends the stack, one that holds itself twice ("${ZA}${ZA}")
// doubles the text with every pass and never ends. The expansion below is
// the library's, bounded by the two limits that follow, so that text the
// library would not finish is refused before it expands it.

// The most passes that change the text: a pass follows every variable named
// in the order it replaces them, so a chain of variables each naming the
// next takes a pass only for each link against that order; the
// configurations in use chain two or three (a show's, a shot's), and 32
// lets chains ten times as long through while a value that holds itself
// fails in microseconds.
constexpr int ZR_maxOcioVariablePasses = 32;

// The longest an expanded text may grow: what the library expands are file
// names, folders of a search path and names of definitions, and no path the
// system opens is longer than 4096 bytes (PATH_MAX); 65536 leaves sixteen
// times that, while a text that doubles with every pass exceeds it within
// sixteen passes and a few milliseconds.
constexpr size_t ZR_maxOcioExpandedBytes = 65536;

// True, with written expanded as the library would expand it in context; false
// with why it cannot be, for a message that names the place of the text
// after it: "environment variable \"ZA\" is defined through itself (\"ZA\"
// -> \"ZA\")", "environment variable \"ZA\" expands to more than 65536
// bytes" or "environment variable \"ZA\" nests more than 32 variables deep".
// Never throws.
bool ZR_expandOcioVariables(const OCIO_NAMESPACE::ConstContextRcPtr &context,
                            const std::string &written, std::string &expanded,
                            std::string &problem);

// True when every text of the configuration that its check and its
// processors expand can be expanded (ZR_expandOcioVariables): the folders of
// its search path and, in every definition, the files, CCC ids and names of
// its transforms. False otherwise, with one line that names the variable
// and the text: "environment variable \"ZA\" is defined through itself
// (\"ZA\" -> \"ZA\"), in its search path \"$ZA\"". Texts are escaped as
// ZR_printable escapes them. Never throws.
bool ZR_checkOcioVariables(const OCIO_NAMESPACE::ConstConfigRcPtr &config, std::string &problem);
