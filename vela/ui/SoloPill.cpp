/*
 * Draws one pill from the caller's rectangle, colour and text as fill, outline and centred label,
 * keeping no state between calls.
 */
#include "vela/ui/SoloPill.h"

#include "vela/ui/Look.h"

namespace vela
{

void SoloPill::paint (juce::Graphics& g, juce::Rectangle<float> r, bool lit, juce::Colour k, const char* text)
{
    constexpr float corner = 4.0f;

    g.setColour (lit ? k : kBg);
    g.fillRoundedRectangle (r, corner);

    g.setColour (lit ? k : kCream.withAlpha ((juce::uint8) 0xCC));
    g.drawRoundedRectangle (r, corner, 1.2f);

    g.setColour (lit ? kBg : kCream);
    g.setFont (juce::Font (9.5f, juce::Font::bold));
    // Text too wide for the pill is shortened with an ellipsis.
    g.drawText (juce::String::fromUTF8 (text), r, juce::Justification::centred, true);
}

} // namespace vela
