#include "ZR_SrgbCurve.h"

#include <Imath/half.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

// The renderer's one SIMD switch: the whole build's ZEMBRA_NO_SIMD turns
// the SSE2 loops off.
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(ZEMBRA_NO_SIMD)
#define ZR_SIMD_SSE2 1
#include <emmintrin.h>
#endif

namespace {

const float knee = 0.0031308f;
const float slope = 12.92f;
const double exponent = 1.0 / 2.4;
const double gain = 1.055;
const double offset = 0.055;

// The transferred half of every half, indexed by its 16 bits; filled in
// place, so that no copy of it ever sits on the stack.
struct HalfTable {
    HalfTable()
    {
        for (size_t bits = 0; bits < std::size(halves); ++bits) {
            Imath::half h;
            h.setBits(uint16_t(bits));
            halves[bits] = Imath::half(ZR_srgbFromLinear(float(h))).bits();
        }
    }

    uint16_t halves[1 << 16];
};

const uint16_t *halfTable()
{
    static const HalfTable table;
    return table.halves;
}

#if ZR_SIMD_SSE2

const double ln2 = 0.6931471805599453;

// How far, relative to the value, the single-value result can lie from the
// vector one: far more than their difference (below 2e-14 over all floats
// above the knee, largest just above it, where 1.055 v^(1/2.4) and 0.055
// nearly cancel), far less than the spacing of floats (2^-24), so that
// about one value in 3000 needs the single-value form.
const double margin = 0x1p-36;

// ln m = 2 atanh z = 2z (1 + z^2/3 + z^4/5 + ...) with z = (m - 1)/(m + 1);
// for m in [0.699, 1.399) |z| < 0.177, and the terms after z^14/15 add less
// than 1e-13 of ln m.
const double logTerms[] = {1.0 / 15, 1.0 / 13, 1.0 / 11, 1.0 / 9, 1.0 / 7, 1.0 / 5, 1.0 / 3, 1.0};

// e^g = sum g^k / k!; for |g| <= ln(2)/2 the terms after g^11/11! add less
// than 1e-14.
const double expTerms[] = {1.0 / 39916800, 1.0 / 3628800, 1.0 / 362880, 1.0 / 40320,
                           1.0 / 5040,     1.0 / 720,     1.0 / 120,    1.0 / 24,
                           1.0 / 6,        1.0 / 2,       1.0,          1.0};

// Values taken at once: eight, as four vectors of two doubles, so that the
// long chains of the series of one vector overlap with the others'.
const int quads = 2;
const int pairs = 2 * quads;

// m^exponent × 2^(e × exponent) for m in [0.699, 1.399) and integer e: the
// power as 2^t with t = exponent × log2(m 2^e), split into the nearest
// integer n, applied to the exponent bits, and a rest of at most 1/2.
void power(const __m128d (&m)[pairs], const __m128d (&e)[pairs], __m128d (&out)[pairs])
{
    const __m128d one = _mm_set1_pd(1.0);
    __m128d z[pairs], zz[pairs], series[pairs];
    for (int j = 0; j < pairs; ++j) {
        z[j] = _mm_div_pd(_mm_sub_pd(m[j], one), _mm_add_pd(m[j], one));
        zz[j] = _mm_mul_pd(z[j], z[j]);
        series[j] = _mm_set1_pd(logTerms[0]);
    }
    for (size_t k = 1; k < std::size(logTerms); ++k)
        for (int j = 0; j < pairs; ++j)
            series[j] = _mm_add_pd(_mm_mul_pd(series[j], zz[j]), _mm_set1_pd(logTerms[k]));

    // Adding 1.5 × 2^52 rounds t to an integer held in the low mantissa
    // bits; subtracting it again gives that integer as a double.
    const __m128d shifter = _mm_set1_pd(0x1.8p52);
    __m128d shifted[pairs], g[pairs], sum[pairs];
    for (int j = 0; j < pairs; ++j) {
        const __m128d lnM = _mm_mul_pd(_mm_add_pd(z[j], z[j]), series[j]);
        const __m128d t = _mm_add_pd(_mm_mul_pd(e[j], _mm_set1_pd(exponent)),
                                     _mm_mul_pd(lnM, _mm_set1_pd(exponent / ln2)));
        shifted[j] = _mm_add_pd(t, shifter);
        const __m128d n = _mm_sub_pd(shifted[j], shifter);
        g[j] = _mm_mul_pd(_mm_sub_pd(t, n), _mm_set1_pd(ln2));
        sum[j] = _mm_set1_pd(expTerms[0]);
    }
    for (size_t k = 1; k < std::size(expTerms); ++k)
        for (int j = 0; j < pairs; ++j)
            sum[j] = _mm_add_pd(_mm_mul_pd(sum[j], g[j]), _mm_set1_pd(expTerms[k]));

    for (int j = 0; j < pairs; ++j) {
        const __m128i nBits =
            _mm_sub_epi64(_mm_castpd_si128(shifted[j]), _mm_castpd_si128(shifter));
        const __m128d twoToN =
            _mm_castsi128_pd(_mm_slli_epi64(_mm_add_epi64(nBits, _mm_set1_epi64x(1023)), 52));
        out[j] = _mm_mul_pd(sum[j], twoToN);
    }
}

__m128 toFloats(__m128d low, __m128d high, double factor)
{
    const __m128d f = _mm_set1_pd(factor);
    return _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(low, f)), _mm_cvtpd_ps(_mm_mul_pd(high, f)));
}

