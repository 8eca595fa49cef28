#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

struct sf_private_tag; // libsndfile's SNDFILE

namespace velarender
{

/** An audio file read block by block through libsndfile, which tells the format by the file's
    content, whatever its name: WAV (also extensible, 64-bit float), AIFF, AIFF-C, FLAC, W64, RF64
    and the other types libsndfile knows. "-" reads standard input (WAV, AIFF and the other types
    libsndfile reads from a pipe). Only the frames really present are read: a header that promises
    more than the file holds is noted, never padded with silence. */
class AudioInput
{
public:
    explicit AudioInput (const juce::String& pathOrDash);
    ~AudioInput();

    bool isOpen() const noexcept { return file != nullptr; }
    const juce::String& getError() const noexcept { return error; }

    /** The path as given, or "standard input". */
    const juce::String& getName() const noexcept { return name; }
    int getNumChannels() const noexcept;
    double getSampleRate() const noexcept;

    /** The frames present in a file; for standard input, what its header declares (negative when
        unknown). */
    std::int64_t getLengthInFrames() const noexcept;

    /** Reads the next `frames` frames into the first channels of `block`; fewer only at the end of
        the input. Samples that are not finite numbers become silence and are counted. */
    int read (juce::AudioBuffer<float>& block, int frames);

    /** What the reader had to put right so far, one line each: a header that declares more audio
        than is there, an input that ended early, samples that were not finite. */
    juce::StringArray getWarnings() const;

private:
    sf_private_tag* file = nullptr;
    juce::String name, error, readError;
    int channels = 0;
    double sampleRate = 0.0;
    std::int64_t frames = -1;
    bool fromPipe = false, headerOverstated = false, ended = false;
    std::int64_t framesRead = 0, nonFiniteSamples = 0;
    std::vector<float> interleaved;
};

} // namespace velarender
