#include "vela/ui/Editor.h"

#include "vela/ui/NeonBackdrop.h"

#include <BinaryData.h>

namespace vela
{

namespace
{
    // Sets a parameter to a normalised 0 or 1 as one complete gesture, through its attachment.
    void flip (juce::ParameterAttachment& attachment, juce::RangedAudioParameter& parameter)
    {
        attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 (parameter.getValue() > 0.5f ? 0.0f : 1.0f));
    }

    juce::String toggleOnText (const juce::RangedAudioParameter& parameter)
    {
        if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
            if (choice->choices.size() > 1)
                return choice->choices[1].toUpperCase();
        return "BYPASS";
    }

    juce::Font labelFont() { return juce::Font (13.0f, juce::Font::plain); }
} // namespace

Editor::Control::~Control() = default;

Editor::Editor (juce::AudioProcessor& owner, juce::AudioProcessorValueTreeState& parameterState, juce::StringArray layout,
                juce::String titleText, juce::String meterCaptionText, std::function<float()> meterValueSource, float range,
                std::function<juce::String()> meterTexts, int dragPixels, int popup)
    : juce::AudioProcessorEditor (owner),
      state (parameterState),
      title (std::move (titleText)),
      meterCaption (std::move (meterCaptionText)),
      meterSource (std::move (meterValueSource)),
      meterTextSource (std::move (meterTexts)),
      meterRange (range),
      dragSensitivity (std::max (50, dragPixels)),
      popupOnDrag (popup != 0)
{
    setLookAndFeel (&look);
    setOpaque (true); // paint() fills the whole panel
    logo = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);

    int cells = 0;
    for (const auto& entry : layout)
        if (! entry.startsWith ("#") && ! entry.startsWith ("!"))
            ++cells;
    columns = juce::jlimit (1, 8, cells);

    int col = 0, y = 0, rowHeight = kRowHeight;
    const auto closeRow = [&] {
        y += rowHeight;
        col = 0;
        rowHeight = kRowHeight;
    };
    const auto countCell = [&] {
        if (++col == columns)
            closeRow();
    };

    for (const auto& entry : layout)
    {
        if (entry.startsWith ("#"))
        {
            if (col > 0)
                closeRow();
            if (! (sections.empty() && y == 0))
                y += 10;
            sections.push_back ({ entry.substring (1), y });
            y += 30;
        }
        else if (entry.startsWith ("!"))
            addPowerButton (entry.substring (1));
        else if (entry == "_")
            countCell();
        else if (entry.startsWith ("*"))
        {
            addResetButton (entry, col, y);
            countCell();
        }
        else
        {
            addParameterControl (entry, col, y, rowHeight);
            countCell();
        }
    }

    if (col > 0)
        y += rowHeight;

    if (std::getenv ("VELA_NEON") != nullptr)
    {
        setNeonBackdrop (false);
        repaint();
    }

    setBounds (getX(), getY(), columns * kCellWidth + kLogoColumn + kMeterColumn,
               std::max (220, y + kHeaderHeight + kBottomMargin + (groups.empty() ? 0 : 7)));
    startTimer (33);
}

Editor::~Editor()
{
    setLookAndFeel (nullptr);

    // Toggles and controls go from the last to the first, each attachment before its component.
    powerAttachment.reset();
    powerButton.reset();
    while (! minis.empty())
        minis.pop_back();
    controls.clear();
}

