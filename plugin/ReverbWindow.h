#pragma once

#include "plugin/ReverbDisplay.h"
#include "vela/ui/EqDrawer.h"

class ReverbProcessor;

/** The product's editor window: the knob panel with the reverb display and the output slider in
    it, over the EQ drawer whose graph shows the reverb's spectrum as a "REVERB" overlay. */
class ReverbWindow : public vela::EqDrawer
{
public:
    /** Takes ownership of `panel`. */
    ReverbWindow (ReverbProcessor& processor, vela::Editor* panel);
    ~ReverbWindow() override;

    ReverbDisplay& getDisplay() noexcept { return display; }
    juce::Slider& getOutSlider() noexcept { return outSlider; }
    juce::Label& getOutLabel() noexcept { return outLabel; }

private:
    ReverbDisplay display;
    juce::Label outLabel;
    juce::Slider outSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> outAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbWindow)
};
