#ifndef ZR_DISPLAYTRANSFER_H
#define ZR_DISPLAYTRANSFER_H

// What a source does to colour values before the driver sees them. The
// driver writes values as they come, so scene-linear values from a file look
// dark unless they are turned into display values first, which is what a
// user's colour-correction node in front of the driver would do.
enum class ZR_Display
{
    // Linear to display values by the sRGB transfer function.
    Srgb,
    // Values unchanged.
    Raw
};

// The sRGB transfer function from linear to display values: 12.92 v up to
// 0.0031308, 1.055 v^(1/2.4) - 0.055 above. Negative values stay on the
// linear segment (and so stay negative), values above 1 follow the curve
// upwards, NaN stays NaN.
float ZR_srgbFromLinear(float linear);

#endif
