#include "vela/dsp/Reverb.h"

#include "vela/dsp/Simd.h"

#include <algorithm>
#include <cmath>

namespace vela
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr float twoPi = 6.283185307179586f;

    // Columns: line scale, early level, early time scale, diffusion, diffuser scale, build ms,
    // modulation depth (samples at 48 kHz), high-decay base, tap level.
    constexpr Reverb::ModeRow modeTable[] = {
        { 0.62f, 0.7f, 0.75f, 0.6f, 0.55f, 8.0f, 6.0f, 0.45f, 0.35f }, // Room
        { 0.8f, 0.0f, 0.0f, 0.74f, 0.8f, 0.0f, 14.0f, 0.55f, 1.0f },   // Plate
        { 1.45f, 0.4f, 1.7f, 0.7f, 1.5f, 28.0f, 18.0f, 0.4f, 0.0f },   // Hall
        { 1.6f, 0.0f, 0.0f, 0.7f, 1.5f, 0.0f, 60.0f, 0.5f, 0.5f },     // Cloud
        { 0.9f, 0.3f, 0.7f, 0.74f, 1.0f, 3.0f, 9.0f, 0.6f, 1.0f },     // Chamber
    };

    // Line lengths in samples at 48 kHz, mutually prime-ish so the modes of the lines do not stack.
    constexpr int lineBase[Reverb::numLines] = { 1013, 1097, 1193, 1289, 1399, 1511, 1619, 1741,
                                                 1873, 2011, 2153, 2309, 2473, 2647, 2837, 3037 };

    // Early reflections per channel: tap times in ms and gains.
    constexpr float erTimes[2][Reverb::numTaps] = { { 5.3f, 9.1f, 13.7f, 19.9f, 24.1f, 31.7f, 38.3f, 44.9f },
                                                    { 6.7f, 10.3f, 15.1f, 18.7f, 26.9f, 29.3f, 40.1f, 47.3f } };
    constexpr float erGains[2][Reverb::numTaps] = { { 0.9f, -0.8f, 0.75f, 0.65f, -0.6f, 0.5f, -0.42f, 0.35f },
                                                    { 0.9f, 0.8f, -0.72f, 0.66f, 0.55f, -0.5f, 0.4f, -0.33f } };

    // Long diffusers (Cloud and shimmer) in ms, left then right.
    constexpr float longMs[2][Reverb::numLongDiffusers] = { { 41, 59, 83, 113, 149, 191 }, { 43, 61, 79, 109, 157, 197 } };

    // Input diffusers in samples at 48 kHz, left then right.
    constexpr int diffuserBase[2][Reverb::numDiffusers] = { { 142, 107, 379, 277 }, { 151, 113, 397, 283 } };

    // Per-line modulation: rate in Hz and depth factor.
    constexpr float lfoRateHz[Reverb::numLines] = { 0.31f, 1.13f, 0.47f, 0.89f, 0.71f, 0.23f, 0.93f, 0.53f,
                                                    0.39f, 1.27f, 0.59f, 0.17f, 0.83f, 0.43f, 1.07f, 0.67f };
    constexpr float lfoDepthFactor[Reverb::numLines] = { 1.0f, 0.6097345f, 1.044681f, 0.6932584f, 0.7929578f, 1.0f,
                                                         0.6763441f, 0.9603774f, 1.197436f, 0.5755906f, 0.8932204f,
                                                         1.0f, 0.7216867f, 1.113953f, 0.6271028f, 0.8223881f };

    // Output signs per line and channel.
    constexpr float lineSignL[Reverb::numLines] = { 1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, -1, -1, 1, -1, 1 };
    constexpr float lineSignR[Reverb::numLines] = { 1, 1, -1, -1, 1, 1, -1, -1, -1, -1, 1, 1, -1, -1, 1, 1 };

    int nextPowerOfTwo (int n)
    {
        int p = 1;
        while (p < n)
            p <<= 1;
        return p;
    }

    float onePoleCoefficient (double cornerHz, double sampleRate)
    {
        return (float) (1.0 - std::exp (-2.0 * pi * cornerHz / sampleRate));
    }

    // Schroeder all-pass on a ring: z = delayed value, v = x + g z is written, y = z - g v.
    inline float allPass (float* buffer, int mask, int writePos, int delay, float g, float x) noexcept
    {
        const float z = buffer[(writePos - delay) & mask];
        const float v = x + g * z;
        buffer[writePos] = v;
        return z - g * v;
    }
} // namespace

