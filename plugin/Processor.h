#pragma once

#include "plugin/Parameters.h"
#include "vela/dsp/CutFilters.h"
#include "vela/dsp/Ducker.h"
#include "vela/dsp/EqualPowerMix.h"
#include "vela/dsp/FreeEq.h"
#include "vela/dsp/OnePoleSmoother.h"
#include "vela/dsp/Reverb.h"
#include "vela/dsp/Scope.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

/** The plug-in's audio processor: owns the parameters, the reverb core, the EQ engine, the
    scope and meters the editor shows, and the mode timer that loads a mode's preset values. */
class ReverbProcessor : public juce::AudioProcessor,
                        public juce::Timer
{
public:
    ReverbProcessor();
    ~ReverbProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** The host's own bypass (the VST3 wrapper's bypass, the LV2 "enabled" port): the same fade
        to dry as the "bypass" parameter, over 20 ms, with the reverb running on underneath so
        that its tail decays rather than stops; released, the wet signal fades back in. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    /** The product window in its scaling wrapper; defined in ReverbWindow.cpp, with the window. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Vela Reverb"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 10.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    // The state block: defined in StateBlock.cpp, beside the code that checks a block it reads.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The mode timer: loads a mode's presets when "mode" changes (every 100 ms). */
    void timerCallback() override;

    /** Around a change that sets every parameter at once (a state restore, a factory preset, an
        LV2 host's first values): while it runs, the mode timer takes whatever mode it finds as it
        is; after it, the mode it set counts as seen, so that the mode's presets never replace the
        values set with it, and any later change of mode loads them. Any thread. */
    void beginSettingAllParameters() noexcept { lastMode.store (-1); }
    void endSettingAllParameters() noexcept { lastMode.store (roundedMode()); }

    /** Writes a mode's preset values ("size", "decay", "pre", "damp", and "high" for Cloud) as
        host gestures, as the mode timer does when the user picks that mode. */
    void loadModePreset (int mode);

    double getCurrentSampleRate() const noexcept { return currentSampleRate; }

    /** Loads factory preset `index` (factoryPresets::all()): each parameter that differs from
        the preset takes its value as one host gesture, so a host records the load as one edit,
        and the new mode is taken as a state restore takes it, so that the mode's own presets do
        not replace the preset's values. */
    void loadFactoryPreset (int index);

    /** The factory preset loaded last, or the one a restored state (or a fresh instance) equals
        in every parameter; -1 when there is none. */
    int getFactoryPreset() const noexcept { return factoryPreset.load(); }

    /** True once any parameter differs from the current factory preset (always when there is none). */
    bool differsFromFactoryPreset() const;

    /** Preset values the mode timer writes, by mode (clamped to the modes there are). */
    using ModePreset = vela::ReverbModePreset;
    static ModePreset modePreset (int mode);

    juce::AudioProcessorValueTreeState parameters;

    std::atomic<float> duckReductionDb { 0.0f };
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> wetPeak { 0.0f };

    vela::FreeEq eq;
    vela::Scope scope;
    std::atomic<bool> eqOpen { true };

private:
    friend struct ReverbProcessorStages; // the benchmarks' view of the block's stages (bench/StageCostBench.cpp)

    // The global parameters the block reads (the EQ reads its own), in the table's terms.
    struct RawValues
    {
        params::Switch bypass;
        params::Choice mode;
        params::Number size, decay, pre, damp, high, low, shimmer;
        params::Switch shimbyp, duckbyp;
        params::Number duckrel;
        params::Switch duckauto;
        params::Number out, width, duck, mix;
    };

    void process (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept;
    int roundedMode() const noexcept { return raw.mode.index(); }
    void writeReverbSettings() noexcept;
    void resetAfterNonFiniteOutput() noexcept;
    void writeGesture (const char* id, float value);
    bool equalsFactoryPreset (int index) const;
    int matchingFactoryPreset() const;
    juce::ValueTree orderedState (const std::function<double (juce::RangedAudioParameter&)>& valueOf);

    RawValues raw;
    double currentSampleRate = 48000.0;

    // The block runs in pieces of this many samples, stage by stage along each piece.
    static constexpr int pieceSize = 256;

    // What the meters take from a block: the smallest ducking gain, the input's and the wet
    // signal's peaks.
    struct BlockMeters
    {
        float smallestDuckGain = 1.0f, inputPeak = 0.0f, wetPeak = 0.0f;
    };

    void readInputPiece (const float* left, const float* right, int count) noexcept; // dry, then the reverb
    void shapeWetPiece (int count) noexcept;   // cuts, EQ, width, with the ducker's and the mix's gains
    void mixPiece (float* left, float* right, int count, BlockMeters& meters) noexcept; // the output, level, meters
    void feedScope (int position, int count) noexcept;

    vela::Reverb reverb;
    std::array<float, pieceSize> dryLeft {}, dryRight {}; // a piece of the block's input, finite
    std::array<float, pieceSize> wetLeft {}, wetRight {}; // the reverb's output for that piece
    std::array<float, pieceSize> keys {};                 // the ducker's key: the louder dry channel
    std::array<float, pieceSize> widths {};               // the width per sample
    std::array<float, pieceSize> duckGains {};
    std::array<vela::EqualPowerMix::Gains, pieceSize> mixGains {};

    // Block-processing state
    vela::CutFilters cutFilters;
    vela::SectionCascade sections; // the cut filters' and the EQ's, while none cross-fades
    const vela::simd::Isa isa = vela::simd::widest();
    vela::Ducker ducker;
    vela::EqualPowerMix mix;
    vela::OnePoleSmoother width; // 0 to 1.5

    // The mode the mode timer last saw (-1: take the next one as it is). A state restore, which
    // some hosts make on a thread of their own, sets it while the timer may be reading it.
    std::atomic<int> lastMode { -1 };
    std::atomic<int> factoryPreset { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbProcessor)
};
