#include "plugin/Processor.h"

#include <cmath>

namespace
{
    // The skew that puts `centre` at the middle of the normalised range.
    float skewForCentre (float start, float end, float centre)
    {
        return (float) (std::log (0.5) / std::log ((double) (centre - start) / (double) (end - start)));
    }

    juce::ParameterID pidv1 (const juce::String& id) { return { id, 1 }; }

    std::unique_ptr<juce::AudioParameterFloat> floatParam (const juce::String& id, const juce::String& name,
                                                           float start, float end, float step, float skew,
                                                           float defaultValue, const juce::String& label)
    {
        return std::make_unique<juce::AudioParameterFloat> (pidv1 (id), name,
                                                            juce::NormalisableRange<float> (start, end, step, skew, false),
                                                            defaultValue,
                                                            juce::AudioParameterFloatAttributes().withLabel (label));
    }

    std::unique_ptr<juce::AudioParameterChoice> choiceParam (const juce::String& id, const juce::String& name,
                                                             const juce::StringArray& choices, int defaultIndex)
    {
        return std::make_unique<juce::AudioParameterChoice> (pidv1 (id), name, choices, defaultIndex);
    }

    const juce::StringArray offOn { "Off", "On" };
    const juce::StringArray activeBypass { "Active", "Bypass" };
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout ReverbProcessor::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout l;

    l.add (choiceParam ("bypass", "Bypass", offOn, 0));
    l.add (choiceParam ("mode", "Mode", { "Room", "Plate", "Hall", "Cloud", "Chamber" }, 2));
    l.add (floatParam ("size", "Size", 0.0f, 100.0f, 1.0f, 1.0f, 60.0f, "%"));
    l.add (floatParam ("decay", "Decay", 0.2f, 10.0f, 0.01f, skewForCentre (0.2f, 10.0f, 2.0f), 2.8f, "s"));
    l.add (floatParam ("pre", "Pre-Delay", 0.0f, 200.0f, 1.0f, skewForCentre (0.0f, 200.0f, 40.0f), 30.0f, "ms"));
    l.add (floatParam ("damp", "Damping", 0.0f, 100.0f, 1.0f, 1.0f, 45.0f, "%"));
    l.add (floatParam ("high", "High Cut", 1000.0f, 20000.0f, 10.0f, skewForCentre (1000.0f, 20000.0f, 6000.0f), 8000.0f, "Hz"));
    l.add (floatParam ("low", "Low Cut", 20.0f, 1000.0f, 1.0f, skewForCentre (20.0f, 1000.0f, 150.0f), 120.0f, "Hz"));
    l.add (floatParam ("width", "Width", 0.0f, 150.0f, 1.0f, 1.0f, 100.0f, "%"));
    l.add (floatParam ("duck", "Duck", 0.0f, 18.0f, 0.1f, 1.0f, 0.0f, "dB"));
    l.add (floatParam ("mix", "Mix", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f, "%"));
    l.add (floatParam ("shimmer", "Shimmer", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, "%"));
    l.add (choiceParam ("shimbyp", "Shimmer Bypass", activeBypass, 0));
    l.add (floatParam ("duckrel", "Duck Release", 50.0f, 3000.0f, 1.0f, skewForCentre (50.0f, 3000.0f, 500.0f), 350.0f, "ms"));
    l.add (choiceParam ("duckauto", "Duck Release Auto", offOn, 1));
    l.add (choiceParam ("duckbyp", "Duck Bypass", activeBypass, 0));
    l.add (floatParam ("out", "Out", -24.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB"));
    l.add (choiceParam ("fq" "byp", "EQ" " Bypass", activeBypass, 0));

    for (int band = 0; band < vela::FreeEq::numBands; ++band)
    {
        using vela::FreeEq;
        const auto name = [band] (const char* word) { return "EQ " + juce::String (band + 1) + " " + word; };

        l.add (choiceParam (FreeEq::pid (band, "on"), name ("On"), offOn, 0));
        l.add (floatParam (FreeEq::pid (band, "f"), name ("Freq"), 20.0f, 20000.0f, 1.0f, 0.25f, 1000.0f, "Hz"));
        l.add (floatParam (FreeEq::pid (band, "g"), name ("Gain"), -18.0f, 18.0f, 0.1f, 1.0f, 0.0f, "dB"));
        l.add (floatParam (FreeEq::pid (band, "q"), name ("Q"), 0.3f, 30.0f, 0.01f, 0.4f, 1.0f, {}));
        l.add (choiceParam (FreeEq::pid (band, "byp"), name ("Bypass"), activeBypass, 0));
        l.add (choiceParam (FreeEq::pid (band, "t"), name ("Type"),
                            { "Bell", "Low Shelf", "High Shelf", "High Pass", "Low Pass", "Air" }, 0));
    }

    return l;
}

ReverbProcessor::ModePreset ReverbProcessor::modePreset (int mode)
{
    // size %, decay s, pre-delay ms, damping %
    static constexpr ModePreset presets[] = {
        { 40.0f, 0.6f, 5.0f, 40.0f },  // Room
        { 50.0f, 1.8f, 20.0f, 30.0f }, // Plate
        { 60.0f, 2.8f, 30.0f, 45.0f }, // Hall
        { 80.0f, 8.0f, 0.0f, 0.0f },   // Cloud
        { 50.0f, 1.4f, 10.0f, 25.0f }, // Chamber
    };
    return presets[juce::jlimit (0, 4, mode)];
}

ReverbProcessor::ReverbProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "VelaReverb", layout())
{
    const auto lookUp = [this] (const char* id) { return parameters.getRawParameterValue (id); };

    raw.bypass = lookUp ("bypass");
    raw.mode = lookUp ("mode");
    raw.size = lookUp ("size");
    raw.decay = lookUp ("decay");
    raw.pre = lookUp ("pre");
    raw.damp = lookUp ("damp");
    raw.high = lookUp ("high");
    raw.low = lookUp ("low");
    raw.shimmer = lookUp ("shimmer");
    raw.shimbyp = lookUp ("shimbyp");
    raw.duckbyp = lookUp ("duckbyp");
    raw.duckrel = lookUp ("duckrel");
    raw.duckauto = lookUp ("duckauto");
    raw.out = lookUp ("out");
    raw.width = lookUp ("width");
    raw.duck = lookUp ("duck");
    raw.mix = lookUp ("mix");
    eq.bind (parameters);

    storeParametersInOrder();
    startTimer (100);
}

ReverbProcessor::~ReverbProcessor()
{
    stopTimer();
}

bool ReverbProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    return (in == mono && out == mono) || (in == mono && out == stereo) || (in == stereo && out == stereo);
}

void ReverbProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;

    writeReverbSettings();
    reverb.prepare (sampleRate);

    for (auto* section : { &highCut[0], &highCut[1], &lowCut[0], &lowCut[1] })
        section->clearState();

    eq.prepare (sampleRate);

    lastHighCutHz = lastLowCutHz = -1.0f;
    duckEnvelope = 0.0f;
    duckHeldPeak = 0.0001f;
    duckGain = 1.0f;
    smoothedOut = std::pow (10.0f, raw.out->load() / 20.0f);
    smoothedMix = raw.mix->load() * 0.01f;
    smoothedBypass = raw.bypass->load() > 0.5f ? 0.0f : 1.0f;

    setLatencySamples (0);
}

void ReverbProcessor::releaseResources() {}

void ReverbProcessor::writeReverbSettings() noexcept
{
    reverb.mode = (int) std::lrint (raw.mode->load());
    reverb.size = raw.size->load() * 0.01f;
    reverb.decay = raw.decay->load();
    reverb.pre = raw.pre->load();
    reverb.damp = raw.damp->load() * 0.01f;
    reverb.shimmer = raw.shimbyp->load() > 0.5f ? 0.0f : raw.shimmer->load() * 0.01f;
}

namespace
{
    // Second-order Butterworth (Q = 1/1.414) for the cut filters; only the coefficients change,
    // the state carries on.
    void designCut (vela::Biquad& section, bool highPass, double cornerHz, double sampleRate)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * cornerHz / sampleRate;
        const double cosw = std::cos (w);
        const double alpha = std::sin (w) / 1.414;
        const double a0 = 1.0 + alpha;

        section.b0 = section.b2 = (float) ((highPass ? 1.0 + cosw : 1.0 - cosw) / 2.0 / a0);
        section.b1 = (float) ((highPass ? -(1.0 + cosw) : 1.0 - cosw) / a0);
        section.a1 = (float) (-2.0 * cosw / a0);
        section.a2 = (float) ((1.0 - alpha) / a0);
    }
} // namespace

