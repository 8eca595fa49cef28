#include "vela/ui/Look.h"

namespace vela
{

Look::Look()
{
    setColour (juce::Slider::textBoxTextColourId, kCream);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, kCream);
    setColour (juce::ComboBox::backgroundColourId, kPanel);
    setColour (juce::ComboBox::textColourId, kCream);
    setColour (juce::ComboBox::outlineColourId, kCyan.withAlpha ((juce::uint8) 0x80));
    setColour (juce::ComboBox::arrowColourId, kCyan);
    setColour (juce::PopupMenu::backgroundColourId, kPanel);
    setColour (juce::PopupMenu::textColourId, kCream);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, kCyan.withAlpha ((juce::uint8) 0x4C));
    setColour (juce::PopupMenu::headerTextColourId, kCyan);
    setColour (juce::TextButton::buttonColourId, kPanel);
    setColour (juce::TextButton::buttonOnColourId, kCyan);
    setColour (juce::TextButton::textColourOffId, kCream);
    setColour (juce::TextButton::textColourOnId, kBg);
    setColour (juce::ComboBox::buttonColourId, kPanel);

    // The value bubble of a dragged knob and the tooltips.
    setColour (juce::BubbleComponent::backgroundColourId, kPanel);
    setColour (juce::BubbleComponent::outlineColourId, kCyan.withAlpha ((juce::uint8) 0x80));
    setColour (juce::TooltipWindow::backgroundColourId, kPanel);
    setColour (juce::TooltipWindow::outlineColourId, kCyan.withAlpha ((juce::uint8) 0x80));
    setColour (juce::TooltipWindow::textColourId, kCream);
}

Look::~Look() = default;

void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                 bool highlighted, bool down)
{
    const float W = (float) button.getWidth(), H = (float) button.getHeight();
    const auto alpha = (juce::uint8) std::min (255, juce::roundToInt (backgroundColour.getAlpha() * (button.isEnabled() ? 1.0f : 0.5f)));
    const bool on = button.getToggleState();

    if (button.getProperties().contains ("velaFlat"))
    {
        const juce::Rectangle<float> rect (0.75f, 0.75f, std::max (0.0f, W - 1.5f), std::max (0.0f, H - 1.5f));
        auto fill = backgroundColour.withAlpha (alpha);
        if (down)
            fill = fill.brighter (0.12f);
        else if (highlighted)
            fill = fill.brighter (0.06f);
        g.setColour (fill);
        g.fillRoundedRectangle (rect, 6.0f);
        g.setColour (on ? juce::Colours::white.withAlpha ((juce::uint8) 0x59) : kCream.withAlpha ((juce::uint8) 0x52));
        g.drawRoundedRectangle (rect, 6.0f, 0.7f);
        return;
    }

    const float bodyW = std::max (0.0f, W - 1.0f);
    const float bodyH = std::max (0.0f, std::max (0.0f, H - 1.0f) - 1.0f);
    const float corner = std::min (bodyH / 2.0f, 6.0f);
    auto base = backgroundColour.withAlpha (alpha);
    if (highlighted && ! down)
        base = base.brighter (0.08f);

    juce::Point<float> origin (0.5f, down ? 1.0f : 0.5f);
    if (! down)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x61));
        g.fillRoundedRectangle (0.5f, 1.5f, bodyW, bodyH, corner);
    }

    const auto light = base.brighter (on ? 0.14f : 0.13f);
    const auto dark = base.darker (on ? 0.14f : 0.2f);
    const juce::Rectangle<float> body (origin.x, origin.y, bodyW, bodyH);
    g.setGradientFill (juce::ColourGradient (down ? dark : light, 0.0f, origin.y, down ? light : dark, 0.0f, origin.y + bodyH, false));
    g.fillRoundedRectangle (body, corner);

    if (! down)
    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (0, 0, juce::roundToInt (bodyW), juce::roundToInt (std::max (corner, 2.0f)));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (on ? 0x38 : 0x12)));
        g.drawRoundedRectangle (1.1f, 1.1f, std::max (0.0f, bodyW - 1.2f), std::max (0.0f, bodyH - 1.2f), corner, 1.0f);
    }

    g.setColour (button.findColour (juce::ComboBox::outlineColourId).withAlpha (on ? 0.0f : button.findColour (juce::ComboBox::outlineColourId).getFloatAlpha()));
    g.drawRoundedRectangle (body, corner, 1.0f);
}

