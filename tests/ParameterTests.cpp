/*
 * Checks a ReverbProcessor built directly in the test, without a host: its parameter list, fixed
 * properties, accepted channel layouts and the presets that a mode change writes. The parameter
 * tests walk tables of expected values and look each entry up by ID through one helper, which
 * throws on an unknown ID. Each test builds its own processor, so values set in one do not reach
 * the next. The mode tests mostly call the timer callback by hand, which makes ticks
 * deterministic, and the last one lets the JUCE message loop deliver them. There the order
 * matters: one tick has to record the current mode before a change of mode can load a preset.
 */
#include "plugin/Processor.h"

#include "ParameterAccess.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One expected float parameter, in plain units such as ms or Hz, not in the host's 0 to 1 range.
struct FloatCase
{
    const char* id;
    const char* name;
    // A skew of 1 is linear. For the high cut, a centre of 6000 gives (6000 - 1000) / 19000 =
    // 0.26316, and ln 0.5 / ln 0.26316 = 0.519211.
    float start, end, step, skew, defaultValue;
    const char* label;
};

// One expected choice parameter. The order of the choices matters, since the parameter's plain
// value is an index into them.
struct ChoiceCase
{
    const char* id;
    const char* name;
    std::vector<const char*> choices;
    int defaultIndex;
};

// skew = ln 0.5 / ln((centre - start) / (end - start)), rounded as the product sheet lists it.
const FloatCase floatCases[] = {
    { "size", "Size", 0, 100, 1, 1, 60, "%" },
    { "decay", "Decay", 0.2f, 10, 0.01f, 0.409034f, 2.8f, "s" },
    { "pre", "Pre-Delay", 0, 200, 1, 0.430677f, 30, "ms" },
    { "damp", "Damping", 0, 100, 1, 1, 45, "%" },
    { "high", "High Cut", 1000, 20000, 10, 0.519211f, 8000, "Hz" },
    { "low", "Low Cut", 20, 1000, 1, 0.343139f, 120, "Hz" },
    { "width", "Width", 0, 150, 1, 1, 100, "%" },
    { "duck", "Duck", 0, 18, 0.1f, 1, 0, "dB" },
    { "mix", "Mix", 0, 100, 1, 1, 100, "%" },
    { "shimmer", "Shimmer", 0, 100, 1, 1, 0, "%" },
    { "duckrel", "Duck Release", 50, 3000, 1, 0.368634f, 350, "ms" },
    { "out", "Out", -24, 12, 0.1f, 1, 0, "dB" },
    { "fq3f", "EQ 3 Freq", 20, 20000, 1, 0.25f, 1000, "Hz" },
    { "fq8g", "EQ 8 Gain", -18, 18, 0.1f, 1, 0, "dB" },
    { "fq1q", "EQ 1 Q", 0.3f, 30, 0.01f, 0.4f, 1, "" },
};

const ChoiceCase choiceCases[] = {
    { "bypass", "Bypass", { "Off", "On" }, 0 },
    { "mode", "Mode", { "Room", "Plate", "Hall", "Cloud", "Chamber" }, 2 },
    { "shimbyp", "Shimmer Bypass", { "Active", "Bypass" }, 0 },
    { "duckauto", "Duck Release Auto", { "Off", "On" }, 1 },
    { "duckbyp", "Duck Bypass", { "Active", "Bypass" }, 0 },
    { "fqbyp", "EQ Bypass", { "Active", "Bypass" }, 0 },
    { "fq1on", "EQ 1 On", { "Off", "On" }, 0 },
    { "fq5byp", "EQ 5 Bypass", { "Active", "Bypass" }, 0 },
    { "fq8t", "EQ 8 Type", { "Bell", "Low Shelf", "High Shelf", "High Pass", "Low Pass", "Air" }, 0 },
};

// Builds the expected ID sequence: 18 global IDs, then six per band for eight bands, so 18 + 8 * 6
// = 66. A band's first ID sits at index 18 + (band - 1) * 6, which puts "fq8t" last at 65.
std::vector<juce::String> expectedOrder()
{
    std::vector<juce::String> ids { "bypass", "mode", "size", "decay", "pre", "damp", "high", "low", "width",
                                    "duck", "mix", "shimmer", "shimbyp", "duckrel", "duckauto", "duckbyp",
                                    "out", "fqbyp" };
    for (int band = 1; band <= 8; ++band)
        for (const char* suffix : { "on", "f", "g", "q", "byp", "t" })
            ids.push_back ("fq" + juce::String (band) + suffix);
    return ids;
}