void ReverbProcessor::updateCutFilters() noexcept
{
    const float highHz = std::min (raw.high->load(), (float) (0.45 * currentSampleRate));
    const float lowHz = raw.low->load();

    if (lowHz != lastLowCutHz)
    {
        for (auto& section : lowCut)
            designCut (section, true, lowHz, currentSampleRate);
        lastLowCutHz = lowHz;
    }

    if (highHz != lastHighCutHz)
    {
        for (auto& section : highCut)
            designCut (section, false, highHz, currentSampleRate);
        lastHighCutHz = highHz;
    }
}

void ReverbProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const int numInputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    if (numInputs == 0 || numOutputs == 0)
        return;

    writeReverbSettings();
    reverb.apply (false);
    eq.update();
    updateCutFilters();

    // Block constants
    const double sr = currentSampleRate;
    const auto c = [sr] (double seconds) { return (float) (1.0 - std::exp (-1.0 / (seconds * sr))); };

    const float width = raw.width->load() * 0.01f;
    const float duckDb = raw.duckbyp->load() > 0.5f ? 0.0f : raw.duck->load();
    const float mixTarget = raw.mix->load() * 0.01f;
    const float bypassTarget = raw.bypass->load() > 0.5f ? 0.0f : 1.0f;
    const float outTarget = std::pow (10.0f, raw.out->load() / 20.0f);
    const bool autoRelease = raw.duckauto->load() > 0.5f;
    const float releaseMs = autoRelease ? juce::jlimit (120.0f, 1200.0f, raw.decay->load() * 200.0f) : raw.duckrel->load();
    const int holdSamples = autoRelease ? (int) (0.2 * sr) : 0;
    const float envelopeAttack = (float) (1.0 - std::exp (-1.0 / (0.002 * sr)));
    const float envelopeRelease = (float) (1.0 - std::exp (-1.0 / (0.06 * sr)));
    const float cHeld = c (8.0);
    const float cAttack = c (0.015);
    const float cRelease = c (releaseMs * 0.001);
    const float cSmooth = c (0.02);
    const float fullDepthRatio = std::pow (10.0f, -12.0f / 20.0f), noDepthRatio = std::pow (10.0f, -30.0f / 20.0f);
    const float fullDepthTarget = std::pow (10.0f, -duckDb / 20.0f);
    float mixAngle = -1.0f, mixDry = 1.0f, mixWet = 0.0f;

    const float* inLeft = buffer.getReadPointer (0);
    const float* inRight = buffer.getReadPointer (numInputs >= 2 ? 1 : 0);
    float* outLeft = buffer.getWritePointer (0);
    float* outRight = numOutputs >= 2 ? buffer.getWritePointer (1) : nullptr;

    const int numSamples = buffer.getNumSamples();
    const int scopePosition = scope.position.load (std::memory_order_relaxed);
    float smallestDuckGain = 1.0f, blockInputPeak = 0.0f, blockWetPeak = 0.0f;

    for (int n = 0; n < numSamples; ++n)
    {
        const float inL = inLeft[n];
        const float inR = inRight[n];

        auto [L, R] = reverb.processSample (inL, inR);

        L = eq.process (highCut[0].process (lowCut[0].process (L)), 0);
        R = eq.process (highCut[1].process (lowCut[1].process (R)), 1);

        const float mid = (L + R) * 0.5f;
        const float side = (L - R) * 0.5f * width;
        L = mid + side;
        R = mid - side;

        // Ducker keyed on the dry input: depth follows how close the input is to its recent peak.
        const float x = std::max (std::abs (inL), std::abs (inR));
        duckEnvelope += (x - duckEnvelope) * (x > duckEnvelope ? envelopeAttack : envelopeRelease);

        if (duckEnvelope > duckHeldPeak)
            duckHeldPeak = duckEnvelope;
        else
            duckHeldPeak += (std::max (0.0001f, duckEnvelope) - duckHeldPeak) * cHeld;

        float duckTarget = 1.0f;
        if (duckDb > 0.05f)
        {
            // Depth runs from 0 at 30 dB below the held peak to 1 at 12 dB below; outside that
            // span the target is a block constant and needs no logarithm.
            const float r = std::max (0.000001f, duckEnvelope) / std::max (0.000001f, duckHeldPeak);
            if (r >= fullDepthRatio)
                duckTarget = fullDepthTarget;
            else if (r > noDepthRatio)
            {
                const float depth = juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (r) + 30.0f) / 18.0f);
                duckTarget = std::pow (10.0f, -depth * duckDb / 20.0f);
            }
        }

        if (duckGain > duckTarget)
        {
            duckGain += (duckTarget - duckGain) * cAttack;
            duckHoldCounter = holdSamples;
        }
        else if (duckHoldCounter > 0)
            --duckHoldCounter;
        else
            duckGain += (duckTarget - duckGain) * cRelease;

        smoothedMix += (mixTarget - smoothedMix) * cSmooth;
        smoothedBypass += (bypassTarget - smoothedBypass) * cSmooth;
        smoothedOut += (outTarget - smoothedOut) * cSmooth;

        // Equal-power mix; the bypass fades the wet path out and the dry path to unity.
        const float theta = smoothedMix * smoothedBypass * juce::MathConstants<float>::halfPi;
        if (theta != mixAngle) // once the smoothing has settled the angle stays put
        {
            mixAngle = theta;
            mixDry = std::cos (theta);
            mixWet = std::sin (theta);
        }
        const float dry = mixDry;
        const float wetGain = mixWet * duckGain;
        L *= smoothedOut;
        R *= smoothedOut;

        const int slot = scopePosition + n;
        scope.write (0, slot, (inL + inR) * 0.5f);
        scope.write (1, slot, 0.0f);
        scope.write (2, slot, (L + R) * 0.5f * duckGain * smoothedBypass);

        smallestDuckGain = std::min (smallestDuckGain, duckGain);
        blockInputPeak = std::max (blockInputPeak, x);
        blockWetPeak = std::max (blockWetPeak, std::max (std::abs (duckGain * L), std::abs (duckGain * R)));

        if (outRight != nullptr)
        {
            outLeft[n] = inL * dry + L * wetGain;
            outRight[n] = inR * dry + R * wetGain;
        }
        else
            outLeft[n] = inL * dry + (L + R) * 0.5f * wetGain;
    }

    duckReductionDb = -20.0f * std::log10 (std::max (0.001f, smallestDuckGain));
    scope.position.store ((scopePosition + numSamples) & vela::Scope::mask, std::memory_order_relaxed);
    inputPeak = blockInputPeak;
    wetPeak = blockWetPeak;

    eq.processSolo (buffer);

    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
}

