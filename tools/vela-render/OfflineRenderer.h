#pragma once

#include "plugin/Processor.h"

#include <cstdint>
#include <functional>

namespace velarender
{

struct TailSetting
{
    bool automatic = true; // until the output has fallen quiet (AutomaticTail), at most the plug-in's tail length
    double seconds = 0.0;  // exact extra seconds when not automatic
};

/** How a render went. */
struct RenderSummary
{
    bool completed = false;         // false when the sink refused a block
    std::int64_t inputFrames = 0;
    std::int64_t outputFrames = 0;
    bool cutWhileSounding = false;  // the automatic tail reached its cap before falling quiet
    float levelAtCut = 0.0f;        // then: the loudest level of the last 100 ms, linear
};

/** Streams audio through a ReverbProcessor in fixed blocks, as a host would, and renders the tail
    after the input ends. Only one block is held at a time, so memory does not grow with the
    input's length. The processor gets the mono/mono, mono/stereo or stereo/stereo layout for the
    channel counts. */
class OfflineRenderer
{
public:
    /** Fills the first channels of the block with up to `frames` input frames and returns how many
        it gave; fewer than asked means the input has ended. */
    using Source = std::function<int (juce::AudioBuffer<float>& block, int frames)>;

    /** Takes `frames` output frames; frames from `tailStart` on come after the input's end.
        Returning false stops the render. */
    using Sink = std::function<bool (const juce::AudioBuffer<float>& block, int frames, int tailStart)>;

    using Progress = std::function<void (std::int64_t outputFrames)>;

    OfflineRenderer (ReverbProcessor& processorToUse, double sampleRate, int blockSize, int inputChannels, int outputChannels);

    RenderSummary render (const Source& source, const Sink& sink, TailSetting tail, const Progress& progress = {});

    /** The longest tail a render can have after its input, in frames (the cap of the automatic tail). */
    std::int64_t maxTailFrames (TailSetting tail) const;

private:
    ReverbProcessor& processor;
    double sampleRate;
    int blockSize, inputChannels, outputChannels;
};

} // namespace velarender
