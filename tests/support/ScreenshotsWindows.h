#pragma once

// Screenshots for the Windows host test program: pixels taken from the screen (a plug-in's editor
// draws into a window of its own, which only the screen shows), at the screen's scale, saved for
// a person to look at.
#include <juce_graphics/juce_graphics.h>

/** The screen's pixels in `area` (physical pixels), through GDI. */
juce::Image screenPixels (juce::Rectangle<int> area);

/** The screen's scale: its DPI (the LogPixels setting) over the 96 of 100 %. */
double screenScale();

/** Saves `shot` as NAME.png in $VELA_SCREENSHOTS, or NAME-DPIdpi.png when the screen is not at
    96 DPI; returns false when it cannot be written (true when the variable is unset). */
bool saveScreenshot (const juce::Image& shot, const juce::String& name);