const Reverb::ModeRow& Reverb::modeRow (int m) noexcept { return modeTable[std::clamp (m, 0, 4)]; }
float Reverb::erTime (int channel, int index) noexcept { return erTimes[channel][index]; }
float Reverb::erGain (int channel, int index) noexcept { return erGains[channel][index]; }

float Reverb::lateGainFor (int m) noexcept
{
    constexpr float k[] = { 0.17f, 0.11f, 0.2f, 0.095f, 0.122f };
    return m >= 0 && m <= 4 ? k[m] : 0.17f;
}

Reverb::Reverb()
{
    setWideVectors (true);
}

void Reverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    rateRatio = sampleRate / 48000.0;

    const int lineBufferLength = nextPowerOfTwo ((int) (rateRatio * 8260.64) + 64);
    lineMask = lineBufferLength - 1;
    const int lineStride = lineBufferLength + mirroredSamples;
    lines.assign ((size_t) (numLines * lineStride), 0.0f);
    for (int i = 0; i < numLines; ++i)
        lineOffsets[(size_t) i] = i * lineStride;

    const int diffuserBufferLength = nextPowerOfTwo ((int) (rateRatio * 672.0) + 8);
    diffusers.assign ((size_t) (2 * numDiffusers * diffuserBufferLength), 0.0f);
    diffuserMask = diffuserBufferLength - 1;

    const int preBufferLength = nextPowerOfTwo ((int) (sampleRate * 0.55) + 8);
    for (auto& line : preDelay)
        line.assign ((size_t) preBufferLength, 0.0f);
    preMask = preBufferLength - 1;

    shifterL.prepare (sampleRate);
    shifterR.prepare (sampleRate);

    coefficient2200 = onePoleCoefficient (2200.0, sampleRate);
    coefficient300 = onePoleCoefficient (300.0, sampleRate);
    coefficient4500 = onePoleCoefficient (4500.0, sampleRate);

    const int longBufferLength = nextPowerOfTwo ((int) (sampleRate * 0.2) + 8);
    longMask = longBufferLength - 1;

    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < numLongDiffusers; ++k)
        {
            cloudBuffers[(size_t) c][(size_t) k].assign ((size_t) longBufferLength, 0.0f);
            shimmerBuffers[(size_t) c][(size_t) k].assign ((size_t) longBufferLength, 0.0f);
            longLength[(size_t) c][(size_t) k] = (int) (longMs[c][k] * 0.001 * sampleRate);
        }

    currentMode = -1;
    reset();
    apply (true);
}

void Reverb::reset() noexcept
{
    std::fill (lines.begin(), lines.end(), 0.0f);
    std::fill (diffusers.begin(), diffusers.end(), 0.0f);
    for (auto& line : preDelay)
        std::fill (line.begin(), line.end(), 0.0f);

    dampState.fill (0.0f);
    shifterL.reset();
    shifterR.reset();

    feedbackL = feedbackR = 0.0f;
    sendL = sendR = 0.0f;
    lp300.fill (0.0f);
    for (auto& channel : lp4500)
        channel.fill (0.0f);
    for (auto& channel : lp2200)
        channel.fill (0.0f);

    for (auto* set : { &cloudBuffers, &shimmerBuffers })
        for (auto& channel : *set)
            for (auto& buffer : channel)
                std::fill (buffer.begin(), buffer.end(), 0.0f);
    cloudPos = shimmerPos = 0;

    shimmerLevel = 0.0f;
    linePos = diffuserPos = prePos = 0;
    crossfadeCounter = 0;
}

