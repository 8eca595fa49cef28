#include "vela/dsp/SectionCascade.h"

namespace vela
{

void SectionCascade::loadLanes() noexcept
{
    // The padding lanes pass nothing and keep no state.
    const int lanes = 2 * stages;
    for (int lane = 0; lane < maxLanes; ++lane)
    {
        const Biquad none { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
        const Biquad& s = lane < lanes ? *sections[(size_t) lane] : none;
        b0[lane] = s.b0;
        b1[lane] = s.b1;
        b2[lane] = s.b2;
        a1[lane] = s.a1;
        a2[lane] = s.a2;
        s1[lane] = s.s1;
        s2[lane] = s.s2;
    }
}

void SectionCascade::storeStates() noexcept
{
    for (int lane = 0; lane < 2 * stages; ++lane)
    {
        sections[(size_t) lane]->s1 = s1[lane];
        sections[(size_t) lane]->s2 = s2[lane];
    }
}

} // namespace vela
