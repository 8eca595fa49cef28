#include "OfflineRenderer.h"

#include "AutomaticTail.h"

namespace velarender
{

OfflineRenderer::OfflineRenderer (ReverbProcessor& processorToUse, double rate, int block, int inputs, int outputs)
    : processor (processorToUse), sampleRate (rate), blockSize (block), inputChannels (inputs), outputChannels (outputs)
{
}

std::int64_t OfflineRenderer::maxTailFrames (TailSetting tail) const
{
    return std::llround ((tail.automatic ? processor.getTailLengthSeconds() : tail.seconds) * sampleRate);
}

RenderSummary OfflineRenderer::render (const Source& source, const Sink& sink, TailSetting tail, const Progress& progress)
{
    using Set = juce::AudioChannelSet;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (inputChannels == 1 ? Set::mono() : Set::stereo());
    layout.outputBuses.add (outputChannels == 1 ? Set::mono() : Set::stereo());
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto preDelaySeconds = processor.parameters.getRawParameterValue ("pre")->load() * 0.001;
    const auto mode = (int) processor.parameters.getRawParameterValue ("mode")->load();
    AutomaticTail automaticTail (sampleRate, preDelaySeconds + firstReflectionsSeconds (mode));

    juce::AudioBuffer<float> block (std::max (inputChannels, outputChannels), blockSize);
    juce::MidiBuffer midi;
    RenderSummary summary;
    bool inputEnded = false, fellQuiet = false;
    std::int64_t end = std::numeric_limits<std::int64_t>::max();

    while (summary.outputFrames < end)
    {
        int n = (int) std::min<std::int64_t> (blockSize, end - summary.outputFrames);
        block.setSize (block.getNumChannels(), n, false, false, true);
        block.clear();

        int tailStart = n;
        if (! inputEnded)
        {
            const int got = source (block, n);
            summary.inputFrames += got;
            if (got < n)
            {
                inputEnded = true;
                tailStart = got;
                end = summary.inputFrames + maxTailFrames (tail);
                automaticTail.inputEndsAt (summary.inputFrames);
                n = (int) std::min<std::int64_t> (n, end - summary.outputFrames);
                block.setSize (block.getNumChannels(), n, true, false, true);
            }
        }
        else
        {
            tailStart = 0;
        }

        if (n == 0)
            break;

        processor.processBlock (block, midi);

        if (tail.automatic)
        {
            for (int i = 0; i < n; ++i)
            {
                float level = 0.0f;
                for (int ch = 0; ch < outputChannels; ++ch)
                    level = std::max (level, std::abs (block.getSample (ch, i)));

                if (automaticTail.push (level))
                {
                    fellQuiet = true;
                    n = i + 1;
                    end = summary.outputFrames + n;
                    break;
                }
            }
        }

        if (! sink (block, n, std::min (tailStart, n)))
            return summary;

        summary.outputFrames += n;
        if (progress)
            progress (summary.outputFrames);
    }

    summary.completed = true;
    if (tail.automatic && ! fellQuiet)
    {
        summary.cutWhileSounding = true;
        summary.levelAtCut = automaticTail.recentPeak();
    }
    return summary;
}

} // namespace velarender