void Reverb::loadModeRow (int m) noexcept
{
    const auto& row = modeRow (m);
    lineScale = row.lineScale;
    earlyLevel = row.earlyLevel;
    earlyTimeScale = row.earlyTimeScale;
    diffusion = row.diffusion;
    diffuserScale = row.diffuserScale;
    buildMs = row.buildMs;
    modDepthBase = row.modDepth;
    highDecayBase = row.highDecayBase;
    tapLevel = row.tapLevel;
}

void Reverb::apply (bool force) noexcept
{
    if (currentMode < 0)
    {
        currentMode = mode;
        loadModeRow (currentMode);
        force = true;
    }
    else if (mode != currentMode && fadeCounter == 0)
    {
        pendingMode = mode;
        fadeHalf = (int) (0.02 * sampleRate);
        fadeCounter = 2 * fadeHalf;
    }

    const float sizeScale = 0.6f * std::pow (2.6666665f, std::clamp (size, 0.0f, 1.0f));

    if (force || (std::abs (sizeScale - lastSizeScale) > 0.0001f && crossfadeCounter == 0))
    {
        lastSizeScale = sizeScale;
        previousTapPosition = tapPosition;
        previousEarlyTap = earlyTap;
        previousBuildSamples = buildSamples;

        for (size_t i = 0; i < numLines; ++i)
        {
            if (! force)
                previousLength[i] = lineLength[i];

            const long n = std::lround (lineBase[i] * (double) lineScale * (double) sizeScale * rateRatio);
            lineLength[i] = n < 8 ? 8 : (int) std::min (n, (long) (lineMask - 16));

            if (force)
                previousLength[i] = lineLength[i];

            const int tap = (int) (((double) ((7 * i) % 16) * 0.031 + 0.23) * lineLength[i]);
            tapPosition[i] = tap < 5 ? 4 : tap;
        }

        const int fadeSamples = (int) (0.06 * sampleRate);
        crossfadeLength = fadeSamples < 2 ? 1 : fadeSamples;
        crossfadeCounter = force ? 0 : crossfadeLength;

        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < numDiffusers; ++k)
                diffuserLength[(size_t) c][(size_t) k] = std::clamp ((int) std::lround (diffuserBase[c][k] * (double) diffuserScale * rateRatio),
                                                                     2, diffuserMask - 2);

        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < numTaps; ++k)
            {
                earlyTap[(size_t) c][(size_t) k] = (int) std::lround (erTimes[c][k] * 0.001 * (double) earlyTimeScale * (double) sizeScale * sampleRate);
                earlyGain[(size_t) c][(size_t) k] = 0.5f * erGains[c][k];
            }

        buildSamples = (int) std::lround (buildMs * 0.001 * (double) sizeScale * sampleRate);

        if (force)
        {
            previousTapPosition = tapPosition;
            previousEarlyTap = earlyTap;
            previousBuildSamples = buildSamples;
        }
    }

    const float T = std::clamp (decay, 0.1f, 30.0f);
    const float d = std::clamp (damp, 0.0f, 1.0f);
    const float Th = T * std::pow (highDecayBase * 0.22f, d);

    // Each pass through a line loses 60 dB per T at low and per Th at high frequencies.
    const auto lineGains = [&] (const std::array<int, numLines>& lengths, std::array<float, numLines>& low,
                                std::array<float, numLines>& ratio) {
        for (size_t i = 0; i < numLines; ++i)
        {
            const float t = (float) lengths[i] / (float) sampleRate;
            low[i] = std::pow (10.0f, -3.0f * t / T);
            ratio[i] = std::pow (10.0f, -3.0f * t / Th) / low[i];
        }
    };

    lineGains (lineLength, lowGain, highRatio);
    if (crossfadeCounter > 0)
        lineGains (previousLength, previousLowGain, previousHighRatio);

    dampCoefficient = (float) (1.0 - std::exp (-2.0 * pi * 12000.0 * std::pow (2.0, -3.0 * d) / sampleRate));
    modDepthSamples = (float) (rateRatio * (currentMode == 3 ? cloudDepth : modDepthBase));

    for (size_t i = 0; i < numLines; ++i)
    {
        lfoIncrement[i] = (float) (2.0 * pi * lfoRateHz[i] / sampleRate);
        lfoDepth[i] = lfoDepthFactor[i];
    }

    preDelayTarget = (float) (std::clamp (pre, 0.0f, 250.0f) * 0.001 * sampleRate);
    if (force)
        preDelaySamples = preDelayTarget;

    smoothing = (float) (1.0 - std::exp (-1.0 / (0.05 * sampleRate)));
    shimmerSmoothing = smoothing;
    shimmerNormaliser = std::min (1.0f, std::pow (2.8f / T, 0.25f));
    shimmerTarget = shimmer > 0.0f ? std::pow (shimmer, 0.6f) : 0.0f;
    lateGain = lateGainFor (currentMode) / std::pow (T / 1.8f, 0.25f);

    if (! tablesInitialised)
    {
        for (size_t i = 0; i < numLines; ++i)
        {
            lfoPhase[i] = 0.7f * (float) i;
            outGainL[i] = lineSignL[i];
            outGainR[i] = lineSignR[i];
            inGain[i] = (i < 4 || i >= 12) ? 0.5f : -0.5f;
        }
        tablesInitialised = true;
    }
}