namespace
{
    // Small triangles: ▴ ▾ ◂ ▸.
    constexpr juce::juce_wchar upArrow = 0x25B4, downArrow = 0x25BE, leftArrow = 0x25C2, rightArrow = 0x25B8;

    bool isArrow (juce::juce_wchar c) { return c == upArrow || c == downArrow || c == leftArrow || c == rightArrow; }

    // A caption that ends in an arrow ("EQ \u25B4", or the arrow alone): the words as text, the
    // arrow as a triangle, so that it shows whatever the font. (Windows draws text through GDI,
    // which falls back to no other font for a character the font lacks, and its fonts lack these.)
    void drawCaptionWithArrow (juce::Graphics& g, juce::TextButton& button, const juce::Font& font)
    {
        const auto text = button.getButtonText();
        const auto arrow = text.getLastCharacter();
        const auto words = text.dropLastCharacters (1).trimEnd();

        // The triangle's base and height follow the font; a sideways one is the same turned.
        const bool sideways = arrow == leftArrow || arrow == rightArrow;
        const float base = std::round (font.getHeight() * 0.5f), depth = std::round (font.getHeight() * 0.3f);
        const float arrowWidth = sideways ? depth : base, arrowHeight = sideways ? base : depth;

        const float H = (float) button.getHeight();
        const float wordsWidth = font.getStringWidthFloat (words), gap = words.isEmpty() ? 0.0f : font.getStringWidthFloat (" ");
        const float left = std::round (((float) button.getWidth() - (wordsWidth + gap + arrowWidth)) / 2.0f);

        if (words.isNotEmpty())
            g.drawText (words, juce::Rectangle<float> (left, 0.0f, wordsWidth + 1.0f, H), juce::Justification::centredLeft, false);

        const juce::Rectangle<float> box (left + wordsWidth + gap, std::round ((H - arrowHeight) / 2.0f), arrowWidth, arrowHeight);
        juce::Path triangle;
        if (arrow == upArrow)
            triangle.addTriangle (box.getBottomLeft(), box.getBottomRight(), { box.getCentreX(), box.getY() });
        else if (arrow == downArrow)
            triangle.addTriangle (box.getTopLeft(), box.getTopRight(), { box.getCentreX(), box.getBottom() });
        else if (arrow == leftArrow)
            triangle.addTriangle (box.getTopRight(), box.getBottomRight(), { box.getX(), box.getCentreY() });
        else
            triangle.addTriangle (box.getTopLeft(), box.getBottomLeft(), { box.getRight(), box.getCentreY() });
        g.fillPath (triangle);
    }
} // namespace

void Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    if (isArrow (button.getButtonText().getLastCharacter()))
    {
        const auto font = getTextButtonFont (button, button.getHeight());
        g.setFont (font);
        g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                         .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
        drawCaptionWithArrow (g, button, font);
        return;
    }

    if (! button.getProperties().contains ("velaPower"))
    {
        juce::LookAndFeel_V2::drawButtonText (g, button, highlighted, down);
        return;
    }

    const float W = (float) button.getWidth(), H = (float) button.getHeight();
    const bool on = button.getToggleState();
    const float s = std::min (H - 10.0f, 13.0f);
    const float r = s / 2.0f;
    const juce::Point<float> m (9.0f + r, H / 2.0f + 0.5f);

    g.setColour (on ? juce::Colours::white : kCyan);
    juce::Path arc;
    arc.addCentredArc (m.x, m.y, r, r, 0.0f, 0.62f, 5.6631856f, true);
    const juce::PathStrokeType stroke (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.strokePath (arc, stroke);
    juce::Path bar;
    bar.startNewSubPath (m.x, m.y - r - 1.5f);
    bar.lineTo (m.x, m.y - 0.5f);
    g.strokePath (bar, stroke);

    g.setColour (button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawText (button.getButtonText(), juce::Rectangle<float> (s + 12.0f, 0.0f, std::max (0.0f, std::max (0.0f, W - (s + 12.0f)) - 5.0f), H),
                juce::Justification::centred, true);
}

void Look::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const float W = (float) width, H = (float) height;
    const juce::Rectangle<float> rect (0.75f, 0.75f, std::max (0.0f, W - 1.5f), std::max (0.0f, H - 1.5f));
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (rect, 5.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (rect, 5.0f, 0.7f);

    juce::Path arrow;
    arrow.startNewSubPath (W - 19.0f, H / 2.0f - 2.0f);
    arrow.lineTo (W - 15.0f, H / 2.0f + 2.0f);
    arrow.lineTo (W - 11.0f, H / 2.0f - 2.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha ((juce::uint8) (box.isEnabled() ? 0xE6 : 0x33)));
    g.strokePath (arrow, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                             float startAngle, float endAngle, juce::Slider& slider)
{
    const juce::Rectangle<float> area ((float) x + 6.0f, (float) y + 6.0f, (float) std::max (0, width - 12), (float) std::max (0, height - 12));
    const float d = std::min (area.getWidth(), area.getHeight());
    const auto m = area.getCentre();
    const float R = (d - 22.0f) / 2.0f;
    const float angle = startAngle + position * (endAngle - startAngle);

    // Drop shadow
    {
        const juce::Point<float> c (m.x, m.y + 3.5f);
        juce::ColourGradient shadow (juce::Colours::black.withAlpha ((juce::uint8) 0x99), c, juce::Colours::transparentBlack, c.translated (R + 8.0f, 0.0f), true);
        shadow.addColour (0.92 * R / (R + 8.0f), juce::Colours::black.withAlpha ((juce::uint8) 0x73));
        g.setGradientFill (shadow);
        g.fillEllipse (juce::Rectangle<float> (2 * (R + 8.0f), 2 * (R + 8.0f)).withCentre (c));
    }

    // Track and value arcs
    const float arcRadius = d / 2.0f - 3.0f;
    const juce::PathStrokeType arcStroke (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path track;
    track.addCentredArc (m.x, m.y, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (kPanel.brighter (0.25f));
    g.strokePath (track, arcStroke);

    juce::Path value;
    value.addCentredArc (m.x, m.y, arcRadius, arcRadius, 0.0f, startAngle, angle, true);
    g.setColour (slider.isColourSpecified (juce::Slider::rotarySliderFillColourId) ? slider.findColour (juce::Slider::rotarySliderFillColourId) : kCyan);
    g.strokePath (value, arcStroke);

    // Body
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF4A546C), 0.0f, m.y - R, juce::Colour (0xFF07090D), 0.0f, m.y + R, false));
    g.fillEllipse (juce::Rectangle<float> (2 * R, 2 * R).withCentre (m));

    // Cap
    const float t = std::max (0.11f * R, 2.0f);
    const float capD = std::max (0.0f, 2 * R - 2 * t);
    const float ri = capD / 2.0f;
    juce::ColourGradient cap (juce::Colour (0xFF353D52), m.x - 0.4f * ri, m.y - 0.55f * ri, juce::Colour (0xFF10131C), m.x + 0.5f * ri, m.y + 1.05f * ri, true);
    cap.addColour (0.55, juce::Colour (0xFF1C2130));
    g.setGradientFill (cap);
    g.fillEllipse (juce::Rectangle<float> (capD, capD).withCentre (m));

    // Rim light and shade
    const juce::PathStrokeType rimStroke (1.2f);
    juce::Path rimLight, rimShade;
    rimLight.addCentredArc (m.x, m.y, ri - 0.8f, ri - 0.8f, 0.0f, -1.25f, 1.25f, true);
    rimShade.addCentredArc (m.x, m.y, ri - 0.8f, ri - 0.8f, 0.0f, 2.0415926f, 4.2415929f, true);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x29));
    g.strokePath (rimLight, rimStroke);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    g.strokePath (rimShade, rimStroke);

    // Pointer with its shadow, rotated to the value
    const auto rotation = juce::AffineTransform::rotation (angle).translated (m.x, m.y);
    juce::Path pointerShadow, pointer;
    pointerShadow.addRoundedRectangle (-2.6f, 2.0f - ri, 5.2f, ri / 2.0f + 2.0f, 2.6f);
    pointer.addRoundedRectangle (-1.5f, 3.0f - ri, 3.0f, ri / 2.0f, 1.5f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    g.fillPath (pointerShadow, rotation);
    g.setColour (kCream);
    g.fillPath (pointer, rotation);
}

} // namespace vela
