#pragma once

#include <juce_core/juce_core.h>

namespace velarender
{

/** The file a write to `file` should replace: the file a symbolic link points to, so that writing
    through a link changes what it links to, as opening the link for writing would. */
juce::File writeTarget (const juce::File& file);

/** Replaces a file's contents through a temporary file beside it, so a failed write leaves the
    old file (or nothing) in place. */
bool replaceFileContents (const juce::File& file, const juce::MemoryBlock& bytes, juce::String& error);

} // namespace velarender