//==============================================================================
void Editor::addParameterControl (juce::String entry, int col, int y, int& rowHeight)
{
    const int index = controls.size();
    const bool closesGroup = entry.endsWith ("]");

    if (entry.startsWith ("["))
    {
        entry = entry.substring (1);
        groupOpen = true;
        groups.emplace_back (index, index);
    }
    if (closesGroup)
        entry = entry.dropLastCharacters (1);

    juce::juce_wchar marker = 0;
    if (entry.isNotEmpty() && juce::String ("=~|?").containsChar (entry[0]))
    {
        marker = entry[0];
        entry = entry.substring (1);
    }

    const auto id = entry.upToFirstOccurrenceOf (">", false, false);
    const auto toggleId = entry.fromFirstOccurrenceOf (">", false, false);

    auto& c = *controls.add (new Control());
    c.x = col * kCellWidth;
    c.y = y;
    c.paramId = id;
    if (groupOpen)
    {
        c.grouped = true;
        groups.back().second = index;
    }
    if (closesGroup)
        groupOpen = false;
    if (marker == '|')
    {
        c.height = kTallCellHeight;
        rowHeight = kTallRowHeight;
    }

    auto* parameter = state.getParameter (id);
    jassert (parameter != nullptr); // the layout names a parameter the tree does not hold
    if (parameter == nullptr)
        return;

    c.label.setText (parameter->getName (64), juce::dontSendNotification);
    c.label.setJustificationType (juce::Justification::centred);
    c.label.setFont (labelFont());
    addAndMakeVisible (c.label);

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        const int n = choice->choices.size();
        if (marker == '=' || (n != 2 && ! (n == 3 && marker == '~')))
        {
            c.combo = std::make_unique<juce::ComboBox>();
            c.combo->addItemList (choice->choices, 1);
            addAndMakeVisible (*c.combo);
            c.comboAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, id, *c.combo);
        }
        else
            addChoiceButton (c, *choice, marker);
        return;
    }

    c.slider = std::make_unique<juce::Slider> (marker == '|' ? juce::Slider::LinearVertical : juce::Slider::RotaryHorizontalVerticalDrag,
                                               juce::Slider::NoTextBox);
    addAndMakeVisible (*c.slider);
    if (toggleId.isEmpty()) // made after joining the panel, so the text box takes the panel's look
        c.slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 76, 18);
    if (marker == '|')
    {
        c.slider->setColour (juce::Slider::trackColourId, kCyan);
        c.slider->setColour (juce::Slider::backgroundColourId, juce::Colour (0xFF3A3F4D));
        c.slider->setColour (juce::Slider::thumbColourId, kCream);
    }
    c.slider->setMouseDragSensitivity (dragSensitivity);
    if (popupOnDrag)
        c.slider->setPopupDisplayEnabled (true, false, this);
    c.sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, id, *c.slider);

    if (marker == '?')
    {
        c.dormant = true;
        c.slider->setAlpha (0.38f);
        c.label.setAlpha (0.55f);
        c.slider->setInterceptsMouseClicks (false, false);
    }

    if (toggleId.isNotEmpty())
        addKnobToggle (c, toggleId);
}

void Editor::addChoiceButton (Control& c, juce::AudioParameterChoice& choice, juce::juce_wchar marker)
{
    c.button = std::make_unique<juce::TextButton>();
    addAndMakeVisible (*c.button);
    auto* button = c.button.get();
    const auto choices = choice.choices;

    if (choices.size() == 2)
    {
        const bool inverted = marker == '~';
        c.buttonAttachment = std::make_unique<juce::ParameterAttachment> (choice, [button, choices, inverted] (float v) {
            const int index = v > 0.5f ? 1 : 0;
            const auto text = choices[index];
            if (text != button->getButtonText())
            {
                button->setButtonText (text);
                button->repaint();
            }
            button->setToggleState ((index == 1) != inverted, juce::dontSendNotification);
        });
        button->onClick = [attachment = c.buttonAttachment.get(), &choice] { flip (*attachment, choice); };
    }
    else
    {
        const bool hasOff = choices.contains ("Off");
        c.buttonAttachment = std::make_unique<juce::ParameterAttachment> (choice, [button, choices, hasOff] (float v) {
            const int index = juce::jlimit (0, 2, juce::roundToInt (v));
            button->setColour (juce::TextButton::buttonOnColourId, index == 2 && hasOff ? kDynOrange : kCyan);
            button->setButtonText (choices[index]);
            button->setToggleState (choices[index] != "Off", juce::dontSendNotification);
            button->repaint();
        });
        button->onClick = [attachment = c.buttonAttachment.get(), &choice, hasOff] {
            // Off, then the strongest setting, then the middle one; plain rotation without "Off".
            static constexpr int withOff[] = { 2, 0, 1 }, withoutOff[] = { 1, 2, 0 };
            const int index = juce::jlimit (0, 2, juce::roundToInt (choice.convertFrom0to1 (static_cast<juce::RangedAudioParameter&> (choice).getValue())));
            attachment->setValueAsCompleteGesture ((float) (hasOff ? withOff : withoutOff)[index]);
        };
    }

    c.buttonAttachment->sendInitialUpdate();
}

