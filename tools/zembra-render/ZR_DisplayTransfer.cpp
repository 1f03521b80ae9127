/*
 * Computes the sRGB curve for one value.
 */
#include "ZR_DisplayTransfer.h"

#include <cmath>

float
ZR_srgbFromLinear(float linear)
{
    // Negated so that NaN takes this branch too.
    if (!(linear > 0.0031308f))
        return 12.92f * linear;
    return float(1.055 * std::pow(double(linear), 1.0 / 2.4) - 0.055);
}
