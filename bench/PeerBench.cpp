// CPU cost and memory of Vela Reverb against the reverbs Linux users already have, all hosted
// the same way: as LV2 plug-ins through JUCE's LV2 hosting, fed 48 kHz stereo noise.
//   vela_peer_bench VELA_LV2_FOLDER [seconds-per-run] [rounds] [only-plug-ins-whose-label-contains]
// Prints a Markdown table: CPU milliseconds per second of audio at blocks of 32 and 512 (the
// fastest of the interleaved rounds, as other processes only ever add time, with the spread: how
// far the median round lies above it), the ratio to Calf Reverb at the same block size, and
// Vela's cost at block 32 against block 512; then resident memory per instance.
#include "tests/support/ProcessClock.h"
#include "tests/support/TestSignals.h"
#include "tests/support/Timing.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>

namespace
{
constexpr double rate = 48000.0;

struct Setting
{
    juce::String parameter, text;
};

struct Subject
{
    juce::String label, uri;
    std::vector<Setting> settings;
};

using processclock::residentMegabytes;
using processclock::threadSeconds;

struct Host
{
    explicit Host (const juce::String& velaFolder)
    {
        format.searchPathsForPlugins (juce::FileSearchPath (velaFolder + ";/usr/lib/lv2"), true);
    }

    std::unique_ptr<juce::AudioPluginInstance> create (const Subject& s, int blockSize)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, s.uri);
        if (found.isEmpty())
            return nullptr;

        juce::String error;
        auto plugin = format.createInstanceFromDescription (*found[0], rate, blockSize, error);
        if (plugin == nullptr)
            return nullptr;

        plugin->setPlayConfigDetails (2, 2, rate, blockSize);
        plugin->prepareToPlay (rate, blockSize);

        for (const auto& setting : s.settings)
            for (auto* p : plugin->getParameters())
                if (p->getName (100) == setting.parameter)
                    p->setValueNotifyingHost (p->getValueForText (setting.text));
        return plugin;
    }

    juce::LV2PluginFormat format;
};

