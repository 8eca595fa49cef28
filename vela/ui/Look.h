#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vela
{

// The palette shared by every part of the interface.
inline const juce::Colour kBg { 0xFF10131C };        // darkest background, text on bright fills
inline const juce::Colour kPanel { 0xFF181D2A };     // panels, button and box backgrounds
inline const juce::Colour kCyan { 0xFF19F0D8 };      // primary accent
inline const juce::Colour kCream { 0xFFF7ECD2 };     // text and light strokes
inline const juce::Colour kBlue { 0xFF3D8BFF };      // secondary accent (toggled-on buttons)
inline const juce::Colour kDynOrange { 0xFFFF9F43 }; // duck accent, EQ curve, "AUTO" toggle

/** The product's look-and-feel: default colours from the palette and custom drawing of text
    buttons (shaded, or flat with the "velaFlat" property, with a power icon with "velaPower"),
    combo boxes and rotary knobs (shadow, track, value arc, body, cap, rim light and pointer). */
class Look : public juce::LookAndFeel_V4
{
public:
    Look();
    ~Look() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position,
                           float startAngle, float endAngle, juce::Slider&) override;
};

} // namespace vela
