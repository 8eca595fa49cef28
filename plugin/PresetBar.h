#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ReverbProcessor;

/** The factory-preset selector in the window's top strip: the current preset's name (with " *"
    once any parameter differs from it), a menu of all presets grouped by category when the name
    is clicked, and ◂ ▸ buttons that step through them, wrapping at the ends (vela::Look draws
    the arrows as triangles, whatever the font). Loading a preset is the processor's
    loadFactoryPreset: one host gesture per parameter that changes. */
class PresetBar : public juce::Component,
                  private juce::Timer
{
public:
    explicit PresetBar (ReverbProcessor& processor);

    /** Loads preset `index`; what the menu's items and the arrows do. */
    void choose (int index);

    /** The menu the name opens: a section per category, the current preset ticked; item IDs are
        preset indices + 1. */
    juce::PopupMenu buildMenu() const;

    /** Steps to the next (+1) or previous (-1) preset. */
    void step (int direction);

    /** Brings the name and its mark up to date; the timer calls it ten times a second. */
    void refresh();

    juce::TextButton& getNameButton() noexcept { return nameButton; }
    juce::TextButton& getPreviousButton() noexcept { return previousButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }

    void resized() override;

private:
    void timerCallback() override { refresh(); }

    ReverbProcessor& processor;
    juce::TextButton previousButton { juce::String::fromUTF8 ("\xe2\x97\x82") }, // ◂
        nameButton, nextButton { juce::String::fromUTF8 ("\xe2\x96\xb8") };     // ▸

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
