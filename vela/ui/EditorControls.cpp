// The controls each layout entry builds, bound to their parameters.
#include "vela/ui/Editor.h"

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
    mini.button->setColour (juce::TextButton::buttonOnColourId, kDynOrange);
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

} // namespace vela
