#include "OfflineRenderer.h"

namespace render
{

OfflineRenderer::OfflineRenderer (ReverbProcessor& processorToUse, double rate, int block)
    : processor (processorToUse), sampleRate (rate), blockSize (block)
{
}

juce::AudioBuffer<float> OfflineRenderer::render (const juce::AudioBuffer<float>& input, int outputChannels, TailSetting tail,
                                                  const std::function<void (double)>& progress)
{
    using Set = juce::AudioChannelSet;
    const int inputChannels = input.getNumChannels();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (inputChannels == 1 ? Set::mono() : Set::stereo());
    layout.outputBuses.add (outputChannels == 1 ? Set::mono() : Set::stereo());
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const int inputLength = input.getNumSamples();
    const int maxTail = (int) std::ceil ((tail.automatic ? processor.getTailLengthSeconds() : tail.seconds) * sampleRate);
    const int quietNeeded = (int) std::lround (quietSeconds * sampleRate);

    juce::AudioBuffer<float> output (outputChannels, inputLength + maxTail);
    juce::AudioBuffer<float> block (std::max (inputChannels, outputChannels), blockSize);
    juce::MidiBuffer midi;

    int position = 0, quietRun = 0, end = inputLength + maxTail;

    while (position < end)
    {
        const int n = std::min (blockSize, end - position);
        block.setSize (block.getNumChannels(), n, false, false, true);
        block.clear();

        const int fromInput = juce::jlimit (0, n, inputLength - position);
        for (int ch = 0; ch < inputChannels; ++ch)
            block.copyFrom (ch, 0, input, ch, position, fromInput);

        processor.processBlock (block, midi);

        for (int ch = 0; ch < outputChannels; ++ch)
            output.copyFrom (ch, position, block, ch, 0, n);

        if (tail.automatic)
        {
            for (int i = 0; i < n && position + i < end; ++i)
            {
                float level = 0.0f;
                for (int ch = 0; ch < outputChannels; ++ch)
                    level = std::max (level, std::abs (block.getSample (ch, i)));

                quietRun = level < quietLevel ? quietRun + 1 : 0;

                // Stop once the tail (after the input) has stayed quiet for the whole window.
                if (position + i >= inputLength && quietRun >= quietNeeded)
                    end = position + i + 1;
            }
        }

        position += n;

        if (progress)
            progress ((double) position / (double) end);
    }

    output.setSize (outputChannels, end, true);
    return output;
}

} // namespace render