// The transfer of 4 × quads values into out. Returns a mask with a bit for
// each value whose out is not settled and that needs the single-value form.
int transferBlock(const __m128 (&x)[quads], __m128 (&out)[quads])
{
    // x = m × 2^e exactly, m in [0.699, 1.399): the exponent field moves
    // by one where the mantissa is at or above 0x330000.
    const __m128i split = _mm_set1_epi32(0x3f330000);
    __m128d m[pairs], e[pairs], curve[pairs];
    for (int q = 0; q < quads; ++q) {
        const __m128i bits = _mm_sub_epi32(_mm_castps_si128(x[q]), split);
        const __m128i exponents = _mm_srai_epi32(bits, 23);
        const __m128 mantissas =
            _mm_castsi128_ps(_mm_add_epi32(_mm_and_si128(bits, _mm_set1_epi32(0x7fffff)), split));
        m[2 * q] = _mm_cvtps_pd(mantissas);
        m[2 * q + 1] = _mm_cvtps_pd(_mm_movehl_ps(mantissas, mantissas));
        e[2 * q] = _mm_cvtepi32_pd(exponents);
        e[2 * q + 1] = _mm_cvtepi32_pd(_mm_shuffle_epi32(exponents, _MM_SHUFFLE(1, 0, 3, 2)));
    }
    power(m, e, curve);

    int unsettled = 0;
    for (int q = 0; q < quads; ++q) {
        const __m128d low =
            _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(gain), curve[2 * q]), _mm_set1_pd(offset));
        const __m128d high =
            _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(gain), curve[2 * q + 1]), _mm_set1_pd(offset));
        // Rounding is monotonic: when both ends of the margin round to the
        // same float, so does every value between them, the single-value
        // one too.
        const __m128 below = toFloats(low, high, 1.0 - margin);
        const __m128 above = toFloats(low, high, 1.0 + margin);
        const __m128 finite =
            _mm_cmplt_ps(x[q], _mm_set1_ps(std::numeric_limits<float>::infinity()));
        const __m128 settled = _mm_and_ps(_mm_cmpeq_ps(below, above), finite);
        const __m128 onLine = _mm_cmpngt_ps(x[q], _mm_set1_ps(knee));
        const __m128 linear = _mm_mul_ps(x[q], _mm_set1_ps(slope));
        out[q] = _mm_or_ps(_mm_and_ps(onLine, linear), _mm_andnot_ps(onLine, below));
        unsettled |= (~(_mm_movemask_ps(onLine) | _mm_movemask_ps(settled)) & 0xf) << (4 * q);
    }
    return unsettled;
}

#endif

}  // namespace

float ZR_srgbFromLinear(float linear)
{
    if (!(linear > knee))
        return slope * linear;
    return float(gain * std::pow(double(linear), exponent) - offset);
}

void ZR_srgbFromLinearFloats(uint8_t *first, size_t count, size_t step)
{
    const auto at = [first, step](size_t i) { return first + i * step; };
    size_t i = 0;
#if ZR_SIMD_SSE2
    const size_t block = 4 * quads;
    for (; i + block <= count; i += block) {
        float linear[block];
        for (size_t k = 0; k < block; ++k)
            std::memcpy(&linear[k], at(i + k), sizeof(float));
        __m128 x[quads], y[quads];
        for (int q = 0; q < quads; ++q)
            x[q] = _mm_loadu_ps(linear + 4 * q);
        const int unsettled = transferBlock(x, y);
        float display[block];
        for (int q = 0; q < quads; ++q)
            _mm_storeu_ps(display + 4 * q, y[q]);
        for (size_t k = 0; k < block; ++k)
            if ((unsettled >> k) & 1)
                display[k] = ZR_srgbFromLinear(linear[k]);
        for (size_t k = 0; k < block; ++k)
            std::memcpy(at(i + k), &display[k], sizeof(float));
    }
#endif
    for (; i < count; ++i) {
        float value;
        std::memcpy(&value, at(i), sizeof value);
        value = ZR_srgbFromLinear(value);
        std::memcpy(at(i), &value, sizeof value);
    }
}

void ZR_srgbFromLinearHalves(uint8_t *first, size_t count, size_t step)
{
    const uint16_t *table = halfTable();
    for (size_t i = 0; i < count; ++i, first += step) {
        uint16_t bits;
        std::memcpy(&bits, first, sizeof bits);
        bits = table[bits];
        std::memcpy(first, &bits, sizeof bits);
    }
}