//==============================================================================
void ReverbProcessor::writeGesture (const char* id, float value)
{
    if (auto* p = parameters.getParameter (id))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        p->endChangeGesture();
    }
}

void ReverbProcessor::timerCallback()
{
    if (raw.mode == nullptr)
        return;

    const int m = (int) std::lrint (raw.mode->load());

    if (lastMode < 0)
    {
        lastMode = m;
        return;
    }

    if (m == lastMode)
        return;

    lastMode = m;
    loadModePreset (m);
}

void ReverbProcessor::loadModePreset (int mode)
{
    const auto preset = modePreset (mode);
    writeGesture ("size", preset.size);
    writeGesture ("decay", preset.decay);
    writeGesture ("pre", preset.pre);
    writeGesture ("damp", preset.damp);

    if (mode == 3)
        writeGesture ("high", 16000.0f);
}

//==============================================================================
void ReverbProcessor::storeParametersInOrder()
{
    // The tree would otherwise list its PARAM children sorted by ID; saved states list them in
    // the order of the parameter list, which is also the order hosts show.
    juce::ValueTree ordered (parameters.state.getType());

    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ordered.appendChild ({ "PARAM", { { "id", ranged->getParameterID() },
                                              { "value", ranged->convertFrom0to1 (ranged->getValue()) } } },
                                 nullptr);

    parameters.replaceState (ordered);
}

void ReverbProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.setProperty ("eqOpen", eqOpen.load(), nullptr);

    destData.reset();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void ReverbProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // getXmlFromBinary checks the size, the magic and the length field and parses the text.
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    eqOpen = xml->hasAttribute ("eqOpen") ? xml->getIntAttribute ("eqOpen") != 0 : true;
    parameters.replaceState (juce::ValueTree::fromXml (*xml));
    lastMode = -1;
}
