// Loads the built VST3 and LV2 bundles through JUCE's plug-in hosting, as a host does, and checks
// identity, parameters, state, the mode presets, audio and the editor.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "AutomationProperty.h"
#include "ParameterTable.h"
#include "PresetTable.h"
#include "ProductPaths.h"

#include <gtest/gtest.h>

#include <limits>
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
// (The framework's Windows VST3 host finds nothing in a bundle folder: it is given the DLL in
// Contents/x86_64-win. The LV2 is built for Linux only.)
const Format formats[] = {
   #if JUCE_WINDOWS
    { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, VELA_PRODUCT (VELA_VST3_BINARY), {} },
   #else
    { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); },
      juce::File (VELA_PRODUCT (VELA_VST3_BINARY)).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName(), {} },
   #endif
   #if JUCE_PLUGINHOST_LV2
    { "LV2", [] { return std::make_unique<juce::LV2PluginFormat>(); },
      VELA_LV2_URI, juce::File (VELA_PRODUCT (VELA_LV2_BUNDLE)).getParentDirectory().getFullPathName() },
   #endif
};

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

    // Runs the message loop while processing silent blocks, as a host's two threads would, at
    // least once and then until the condition holds or the deadline has passed; returns the
    // condition.
    static bool pumpUntil (juce::AudioPluginInstance& plugin, const std::function<bool()>& condition, int deadlineMs = 10000)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;
        do
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            buffer.clear();
            plugin.processBlock (buffer, midi);
        } while (! condition() && juce::Time::getMillisecondCounter() < deadline);
        return condition();
    }

    // Closes an editor as a host does. What its windows have posted is handled while the editor
    // still exists: the framework's XEmbed host component (the LV2 editor's frame) posts work on
    // X events that assumes the component is still alive.
    static void closeEditor (juce::AudioPluginInstance& plugin, juce::DocumentWindow& window,
                             std::unique_ptr<juce::AudioProcessorEditor>& editor)
    {
        window.setVisible (false);
        pump (plugin);
        window.clearContentComponent();
        plugin.editorBeingDeleted (editor.get());
        editor.reset();
        pump (plugin);
    }

    // A few turns of the message loop and the audio callback, for work that has no visible end
    // (messages posted while an editor closes).
    static void pump (juce::AudioPluginInstance& plugin)
    {
        for (int turn = 0; turn < 10; ++turn)
            pumpUntil (plugin, [] { return false; }, 0);
    }
};
} // namespace

TEST_P (Host, IdentityAndLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Vela Reverb");
    // (A VST3 host reads the version from the plug-in; an LV2 host from the bundle's description.)
    if (juce::String (GetParam().name) == "VST3")
    {
        EXPECT_EQ (plugin->getPluginDescription().version.toStdString(), VELA_VERSION);
    }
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
    const auto& expected = golden::parameters();
    const auto& params = plugin->getParameters();
    const bool isVst3 = juce::String (GetParam().name) == "VST3";

    // Each format wrapper adds a host-bypass parameter of its own to the plug-in's 66.
    ASSERT_EQ (params.size(), golden::count + 1);

    // The ID as this format shows it: VST3 hosts see the hash of the ID, LV2 hosts the port
    // symbol (the ID, but "out_level" for "out").
    std::map<juce::String, juce::AudioProcessorParameter*> byId;
    for (auto* p : params)
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            byId[hosted->getParameterID()] = p;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        const auto id = juce::String (e.id);
        const auto key = isVst3 ? juce::String ((int) (id.hashCode() & 0x7fffffff)) : "sym:" + (id == "out" ? juce::String ("out_level") : id);
        ASSERT_EQ (byId.count (key), 1u) << e.id << " as " << key;
        auto* p = byId[key];

        // In port order under LV2, where the host's bypass (the "enabled" port) comes first.
        const int position = (int) i + (isVst3 ? 0 : 1);
        EXPECT_EQ (p, params[position]) << e.id << " is not at position " << position;

        EXPECT_EQ (p->getName (100), juce::String (e.name)) << e.id;

        // Choice labels come from the bundle's scale points; LV2 hosts format numbers themselves,
        // and show a switch of two states (a toggle) as off or on.
        const auto text = p->getText (p->getDefaultValue(), 100);
        if (! isVst3 && e.isChoice && e.choices.size() == 2)
            EXPECT_EQ (text, e.defaultValue > 0.5f ? "On" : "Off") << e.id;
        else if (isVst3 || e.isChoice)
            EXPECT_EQ (text, juce::String (e.defaultText)) << e.id;
        else
            EXPECT_NEAR (text.getDoubleValue(), std::stod (e.defaultText), 1e-3) << e.id << ": " << text;
    }
}

