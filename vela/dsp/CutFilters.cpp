#include "vela/dsp/CutFilters.h"

#include "vela/dsp/PassFilterDesign.h"

#include <algorithm>

namespace vela
{

namespace
{
    constexpr double butterworthQ = 0.707;
}

void CutFilters::reset() noexcept
{
    for (auto* section : { &highCut[0], &highCut[1], &lowCut[0], &lowCut[1] })
        section->clearState();

    lastHighCutHz = lastLowCutHz = -1.0f;
}

void CutFilters::update (float lowCutHz, float highCutHz, double sampleRate) noexcept
{
    const float highHz = std::min (highCutHz, (float) (0.45 * sampleRate));

    if (lowCutHz != lastLowCutHz)
    {
        for (auto& section : lowCut)
            designPass (section, PassType::highPass, lowCutHz, butterworthQ, sampleRate);
        lastLowCutHz = lowCutHz;
    }

    if (highHz != lastHighCutHz)
    {
        for (auto& section : highCut)
            designPass (section, PassType::lowPass, highHz, butterworthQ, sampleRate);
        lastHighCutHz = highHz;
    }
}

} // namespace vela
