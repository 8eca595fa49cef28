#pragma once

#include "vela/dsp/Biquad.h"

#include <array>
#include <cstddef>

namespace vela
{

/** The wet path's low cut and high cut: per channel a second-order Butterworth high-pass at the
    low-cut corner followed by a low-pass at the high-cut corner, the high corner limited to
    0.45 x the sample rate. A section is redesigned only when its corner moves, and a redesign
    changes only its coefficients, so a moving corner never clicks. */
class CutFilters
{
public:
    /** Clears the four sections' states; the next update() designs both corners. */
    void reset() noexcept;

    /** Once per block: redesigns the sections whose corner differs from the one last designed. */
    void update (float lowCutHz, float highCutHz, double sampleRate) noexcept;

    /** One sample of channel 0 (left) or 1 (right): the high-pass, then the low-pass. */
    float process (float x, int channel) noexcept
    {
        return highCut[(std::size_t) channel].process (lowCut[(std::size_t) channel].process (x));
    }

private:
    std::array<Biquad, 2> highCut {}; // low-pass at the high-cut corner, left and right
    std::array<Biquad, 2> lowCut {};  // high-pass at the low-cut corner
    float lastHighCutHz = -1.0f, lastLowCutHz = -1.0f;
};

} // namespace vela