TEST_P (Host, StateRestoresEveryParameter)
{
    // Set while running, as a user would: an LV2 host hands its values to the plug-in with the
    // next block.
    auto source = load();
    ASSERT_NE (source, nullptr);
    source->prepareToPlay (rate, blockSize);
    pump (*source);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* p : source->getParameters())
        if (p->getName (100) != "Mode")
            p->setValueNotifyingHost (unit (rng));
    pump (*source);

    juce::MemoryBlock state;
    source->getStateInformation (state);

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->prepareToPlay (rate, blockSize);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    // The restored plug-in saves exactly what it was given.
    juce::MemoryBlock again;
    pumpUntil (*restored, [&] {
        restored->getStateInformation (again);
        return again == state;
    });
    EXPECT_EQ (again.toString(), state.toString());

    // Compared as the host shows them: the plug-in snaps each value to its step.
    for (int i = 0; i < source->getParameters().size(); ++i)
        EXPECT_EQ (restored->getParameters()[i]->getCurrentValueAsText(), source->getParameters()[i]->getCurrentValueAsText())
            << source->getParameters()[i]->getName (100);
}

TEST_P (Host, ModeChangeLoadsPresets)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (rate, blockSize);

    // With the editor open: an LV2 plug-in tells a host without Ardour's extension of its own
    // changes through its editor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    juce::DocumentWindow window ("Vela Reverb", juce::Colours::black, 0);
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil (*plugin, [&editor] { return editor->isShowing(); }));

    auto* mode = find (*plugin, "Mode");
    ASSERT_NE (mode, nullptr);
    const auto pick = [mode] (float normalised) {
        mode->beginChangeGesture();
        mode->setValueNotifyingHost (normalised);
        mode->endChangeGesture();
    };
    const auto sizeIs = [&plugin] (double size) {
        return [&plugin, size] { return find (*plugin, "Size")->getCurrentValueAsText().getDoubleValue() == size; };
    };

    // The mode timer's first tick only records the mode, and a host cannot see when that tick
    // comes. So Room, then Cloud: once Room's presets have arrived, the timer is past its first
    // tick, and Cloud's must follow.
    for (int attempt = 0; attempt < 10 && ! sizeIs (80.0)(); ++attempt)
    {
        pick (0.0f); // Room
        pumpUntil (*plugin, sizeIs (40.0), 1000);
        pick (0.75f); // Cloud
        pumpUntil (*plugin, sizeIs (80.0), 1000);
    }

    // (LV2 hosts format the numbers themselves: "8" where VST3 shows "8.00".)
    EXPECT_DOUBLE_EQ (find (*plugin, "Size")->getCurrentValueAsText().getDoubleValue(), 80.0);
    EXPECT_DOUBLE_EQ (find (*plugin, "Decay")->getCurrentValueAsText().getDoubleValue(), 8.0);
    EXPECT_DOUBLE_EQ (find (*plugin, "Pre-Delay")->getCurrentValueAsText().getDoubleValue(), 0.0);
    EXPECT_DOUBLE_EQ (find (*plugin, "High Cut")->getCurrentValueAsText().getDoubleValue(), 16000.0);

    closeEditor (*plugin, window, editor);
}