void Editor::addKnobToggle (Control& c, const juce::String& toggleId)
{
    c.button = std::make_unique<juce::TextButton>();
    c.button->setColour (juce::TextButton::buttonOnColourId, kBlue);
    c.button->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    c.hasMini = true;
    addAndMakeVisible (*c.button);

    c.miniParam = state.getParameter (toggleId);
    jassert (c.miniParam != nullptr);
    if (c.miniParam == nullptr)
        return;

    if (toggleOnText (*c.miniParam) == "OFF")
    {
        c.button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xFF3A4050));
        c.button->setColour (juce::TextButton::textColourOnId, kCream.withAlpha ((juce::uint8) 0xCC));
    }

    c.buttonAttachment = std::make_unique<juce::ParameterAttachment> (*c.miniParam, [this, &c] (float) { refreshKnobToggle (c); });
    c.button->onClick = [&c] { flip (*c.buttonAttachment, *c.miniParam); };
    c.slider->onValueChange = [this, &c] { refreshKnobToggle (c); };
    refreshKnobToggle (c);
}

void Editor::refreshKnobToggle (Control& c)
{
    if (c.miniParam == nullptr || c.slider == nullptr || c.button == nullptr)
        return;

    const bool on = c.miniParam->getValue() > 0.5f;
    c.slider->setInterceptsMouseClicks (! on, ! on);
    c.slider->setAlpha (on ? 0.35f : 1.0f);

    const auto text = on ? toggleOnText (*c.miniParam) : c.slider->getTextFromValue (c.slider->getValue());
    if (text != c.button->getButtonText())
    {
        c.button->setButtonText (text);
        c.button->repaint();
    }
    c.button->setToggleState (on, juce::dontSendNotification);
}

void Editor::addPowerButton (const juce::String& id)
{
    auto* parameter = state.getParameter (id);
    jassert (parameter != nullptr);
    if (parameter == nullptr)
        return;

    powerButton = std::make_unique<juce::TextButton> ("BYPASS");
    powerButton->getProperties().set ("velaFlat", true);
    powerButton->getProperties().set ("velaPower", true);
    powerButton->setColour (juce::TextButton::buttonOnColourId, kBlue);
    powerButton->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    addAndMakeVisible (*powerButton);

    powerAttachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float v) {
        powerButton->setToggleState (v > 0.5f, juce::dontSendNotification);
    });
    powerButton->onClick = [this, parameter] { flip (*powerAttachment, *parameter); };
    powerAttachment->sendInitialUpdate();
}

void Editor::addResetButton (const juce::String& entry, int col, int y)
{
    auto& c = *controls.add (new Control());
    c.x = col * kCellWidth;
    c.y = y;
    const auto caption = entry.substring (1).upToFirstOccurrenceOf (":", false, false);
    const auto ids = juce::StringArray::fromTokens (entry.fromFirstOccurrenceOf (":", false, false), ",", "");

    c.button = std::make_unique<juce::TextButton> (caption);
    addAndMakeVisible (*c.button);
    c.button->onClick = [this, ids] {
        for (const auto& id : ids)
            if (auto* parameter = state.getParameter (id.trim()))
            {
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (parameter->getDefaultValue());
                parameter->endChangeGesture();
            }
    };
}

//==============================================================================
void Editor::tintKnob (const juce::String& id, juce::Colour colour)
{
    for (auto* c : controls)
    {
        if (c->paramId != id || c->slider == nullptr)
            continue;
        c->slider->setColour (juce::Slider::rotarySliderFillColourId, colour);
        c->label.setColour (juce::Label::textColourId, colour);
        c->slider->repaint();
    }
}

void Editor::hideMeter()
{
    if (meterHidden)
        return;
    meterHidden = true;
    setSize (getWidth() - kMeterColumn, getHeight());
    resized();
}

void Editor::addLabelSource (const juce::String& id, std::function<juce::String()> source)
{
    labelSources.emplace_back (id, std::move (source));
}

