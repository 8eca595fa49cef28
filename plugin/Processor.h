#pragma once

#include "vela/dsp/Biquad.h"
#include "vela/dsp/FreeEq.h"
#include "vela/dsp/Reverb.h"
#include "vela/dsp/Scope.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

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

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The mode timer: loads a mode's presets when "mode" changes (every 100 ms). */
    void timerCallback() override;

    /** Writes a mode's preset values ("size", "decay", "pre", "damp", and "high" for Cloud) as
        host gestures, as the mode timer does when the user picks that mode. */
    void loadModePreset (int mode);

    double getCurrentSampleRate() const noexcept { return currentSampleRate; }

    /** Preset values the mode timer writes, by mode. */
    struct ModePreset { float size, decay, pre, damp; };
    static ModePreset modePreset (int mode);

    juce::AudioProcessorValueTreeState parameters;

    std::atomic<float> duckReductionDb { 0.0f };
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> wetPeak { 0.0f };

    vela::FreeEq eq;
    vela::Scope scope;
    std::atomic<bool> eqOpen { true };

private:
    struct RawValues
    {
        std::atomic<float>* bypass = nullptr;
        std::atomic<float>* mode = nullptr;
        std::atomic<float>* size = nullptr;
        std::atomic<float>* decay = nullptr;
        std::atomic<float>* pre = nullptr;
        std::atomic<float>* damp = nullptr;
        std::atomic<float>* high = nullptr;
        std::atomic<float>* low = nullptr;
        std::atomic<float>* shimmer = nullptr;
        std::atomic<float>* shimbyp = nullptr;
        std::atomic<float>* duckbyp = nullptr;
        std::atomic<float>* duckrel = nullptr;
        std::atomic<float>* duckauto = nullptr;
        std::atomic<float>* out = nullptr;
        std::atomic<float>* width = nullptr;
        std::atomic<float>* duck = nullptr;
        std::atomic<float>* mix = nullptr;
    };

    void writeReverbSettings() noexcept;
    void updateCutFilters() noexcept;
    void writeGesture (const char* id, float value);
    void storeParametersInOrder();

    RawValues raw;
    double currentSampleRate = 48000.0;

    vela::Reverb reverb;

    // Block-processing state
    std::array<vela::Biquad, 2> highCut {}; // low-pass at "high", left and right
    std::array<vela::Biquad, 2> lowCut {};  // high-pass at "low"
    float lastHighCutHz = -1.0f, lastLowCutHz = -1.0f;
    float duckEnvelope = 0.0f, duckHeldPeak = 0.0001f, duckGain = 1.0f;
    float smoothedMix = 1.0f, smoothedBypass = 1.0f, smoothedOut = 1.0f;

    int lastMode = -1;
    int duckHoldCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbProcessor)
};