TEST_P (Host, SoundsLikeTheProcessorInProcess)
{
    // The reference is vela-render, which drives the processor directly in the same blocks. The
    // hosted plug-in runs one block first and gets its settings after it, as a host hands them to
    // a running plug-in, so the input begins with a quarter of a second of silence, over which
    // the settings' glides and cross-fades (decay, width, the EQ) come to rest while every state
    // of the reverb stays silent. Settings whose smoothing only comes close to its target (mix,
    // out, shimmer) are left alone.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vela-host", "");
    folder.createDirectory();
    const auto input = folder.getChildFile ("in.wav"), reference = folder.getChildFile ("ref.wav");

    std::mt19937 rng (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    juce::AudioBuffer<float> in (2, 48000);
    in.clear();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 12000; i < 24000; ++i)
            in.setSample (ch, i, noise (rng));
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (input), rate, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (in, 0, in.getNumSamples());
    }

    juce::ChildProcess render;
    ASSERT_TRUE (render.start (juce::StringArray { juce::String (VELA_PRODUCT (VELA_RENDER)), input.getFullPathName(), "-o", reference.getFullPathName(), "--tail", "0",
                                                   "--quiet", "--block", juce::String (blockSize), "decay=4", "damp=70", "width=80",
                                                   "fq1on=On", "fq1g=6" }));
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
    plugin->prepareToPlay (rate, blockSize);

    juce::MidiBuffer midi;
    double worst = 0, peak = 0;
    for (int start = 0; start < in.getNumSamples(); start += blockSize)
    {
        if (start == blockSize)
        {
            for (const auto& [name, text] : { std::pair { "Decay", "4" }, { "Damping", "70" }, { "Width", "80" }, { "EQ 1 Gain", "6" } })
            {
                auto* p = find (*plugin, name);
                p->setValueNotifyingHost (p->getValueForText (text));
            }
            find (*plugin, "EQ 1 On")->setValueNotifyingHost (1.0f);
        }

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

TEST_P (Host, BadValuesFromTheHostNeverReachTheSound)
{
    // A host's automation may carry a value that is not finite, or one outside 0 to 1. The
    // plug-in renders exactly as if it had been sent the parameter's default (not finite) or the
    // end of its range (beyond it), and stays finite. Each case runs against a twin instance sent
    // the value it must read as, over a burst of noise after a quarter of a second of silence.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case { const char* name; float sent; float readAs; }; // readAs < 0: the default
    const Case cases[] = {
        { "Decay", nan, -1 }, { "Decay", inf, 1 }, { "High Cut", -inf, 0 }, { "Width", 2.0f, 1 },
        { "Size", -1.0f, 0 }, { "EQ 1 Gain", nan, -1 }, { "Mix", -inf, 0 },
    };

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    juce::AudioBuffer<float> in (2, 24000);
    in.clear();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 12000; i < 18000; ++i)
            in.setSample (ch, i, noise (rng));

    for (const auto& c : cases)
    {
        auto plugin = load(), twin = load();
        ASSERT_NE (plugin, nullptr);
        ASSERT_NE (twin, nullptr);
        auto* bad = find (*plugin, c.name);
        auto* good = find (*twin, c.name);
        ASSERT_NE (bad, nullptr) << c.name;
        for (auto* p : { plugin.get(), twin.get() })
        {
            p->prepareToPlay (rate, blockSize);
            find (*p, "EQ 1 On")->setValueNotifyingHost (1.0f); // so that the band's gain is heard
        }
        bad->setValueNotifyingHost (c.sent);
        good->setValueNotifyingHost (c.readAs < 0 ? good->getDefaultValue() : c.readAs);

        juce::MidiBuffer midi;
        double difference = 0;
        bool finite = true;
        for (int start = 0; start < in.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, in.getNumSamples() - start);
            juce::AudioBuffer<float> a (2, n), b (2, n);
            for (int ch = 0; ch < 2; ++ch)
            {
                a.copyFrom (ch, 0, in, ch, start, n);
                b.copyFrom (ch, 0, in, ch, start, n);
            }
            plugin->processBlock (a, midi);
            twin->processBlock (b, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    finite = finite && std::isfinite (a.getSample (ch, i));
                    difference = std::max (difference, (double) std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
                }
        }
        EXPECT_TRUE (finite) << c.name << " sent " << c.sent;
        EXPECT_EQ (difference, 0.0) << c.name << " sent " << c.sent;
    }
}

