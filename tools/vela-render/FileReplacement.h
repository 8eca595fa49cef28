#pragma once

#include <juce_core/juce_core.h>

namespace velarender
{

/** Replaces a file's contents through a temporary file beside it, so a failed write leaves the
    old file (or nothing) in place. */
bool replaceFileContents (const juce::File& file, const juce::MemoryBlock& bytes, juce::String& error);

} // namespace velarender
