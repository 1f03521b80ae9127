#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Text that came from a file (channel names, a library's message quoting
// the file), made safe to print on one terminal line: every byte outside
// printable ASCII becomes \xHH and a backslash becomes \\, so that no
// newline, escape sequence or other control reaches the user's screen.
// Longer text than maxBytes is cut there and ends with "...".
std::string ZR_printable(const std::string &text, size_t maxBytes = 200);

// Text from a file as messages name it: printable as above, in double
// quotes.
std::string ZR_quoted(const std::string &text);

// A path or file pattern as messages name it: printable as above, whole up
// to 4096 bytes (the longest path the system takes), in double quotes.
std::string ZR_quotedPath(const std::string &path);

// The names, each printable and in double quotes, separated by ", "; after
// maxNames of them the rest are counted ("and 12 more"). "none" when there
// are no names.
std::string ZR_printableList(const std::vector<std::string> &names, size_t maxNames = 16);