#ifdef VELA_VST3_PRESETS // a build that makes the preset files
TEST_P (Host, VST3PresetFilesSetEveryParameter)
{
    if (juce::String (GetParam().name) != "VST3")
        GTEST_SKIP() << "VST3 preset files (the LV2 bundle's presets are checked in Lv2PortTests)";

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (rate, blockSize);

    // The host's way in: the VST3 client exists only while the instance is being visited. It
    // loads a preset file, then gives the preset the plug-in now holds, as a host saves it.
    const auto loadAndSave = [&plugin] (const juce::MemoryBlock& file) {
        struct Visitor : juce::ExtensionsVisitor
        {
            explicit Visitor (const juce::MemoryBlock& f) : data (f) {}
            void visitVST3Client (const VST3Client& client) override
            {
                if (client.setPreset (data))
                    saved = client.getPreset();
            }
            const juce::MemoryBlock& data;
            juce::MemoryBlock saved;
        } visitor (file);
        plugin->getExtensions (visitor);
        return visitor.saved;
    };

    const juce::File folder (VELA_PRODUCT (VELA_VST3_PRESETS));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.vstpreset"), (int) golden::presets().size());

    for (const auto& preset : golden::presets())
    {
        juce::MemoryBlock file;
        ASSERT_TRUE (folder.getChildFile (preset.name + ".vstpreset").loadFileAsData (file)) << preset.name;
        const auto saved = loadAndSave (file);
        ASSERT_GT (saved.getSize(), 48u + 8u) << preset.name << ": the preset did not load";

        // The plug-in's own values: its state block ("VC2!", a length, the XML) at the start of
        // the component state, the preset's first chunk, after its 48-byte header.
        const auto* state = static_cast<const char*> (saved.getData()) + 48;
        ASSERT_EQ (juce::String (state, 4), "VC2!") << preset.name;
        const auto length = (int) juce::ByteOrder::littleEndianInt (state + 4);
        const auto xml = juce::parseXML (juce::String::fromUTF8 (state + 8, length));
        ASSERT_NE (xml, nullptr) << preset.name;

        std::map<std::string, float> values;
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id").toStdString()] = (float) param->getDoubleAttribute ("value");
        for (const auto& [id, expected] : golden::allValues (preset))
            EXPECT_NEAR (values[id], expected, 1e-3f) << preset.name << ": " << id;
    }
}
#endif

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
            EXPECT_TRUE (pumpUntil (*plugin, [&editor] { return editor->isShowing(); }));
            // The product window at 100 %: the 26 px strip, the knob panel and the open EQ drawer.
            EXPECT_EQ (editor->getWidth(), 1022);
            EXPECT_EQ (editor->getHeight(), 26 + 434 + 250);
            closeEditor (*plugin, window, editor);
        }
    }
}

#ifdef VELA_VST3_PRESETS // the property's hosts load the factory presets from their files
namespace
{
/** The plug-in's own values from a host's saved state: the state block the plug-in wrote is
    inside it, in the framework's base64 ("length.characters"), under the VST3 host's XML or in
    the LV2 host's Turtle. */
automation::Values valuesInHostState (const juce::MemoryBlock& hostState)
{
    juce::String text = hostState.toString();
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        text = xml->toString();

    automation::Values values;
    for (int start = 0; (start = text.indexOfChar (start, '.')) > 0; ++start)
    {
        int digits = start;
        while (digits > 0 && juce::CharacterFunctions::isDigit (text[digits - 1]))
            --digits;
        if (digits == start)
            continue;
        int end = start + 1;
        while (end < text.length() && (juce::CharacterFunctions::isLetterOrDigit (text[end]) || text[end] == '+' || text[end] == '.'))
            ++end;

        juce::MemoryBlock block;
        if (! block.fromBase64Encoding (text.substring (digits, end)) || block.getSize() < 9
            || juce::String (static_cast<const char*> (block.getData()), 4) != "VC2!")
            continue;
        if (auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
            for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
                values[param->getStringAttribute ("id").toStdString()] = (float) param->getDoubleAttribute ("value");
        if (! values.empty())
            break;
        start = end;
    }
    return values;
}

/** The property test's host through the framework's hosting: writes as a host's automation makes
    them (the value from its text, so that each format's own mapping is used), states and presets
    as the framework's host gives them. */
class JuceAutomationHost : public automation::Host
{
public:
    JuceAutomationHost (std::unique_ptr<juce::AudioPluginInstance> loaded, bool isVst3In)
        : plugin (std::move (loaded)), isVst3 (isVst3In)
    {
        plugin->prepareToPlay (rate, blockSize);
        // By the ID as each format shows it (the wrapper's own bypass has the name "Bypass" too).
        for (const auto& p : golden::parameters())
        {
            const auto id = juce::String (p.id);
            const auto key = isVst3 ? juce::String ((int) (id.hashCode() & 0x7fffffff)) : "sym:" + (id == "out" ? juce::String ("out_level") : id);
            for (auto* hosted : plugin->getParameters())
                if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (hosted); withId != nullptr && withId->getParameterID() == key)
                    byId[p.id] = hosted;
        }
    }

    ~JuceAutomationHost() override
    {
        closeEditor();
        plugin->releaseResources();
    }

    void write (const std::string& id, float value) override
    {
        const auto& table = golden::parameters();
        const auto& p = *std::find_if (table.begin(), table.end(), [&] (const auto& t) { return t.id == id; });
        // A choice's index is spread evenly over 0 to 1 in both formats; a number goes through the
        // host's own text conversion, which knows each format's scale.
        auto* hosted = byId.at (id);
        hosted->setValueNotifyingHost (p.isChoice ? value / (float) (p.choices.size() - 1)
                                                  : hosted->getValueForText (juce::String (value)));
    }

    void run (double seconds) override
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        do
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            buffer.clear();
            plugin->processBlock (buffer, midi);
        } while (juce::Time::getMillisecondCounterHiRes() < end);
    }

    void pause (double seconds) override
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (seconds * 1000.0));
    }

    void save (int slot) override { plugin->getStateInformation (states[slot]); }

    void restore (int slot) override
    {
        const auto& state = states.at (slot);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
    }

    void loadPreset (const std::string& name) override
    {
        if (! isVst3)
        {
            // The LV2 host lists the bundle's presets as programs.
            for (int i = 0; i < plugin->getNumPrograms(); ++i)
                if (plugin->getProgramName (i) == juce::String (name))
                    plugin->setCurrentProgram (i);
            return;
        }

        struct Visitor : juce::ExtensionsVisitor
        {
            explicit Visitor (const juce::MemoryBlock& f) : file (f) {}
            void visitVST3Client (const VST3Client& client) override { client.setPreset (file); }
            const juce::MemoryBlock& file;
        };
        juce::MemoryBlock file;
        juce::File (VELA_PRODUCT (VELA_VST3_PRESETS)).getChildFile (juce::String (name) + ".vstpreset").loadFileAsData (file);
        Visitor visitor (file);
        plugin->getExtensions (visitor);
    }

    void openEditor() override
    {
        if (editor != nullptr)
            return;
        editor.reset (plugin->createEditorIfNeeded());
        window = std::make_unique<juce::DocumentWindow> ("Vela Reverb", juce::Colours::black, 0);
        window->setContentNonOwned (editor.get(), true);
        window->setVisible (true);
    }

    void closeEditor() override
    {
        if (editor == nullptr)
            return;
        ::Host::closeEditor (*plugin, *window, editor);
        window.reset();
    }

    automation::Values pluginValues() override
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        return valuesInHostState (state);
    }