std::pair<float, float> Reverb::processSample (float inL, float inR) noexcept
{
    // Mode change: fade out, clear and switch at the middle, fade in.
    float fadeGain = 1.0f;

    if (fadeCounter > 0)
    {
        if (--fadeCounter == fadeHalf)
        {
            reset();
            currentMode = pendingMode;
            loadModeRow (currentMode);
            apply (true);
        }

        if (fadeCounter > 0)
            fadeGain = (float) std::abs (fadeCounter - fadeHalf) / (float) std::max (fadeHalf, 1);
    }

    // Pre-delay, early reflections and the late part's input.
    float* preL = preDelay[0].data();
    float* preR = preDelay[1].data();
    preL[prePos] = inL;
    preR[prePos] = inR;
    preDelaySamples += (preDelayTarget - preDelaySamples) * smoothing;
    const int n = (int) preDelaySamples;

    // While the size cross-fade runs, everything that moves with the size is read at both its
    // old and its new delay and blended.
    const bool sizeFading = crossfadeCounter > 0;
    const float newWeight = sizeFading ? 1.0f - (float) crossfadeCounter / (float) crossfadeLength : 1.0f;
    const auto readPre = [this, sizeFading, newWeight] (const float* line, int delay, int previousDelay) {
        const float now = line[(prePos - delay) & preMask];
        return sizeFading ? now * newWeight + line[(prePos - previousDelay) & preMask] * (1.0f - newWeight) : now;
    };

    float erL = 0.0f, erR = 0.0f;

    if (earlyLevel > 0.0f)
        for (size_t k = 0; k < numTaps; ++k)
        {
            erL += earlyGain[0][k] * readPre (preL, earlyTap[0][k] + n, previousEarlyTap[0][k] + n);
            erR += earlyGain[1][k] * readPre (preR, earlyTap[1][k] + n, previousEarlyTap[1][k] + n);
        }

    float lateInL = readPre (preL, n + buildSamples, n + previousBuildSamples);
    float lateInR = readPre (preR, n + buildSamples, n + previousBuildSamples);
    prePos = (prePos + 1) & preMask;

    if (currentMode == 3)
    {
        float xL = lateInL, xR = lateInR;

        for (size_t k = 0; k < numLongDiffusers; ++k)
        {
            xL = allPass (cloudBuffers[0][k].data(), longMask, cloudPos, longLength[0][k], cloudCoefficient, xL);
            xR = allPass (cloudBuffers[1][k].data(), longMask, cloudPos, longLength[1][k], cloudCoefficient, xR);
        }

        lateInL = cloudDry * lateInL + cloudWet * xL;
        lateInR = cloudDry * lateInR + cloudWet * xR;
        cloudPos = (cloudPos + 1) & longMask;
    }

    // Input diffusion, with the shimmer loop's crosswise feedback.
    const int diffuserStride = diffuserMask + 1;
    float dL = lateInL + feedbackL;
    float dR = lateInR + feedbackR;

    for (int k = 0; k < numDiffusers; ++k)
    {
        dL = allPass (diffusers.data() + k * diffuserStride, diffuserMask, diffuserPos, diffuserLength[0][(size_t) k], diffusion, dL);
        dR = allPass (diffusers.data() + (numDiffusers + k) * diffuserStride, diffuserMask, diffuserPos, diffuserLength[1][(size_t) k], diffusion, dR);
    }

    diffuserPos = (diffuserPos + 1) & diffuserMask;

    float lateL = 0.0f, lateR = 0.0f;
    processLines (dL, dR, newWeight, lateL, lateR);
    processShimmer (lateL, lateR);

    return { (earlyLevel * erL + lateGain * lateL) * fadeGain,
             (earlyLevel * erR + lateGain * lateR) * fadeGain };
}

