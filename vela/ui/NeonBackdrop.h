#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vela
{

/** The panel's optional "neon" backdrop: soft cyan and violet glows and two ribbons of woven
    strands, one rising from the bottom left, one across the top right. `vivid` adds a gradient
    ground and three more glows; the quiet version fades into the background at the bottom and
    darkens behind the logo. Heavy (thousands of sines and large gradients): render it once per
    size into an image. */
void paintNeonBackdrop (juce::Graphics& g, juce::Rectangle<float> area, bool vivid);

} // namespace vela
