#pragma once

#include "plugin/Processor.h"

#include <functional>

namespace render
{

struct TailSetting
{
    bool automatic = true; // until 100 ms below -96 dBFS, or the plug-in's tail length
    double seconds = 0.0;  // exact extra seconds when not automatic
};

/** Runs a buffer through a ReverbProcessor in fixed blocks, as a host would, and keeps rendering
    the tail after the input ends. The processor gets the mono/mono, mono/stereo or stereo/stereo
    layout for the input's channels and the requested output channels. */
class OfflineRenderer
{
public:
    OfflineRenderer (ReverbProcessor& processorToUse, double sampleRate, int blockSize);

    /** Returns the output; `progress` (if set) receives 0 to 1 now and then. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int outputChannels, TailSetting tail,
                                     const std::function<void (double)>& progress = {});

    static constexpr float quietLevel = 1.5849e-5f; // -96 dBFS
    static constexpr double quietSeconds = 0.1;

private:
    ReverbProcessor& processor;
    double sampleRate;
    int blockSize;
};

} // namespace render