// The 16-line step is written once for a vector width V: 4 lanes (the x86-64 baseline, SSE2) or
// 8 (AVX2, chosen at run time). Both widths do the same arithmetic in the same order per line;
// only the sums across lines are added up in a different order.

template <typename V>
VELA_INLINE void Reverb::readLines (const int* lengths, const float* offsets, float* y) const noexcept
{
    using namespace simd;
    using Int = typename Lanes<V>::Int;
    constexpr int W = Lanes<V>::width;

    const float* const memory = lines.data();

    for (int g = 0; g < numLines; g += W)
    {
        const V p = load<V> (offsets + g) + loadInts<V> (lengths + g);
        const Int k = __builtin_convertvector (p, Int);
        const V f = p - __builtin_convertvector (k, V);

        // Where each line's oldest neighbour (delay k + 2) sits in the block of rings.
        Int lineStart;
        std::memcpy (&lineStart, &lineOffsets[(size_t) g], sizeof (lineStart));
        const Int at = ((linePos - 2 - k) & lineMask) + lineStart;
        alignas (32) int oldest[W];
        std::memcpy (oldest, &at, sizeof (at));

        // Each line's four neighbouring samples are one load, [x2, x1, x0, x-1] in memory order
        // (past the ring's end the mirror continues it); the loads of four lines (in each 128-bit
        // half) transpose into one vector per neighbour.
        v4f rows[W];
        for (int j = 0; j < W; ++j)
            rows[j] = load<v4f> (memory + oldest[j]);

        V r[4];
        for (int j = 0; j < 4; ++j)
        {
            if constexpr (W == 4)
                r[j] = rows[j];
            else
                r[j] = join (rows[j], rows[j + 4]);
        }
        transpose (r[0], r[1], r[2], r[3]);
        const V d = r[0], c = r[1], b = r[2], a = r[3]; // x2, x1, x0, x-1

        // Four-point cubic Hermite interpolation.
        const V c1 = 0.5f * (c - a);
        const V c2 = a - 2.5f * b + 2.0f * c - 0.5f * d;
        const V c3 = 0.5f * (d - a) + 1.5f * (b - c);
        store (y + g, ((c3 * f + c2) * f + c1) * f + b);
    }
}