// Throws instead of returning null, so a mistyped ID fails the test by name rather than crashing
// it. The reference belongs to the processor and must not outlive it.
juce::RangedAudioParameter& param (ReverbProcessor& p, const char* id)
{
    auto* result = p.parameters.getParameter (id);
    if (result == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *result;
}
} // namespace

TEST (Parameters, SixtySixInOrderWithVersionHintOne)
{
    ReverbProcessor p;
    const auto& params = p.getParameters();
    const auto ids = expectedOrder();

    // These two must stop the test on failure, because the loop below indexes ids by the position
    // in params.
    ASSERT_EQ (params.size(), 66);
    ASSERT_EQ (ids.size(), 66u);

    for (int i = 0; i < params.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), ids[(size_t) i]) << "index " << i;
        EXPECT_EQ (withId->getVersionHint(), 1) << withId->getParameterID();
    }

    // Index 17 is the last global parameter, just before the first band.
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (params[17])->getParameterID(), "fqbyp");
}

TEST (Parameters, FloatRangesDefaultsAndLabels)
{
    ReverbProcessor p;

    for (const auto& c : floatCases)
    {
        SCOPED_TRACE (c.id);
        auto* f = dynamic_cast<juce::AudioParameterFloat*> (&param (p, c.id));
        // A failed ASSERT leaves the whole test, so the remaining table entries go unchecked; the
        // EXPECT lines below let the loop carry on.
        ASSERT_NE (f, nullptr);
        const auto& range = f->getNormalisableRange();
        EXPECT_EQ (f->getName (100), c.name);
        EXPECT_FLOAT_EQ (range.start, c.start);
        EXPECT_FLOAT_EQ (range.end, c.end);
        EXPECT_FLOAT_EQ (range.interval, c.step);
        // The table holds skews rounded to six decimals, hence a tolerance instead of float
        // equality.
        EXPECT_NEAR (range.skew, c.skew, 1e-5);
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_FLOAT_EQ (f->get(), c.defaultValue);
        // The default is stored normalised, so it is converted back to plain units. The cast is
        // needed because AudioParameterFloat declares its getDefaultValue override private.
        EXPECT_FLOAT_EQ (f->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (f)->getDefaultValue()), c.defaultValue);
        EXPECT_EQ (f->getLabel(), c.label);
    }
}

TEST (Parameters, ChoicesAndDefaults)
{
    ReverbProcessor p;

    for (const auto& c : choiceCases)
    {
        SCOPED_TRACE (c.id);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param (p, c.id));
        ASSERT_NE (choice, nullptr);
        EXPECT_EQ (choice->getName (100), c.name);
        // Stops here on a length mismatch, which keeps the index in the loop below within both
        // lists.
        ASSERT_EQ (choice->choices.size(), (int) c.choices.size());
        for (size_t i = 0; i < c.choices.size(); ++i)
            EXPECT_EQ (choice->choices[(int) i], c.choices[i]);
        EXPECT_EQ (choice->getIndex(), c.defaultIndex);
        EXPECT_EQ (choice->getLabel(), "");
        EXPECT_EQ (choice->getCurrentValueAsText(), c.choices[(size_t) c.defaultIndex]);
    }
}

// A step of 0.01 shows two decimals ("2.80"), 0.1 shows one ("-24.0"), and steps of 1 or 10 show
// none.
TEST (Parameters, ValueTextUsesTheDecimalsOfTheStep)
{
    struct Case { const char* id; float value; const char* text; };
    const Case cases[] = {
        { "decay", 2.8f, "2.80" }, { "duck", 0.0f, "0.0" }, { "high", 8000.0f, "8000" },
        { "fq1q", 1.0f, "1.00" },  { "out", -24.0f, "-24.0" }, { "pre", 30.0f, "30" },
    };

    ReverbProcessor p;
    for (const auto& c : cases)
    {
        auto& prm = param (p, c.id);
        // getText takes a normalised value, so the plain one is converted first; 100 is only the
        // maximum text length.
        EXPECT_EQ (prm.getText (prm.convertTo0to1 (c.value), 100), c.text) << c.id;
    }
}