// CPU seconds per second of audio for one run.
double measure (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int blockSize)
{
    juce::AudioBuffer<float> block (std::max (2, plugin.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    const double start = threadSeconds();

    for (int pos = 0; pos + blockSize <= input.getNumSamples(); pos += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, pos, blockSize);
        plugin.processBlock (block, midi);
    }

    return (threadSeconds() - start) / (input.getNumSamples() / rate);
}

double fastest (const std::vector<double>& v)
{
    return *std::min_element (v.begin(), v.end());
}

// "2.36 (+4 %)": the fastest round in ms, and how far the median round lies above it.
juce::String withSpread (const std::vector<double>& v)
{
    const double best = fastest (v);
    const auto spread = juce::roundToInt (100.0 * (timing::median (v) / best - 1.0));
    return juce::String (best * 1000.0, 2) + " (+" + juce::String (spread) + " %)";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: vela_peer_bench VELA_LV2_FOLDER [seconds-per-run] [rounds] [label-filter]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const double seconds = argc > 2 ? std::atof (argv[2]) : 5.0;
    const int rounds = argc > 3 ? std::atoi (argv[3]) : 5;

    // The heavy setting: "Hall" with shimmer 50 %, four EQ bands of different types and the
    // ducker working.
    const std::vector<Setting> heavy = {
        { "Shimmer", "50" }, { "Duck", "6" },
        { "EQ 1 On", "On" }, { "EQ 1 Type", "Bell" }, { "EQ 1 Freq", "800" }, { "EQ 1 Gain", "-3" },
        { "EQ 2 On", "On" }, { "EQ 2 Type", "Low Shelf" }, { "EQ 2 Freq", "150" }, { "EQ 2 Gain", "2" },
        { "EQ 3 On", "On" }, { "EQ 3 Type", "High Pass" }, { "EQ 3 Freq", "60" },
        { "EQ 4 On", "On" }, { "EQ 4 Type", "Air" }, { "EQ 4 Freq", "9000" }, { "EQ 4 Gain", "2" },
    };

    const juce::String velaUri = "https://tarnwick.audio/plugins/vela-reverb";
    std::vector<Subject> subjects;
    subjects.push_back ({ "Vela Hall, defaults", velaUri, {} });
    subjects.push_back ({ "Vela Hall, heavy setting", velaUri, heavy });
    for (const char* mode : { "Hall", "Room", "Plate", "Cloud", "Chamber" })
    {
        if (juce::String (mode) != "Hall")
            subjects.push_back ({ juce::String ("Vela ") + mode, velaUri, { { "Mode", mode } } });
        subjects.push_back ({ juce::String ("Vela ") + mode + ", shimmer 50 %", velaUri, { { "Mode", mode }, { "Shimmer", "50" } } });
    }
    const size_t numVela = subjects.size();

    subjects.push_back ({ "Calf Reverb", "http://calf.sourceforge.net/plugins/Reverb", {} });
    subjects.push_back ({ "Dragonfly Hall", "https://github.com/michaelwillis/dragonfly-reverb", {} });
    subjects.push_back ({ "Dragonfly Room", "urn:dragonfly:room", {} });
    subjects.push_back ({ "Dragonfly Plate", "urn:dragonfly:plate", {} });
    subjects.push_back ({ "ZamVerb", "urn:zamaudio:ZamVerb", {} });
    subjects.push_back ({ "MDA Ambience", "http://drobilla.net/plugins/mda/Ambience", {} });
    const int calf = (int) numVela;

    // A filter keeps the table's rows but measures only the matching plug-ins.
    const juce::String filter = argc > 4 ? argv[4] : "";
    const auto wanted = [&] (size_t k) { return filter.isEmpty() || subjects[k].label.contains (filter); };

    Host host (argv[1]);

    const int length = (int) (seconds * rate);
    juce::AudioBuffer<float> input (2, length);
    input.copyFrom (0, 0, testsignals::noise ((size_t) length, 1, 0.7f).data(), length);
    input.copyFrom (1, 0, testsignals::noise ((size_t) length, 2, 0.7f).data(), length);

    const int blockSizes[2] = { 32, 512 };
    std::map<int, std::vector<double>> results[2];
    for (int b = 0; b < 2; ++b)
    {
        const int blockSize = blockSizes[b];
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
        for (size_t k = 0; k < subjects.size(); ++k)
        {
            plugins.push_back (wanted (k) ? host.create (subjects[k], blockSize) : nullptr);
            if (plugins.back() != nullptr)
                measure (*plugins.back(), input, blockSize); // warm-up
            else if (wanted (k))
                std::cerr << "not available: " << subjects[k].label << " (" << subjects[k].uri << ")\n";
        }

        // Interleaved rounds: every subject once per round, so drifts hit all alike.
        for (int round = 0; round < rounds; ++round)
            for (size_t k = 0; k < subjects.size(); ++k)
                if (plugins[k] != nullptr)
                    results[b][(int) k].push_back (measure (*plugins[k], input, blockSize));
    }

    std::cout << "| Plug-in | block 32: ms CPU per s | ratio to Calf | block 512: ms CPU per s | ratio to Calf | block 32 / block 512 |\n"
              << "|---|---|---|---|---|---|\n";

    for (size_t k = 0; k < subjects.size(); ++k)
    {
        std::cout << "| " << subjects[k].label;
        double ms[2] = {};
        for (int b = 0; b < 2; ++b)
        {
            if (results[b].count ((int) k) == 0)
            {
                std::cout << " | n/a | n/a";
                continue;
            }
            ms[b] = fastest (results[b][(int) k]) * 1000.0;
            if (results[b].count (calf) == 0)
                std::cout << " | " << withSpread (results[b][(int) k]) << " | n/a";
            else
                std::cout << " | " << withSpread (results[b][(int) k]) << " | " << juce::String (ms[b] / (fastest (results[b][calf]) * 1000.0), 2);
        }
        std::cout << " | " << (k < numVela && ms[1] > 0 ? juce::String (ms[0] / ms[1], 2) : juce::String()) << " |\n";
    }

    // Memory: resident size before and after creating and preparing 16 instances.
    std::cout << "\n| Plug-in | MB resident per instance (16 instances) |\n|---|---|\n";
    for (size_t k = 0; k < subjects.size(); ++k)
    {
        if ((k > 0 && k < numVela) || ! wanted (k))
            continue;
        const double before = residentMegabytes();
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> many;
        for (int i = 0; i < 16; ++i)
            if (auto p = host.create (subjects[k], 512))
                many.push_back (std::move (p));
        if (many.empty())
            continue;
        // touch every buffer once
        for (auto& p : many)
            measure (*p, juce::AudioBuffer<float> (input.getArrayOfWritePointers(), 2, 4096), 512);
        const double after = residentMegabytes();
        std::cout << "| " << subjects[k].label.upToFirstOccurrenceOf (",", false, false) << " | "
                  << juce::String ((after - before) / (double) many.size(), 2) << " |\n";
    }
    return 0;
}
