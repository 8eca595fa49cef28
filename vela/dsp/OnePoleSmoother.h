#pragma once

#include "vela/dsp/CoreConstants.h"

#include <cmath>

namespace vela
{

/** A value that follows its target sample by sample with a one-pole of time constant t:
    value += (target - value) x c, c = 1 - exp(-1 / (t x rate)). When a step no longer moves the
    value in float, it takes the target, so it always lands exactly there; a value held at its
    target stays exactly what it was set to. */
class OnePoleSmoother
{
public:
    void prepare (double sampleRate, double seconds) noexcept
    {
        coefficient = (float) onePoleForTime (seconds, sampleRate);
    }

    /** Sets the value and its target at once. */
    void jump (float value) noexcept { current = target = value; }

    void setTarget (float value) noexcept { target = value; }

    /** The value for the next sample. */
    float next() noexcept
    {
        if (current != target)
        {
            const float moved = current + (target - current) * coefficient;
            current = moved == current ? target : moved;
        }
        return current;
    }

private:
    float current = 0.0f, target = 0.0f, coefficient = 1.0f;
};

} // namespace vela