private:
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    const bool isVst3;
    std::map<std::string, juce::AudioProcessorParameter*> byId;
    std::map<int, juce::MemoryBlock> states;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

TEST_P (Host, EveryHostWriteLands)
{
    const bool isVst3 = juce::String (GetParam().name) == "VST3";
    // The framework's LV2 host applies the editor's port writes, not Ardour's reports, and writes
    // its ports only when it processes a block. (Its prepareToPlay saves the state, makes a new
    // instance and restores it there: a late start's values arrive after that restore.)
    const automation::Traits traits { ! isVst3, ! isVst3, isVst3 };
    automation::checkSequences (GetParam().name, [this, isVst3] {
        auto plugin = load();
        return std::make_unique<JuceAutomationHost> (std::move (plugin), isVst3);
    }, traits, isVst3 ? 3000 : 4000, 40, 10);
}

TEST_P (Host, WritesBeforePrepareToPlayLand)
{
    // A host that sets up a plug-in before it starts playing: the values it writes between
    // making the instance and preparing it are the plug-in's once it runs.
    if (juce::String (GetParam().name) == "LV2")
        GTEST_SKIP() << "the framework's LV2 host loses them itself: it fills the port buffers only while it processes, "
                        "and its prepareToPlay saves those buffers and restores them into a new instance";
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const std::map<juce::String, juce::String> written { { "Decay", "4.5" }, { "Mix", "40" }, { "Shimmer", "50" } };
    for (auto* hosted : plugin->getParameters())
        if (const auto it = written.find (hosted->getName (100)); it != written.end())
            hosted->setValueNotifyingHost (hosted->getValueForText (it->second));

    JuceAutomationHost host (std::move (plugin), juce::String (GetParam().name) == "VST3");
    host.run (0.1);
    host.pause (0.3); // the mode timer's turn
    auto values = host.pluginValues();
    EXPECT_NEAR (values["decay"], 4.5f, 1e-3f);
    EXPECT_NEAR (values["mix"], 40.0f, 1e-3f);
    EXPECT_NEAR (values["shimmer"], 50.0f, 1e-3f);
}
#endif

INSTANTIATE_TEST_SUITE_P (Formats, Host, testing::ValuesIn (formats), [] (const auto& test) { return std::string (test.param.name); });
