#pragma once

#include <cmath>

namespace vela
{

/** The equal-power dry/wet mix with its bypass and the wet output level, each smoothed per sample
    with a 20 ms one-pole so that automation never clicks.

    theta = mix x bypass x pi/2; dry = cos theta, wet = sin theta, so dry^2 + wet^2 = 1 at every
    setting. The bypass fades the wet path to silence and the dry path to unity over the same
    smoothing. Once the smoothing has settled, the angle stays put and no sine or cosine is taken. */
class EqualPowerMix
{
public:
    struct Gains
    {
        float dry, wet, out, bypass; // wet is before any ducking; out scales the wet signal only
    };

    /** Sizes the smoothing for a rate and sets the smoothed values to these targets at once. */
    void prepare (double sampleRate, float mix, float bypassGain, float outGain);

    /** Once per block: the values the smoothing moves towards (mix 0 to 1, bypass gain 1 = active). */
    void setTargets (float mix, float bypassGain, float outGain) noexcept
    {
        mixTarget = mix;
        bypassTarget = bypassGain;
        outTarget = outGain;
    }

    /** Advances the smoothing by one sample and returns the gains for it. */
    Gains next() noexcept
    {
        smoothedMix += (mixTarget - smoothedMix) * cSmooth;
        smoothedBypass += (bypassTarget - smoothedBypass) * cSmooth;
        smoothedOut += (outTarget - smoothedOut) * cSmooth;

        const float theta = smoothedMix * smoothedBypass * halfPi;
        if (theta != angle)
        {
            angle = theta;
            dryGain = std::cos (theta);
            wetGain = std::sin (theta);
        }

        return { dryGain, wetGain, smoothedOut, smoothedBypass };
    }

private:
    static constexpr float halfPi = 1.57079632679489661923f;

    float smoothedMix = 1.0f, smoothedBypass = 1.0f, smoothedOut = 1.0f;
    float mixTarget = 1.0f, bypassTarget = 1.0f, outTarget = 1.0f;
    float cSmooth = 0.0f;
    float angle = -1.0f, dryGain = 1.0f, wetGain = 0.0f;
};

} // namespace vela
