#pragma once

#include <cstdio>
#include <string>

// What the program says when it ends: its failures on standard error, its
// summary or help where scripts read it.

// Exit codes: 1 for a render that failed, 2 for a bad option or value.
constexpr int ZR_renderFailed = 1;
constexpr int ZR_badValue = 2;

// Prints "zembra-render: MESSAGE" on standard error and returns code.
int ZR_failWith(const std::string &message, int code = ZR_renderFailed);

// Prints the summary or the help, which scripts read as the run's result:
// 0 once it is printed; failing to print it fails the run, with "cannot
// print the WHAT: REASON" and ZR_renderFailed.
int ZR_printOut(std::FILE *to, const std::string &text, const char *what);
