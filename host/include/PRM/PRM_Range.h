#pragma once

#include <SYS/SYS_Types.h>
#include <SYS/SYS_Visibility.h>

// Whether a bound of a range only shapes the slider or also limits the value.
enum PRM_RangeFlag : int { PRM_RANGE_UI = 0, PRM_RANGE_RESTRICTED };

// The range of a numeric parameter. The stand-in keeps the bounds and limits
// nothing: a node reads whatever value was set.
class SYS_API PRM_Range {
public:
    PRM_Range(PRM_RangeFlag minFlag, fpreal minimum, PRM_RangeFlag maxFlag, fpreal maximum);

    PRM_RangeFlag getMinFlag() const { return myMinFlag; }
    fpreal getMin() const { return myMin; }
    PRM_RangeFlag getMaxFlag() const { return myMaxFlag; }
    fpreal getMax() const { return myMax; }

private:
    PRM_RangeFlag myMinFlag;
    fpreal myMin;
    PRM_RangeFlag myMaxFlag;
    fpreal myMax;
};