template <typename V>
VELA_INLINE void Reverb::processLinesWith (float dL, float dR, float newWeight, float& lateL, float& lateR) noexcept
{
    using namespace simd;
    constexpr int W = Lanes<V>::width;
    constexpr int groups = numLines / W;

    const int w = linePos;
    float* const memory = lines.data();
    const bool sizeFading = crossfadeCounter > 0;

    alignas (32) float y[numLines];

    if (modDepthSamples > 0.0f)
    {
        // Modulation offset of each line's read position, in samples.
        alignas (32) float offsets[numLines];

        for (int g = 0; g < numLines; g += W)
        {
            V phase = load<V> (&lfoPhase[(size_t) g]) + load<V> (&lfoIncrement[(size_t) g]);
            phase = phase > twoPi ? phase - twoPi : phase;
            store (&lfoPhase[(size_t) g], phase);
            store (&offsets[g], sinOfPhase (phase) * load<V> (&lfoDepth[(size_t) g]) * modDepthSamples);
        }

        readLines<V> (lineLength.data(), offsets, y);

        if (sizeFading)
        {
            // The old lengths are read with the same modulation, so the fade starts where the
            // output was.
            alignas (32) float old[numLines];
            readLines<V> (previousLength.data(), offsets, old);

            for (int i = 0; i < numLines; ++i)
                y[i] = y[i] * newWeight + old[i] * (1.0f - newWeight);
        }
    }
    else
    {
        for (int i = 0; i < numLines; ++i)
        {
            const float* line = memory + lineOffsets[(size_t) i];
            y[i] = line[(w - lineLength[(size_t) i]) & lineMask];

            if (sizeFading)
                y[i] = y[i] * newWeight + line[(w - previousLength[(size_t) i]) & lineMask] * (1.0f - newWeight);
        }
    }

    // Late output: each line with its channel sign.
    V sumL {}, sumR {};
    for (int g = 0; g < numLines; g += W)
    {
        const V yg = load<V> (&y[g]);
        sumL += yg * load<V> (&outGainL[(size_t) g]);
        sumR += yg * load<V> (&outGainR[(size_t) g]);
    }
    lateL = sum (sumL);
    lateR = sum (sumR);

    if (tapLevel > 0.0f)
    {
        const auto readTap = [&] (int i) {
            const float* line = memory + lineOffsets[(size_t) i];
            const float now = line[(w - tapPosition[(size_t) i]) & lineMask];
            return sizeFading ? now * newWeight + line[(w - previousTapPosition[(size_t) i]) & lineMask] * (1.0f - newWeight) : now;
        };

        float tapL = 0.0f, tapR = 0.0f;

        for (int i = 0; i < numLines; i += 2)
        {
            tapL += outGainR[(size_t) i] * readTap (i);
            tapR += outGainL[(size_t) i + 1] * readTap (i + 1);
        }

        lateL += tapLevel * (1.4f * tapL + 1.2f * dL);
        lateR += tapLevel * (1.4f * tapR + 1.2f * dR);
    }

    // Damping and decay per line.
    V z[groups];
    for (int g = 0; g < groups; ++g)
    {
        const auto at = (size_t) (g * W);
        const V yg = load<V> (&y[at]);
        V state = load<V> (&dampState[at]);
        state = state + (yg - state) * dampCoefficient;
        store (&dampState[at], state);
        V ratio = load<V> (&highRatio[at]);
        V low = load<V> (&lowGain[at]);

        if (sizeFading)
        {
            ratio = ratio * newWeight + load<V> (&previousHighRatio[at]) * (1.0f - newWeight);
            low = low * newWeight + load<V> (&previousLowGain[at]) * (1.0f - newWeight);
        }

        z[g] = (ratio * yg + (1.0f - ratio) * state) * low;
    }

    // The 16-point Walsh-Hadamard transform in Sylvester order: butterflies of sums and
    // differences at strides 1, 2, 4 and 8, inside a vector or between vectors.
    const auto stage = [&z] (auto butterflyStride) {
        constexpr int s = decltype (butterflyStride)::value;
        if constexpr (s < W)
        {
            for (auto& v : z)
                v = butterfly<s> (v);
        }
        else
        {
            constexpr int step = s / W;
            for (int g = 0; g < groups; ++g)
                if ((g & step) == 0)
                {
                    const V a = z[g], b = z[g + step];
                    z[g] = a + b;
                    z[g + step] = a - b;
                }
        }
    };
    stage (std::integral_constant<int, 1>());
    stage (std::integral_constant<int, 2>());
    stage (std::integral_constant<int, 4>());
    stage (std::integral_constant<int, 8>());

    // Lines 0, 1 (mod 4) take the left diffused input, 2, 3 the right.
    V diffused;
    if constexpr (W == 8)
        diffused = V { dL, dL, dR, dR, dL, dL, dR, dR };
    else
        diffused = V { dL, dL, dR, dR };

    for (int g = 0; g < groups; ++g)
    {
        alignas (32) float v[W];
        store (v, z[g] * 0.25f + load<V> (&inGain[(size_t) (g * W)]) * diffused);

        for (int j = 0; j < W; ++j)
            memory[lineOffsets[(size_t) (g * W + j)] + w] = v[j];

        if (w < mirroredSamples)
            for (int j = 0; j < W; ++j)
                memory[lineOffsets[(size_t) (g * W + j)] + lineMask + 1 + w] = v[j];
    }

    linePos = (w + 1) & lineMask;

    if (sizeFading)
        --crossfadeCounter;
}

