#include "vela/dsp/EqualPowerMix.h"

namespace vela
{

void EqualPowerMix::prepare (double sampleRate, float mix, float bypassGain, float outGain)
{
    cSmooth = (float) (1.0 - std::exp (-1.0 / (0.02 * sampleRate)));
    smoothedMix = mixTarget = mix;
    smoothedBypass = bypassTarget = bypassGain;
    smoothedOut = outTarget = outGain;
    angle = -1.0f;
    dryGain = 1.0f;
    wetGain = 0.0f;
}

} // namespace vela
