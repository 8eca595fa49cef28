#include "vela/dsp/ShimmerLoop.h"

#include <algorithm>
#include <cmath>

namespace vela
{

namespace
{
    float onePoleCoefficient (double cornerHz, double sampleRate)
    {
        return (float) (1.0 - std::exp (-2.0 * 3.14159265358979323846 * cornerHz / sampleRate));
    }

    inline float lowPass (float& state, float x, float coefficient) noexcept
    {
        return state += (x - state) * coefficient;
    }
} // namespace

void ShimmerLoop::prepare (double newSampleRate, int diffuserRingLength,
                           const std::array<std::array<int, numDiffusers>, 2>& diffuserDelays)
{
    sampleRate = newSampleRate;

    for (size_t c = 0; c < 2; ++c)
    {
        shifters[c].prepare (sampleRate);
        diffusers[c].prepare (diffuserRingLength);
        diffusers[c].setDelays (diffuserDelays[c]);
    }

    coefficient2200 = onePoleCoefficient (2200.0, sampleRate);
    coefficient300 = onePoleCoefficient (300.0, sampleRate);
    coefficient4500 = onePoleCoefficient (4500.0, sampleRate);
}

void ShimmerLoop::reset() noexcept
{
    for (size_t c = 0; c < 2; ++c)
    {
        shifters[c].reset();
        diffusers[c].reset();
        lp2200[c].fill (0.0f);
        lp4500[c].fill (0.0f);
    }

    lp300.fill (0.0f);
    feedbackL = feedbackR = 0.0f;
    level = 0.0f;
}

void ShimmerLoop::setLevel (float target, float smoothing) noexcept
{
    levelTarget = target;
    levelSmoothing = smoothing;
}

void ShimmerLoop::setFeedbackGain (float newLateGain, float newNormaliser) noexcept
{
    lateGain = newLateGain;
    normaliser = newNormaliser;
}

int ShimmerLoop::plan (int count) noexcept
{
    // The level moves every sample, running or not; once settled it stays put.
    float l = level;
    int t = 0;
    for (; t < count && l + (levelTarget - l) * levelSmoothing != l; ++t)
        levels[(size_t) t] = l += (levelTarget - l) * levelSmoothing;
    std::fill (levels.begin() + t, levels.begin() + count, l);

    // The loop runs at a sample when the level is above the threshold or it was active after
    // the one before. Active with a hold of h, it runs for at least h samples.
    running = levels[0] > threshold || active;

    if (! running)
    {
        planned = 1;
        while (planned < count && levels[(size_t) planned] <= threshold)
            ++planned;
    }
    else
    {
        planned = levels[0] > threshold ? count : std::min (count, holdCounter);
        planned = std::min (planned, shifters[0].samplesToFrame());
    }

    return planned;
}

void ShimmerLoop::feedback (float* intoLeft, float* intoRight, bool wideVectors) noexcept
{
    const int count = planned;

    if (! running)
    {
        std::fill_n (intoLeft, count, feedbackL);
        std::fill_n (intoRight, count, feedbackR);
        level = levels[(size_t) count - 1];
        return;
    }

    alignas (32) float shifted[2][maxBlock];

    for (size_t c = 0; c < 2; ++c)
    {
        shifters[c].pull (shifted[c], count);

        for (int t = 0; t < count; ++t)
        {
            const float o = shifted[c][(size_t) t];
            float x = o - lowPass (lp300[c], o, coefficient300);
            x = lowPass (lp4500[c][0], x, coefficient4500);
            shifted[c][(size_t) t] = lowPass (lp4500[c][1], x, coefficient4500);
        }

        diffusers[c].process (shifted[c], count, 0.62f, wideVectors);
    }

    const auto softClip = [] (float x) { return x / (std::abs (x) + 1.0f); };

    // Each sample's feedback reaches the input diffusers at the next sample.
    intoLeft[0] = feedbackL;
    intoRight[0] = feedbackR;

    for (int t = 0; t < count; ++t)
    {
        const float lv = levels[(size_t) t];
        feedbackR = softClip (lateGain * feedbackScale * lv * normaliser * shifted[0][t]);
        feedbackL = softClip (lateGain * feedbackScale * lv * normaliser * shifted[1][t]);

        if (lv > threshold || std::abs (feedbackR) + std::abs (feedbackL) > 0.000001f)
        {
            holdCounter = (int) sampleRate;
            active = true;
        }
        else
        {
            if (holdCounter > 0)
                --holdCounter;
            active = holdCounter > 0;
        }

        if (! active)
            feedbackL = feedbackR = 0.0f;

        if (t + 1 < count)
        {
            intoLeft[t + 1] = feedbackL;
            intoRight[t + 1] = feedbackR;
        }
    }

    level = levels[(size_t) count - 1];
}

void ShimmerLoop::send (const float* lateL, const float* lateR) noexcept
{
    if (! running)
        return;

    const int count = planned;
    const float* const late[2] = { lateL, lateR };
    alignas (32) float sends[maxBlock];

    for (size_t c = 0; c < 2; ++c)
    {
        for (int t = 0; t < count; ++t)
        {
            float x = late[c][t];
            for (auto& state : lp2200[c])
                x = lowPass (state, x, coefficient2200);
            sends[t] = x;
        }

        shifters[c].push (sends, count);
    }
}

} // namespace vela
