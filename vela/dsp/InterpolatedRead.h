#pragma once

#include "vela/dsp/DelayRing.h"
#include "vela/dsp/Simd.h"

namespace vela
{

/** Reads a ring along a block of time at a modulated delay: y[t] is the four-point cubic Hermite
    interpolation of the ring at delay + offsets[t] samples before sample t of the block, for t
    below padded (a whole number of vectors). Every sample read must have been written before the
    block, and the ring's headroom must reach padded + 4 samples. offsetMin and offsetMax bound
    the offsets: when their whole-sample parts take one or two values over the block, as a slow
    modulation gives, each vector is a few contiguous loads. What the ring had before its last
    reset reads as zero.

    With x-1, x0, x1, x2 the samples around the position and f its fraction:
    y = ((c3 f + c2) f + c1) f + x0, c1 = (x1 - x-1) / 2, c2 = x-1 - 2.5 x0 + 2 x1 - x2 / 2,
    c3 = (x2 - x-1) / 2 + 1.5 (x0 - x1). */
template <typename V>
VELA_INLINE void readInterpolated (const DelayRing& ring, int delay, const float* offsets, float offsetMin, float offsetMax,
                                   int padded, float* y) noexcept
{
    using namespace simd;
    using Int = typename Lanes<V>::Int;
    constexpr int W = Lanes<V>::width;

    const float* const memory = ring.samples();
    const int mask = ring.getMask();
    const int start = ring.position();
    const int fresh = ring.samplesSinceReset();
    const float lengthSamples = (float) delay;

    // The whole-sample part k of the read position over the block: the modulation moves it by
    // less than one sample per block, so it takes one or two values. The samples at delays
    // k + 2, k + 1, k and k - 1 of time t0 + j sit at consecutive addresses from
    // start + t0 + j - k - 2 on; the ring's mirror continues them past its end, far enough for a
    // whole block, so the block's first address is masked once.
    const int kMin = (int) (offsetMin + lengthSamples), kMax = (int) (offsetMax + lengthSamples);
    const float* const first = memory + ((start - kMax - 2) & mask);

    const auto interpolate = [&] (int t0, V f, V x2, V x1, V x0, V xm1) VELA_INLINE_LAMBDA {
        // Four-point cubic Hermite interpolation.
        const V c1 = 0.5f * (x1 - xm1);
        const V c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
        const V c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
        store (y + t0, ((c3 * f + c2) * f + c1) * f + x0);
    };

    if (kMin == kMax && fresh > mask)
    {
        for (int t0 = 0; t0 < padded; t0 += W)
        {
            const V p = load<V> (offsets + t0) + lengthSamples;
            const V f = p - __builtin_convertvector (__builtin_convertvector (p, Int), V);
            const float* q = first + t0;
            interpolate (t0, f, load<V> (q), load<V> (q + 1), load<V> (q + 2), load<V> (q + 3));
        }
        return;
    }

    for (int t0 = 0; t0 < padded; t0 += W)
    {
        const V p = load<V> (offsets + t0) + lengthSamples;
        const Int k = __builtin_convertvector (p, Int);
        const V f = p - __builtin_convertvector (k, V);
        V x2, x1, x0, xm1;

        if (kMax - kMin <= 1)
        {
            // Lanes at kMax start one sample earlier than lanes at kMin.
            const float* q = first + t0;
            const V r0 = load<V> (q), r1 = load<V> (q + 1), r2 = load<V> (q + 2), r3 = load<V> (q + 3), r4 = load<V> (q + 4);
            const Int atMax = k == kMax;
            x2 = atMax ? r0 : r1;
            x1 = atMax ? r1 : r2;
            x0 = atMax ? r2 : r3;
            xm1 = atMax ? r3 : r4;
        }
        else
        {
            for (int j = 0; j < W; ++j)
            {
                const float* q = memory + ((start + t0 + j - k[j] - 2) & mask);
                x2[j] = q[0];
                x1[j] = q[1];
                x0[j] = q[2];
                xm1[j] = q[3];
            }
        }

        if (fresh <= mask)
        {
            // Within a ring length of a reset: what was written before it reads as zero.
            const Int distance = k - (splatInt<V> (t0) + iota<V>());
            const Int limit = splatInt<V> (fresh);
            x2 = distance + 2 > limit ? V {} : x2;
            x1 = distance + 1 > limit ? V {} : x1;
            x0 = distance > limit ? V {} : x0;
            xm1 = distance - 1 > limit ? V {} : xm1;
        }

        interpolate (t0, f, x2, x1, x0, xm1);
    }
}

} // namespace vela