void Editor::addMiniToggle (const juce::String& knobId, const juce::String& paramId, const juce::String& text)
{
    auto* parameter = state.getParameter (paramId);
    if (parameter == nullptr || controls.isEmpty())
        return;

    Control* knob = nullptr;
    for (auto* c : controls)
        if (c->paramId == knobId)
        {
            knob = c;
            break;
        }
    if (knob == nullptr)
        return;

    MiniRef mini;
    mini.knob = knob;
    mini.button = std::make_unique<juce::TextButton> (text);
    mini.button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xFFFF9F43));
    mini.button->setColour (juce::TextButton::textColourOnId, kBg);
    mini.button->setColour (juce::TextButton::textColourOffId, kCream.withAlpha ((juce::uint8) 0x99));

    auto* button = mini.button.get();
    mini.attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [button] (float v) {
        button->setToggleState (v > 0.5f, juce::dontSendNotification);
    });
    button->onClick = [attachment = mini.attachment.get(), parameter] { flip (*attachment, *parameter); };
    mini.attachment->sendInitialUpdate();

    addAndMakeVisible (*button);
    minis.push_back (std::move (mini));
    placeRings();
}

void Editor::setNeonBackdrop (bool vivid)
{
    backdropCache = {};
    backdrop = [this, vivid] (juce::Graphics& g, juce::Rectangle<int> area) {
        if (backdropCache.isNull() || backdropCache.getWidth() != 2 * area.getWidth() || backdropCache.getHeight() != 2 * area.getHeight())
        {
            backdropCache = juce::Image (juce::Image::ARGB, std::max (1, 2 * area.getWidth()), std::max (1, 2 * area.getHeight()), true);
            juce::Graphics imageGraphics (backdropCache);
            imageGraphics.addTransform (juce::AffineTransform::scale (2.0f));
            paintNeonBackdrop (imageGraphics, area.toFloat(), vivid);
        }
        g.drawImageTransformed (backdropCache,
                                juce::AffineTransform::scale ((float) area.getWidth() / (float) backdropCache.getWidth(),
                                                              (float) area.getHeight() / (float) backdropCache.getHeight())
                                    .translated ((float) area.getX(), (float) area.getY()));
    };
}

//==============================================================================
void Editor::resized()
{
    const int w = getWidth(), h = getHeight();
    const int L = std::min (w, kLogoColumn), T = std::min (h, kHeaderHeight);

    if (meterHidden)
        meterArea = {};
    else
    {
        const int m = std::min (w - L, kMeterColumn);
        meterArea = { L + (w - L) - m + 24, T + 18, std::max (0, m - 48), std::max (0, (h - T) - 44) };
    }

    if (powerButton != nullptr)
        powerButton->setBounds (columns * kCellWidth + 84, 11, 98, 24);

    for (auto* c : controls)
    {
        const int X = L + c->x, Y = T + c->y, H = c->height;
        const int k = std::min (H, 18);
        c->label.setBounds (X, Y, kCellWidth, k);
        const int M = Y + k;
        int R = H - k;

        if (c->hasMini)
        {
            const int b = std::min (R, 20);
            R -= b;
            c->button->setBounds (X + 14, M + R - (20 - b) / 2, 76, 20);
            if (c->slider != nullptr)
                c->slider->setBounds (X, M, kCellWidth, R);
        }
        else
        {
            if (c->slider != nullptr)
                c->slider->setBounds (X, M, kCellWidth, R);

            if (c->button != nullptr)
            {
                if (c->grouped)
                    c->button->setBounds (X + 10, M + (R - 28) / 2, 84, 28);
                else
                    c->button->setBounds (X + 6, M + (R - 28) / 2, 92, 28);
                if (c->slider == nullptr)
                    c->label.setBounds (X, M + (R - 18) / 2 - 27, kCellWidth, 18);
            }
        }

        if (c->combo != nullptr)
        {
            c->combo->setBounds (X + 6, M + (R - 26) / 2, 92, 26);
            c->label.setBounds (X, M + R / 2 - 36, kCellWidth, 18);
        }
    }

    placeRings();
}

