#include "OutputFormat.h"

#include <sndfile.h>

namespace velarender
{

namespace
{
    constexpr unsigned all = OutputFormat::int16 | OutputFormat::int24 | OutputFormat::float32 | OutputFormat::float64;

    // WAV becomes RF64 only when it may outgrow what a RIFF header can describe (see AudioOutput).
    // libsndfile writes float AIFF as AIFF-C; for .aifc it writes 16-bit integers as AIFF-C
    // 'sowt' (its 24-bit little-endian type is one other readers lack, so .aifc has no 24 bits).
    constexpr OutputFormat formats[] = {
        { "wav", "WAV", SF_FORMAT_WAV, all, false, 32 },
        { "wave", "WAV", SF_FORMAT_WAV, all, false, 32 },
        { "aif", "AIFF", SF_FORMAT_AIFF, all, false, 32 },
        { "aiff", "AIFF", SF_FORMAT_AIFF, all, false, 32 },
        { "aifc", "AIFF-C", SF_FORMAT_AIFF, OutputFormat::int16 | OutputFormat::float32 | OutputFormat::float64, true, 32 },
        { "flac", "FLAC", SF_FORMAT_FLAC, OutputFormat::int16 | OutputFormat::int24, false, 24 },
        { "w64", "Wave64", SF_FORMAT_W64, all, false, 32 },
        { "rf64", "RF64", SF_FORMAT_RF64, all, false, 32 },
    };

    unsigned flagFor (int bits)
    {
        return bits == 16 ? OutputFormat::int16 : bits == 24 ? OutputFormat::int24 : bits == 32 ? OutputFormat::float32 : bits == 64 ? OutputFormat::float64 : 0;
    }
} // namespace

const OutputFormat* outputFormatFor (const juce::File& file)
{
    const auto extension = file.getFileExtension().substring (1).toLowerCase();
    for (const auto& format : formats)
        if (extension == format.extension)
            return &format;
    return nullptr;
}

juce::String knownOutputExtensions()
{
    juce::StringArray names;
    for (const auto& format : formats)
        names.add (format.extension);
    return names.joinIntoString (", ");
}

const OutputFormat& wavFormat() { return formats[0]; }

bool holdsBits (const OutputFormat& format, int bits)
{
    return (format.depths & flagFor (bits)) != 0;
}

juce::String bitsText (const OutputFormat& format)
{
    juce::StringArray list;
    for (const int bits : { 16, 24, 32, 64 })
        if (holdsBits (format, bits))
            list.add (juce::String (bits));
    return list.joinIntoString (", ", 0, list.size() - 1) + " or " + list[list.size() - 1];
}

} // namespace velarender
