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
    setLatencySamples (0);
}

void ReverbProcessor::releaseResources() {}

void ReverbProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // The audio path is not wired yet: the buffer passes through untouched.
}

juce::AudioProcessorEditor* ReverbProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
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
    const auto preset = modePreset (m);
    writeGesture ("size", preset.size);
    writeGesture ("decay", preset.decay);
    writeGesture ("pre", preset.pre);
    writeGesture ("damp", preset.damp);

    if (m == 3)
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