void Editor::placeRings()
{
    for (size_t i = 0; i < minis.size(); ++i)
    {
        auto& mini = minis[i];
        const auto& label = mini.knob->label;
        const auto bounds = label.getBounds();
        const int n = mini.button->getButtonText().length();
        const int bw = n < 2 ? 18 : (n <= 4 ? 32 : 40);

        bool second = false;
        for (size_t j = 0; j < i; ++j)
            second = second || minis[j].knob == mini.knob;

        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (label.getFont(), label.getText(), 0.0f, 0.0f);
        const int tw = juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getWidth());
        const int cx = bounds.getX() + bounds.getWidth() / 2;

        const int x = second ? std::min (cx - tw / 2 - bw - 4, bounds.getX() - 4)
                             : std::max (cx + tw / 2 + 4, bounds.getRight() - bw + 4);
        mini.button->setBounds (x, bounds.getY() + 2, bw, 14);
        mini.button->setVisible (label.isVisible());
    }
}

//==============================================================================
juce::String Editor::latencyText (int latencySamples, double sampleRate)
{
    if (latencySamples <= 0)
        return "ZERO LATENCY";
    const double ms = sampleRate > 0.0 ? latencySamples * 1000.0 / sampleRate : 0.0;
    return "LATENCY " + (ms < 10.0 ? juce::String (ms, 1) : juce::String (juce::roundToInt (ms))) + " ms";
}

void Editor::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (kBg);

    if (backdrop)
        backdrop (g, { 0, 0, w, h });

    const int L = std::min (w, kLogoColumn);
    if (logo.isValid() && logo.getWidth() > 0 && logo.getHeight() > 0)
    {
        const float boxW = (float) std::max (0, L - 24), boxH = (float) std::max (0, h - 24);
        const float s = std::min (boxW / (float) logo.getWidth(), boxH / (float) logo.getHeight());
        g.drawImageTransformed (logo, juce::AffineTransform::scale (s).translated (12.0f + (boxW - (float) logo.getWidth() * s) / 2.0f,
                                                                                 12.0f + (boxH - (float) logo.getHeight() * s) / 2.0f));
    }

    paintHeader (g);
    paintSectionsAndGroups (g);
    if (! meterHidden)
        paintMeter (g);
}

void Editor::paintHeader (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight(), L = std::min (w, kLogoColumn);
    const juce::Font titleFont (22.0f, juce::Font::bold);

    g.setColour (kCyan);
    g.setFont (titleFont);
    g.drawText (title, juce::Rectangle<float> ((float) L + 8.0f, 0.0f, (float) std::max (0, w - L - 8), (float) std::min (h, 44)),
                juce::Justification::centredLeft, true);

    lastLatency = processor.getLatencySamples();
    g.setColour (kCream.withAlpha ((juce::uint8) 0x73));
    g.setFont (juce::Font (10.5f, juce::Font::bold));
    const float x = (float) L + (float) juce::roundToInt (titleFont.getStringWidthFloat (title)) + 22.0f;
    g.drawText (latencyText (lastLatency, processor.getSampleRate()), juce::Rectangle<float> (x, 15.0f, 150.0f, 14.0f),
                juce::Justification::centredLeft, true);
}

juce::Path Editor::groupOutline (const Control& first, const Control& last, juce::Rectangle<float> frame) const
{
    juce::Path path;
    bool knobAndStrip = &first != &last && first.slider != nullptr;
    for (int i = controls.indexOf (&first) + 1; knobAndStrip && i <= controls.indexOf (&last); ++i)
        knobAndStrip = controls[i]->button != nullptr && controls[i]->slider == nullptr;

    if (! knobAndStrip)
    {
        path.addRoundedRectangle (frame, 8.0f);
        return path;
    }

    // A full-height block around the knob narrowing, through S-shaped necks, into a strip
    // across the buttons.
    const float U = frame.getX(), V = frame.getY(), R = frame.getRight(), B = frame.getBottom();
    const float Yk = 48.0f + (float) first.y + 18.0f + (float) ((first.height - 18) / 2);
    const float S1 = Yk - 46.0f, S2 = Yk + 26.0f;
    const float N = (float) (kLogoColumn + first.x + kCellWidth - 8);

    path.startNewSubPath (U + 8, V);
    path.lineTo (N, V);
    path.cubicTo (N + 20, V, N + 20, S1, N + 40, S1);
    path.lineTo (R - 8, S1);
    path.quadraticTo (R, S1, R, S1 + 8);
    path.lineTo (R, S2 - 8);
    path.quadraticTo (R, S2, R - 8, S2);
    path.lineTo (N + 40, S2);
    path.cubicTo (N + 20, S2, N + 20, B, N, B);
    path.lineTo (U + 8, B);
    path.quadraticTo (U, B, U, B - 8);
    path.lineTo (U, V + 8);
    path.quadraticTo (U, V, U + 8, V);
    path.closeSubPath();
    return path;
}

