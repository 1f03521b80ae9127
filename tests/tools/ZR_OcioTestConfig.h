#pragma once

#include <string>

// Writes a small OpenColorIO configuration whose transforms can be followed
// by hand:
// - colour spaces "linear" (the reference, and the scene_linear role),
//   "halved" (to the reference: every channel times 0.5) and "graded" (from
//   the reference: R times 2, G times 0.5, B plus 0.25, then every channel
//   squared);
// - displays "screen" (views "graded", the default, and "flat", which shows
//   "linear") and "other" (view "plain", showing "linear").
// withSceneLinear false leaves out the scene_linear role. fileRules are
// rules ahead of the default one ("  - !<Rule> {...}\n" each), which takes
// the default role, "linear".
void ZR_writeOcioTestConfig(const std::string &path, bool withSceneLinear = true,
                            const std::string &fileRules = "");

// A configuration of the given body (its displays, colour spaces and the
// rest, which must define "linear") after the lines every test config
// shares: the version, the roles default and scene_linear as "linear" and
// then the given roles ("  name: space\n" each), and the file rules: the
// given ones, as for ZR_writeOcioTestConfig, and the default one.
std::string ZR_ocioTestConfigText(const std::string &body, const std::string &roles = "",
                                  const std::string &fileRules = "");

// What "graded" makes of a reference value, channel c (0 R, 1 G, 2 B).
float ZR_gradedByHand(float value, int c);
