/*
 * Produces OpenColorIO configurations as text, one complete and one built around a caller's body,
 * and repeats the "graded" transform in plain arithmetic for comparison.
 */
#include "ZR_OcioTestConfig.h"

#include <fstream>
#include <string>

// The given rules are placed ahead of Default because OpenColorIO takes the first rule that
// matches and wants Default last. The matrix of "graded" and gradedByHand's factors must be
// changed together.
void ZR_writeOcioTestConfig(const std::string &path, bool withSceneLinear,
                            const std::string &fileRules)
{
    std::ofstream(path) << "ocio_profile_version: 2\n"
                           "roles:\n"
                           "  default: linear\n"
                        << (withSceneLinear ? "  scene_linear: linear\n" : "") << "file_rules:\n"
                        << fileRules
                        << "  - !<Rule> {name: Default, colorspace: default}\n"
                           "displays:\n"
                           "  screen:\n"
                           "    - !<View> {name: graded, colorspace: graded}\n"
                           "    - !<View> {name: flat, colorspace: linear}\n"
                           "  other:\n"
                           "    - !<View> {name: plain, colorspace: linear}\n"
                           "colorspaces:\n"
                           "  - !<ColorSpace>\n"
                           "    name: linear\n"
                           "  - !<ColorSpace>\n"
                           "    name: halved\n"
                           "    to_scene_reference: !<MatrixTransform> {matrix: "
                           "[0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1]}\n"
                           "  - !<ColorSpace>\n"
                           "    name: graded\n"
                           "    from_scene_reference: !<GroupTransform>\n"
                           "      children:\n"
                           "        - !<MatrixTransform> {matrix: [2, 0, 0, 0, 0, 0.5, "
                           "0, 0, 0, 0, 1, 0, 0, 0, 0, 1], offset: [0, 0, 0.25, 0]}\n"
                           "        - !<ExponentTransform> {value: [2, 2, 2, 1]}\n";
}

// The pieces are joined as they are, so roles and rules need their own indentation and closing
// newline, and the body must start with a top-level key.
std::string ZR_ocioTestConfigText(const std::string &body, const std::string &roles,
                                  const std::string &fileRules)
{
    return "ocio_profile_version: 2\n"
           "roles:\n"
           "  default: linear\n"
           "  scene_linear: linear\n" +
           roles + "file_rules:\n" + fileRules +
           "  - !<Rule> {name: Default, colorspace: default}\n" + body;
}

// The matrix and offset act before the squaring, as in the group's order of children. A value of
// 0.5 gives 1 for R, 0.0625 for G and 0.5625 for B; any c other than 0 or 1 counts as B.
float ZR_gradedByHand(float value, int c)
{
    const float matrixed = c == 0 ? value * 2 : c == 1 ? value * 0.5f : value + 0.25f;
    return matrixed * matrixed;
}
