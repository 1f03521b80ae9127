#pragma once

#include <SYS/SYS_Visibility.h>
#include <UT/UT_Pair.h>
#include <UT/UT_VariadicT.h>

#include <string>
#include <utility>
#include <vector>

using PRM_SpareArgs = UT_VariadicT<UT_Pair<const char *, const char *>>;

// Extra settings of a parameter as token/value texts, kept in the order
// given. The record copies the texts.
class SYS_API PRM_SpareData {
public:
    PRM_SpareData();
    explicit PRM_SpareData(const PRM_SpareArgs &pairs);
    ~PRM_SpareData();

    int entries() const { return static_cast<int>(myPairs.size()); }
    const char *getToken(int i) const { return myPairs[i].first.c_str(); }
    const char *getValue(int i) const { return myPairs[i].second.c_str(); }
    // The value of the first pair with that token, or null.
    const char *getValue(const char *token) const;

    // The key of the file chooser's mode, its value for reading, and the key
    // of its file-name pattern.
    static const char *getFileChooserModeToken();
    static const char *getFileChooserModeValRead();
    static const char *getFileChooserPatternToken();
    // The key that restricts a node-path parameter, and its value for
    // compositing nodes.
    static const char *getNodeFilterToken();
    static const char *getNodeFilterValCop2();

    // Spare data of a parameter that holds the path of a compositing node.
    static PRM_SpareData cop2Path;

private:
    std::vector<std::pair<std::string, std::string>> myPairs;
};
