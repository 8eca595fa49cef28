// Loads the built VST3 and LV2 bundles through JUCE's plug-in hosting, as a host does, and checks
// identity, parameters, state, the mode presets, audio and the editor.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Format
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> make;
    juce::String identifier;
    juce::String searchFolder;
};

std::ostream& operator<< (std::ostream& s, const Format& f) { return s << f.name; }

// The VST3 bundle holds the binary in Contents/<arch>-linux; the LV2 folder holds the bundle.
const Format formats[] = {
    { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); },
      juce::File (VELA_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName(), {} },
    { "LV2", [] { return std::make_unique<juce::LV2PluginFormat>(); },
      VELA_LV2_URI, juce::File (VELA_LV2_BUNDLE).getParentDirectory().getFullPathName() },
};

struct ExpectedParameter
{
    juce::String id, name, defaultText;
};

// The parameter list in its order, with the default value texts a host shows.
std::vector<ExpectedParameter> expectedParameters()
{
    std::vector<ExpectedParameter> p = {
        { "bypass", "Bypass", "Off" }, { "mode", "Mode", "Hall" }, { "size", "Size", "60" }, { "decay", "Decay", "2.80" },
        { "pre", "Pre-Delay", "30" }, { "damp", "Damping", "45" }, { "high", "High Cut", "8000" }, { "low", "Low Cut", "120" },
        { "width", "Width", "100" }, { "duck", "Duck", "0.0" }, { "mix", "Mix", "100" }, { "shimmer", "Shimmer", "0" },
        { "shimbyp", "Shimmer Bypass", "Active" }, { "duckrel", "Duck Release", "350" }, { "duckauto", "Duck Release Auto", "On" },
        { "duckbyp", "Duck Bypass", "Active" }, { "out", "Out", "0.0" }, { "fqbyp", "EQ Bypass", "Active" },
    };
    for (int band = 1; band <= 8; ++band)
    {
        const auto n = juce::String (band);
        p.push_back ({ "fq" + n + "on", "EQ " + n + " On", "Off" });
        p.push_back ({ "fq" + n + "f", "EQ " + n + " Freq", "1000" });
        p.push_back ({ "fq" + n + "g", "EQ " + n + " Gain", "0.0" });
        p.push_back ({ "fq" + n + "q", "EQ " + n + " Q", "1.00" });
        p.push_back ({ "fq" + n + "byp", "EQ " + n + " Bypass", "Active" });
        p.push_back ({ "fq" + n + "t", "EQ " + n + " Type", "Bell" });
    }
    return p;
}

struct Host : testing::TestWithParam<Format>
{
    std::unique_ptr<juce::AudioPluginFormat> format = GetParam().make();

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        if (GetParam().searchFolder.isNotEmpty())
            format->searchPathsForPlugins (juce::FileSearchPath (GetParam().searchFolder), true);

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, GetParam().identifier);
        if (found.isEmpty())
            return nullptr;

        juce::String error;
        auto instance = format->createInstanceFromDescription (*found[0], rate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    static juce::AudioProcessorParameter* find (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    // Runs the message loop while processing silent blocks, as a host's two threads would.
    static void pump (juce::AudioPluginInstance& plugin, int milliseconds)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 10)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            buffer.clear();
            plugin.processBlock (buffer, midi);
        }
    }
};
} // namespace

TEST_P (Host, IdentityAndLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Vela Reverb");
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);

    using Set = juce::AudioChannelSet;
    const auto supports = [&plugin] (Set in, Set out) {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return plugin->checkBusesLayoutSupported (layout);
    };
    EXPECT_TRUE (supports (Set::stereo(), Set::stereo()));
    EXPECT_FALSE (supports (Set::stereo(), Set::mono()));

    if (juce::String (GetParam().name) == "VST3")
    {
        // LV2 fixes the port set in the bundle; a VST3 host negotiates the layouts.
        EXPECT_TRUE (supports (Set::mono(), Set::mono()));
        EXPECT_TRUE (supports (Set::mono(), Set::stereo()));
    }

    // (A running VST3 plug-in is not asked about layouts, so these come after the checks.)
    plugin->prepareToPlay (rate, blockSize);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    if (juce::String (GetParam().name) == "VST3")
    {
        EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 10.0);
    }
}

TEST_P (Host, ParametersWithIdsNamesAndDefaults)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto expected = expectedParameters();
    const auto& params = plugin->getParameters();
    const bool isVst3 = juce::String (GetParam().name) == "VST3";

    // Each format wrapper adds a host-bypass parameter of its own to the plug-in's 66.
    ASSERT_EQ (params.size(), 67);

    // The ID as this format shows it: VST3 hosts see the hash of the ID, LV2 hosts a URI that
    // ends in the ID. VST3 keeps the plug-in's order; JUCE's LV2 host lists them by URI.
    std::map<juce::String, juce::AudioProcessorParameter*> byId;
    for (auto* p : params)
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            byId[hosted->getParameterID()] = p;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        const auto key = isVst3 ? juce::String ((int) (e.id.hashCode() & 0x7fffffff)) : "des:" + GetParam().identifier + ":" + e.id;
        ASSERT_EQ (byId.count (key), 1u) << e.id << " as " << key;
        auto* p = byId[key];

        if (isVst3)
        {
            EXPECT_EQ (p, params[(int) i]) << e.id << " is not at position " << i;
        }

        EXPECT_EQ (p->getName (100), e.name) << e.id;

        // Choice labels come from the bundle's scale points; LV2 hosts format numbers themselves.
        const auto text = p->getText (p->getDefaultValue(), 100);
        if (isVst3 || e.defaultText.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
            EXPECT_EQ (text, e.defaultText) << e.id;
        else
            EXPECT_NEAR (text.getDoubleValue(), e.defaultText.getDoubleValue(), 1e-3) << e.id << ": " << text;
    }
}

