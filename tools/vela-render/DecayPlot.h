#pragma once

#include "DecayAnalysis.h"

#include <juce_graphics/juce_graphics.h>

namespace velarender
{

/** Draws the energy decay curve of every band of a report, with its RT60 in the legend. */
juce::Image plotDecay (const DecayReport& report, int width = 960, int height = 540);

} // namespace velarender
