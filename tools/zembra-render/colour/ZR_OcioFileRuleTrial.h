#pragma once

#include <OpenColorIO/OpenColorIO.h>

#include <string>

// The library matches a file rule's regular expression, and the one it
// makes of a rule's pattern and extension, by backtracking: "(.*a){20}"
// against a path of 40 a's would take it longer than any render waits, and
// a thread stuck in the match can be neither stopped nor left behind. So
// the rules are first tried against the path in a child process, which the
// kernel ends wherever it is once it has taken the processor time below,
// and which reports each rule before it tries it, so that a rule that does
// not end is named.

// The processor time the trial may take, in whole seconds as the kernel
// counts it: the rules of the configurations in use match a path in
// microseconds and thousands of them in milliseconds, a margin of a
// thousand and more, while a regular expression that needs longer
// backtracks without end in practice. Processor time, not time on the
// clock, so that a loaded machine changes nothing.
constexpr int ZR_maxOcioFileRuleSeconds = 1;

// True when the library's match of path against the config's file rules,
// in their order up to the first that matches, ends within that time, or
// fails for a reason of its own (which the caller's match then reports).
// False with why, for a message that names the config first: "its file
// rule \"slow\" takes more than 1 s to match \"/shots/a.exr\"", "its file
// rule \"r\" cannot be matched against \"/shots/a.exr\": the match ended
// with signal 11", or why the trial could not be made. Never throws.
bool ZR_tryOcioFileRules(const OCIO_NAMESPACE::ConstConfigRcPtr &config, const std::string &path,
                         std::string &problem);
