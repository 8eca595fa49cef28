#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace render
{

struct LoadedAudio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
};

/** Reads a mono or stereo WAV or AIFF file; on failure returns nothing and sets a one-line error. */
std::optional<LoadedAudio> readAudio (const juce::File& file, juce::String& error);

/** Writes a WAV file (16 or 24-bit integer, 32-bit float) through a temporary file in the same
    folder that replaces the target only when complete, so a failed write leaves nothing behind. */
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits, juce::String& error);

/** Replaces a file's contents atomically in the same way. */
bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes, juce::String& error);

} // namespace render
