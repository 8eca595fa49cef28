// The product's look-and-feel: knobs and the three button styles.
#include "EditorPanel.h"

#include <gtest/gtest.h>

#include <limits>

using vela::Editor;

namespace
{
// Draws a component with the look on its own and returns the picture.
juce::Image drawn (juce::Component& c, vela::Look& look)
{
    c.setLookAndFeel (&look);
    const auto image = c.createComponentSnapshot (c.getLocalBounds());
    c.setLookAndFeel (nullptr);
    return image;
}

juce::Image knob (vela::Look& look, double value, std::function<void (juce::Slider&)> setUp = {})
{
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0, 1);
    slider.setValue (value);
    slider.setBounds (0, 0, 104, 104);
    if (setUp)
        setUp (slider);
    return drawn (slider, look);
}

struct ButtonStyle
{
    bool enabled = true, on = false, flat = false, power = false;
    juce::Colour colour = juce::Colours::white, onColour = juce::Colours::white;
};

juce::Image button (vela::Look& look, ButtonStyle style)
{
    juce::TextButton b;
    b.setBounds (0, 0, 92, 28);
    b.setEnabled (style.enabled);
    b.setToggleState (style.on, juce::dontSendNotification);
    b.setColour (juce::TextButton::buttonColourId, style.colour);
    b.setColour (juce::TextButton::buttonOnColourId, style.onColour);
    if (style.flat)
        b.getProperties().set ("velaFlat", true);
    if (style.power)
        b.getProperties().set ("velaPower", true);
    return drawn (b, look);
}
} // namespace

TEST (Look, KnobTrackAndValueArc)
{
    vela::Look look;
    // The arc runs at radius d / 2 - 3 = 43 around the centre; nine o'clock is inside its travel.
    const int x = 52 - 43, y = 52;

    EXPECT_TRUE (near (knob (look, 0.0).getPixelAt (x, y), juce::Colour (0xFF464A54), 2)) << "the track alone";
    EXPECT_TRUE (near (knob (look, 1.0).getPixelAt (x, y), vela::kCyan, 30));
    const auto tinted = knob (look, 1.0, [] (juce::Slider& s) { s.setColour (juce::Slider::rotarySliderFillColourId, vela::kDynOrange); });
    EXPECT_TRUE (near (tinted.getPixelAt (x, y), vela::kDynOrange, 30));
}

TEST (Look, ShadedButtons)
{
    vela::Look look;

    // A disabled button draws its body at half its colour's alpha (here over the 0x61 black
    // shadow: 1 - 0.5 x (1 - 0x61 / 255) of full alpha).
    EXPECT_EQ (button (look, {}).getPixelAt (46, 20).getAlpha(), 255);
    EXPECT_NEAR (button (look, { false }).getPixelAt (46, 20).getAlpha(), 255 * (1 - 0.5 * (1 - 0x61 / 255.0)), 2);

    // Off: a cyan outline at the edge. On: no outline, and a brighter top highlight.
    const auto isCyanTinted = [] (juce::Colour c) { return c.getGreen() > c.getRed() + 20; };
    EXPECT_TRUE (isCyanTinted (button (look, {}).getPixelAt (0, 14)));
    EXPECT_FALSE (isCyanTinted (button (look, { true, true }).getPixelAt (0, 14)));

    const ButtonStyle darkOff { true, false, false, false, juce::Colours::black, juce::Colours::black };
    ButtonStyle darkOn = darkOff;
    darkOn.on = true;
    EXPECT_GT (button (look, darkOn).getPixelAt (46, 1).getBrightness(), button (look, darkOff).getPixelAt (46, 1).getBrightness() + 0.08f);
}

TEST (Look, FlatAndPowerButtons)
{
    vela::Look look;
    const juce::Colour body (0xFF203040);

    // Flat: one even fill of the button's colour; shaded: a gradient that differs from it.
    EXPECT_EQ (button (look, { true, false, true, false, body }).getPixelAt (46, 20), body);
    EXPECT_EQ (button (look, { true, false, true, false, body }).getPixelAt (46, 6), body);
    EXPECT_NE (button (look, { true, false, false, false, body }).getPixelAt (46, 20), body);

    // The power icon's ring, open at the top, centred 9 + 6.5 px in: cyan when off, white when on.
    const ButtonStyle powerOff { true, false, true, true, body, body };
    ButtonStyle powerOn = powerOff;
    powerOn.on = true;
    const auto ringBottom = [&] (ButtonStyle s) { return button (look, s).getPixelAt (15, 21); };
    EXPECT_TRUE (near (ringBottom (powerOff), vela::kCyan, 60)) << ringBottom (powerOff).toDisplayString (true);
    EXPECT_GT (ringBottom (powerOn).getRed(), 200) << ringBottom (powerOn).toDisplayString (true);
    EXPECT_TRUE (near (button (look, powerOff).getPixelAt (17, 8), body, 40)) << "the ring is open at the top";
}

TEST (Look, CaptionArrowsShowWhateverTheFont)
{
    // A typeface with a space and nothing else: like the fonts Windows draws through GDI, it has
    // no glyph for the arrows, so whatever lights up in the caption is the drawn arrow.
    auto* spaceOnly = new juce::CustomTypeface();
    spaceOnly->setCharacteristics ("Space Only", 0.8f, false, false, 0);
    spaceOnly->addGlyph (' ', juce::Path(), 0.3f);
    vela::Look look;
    look.setDefaultSansSerifTypeface (juce::Typeface::Ptr (spaceOnly));
    // Fonts find their typeface through the default look-and-feel.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    juce::Typeface::clearTypefaceCache();

    // The EQ drawer's caption, and the preset strip's step buttons (the arrow alone, 20 x 18).
    enum class Points { up, down, left, right };
    struct Case { const char* name; const char* text; int width, height; Points points; };
    const Case cases[] = {
        { "open", "EQ \xe2\x96\xb4", 70, 20, Points::up },
        { "closed", "EQ \xe2\x96\xbe", 70, 20, Points::down },
        { "previous", "\xe2\x97\x82", 20, 18, Points::left },
        { "next", "\xe2\x96\xb8", 20, 18, Points::right },
    };
    for (const auto& c : cases)
    {
        juce::TextButton b (juce::String::fromUTF8 (c.text));
        b.setBounds (0, 0, c.width, c.height);
        b.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
        b.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        const auto image = drawn (b, look);

        // A triangle is wide at its base: more lit pixels on the side it points away from, across
        // the middle of what is lit inside the button's frame (whose rim light is lit too).
        juce::Array<juce::Point<int>> lit;
        for (int y = 4; y < image.getHeight() - 4; ++y)
            for (int x = 4; x < image.getWidth() - 4; ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.9f)
                    lit.add ({ x, y });
        ASSERT_GE (lit.size(), 4) << c.name << ": no arrow";

        const bool vertical = c.points == Points::up || c.points == Points::down;
        int low = std::numeric_limits<int>::max(), high = std::numeric_limits<int>::min();
        for (auto p : lit)
        {
            low = std::min (low, vertical ? p.y : p.x);
            high = std::max (high, vertical ? p.y : p.x);
        }
        int before = 0, after = 0; // above and below, or left and right of the middle
        for (auto p : lit)
        {
            const int at = vertical ? p.y : p.x;
            if (2 * at < low + high)
                ++before;
            else if (2 * at > low + high)
                ++after;
        }
        const bool pointsBack = c.points == Points::up || c.points == Points::left;
        EXPECT_EQ (after > before, pointsBack) << c.name << ": " << before << " lit before the middle, " << after << " after";
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}
