#pragma once

#include <juce_core/juce_core.h>

namespace velarender
{

/** An audio file type vela-render writes, chosen by the output's extension. */
struct OutputFormat
{
    const char* extension;  // lower case, without the dot
    const char* name;
    int majorFormat;        // libsndfile's SF_FORMAT_... container
    unsigned depths;        // the bits it holds: a set of the flags below
    bool littleEndian;      // integer samples little-endian (AIFF-C 'sowt')
    int defaultBits;

    static constexpr unsigned int16 = 1, int24 = 2, float32 = 4, float64 = 8;
};

/** The format for a file name's extension (any letter case), or nullptr when it is not one of them. */
const OutputFormat* outputFormatFor (const juce::File& file);

/** "wav, wave, aif, aiff, aifc, flac, w64, rf64", for messages. */
juce::String knownOutputExtensions();

/** The WAV format, for standard output. */
const OutputFormat& wavFormat();

/** Whether a format holds samples of `bits` bits (16 and 24 integer, 32 and 64 float). */
bool holdsBits (const OutputFormat& format, int bits);

/** "16, 24, 32 or 64" for the bits a format holds, for messages. */
juce::String bitsText (const OutputFormat& format);

} // namespace velarender