TEST_P (Host, StateRestoresEveryParameter)
{
    auto source = load();
    ASSERT_NE (source, nullptr);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* p : source->getParameters())
        if (p->getName (100) != "Mode")
            p->setValueNotifyingHost (unit (rng));

    juce::MemoryBlock state;
    source->getStateInformation (state);

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->prepareToPlay (rate, blockSize);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    pump (*restored, 100); // an LV2 plug-in reports its new values from its audio callback

    // The restored plug-in saves exactly what it was given.
    juce::MemoryBlock again;
    restored->getStateInformation (again);
    EXPECT_EQ (again.toString(), state.toString());

    // JUCE's LV2 host does not read patch parameters back after a state restore, so its own
    // view of the values stays behind; the state above is the LV2 check.
    if (juce::String (GetParam().name) == "LV2")
        return;

    // Compared as the host shows them: the plug-in snaps each value to its step.
    for (int i = 0; i < 66; ++i)
        EXPECT_EQ (restored->getParameters()[i]->getCurrentValueAsText(), source->getParameters()[i]->getCurrentValueAsText())
            << source->getParameters()[i]->getName (100);
}

TEST_P (Host, ModeChangeLoadsPresetsWithinAFewHundredMilliseconds)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (rate, blockSize);
    pump (*plugin, 150);

    auto* mode = find (*plugin, "Mode");
    ASSERT_NE (mode, nullptr);
    mode->beginChangeGesture();
    mode->setValueNotifyingHost (0.75f); // Cloud
    mode->endChangeGesture();
    pump (*plugin, 400);

    // (LV2 hosts format the numbers themselves: "8" where VST3 shows "8.00".)
    EXPECT_DOUBLE_EQ (find (*plugin, "Size")->getCurrentValueAsText().getDoubleValue(), 80.0);
    EXPECT_DOUBLE_EQ (find (*plugin, "Decay")->getCurrentValueAsText().getDoubleValue(), 8.0);
    EXPECT_DOUBLE_EQ (find (*plugin, "Pre-Delay")->getCurrentValueAsText().getDoubleValue(), 0.0);
    EXPECT_DOUBLE_EQ (find (*plugin, "High Cut")->getCurrentValueAsText().getDoubleValue(), 16000.0);
}

TEST_P (Host, SoundsLikeTheProcessorInProcess)
{
    // The reference is vela-render, which drives the processor directly in the same blocks. The
    // hosted plug-in is fresh and gets its settings with the first audio block (that is when an
    // LV2 host sends them), so the test uses settings that act at once: ones that glide (mix,
    // out, size, pre-delay) would start their glide from the defaults in the hosted run.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vela-host", "");
    folder.createDirectory();
    const auto input = folder.getChildFile ("in.wav"), reference = folder.getChildFile ("ref.wav");

    std::mt19937 rng (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    juce::AudioBuffer<float> in (2, 48000);
    in.clear();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 12000; ++i)
            in.setSample (ch, i, noise (rng));
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (input), rate, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (in, 0, in.getNumSamples());
    }

    juce::ChildProcess render;
    ASSERT_TRUE (render.start (juce::StringArray { VELA_RENDER, input.getFullPathName(), "-o", reference.getFullPathName(), "--tail", "0",
                                                   "--quiet", "--block", juce::String (blockSize), "decay=4", "damp=70", "width=80",
                                                   "shimmer=30", "fq1on=On", "fq1g=6" }));
    const auto renderOutput = render.readAllProcessOutput();
    ASSERT_EQ (render.getExitCode(), 0u) << renderOutput;

    juce::AudioFormatManager formatsForReading;
    formatsForReading.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formatsForReading.createReaderFor (reference));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> expected (2, (int) reader->lengthInSamples);
    reader->read (&expected, 0, expected.getNumSamples(), 0, true, true);
    reader.reset();
    folder.deleteRecursively();

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    for (const auto& [name, text] : { std::pair { "Decay", "4" }, { "Damping", "70" }, { "Width", "80" }, { "Shimmer", "30" },
                                      { "EQ 1 On", "On" }, { "EQ 1 Gain", "6" } })
    {
        auto* p = find (*plugin, name);
        p->setValueNotifyingHost (p->getValueForText (text));
    }
    plugin->prepareToPlay (rate, blockSize);

    juce::MidiBuffer midi;
    double worst = 0, peak = 0;
    for (int start = 0; start < in.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, in.getNumSamples() - start);
        juce::AudioBuffer<float> block (2, n);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, in, ch, start, n);
        plugin->processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                worst = std::max (worst, (double) std::abs (block.getSample (ch, i) - expected.getSample (ch, start + i)));
                peak = std::max (peak, (double) std::abs (expected.getSample (ch, start + i)));
            }
    }

    // Bit-exact: the same code on the same floats in the same blocks.
    EXPECT_GT (peak, 0.01);
    EXPECT_EQ (worst, 0.0) << "peak " << peak;
}

TEST_P (Host, EditorOpensAndClosesTwice)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        {
            juce::DocumentWindow window ("Vela Reverb", juce::Colours::black, 0);
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);
            pump (*plugin, 200);
            // The product window at 100 %: the 26 px strip, the knob panel and the open EQ drawer.
            EXPECT_EQ (editor->getWidth(), 1022);
            EXPECT_EQ (editor->getHeight(), 26 + 434 + 250);
            window.clearContentComponent();
        }
        plugin->editorBeingDeleted (editor.get());
        editor.reset();
        pump (*plugin, 50);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, Host, testing::ValuesIn (formats), [] (const auto& test) { return std::string (test.param.name); });