void Reverb::processLines (float dL, float dR, float newWeight, float& lateL, float& lateR) noexcept
{
   #if VELA_AVX2_PATH
    if (wideVectors)
    {
        processLinesAvx2 (dL, dR, newWeight, lateL, lateR);
        return;
    }
   #endif
    processLinesWith<simd::v4f> (dL, dR, newWeight, lateL, lateR);
}

#if VELA_AVX2_PATH
__attribute__ ((target ("avx2"))) void Reverb::processLinesAvx2 (float dL, float dR, float newWeight, float& lateL, float& lateR) noexcept
{
    processLinesWith<simd::v8f> (dL, dR, newWeight, lateL, lateR);
}
#endif

void Reverb::setWideVectors (bool allowed) noexcept
{
   #if VELA_AVX2_PATH
    __builtin_cpu_init();
    wideVectors = allowed && __builtin_cpu_supports ("avx2");
   #else
    wideVectors = false;
    juce::ignoreUnused (allowed);
   #endif
}

void Reverb::processShimmer (float lateL, float lateR) noexcept
{
    shimmerLevel += (shimmerTarget - shimmerLevel) * shimmerSmoothing;

    if (shimmerLevel <= 0.0001f && ! shimmerActive)
        return;

    const auto lowPass = [] (float& state, float x, float coefficient) { return state += (x - state) * coefficient; };

    sendL = lateL;
    sendR = lateR;
    for (size_t j = 0; j < 4; ++j)
    {
        sendL = lowPass (lp2200[0][j], sendL, coefficient2200);
        sendR = lowPass (lp2200[1][j], sendR, coefficient2200);
    }

    const float shiftedSamples[2] = { shifterL.process (sendL), shifterR.process (sendR) };
    float diffused[2];

    for (size_t c = 0; c < 2; ++c)
    {
        const float o = shiftedSamples[c];
        float x = o - lowPass (lp300[c], o, coefficient300);
        x = lowPass (lp4500[c][0], x, coefficient4500);
        x = lowPass (lp4500[c][1], x, coefficient4500);

        for (size_t k = 0; k < numLongDiffusers; ++k)
            x = allPass (shimmerBuffers[c][k].data(), longMask, shimmerPos, longLength[c][k], 0.62f, x);

        diffused[c] = x;
    }

    shimmerPos = (shimmerPos + 1) & longMask;

    const auto softClip = [] (float x) { return x / (std::abs (x) + 1.0f); };
    feedbackR = softClip (lateGain * feedbackScale * shimmerLevel * shimmerNormaliser * diffused[0]);
    feedbackL = softClip (lateGain * feedbackScale * shimmerLevel * shimmerNormaliser * diffused[1]);

    if (shimmerLevel > 0.0001f || std::abs (feedbackR) + std::abs (feedbackL) > 0.000001f)
    {
        holdCounter = (int) sampleRate;
        shimmerActive = true;
    }
    else
    {
        if (holdCounter > 0)
            --holdCounter;
        shimmerActive = holdCounter > 0;
    }

    if (! shimmerActive)
        feedbackL = feedbackR = 0.0f;
}

} // namespace vela