TEST (Processor, FixedProperties)
{
    ReverbProcessor p;
    EXPECT_EQ (p.getName(), "Vela Reverb");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 10.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);

    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_TRUE (p.eqOpen.load());
    EXPECT_EQ (p.eq.solo.load(), -1);
}

TEST (Processor, AcceptsExactlyTheThreeLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; const char* what; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true, "mono/mono" },
        { Set::mono(), Set::stereo(), true, "mono/stereo" },
        { Set::stereo(), Set::stereo(), true, "stereo/stereo" },
        { Set::stereo(), Set::mono(), false, "stereo/mono" },
        { Set::disabled(), Set::stereo(), false, "no input" },
        { Set::stereo(), Set::disabled(), false, "no output" },
        { Set::create5point1(), Set::create5point1(), false, "5.1" },
        { Set::stereo(), Set::createLCR(), false, "stereo/LCR" },
    };

    ReverbProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted) << c.what;
    }

    // Unlike the "no input" case above, where the bus exists but is disabled, this layout has no
    // input bus entry at all.
    juce::AudioProcessor::BusesLayout noInputBus;
    noInputBus.outputBuses.add (Set::stereo());
    EXPECT_FALSE (p.checkBusesLayoutSupported (noInputBus));
}

//==============================================================================
namespace
{
// Records each parameter's gestures and values as the host would see them.
struct GestureLog : juce::AudioProcessorListener
{
    // Keyed by parameter index. An index not seen before starts at zero, so the counters need no
    // setup.
    std::map<int, int> begins, ends, changes;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }
};
} // namespace

TEST (ModeTimer, LoadsPresetsAsSeparateGestures)
{
    ReverbProcessor p;
    p.timerCallback(); // the first tick only records the mode

    GestureLog log;
    p.addListener (&log);
    // The value is the choice index, so 3 selects Cloud.
    setRaw (p, "mode", 3.0f);
    // Drops the change logged for the mode itself, leaving only what the tick writes.
    log.changes.clear();
    p.timerCallback();
    // The log is destroyed before the processor, so it must be unregistered first. This also keeps
    // the later switch to Hall out of the counts.
    p.removeListener (&log);

    struct Expect { const char* id; float value; };
    for (const auto& e : { Expect { "size", 80 }, Expect { "decay", 8 }, Expect { "pre", 0 }, Expect { "damp", 0 }, Expect { "high", 16000 } })
    {
        SCOPED_TRACE (e.id);
        const int index = param (p, e.id).getParameterIndex();
        EXPECT_FLOAT_EQ (rawValue (p, e.id), e.value);
        EXPECT_EQ (log.begins[index], 1);
        EXPECT_EQ (log.ends[index], 1);
        EXPECT_EQ (log.changes[index], 1);
    }
    // The lookups above have already created entries for the five presets, so a larger size means
    // that some other parameter had a gesture too.
    EXPECT_EQ (log.begins.size(), 5u);

    // Back to Hall, index 2. Its four values equal the parameter defaults, while the high cut
    // keeps the 16000 that Cloud left.
    setRaw (p, "mode", 2.0f);
    p.timerCallback();
    EXPECT_FLOAT_EQ (rawValue (p, "size"), 60);
    EXPECT_FLOAT_EQ (rawValue (p, "decay"), 2.8f);
    EXPECT_FLOAT_EQ (rawValue (p, "pre"), 30);
    EXPECT_FLOAT_EQ (rawValue (p, "damp"), 45);
    EXPECT_FLOAT_EQ (rawValue (p, "high"), 16000) << "only Cloud writes the high cut";
}

TEST (ModeTimer, FirstTickAndUnchangedModeWriteNothing)
{
    ReverbProcessor p;
    // Hall is the default mode and its preset size is 60, so 33 survives only if neither tick
    // loads the preset.
    setRaw (p, "size", 33.0f);
    p.timerCallback();
    p.timerCallback();
    EXPECT_FLOAT_EQ (rawValue (p, "size"), 33.0f);
}

TEST (ModeTimer, RunsOnTheMessageLoopWithinAFewTicks)
{
    ReverbProcessor p;
    // Gives the timer time to record the default mode. If the mode changed before that first tick,
    // Room would be taken as the starting point and no preset would load.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    setRaw (p, "mode", 0.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
    EXPECT_FLOAT_EQ (rawValue (p, "size"), 40.0f);
    EXPECT_FLOAT_EQ (rawValue (p, "decay"), 0.6f);
}
