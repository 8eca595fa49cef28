#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vela
{

/** Paints the small rounded pills beside an EQ handle ("S" for solo, "ON"/"OFF"): filled in the
    pill's colour with dark text when lit, outlined in cream on the background when not. */
struct SoloPill
{
    static void paint (juce::Graphics& g, juce::Rectangle<float> r, bool lit, juce::Colour k, const char* text);
};

} // namespace vela
