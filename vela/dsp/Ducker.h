#pragma once

#include "vela/dsp/Decibels.h"

#include <algorithm>
#include <cmath>

namespace vela
{

/** Lowers the reverb while the dry input is loud: a gain keyed on the input's level relative to
    its own recent peak.

    A fast envelope (2 ms attack, 60 ms release) follows the key; a held peak follows the envelope
    up at once and forgets with an 8 s time constant. The depth runs from 0 when the envelope is
    30 dB below the held peak to 1 at 12 dB below, and the gain target is -depth x depthDb. The
    gain falls towards its target with 15 ms and rises with the release time, after an optional
    hold. The logarithm and power are only evaluated between those two thresholds. */
class Ducker
{
public:
    /** Sizes the time constants for a rate and clears the envelope, the held peak and the gain.
        The hold counter carries on. */
    void prepare (double newSampleRate);

    /** Once per block: depthDb 0 (or below 0.05) switches ducking off; the gain comes back with
        releaseMs after holding for holdSamples. */
    void setBlock (float depthDb, float releaseMs, int holdSamples);

    /** The release that follows the reverb's decay (the "AUTO" release): decay x 200 ms, within
        120 to 1200 ms, after a hold of 200 ms. */
    struct Release
    {
        float ms;
        int holdSamples;
    };
    static Release autoRelease (float decaySeconds, double sampleRate) noexcept
    {
        return { std::clamp (decaySeconds * 200.0f, 120.0f, 1200.0f), (int) (0.2 * sampleRate) };
    }

    /** One sample; key = the larger absolute value of the dry input's channels. Returns the gain. */
    float process (float key) noexcept
    {
        envelope += (key - envelope) * (key > envelope ? envelopeAttack : envelopeRelease);

        if (envelope > heldPeak)
            heldPeak = envelope;
        else
            heldPeak += (std::max (0.0001f, envelope) - heldPeak) * cHeld;

        float target = 1.0f;
        if (depthDb > 0.05f)
        {
            const float r = std::max (0.000001f, envelope) / std::max (0.000001f, heldPeak);
            if (r >= fullDepthRatio)
                target = fullDepthTarget;
            else if (r > noDepthRatio)
            {
                const float depth = std::clamp ((gainToDb (r) + 30.0f) / 18.0f, 0.0f, 1.0f);
                target = dbToGain (-depth * depthDb);
            }
        }

        if (gain > target)
        {
            gain += (target - gain) * cAttack;
            holdCounter = holdSamples;
        }
        else if (holdCounter > 0)
            --holdCounter;
        else
            gain += (target - gain) * cRelease;

        return gain;
    }

private:
    float envelope = 0.0f, heldPeak = 0.0001f, gain = 1.0f;
    int holdCounter = 0;

    double sampleRate = 48000.0;
    float envelopeAttack = 0.0f, envelopeRelease = 0.0f, cHeld = 0.0f, cAttack = 0.0f, cRelease = 0.0f;
    float depthDb = 0.0f, fullDepthTarget = 1.0f;
    int holdSamples = 0;

    // The envelope-to-peak ratios at 12 dB and 30 dB below the peak.
    static inline const float fullDepthRatio = dbToGain (-12.0f);
    static inline const float noDepthRatio = dbToGain (-30.0f);
};

} // namespace vela