void Editor::paintSectionsAndGroups (juce::Graphics& g)
{
    const float gridWidth = (float) (columns * kCellWidth - 12);

    for (const auto& section : sections)
    {
        g.setColour (kCyan);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (section.title.toUpperCase(), juce::Rectangle<float> (196.0f, 48.0f + (float) section.y, gridWidth, 24.0f),
                    juce::Justification::centredLeft, true);
        g.setColour (kCyan.withAlpha ((juce::uint8) 0x59));
        g.fillRect (juce::Rectangle<float> (196.0f, 48.0f + (float) section.y + 23.0f, gridWidth, 1.0f));
    }

    for (const auto& [first, last] : groups)
    {
        const auto& F = *controls[first];
        const auto& G = *controls[last];
        const juce::Rectangle<float> frame ((float) (193 + F.x), (float) (47 + F.y), (float) (G.x - F.x + 98), (float) (F.height + 10));
        const auto outline = groupOutline (F, G, frame);
        g.setColour (kCyan.withAlpha ((juce::uint8) 0x08));
        g.fillPath (outline);
        g.setColour (kCyan.withAlpha ((juce::uint8) 0x2E));
        g.strokePath (outline, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void Editor::paintMeter (juce::Graphics& g)
{
    const auto area = meterArea.toFloat();
    g.setColour (kPanel);
    g.fillRoundedRectangle (area, 4.0f);

    const float f = juce::jlimit (0.0f, 1.0f, meterLevel / meterRange);
    g.setColour (kCyan);
    g.fillRoundedRectangle (area.withHeight (f * area.getHeight()), 4.0f);

    auto valueText = juce::String (-meterLevel, 1) + " dB";
    auto caption = meterCaption;
    if (meterTextSource)
    {
        const auto texts = meterTextSource();
        valueText = texts.upToFirstOccurrenceOf ("\n", false, false);
        if (texts.containsChar ('\n'))
            caption = texts.fromFirstOccurrenceOf ("\n", false, false);
    }

    g.setColour (kCream);
    g.setFont (juce::Font (12.0f, juce::Font::plain));
    const float textWidth = std::max (0.0f, area.getWidth() + 48.0f);
    g.drawText (valueText, juce::Rectangle<float> (area.getX() - 24.0f, area.getY() - 18.0f, textWidth, 16.0f), juce::Justification::centred, true);
    g.drawText (caption, juce::Rectangle<float> (area.getX() - 24.0f, area.getBottom() + 2.0f, textWidth, 16.0f), juce::Justification::centred, true);
}

//==============================================================================
void Editor::timerCallback()
{
    if (processor.getLatencySamples() != lastLatency && getWidth() != 0 && getHeight() > 0)
        repaint (0, 0, getWidth(), std::min (getHeight(), kHeaderHeight));

    placeRings();

    for (const auto& [id, source] : labelSources)
        for (auto* c : controls)
            if (c->paramId == id)
            {
                const auto text = source();
                if (text != c->label.getText())
                    c->label.setText (text, juce::dontSendNotification);
            }

    const float x = std::max (0.0f, meterSource());
    meterLevel = x > meterLevel ? x : 0.8f * meterLevel + 0.2f * x;

    if (! meterHidden)
    {
        const auto region = meterArea.expanded (30, 22);
        repaint (region.getX(), region.getY(), std::max (0, region.getWidth()), std::max (0, region.getHeight()));
    }
}

void Editor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).getPosition();

    for (auto* c : controls)
    {
        if (c->slider == nullptr || ! c->slider->getBounds().contains (p))
            continue;

        if (c->dormant)
        {
            c->dormant = false;
            c->slider->setAlpha (1.0f);
            c->label.setAlpha (1.0f);
            c->slider->setInterceptsMouseClicks (true, true);
            return;
        }

        if (c->miniParam != nullptr && c->miniParam->getValue() > 0.5f && c->buttonAttachment != nullptr)
        {
            c->buttonAttachment->setValueAsCompleteGesture (c->miniParam->convertFrom0to1 (0.0f));
            return;
        }
    }
}

} // namespace vela
