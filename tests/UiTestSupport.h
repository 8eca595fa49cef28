#pragma once

// Synthesised mouse events, gesture counting and offscreen rendering for the editor tests.

#include <juce_audio_processors/juce_audio_processors.h>

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, juce::Time(), at, juce::Time(), clicks, false);
}

inline juce::MouseEvent pressAt (juce::Component& c, juce::Point<int> p) { return mouseAt (c, p.toFloat()); }

inline juce::Image render (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

/** Counts the change gestures a processor's parameters report to the host. */
struct GestureCounter : juce::AudioProcessorListener
{
    explicit GestureCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins.push_back (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends.push_back (index); }

    juce::AudioProcessor& processor;
    std::vector<int> begins, ends;
    int changes = 0;
};
