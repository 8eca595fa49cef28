#include "vela/dsp/EarlyReflections.h"

#include <algorithm>
#include <cmath>

namespace vela
{

namespace
{
    // Tap times in ms and gains, left then right.
    constexpr float tapTimes[2][EarlyReflections::numTaps] = { { 5.3f, 9.1f, 13.7f, 19.9f, 24.1f, 31.7f, 38.3f, 44.9f },
                                                               { 6.7f, 10.3f, 15.1f, 18.7f, 26.9f, 29.3f, 40.1f, 47.3f } };
    constexpr float tapGains[2][EarlyReflections::numTaps] = { { 0.9f, -0.8f, 0.75f, 0.65f, -0.6f, 0.5f, -0.42f, 0.35f },
                                                               { 0.9f, 0.8f, -0.72f, 0.66f, 0.55f, -0.5f, 0.4f, -0.33f } };
} // namespace

float EarlyReflections::tapTimeMs (int channel, int index) noexcept { return tapTimes[channel][index]; }
float EarlyReflections::tapGain (int channel, int index) noexcept { return tapGains[channel][index]; }

void EarlyReflections::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& line : lines)
        line.prepare ((int) (sampleRate * 0.55) + 8, maxBlock);

    for (size_t c = 0; c < 2; ++c)
        for (size_t k = 0; k < numTaps; ++k)
            gain[c][k] = 0.5f * tapGains[c][k];
}

void EarlyReflections::reset() noexcept
{
    for (auto& line : lines)
        line.reset();
}

void EarlyReflections::setSize (float earlyTimeScale, float buildMs, float sizeScale, bool jump) noexcept
{
    previousTap = tap;
    previousBuild = build;

    for (size_t c = 0; c < 2; ++c)
        for (size_t k = 0; k < numTaps; ++k)
            tap[c][k] = (int) std::lround (tapTimes[c][k] * 0.001 * (double) earlyTimeScale * (double) sizeScale * sampleRate);

    build = (int) std::lround (buildMs * 0.001 * (double) sizeScale * sampleRate);

    if (jump)
    {
        previousTap = tap;
        previousBuild = build;
    }
}

void EarlyReflections::setPreDelay (float targetSamples, float newSmoothing, bool jump) noexcept
{
    preDelayTarget = targetSamples;
    smoothing = newSmoothing;
    if (jump)
        preDelaySamples = preDelayTarget;
}

namespace
{
    // A tap read at its new delay, or blended with its old delay by the size cross-fade's weight
    // for sample t.
    VELA_INLINE float blend (float now, float before, const float* w, int t) noexcept
    {
        return w == nullptr ? now : now * w[t] + before * (1.0f - w[t]);
    }
} // namespace

VELA_INLINE void EarlyReflections::run (const Block& b, int count) noexcept
{
    lines[0].write (b.inL, count);
    lines[1].write (b.inR, count);

    // The pre-delay in whole samples for each sample of the block. The smoother moves it
    // monotonically, so it is constant over the block when its ends agree.
    int delay[maxBlock];
    int gliding = 0;
    for (; gliding < count && preDelaySamples + (preDelayTarget - preDelaySamples) * smoothing != preDelaySamples; ++gliding)
    {
        preDelaySamples += (preDelayTarget - preDelaySamples) * smoothing;
        delay[gliding] = (int) preDelaySamples;
    }
    std::fill (delay + gliding, delay + count, (int) preDelaySamples); // settled from here

    const float* const w = b.newWeight;
    float* const early[2] = { b.earlyL, b.earlyR };
    float* const late[2] = { b.lateL, b.lateR };

    if (delay[0] == delay[count - 1])
    {
        // Every tap is a window of the ring: sample t of the block, read at a delay d, lies
        // count - t + d samples back from the write position.
        alignas (32) float scratchNow[maxBlock], scratchBefore[maxBlock];
        const int back = count + delay[0];

        for (size_t c = 0; c < 2; ++c)
        {
            const DelayRing& line = lines[c];
            float* __restrict e = early[c];
            std::fill_n (e, count, 0.0f);

            if (b.withEarly)
                for (size_t k = 0; k < numTaps; ++k)
                {
                    const float* __restrict x = line.window (back + tap[c][k], count, scratchNow);
                    const float* __restrict old = w == nullptr ? x : line.window (back + previousTap[c][k], count, scratchBefore);
                    const float g = gain[c][k];
                    for (int t = 0; t < count; ++t)
                        e[t] += g * blend (x[t], old[t], w, t);
                }

            const float* __restrict x = line.window (back + build, count, scratchNow);
            const float* __restrict old = w == nullptr ? x : line.window (back + previousBuild, count, scratchBefore);
            float* __restrict l = late[c];
            for (int t = 0; t < count; ++t)
                l[t] = blend (x[t], old[t], w, t);
        }
        return;
    }

    // The pre-delay is gliding: sample by sample.
    for (size_t c = 0; c < 2; ++c)
    {
        const DelayRing& line = lines[c];

        for (int t = 0; t < count; ++t)
        {
            const int back = count - t + delay[t];
            float e = 0.0f;

            for (size_t k = 0; k < numTaps && b.withEarly; ++k)
            {
                e += gain[c][k] * blend (line.at (back + tap[c][k]), line.at (back + previousTap[c][k]), w, t);
            }

            early[c][t] = e;
            late[c][t] = blend (line.at (back + build), line.at (back + previousBuild), w, t);
        }
    }
}

void EarlyReflections::process (const Block& block, int count, bool wideVectors) noexcept
{
   #if VELA_AVX2_PATH
    if (wideVectors)
    {
        processAvx2 (block, count);
        return;
    }
   #endif
    (void) wideVectors;
    processPortable (block, count);
}

void EarlyReflections::processPortable (const Block& block, int count) noexcept
{
    run (block, count);
}

#if VELA_AVX2_PATH
VELA_AVX2 void EarlyReflections::processAvx2 (const Block& block, int count) noexcept
{
    run (block, count);
}
#endif

} // namespace vela
