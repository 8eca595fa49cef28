/*
 * Runs the render command in-process against small generated WAV files in a scratch folder and
 * checks exit codes, printed text and the files left behind. A fixture writes the inputs before
 * each of its tests and deletes the folder afterwards, so outputs never carry over between tests.
 * Most tests go through run(), which captures both text streams, then read the results back with
 * load() or a fresh ReverbProcessor. The decay analysis is also tested alone on synthetic noise
 * whose decay time is known in advance.
 */
#include "AudioFiles.h"
#include "DecayAnalysis.h"
#include "OfflineRenderer.h"
#include "ParameterSettings.h"
#include "RenderCommand.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace testsignals;

namespace
{
// A scratch folder with a stereo and a mono input, removed afterwards.
struct RenderFolder : testing::Test
{
    // The name is picked so that it does not exist yet, which keeps a leftover folder from an
    // earlier run out of the tests. The two files below are built from this member, so it has to
    // stay declared before them.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vela-render-test", "");
    juce::File stereo = folder.getChildFile ("stereo.wav");
    juce::File mono = folder.getChildFile ("mono.wav");

    // The stereo input is 24000 frames at 48 kHz, so 0.5 s, in 32 bits; the mono one is 12000
    // frames at 44.1 kHz in 24 bits. Tests below compute expected lengths from these numbers. The
    // two stereo channels use different noise seeds, so swapped or duplicated channels would show.
    void SetUp() override
    {
        folder.createDirectory();
        juce::String error;
        juce::AudioBuffer<float> audio (2, 24000);
        const auto l = noise (24000, 1), r = noise (24000, 2);
        audio.copyFrom (0, 0, l.data(), 24000);
        audio.copyFrom (1, 0, r.data(), 24000);
        ASSERT_TRUE (render::writeWav (stereo, audio, 48000, 32, error)) << error;
        juce::AudioBuffer<float> one (1, 12000);
        one.copyFrom (0, 0, l.data(), 12000);
        ASSERT_TRUE (render::writeWav (mono, one, 44100, 24, error)) << error;
    }

    // GoogleTest calls this even when an assertion in SetUp or in the test body failed, so the
    // folder does not outlive a broken test.
    void TearDown() override { folder.deleteRecursively(); }

    struct Result
    {
        int code;
        std::string out, err;
    };

    // Takes the arguments by value because --quiet is appended here; the caller's list stays as it
    // was for its failure messages. An empty list therefore reaches the command as --quiet alone.
    Result run (juce::StringArray args)
    {
        args.add ("--quiet");
        std::ostringstream out, err;
        const int code = render::runRenderCommand (args, out, err);
        return { code, out.str(), err.str() };
    }

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    // Directory iteration has no guaranteed order, so the names are sorted to make two listings
    // comparable. It covers the top level only, and names, not contents.
    juce::StringArray listing() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }
};

// A failed read is reported with EXPECT because ASSERT can't be used in a function that returns a
// value. The caller then gets an empty buffer, so it should check the size before reading samples.
juce::AudioBuffer<float> load (const juce::File& f)
{
    juce::String error;
    auto audio = render::readAudio (f, error);
    EXPECT_TRUE (audio.has_value()) << error;
    return audio ? audio->buffer : juce::AudioBuffer<float>();
}
} // namespace

TEST_F (RenderFolder, RendersExactlyAsTheProcessorDoes)
{
    const auto result = run ({ stereo.getFullPathName(), "-o", path ("out.wav"), "--block", "256", "--tail", "0.5", "decay=4", "mode=Plate", "shimmer=30" });
    ASSERT_EQ (result.code, 0) << result.err;

    // The same through the processor directly, in the same blocks.
    ReverbProcessor processor;
    // The host value is normalised: with five modes, index 1 (Plate) is 1 / 4 = 0.25. The preset
    // is loaded before decay and shimmer are set, since loading it later could replace them.
    processor.parameters.getParameter ("mode")->setValueNotifyingHost (0.25f);
    processor.loadModePreset (1);
    render::setParameter (processor, "decay", 4);
    render::setParameter (processor, "shimmer", 30);
    processor.prepareToPlay (48000, 256);
    const auto input = load (stereo);
    juce::AudioBuffer<float> expected (2, 24000 + 24000);
    // A new AudioBuffer holds undefined samples. The second 24000 frames are the 0.5 s tail and
    // must be silent input, so clear before copying.
    expected.clear();
    expected.copyFrom (0, 0, input, 0, 0, 24000);
    expected.copyFrom (1, 0, input, 1, 0, 24000);
    juce::MidiBuffer midi;
    for (int start = 0; start < expected.getNumSamples(); start += 256)
    {
        // This block refers to the memory of expected, so processBlock writes its result in place.
        // 48000 frames make 187 full blocks and a last one of 128, which the min provides.
        juce::AudioBuffer<float> block (expected.getArrayOfWritePointers(), 2, start, std::min (256, expected.getNumSamples() - start));
        processor.processBlock (block, midi);
    }

    const auto rendered = load (folder.getChildFile ("out.wav"));
    ASSERT_EQ (rendered.getNumSamples(), expected.getNumSamples());
    // Equality is exact, so the output depth used without --bits has to carry each float
    // unchanged. A different block size or setup order on either side could also break it.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_EQ (rendered.getSample (ch, i), expected.getSample (ch, i)) << ch << ", " << i;
}

TEST_F (RenderFolder, ModePresetsComeFirstWhateverTheOrder)
{
    for (const auto& args : { juce::StringArray { "mode=Cloud", "decay=3" }, juce::StringArray { "decay=3", "mode=Cloud" } })
    {
        auto all = args;
        // No audio input or -o is given: saving a state is enough work for a successful run.
        all.addArray ({ "--save-state", path ("s.state") });
        ASSERT_EQ (run (all).code, 0);

        ReverbProcessor p;
        juce::MemoryBlock state;
        folder.getChildFile ("s.state").loadFileAsData (state);
        p.setStateInformation (state.getData(), (int) state.getSize());
        // The explicit decay must survive in both orders. Neither list sets size or high, so those
        // two show that the Cloud preset was loaded as well.
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("decay")->load(), 3.0f) << args.joinIntoString (" ");
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("mode")->load(), 3.0f);
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("size")->load(), 80.0f);
        EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("high")->load(), 16000.0f);
    }

    // A saved state is the starting point of the next render.
    ASSERT_EQ (run ({ "--state", path ("s.state"), "size=33", "--save-state", path ("t.state") }).code, 0);
    // The second command names no decay, so the 3 can only have come through s.state, left by the
    // last pass of the loop; size=33 replaces the 80 stored there.
    ReverbProcessor p;
    juce::MemoryBlock state;
    folder.getChildFile ("t.state").loadFileAsData (state);
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("decay")->load(), 3.0f);
    EXPECT_FLOAT_EQ (p.parameters.getRawParameterValue ("size")->load(), 33.0f);
}

TEST_F (RenderFolder, TailsLayoutsAndFormats)
{
    // Mono input keeps its rate and becomes stereo, or stays mono with --mono.
    ASSERT_EQ (run ({ mono.getFullPathName(), "-o", path ("m.wav"), "--tail", "0", "--bits", "16" }).code, 0);
    // load() returns samples only, so the file is opened with a reader here to see its rate and
    // bit depth.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (folder.getChildFile ("m.wav")));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->lengthInSamples, 12000);

    ASSERT_EQ (run ({ mono.getFullPathName(), "-o", path ("mm.wav"), "--tail", "1.5", "--mono" }).code, 0);
    const auto monoOut = load (folder.getChildFile ("mm.wav"));
    EXPECT_EQ (monoOut.getNumChannels(), 1);
    // 1.5 s at the file's own 44.1 kHz is 66150 frames, giving 78150 in total; a tail counted at
    // 48 kHz would be longer.
    EXPECT_EQ (monoOut.getNumSamples(), 12000 + (int) (1.5 * 44100));

    // Automatic tail: stops after 100 ms below -96 dBFS, at most 10 s.
    ASSERT_EQ (run ({ stereo.getFullPathName(), "-o", path ("a.wav"), "mode=Room" }).code, 0);
    const auto room = load (folder.getChildFile ("a.wav"));
    // 4800 frames are the 100 ms quiet stretch at 48 kHz. The lower bound shows that some audible
    // tail came before it, the upper one that the render stopped well before the 10 s limit.
    EXPECT_GT (room.getNumSamples(), 24000 + 4800);
    EXPECT_LT (room.getNumSamples(), 24000 + 3 * 48000);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT (room.getMagnitude (ch, room.getNumSamples() - 4800, 4800), render::OfflineRenderer::quietLevel);

    ASSERT_EQ (run ({ stereo.getFullPathName(), "-o", path ("c.wav"), "mode=Cloud", "decay=10" }).code, 0);
    // With a 10 s decay the tail has fallen only about 60 dB after 10 s, still above -96 dBFS, so
    // the limit ends it: 24000 + 480000 = 504000 frames.
    EXPECT_EQ (load (folder.getChildFile ("c.wav")).getNumSamples(), 24000 + 10 * 48000);

    // Several inputs: a folder, each output named after its input.
    ASSERT_EQ (run ({ stereo.getFullPathName(), mono.getFullPathName(), "-o", path ("wet"), "--tail", "0" }).code, 0);
    // With more than one input, -o names a folder, which the command creates itself.
    EXPECT_TRUE (folder.getChildFile ("wet/stereo.wav").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("wet/mono.wav").existsAsFile());
}

TEST_F (RenderFolder, ImpulseResponseAndAnalysis)
{
    // damp=0 keeps high frequencies from decaying faster, so the broadband figure can be compared
    // with decay=2. The report is expected although --analyze is not given.
    const auto result = run ({ "--impulse", path ("ir.wav"), "--rate", "44100", "mode=Hall", "decay=2", "damp=0", "mix=20", "--plot", path ("decay.png") });
    ASSERT_EQ (result.code, 0) << result.err;

    const auto ir = load (folder.getChildFile ("ir.wav"));
    EXPECT_EQ (ir.getNumChannels(), 2);
    // mix is forced to 100 %: nothing of the dry impulse at sample 0 (cos (pi/2) in float is 4e-8)
    EXPECT_NEAR (ir.getSample (0, 0), 0.0f, 1e-7f);
    // Without this check an entirely silent file would pass the one above.
    EXPECT_GT (ir.getMagnitude (0, 0, ir.getNumSamples()), 0.01f);

    const auto out = juce::String (result.out);
    // Reads the number straight after the label. If the label is missing, the remaining text is
    // empty and parses as 0, which fails the comparison.
    EXPECT_NEAR (out.fromFirstOccurrenceOf ("RT60 broadband", false, false).getDoubleValue(), 2.0, 0.2) << result.out;
    EXPECT_NE (result.out.find ("RT60 8 kHz"), std::string::npos);
    EXPECT_NE (result.out.find ("EDT"), std::string::npos);
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (folder.getChildFile ("decay.png")).isValid());
}

TEST (DecayAnalysis, RecoversAKnownDecay)
{
    // White noise falling 60 dB in T seconds, in both channels.
    for (const double T : { 0.5, 1.7, 4.0 })
    {
        const double rate = 48000;
        // One and a half decay times take the noise down 90 dB, leaving room below the 60 dB
        // point.
        const auto n = (size_t) (T * 1.5 * rate);
        auto left = noise (n, 3), right = noise (n, 4);
        juce::AudioBuffer<float> audio (2, (int) n);
        for (size_t i = 0; i < n; ++i)
        {
            // Amplitude, not energy: at t = T the exponent is -3, so the factor is 0.001, or -60
            // dB.
            const auto envelope = (float) std::pow (10.0, -3.0 * (double) i / rate / T);
            audio.setSample (0, (int) i, left[i] * envelope);
            audio.setSample (1, (int) i, right[i] * envelope);
        }

        const auto report = render::analyseDecay (audio, 0, rate);
        // The entry with centreHz 0 is the broadband one and gets the tighter limit: for T = 1.7
        // it may be off by 0.034 s, an octave band by 0.102 s.
        ASSERT_EQ (report.bands.size(), 8u);
        // Octave bands of noise fluctuate more the narrower they are.
        for (const auto& band : report.bands)
            EXPECT_NEAR (band.rt60, T, (band.centreHz == 0 ? 0.02 : 0.06) * T) << band.centreHz << " Hz, T " << T;
        // A purely exponential decay has the same slope at its start as later on, so the early
        // decay time must equal T too.
        EXPECT_NEAR (report.edt, T, 0.05 * T);
    }
}

TEST_F (RenderFolder, BadInputGivesAClearErrorAndLeavesFilesAlone)
{
    folder.getChildFile ("text.wav").replaceWithText ("not audio");
    folder.getChildFile ("bad.state").replaceWithText ("not a state");
    juce::AudioBuffer<float> three (3, 100);
    three.clear();
    juce::String error;
    ASSERT_TRUE (render::writeWav (folder.getChildFile ("three.wav"), three, 48000, 16, error));

    // message is a fragment that must occur in the error text, not the whole line.
    struct Case { juce::StringArray args; int code; const char* message; };
    // Code 1 goes with files that can't be read, used or written, code 2 with a command line that
    // is wrong in itself. The /proc path relies on Linux refusing new folders there, even to root.
    const Case cases[] = {
        { { path ("missing.wav"), "-o", path ("o.wav") }, 1, "no such file" },
        { { path ("text.wav"), "-o", path ("o.wav") }, 1, "not a WAV or AIFF file" },
        { { path ("three.wav"), "-o", path ("o.wav") }, 1, "3 channels" },
        { { stereo.getFullPathName(), "-o", path ("o.wav"), "decy=2" }, 2, "did you mean \"decay\"" },
        { { stereo.getFullPathName(), "-o", path ("o.wav"), "decay=fast" }, 2, "bad value \"fast\" for decay" },
        { { stereo.getFullPathName(), "-o", path ("o.wav"), "decay=12" }, 2, "out of range (0.2 to 10 s)" },
        { { stereo.getFullPathName(), "-o", path ("o.wav"), "mode=Cathedral" }, 2, "Room|Plate|Hall|Cloud|Chamber" },
        { { stereo.getFullPathName(), "-o", stereo.getFullPathName() }, 2, "would overwrite an input" },
        { { stereo.getFullPathName(), "-o", "/proc/vela/o.wav" }, 1, "cannot write" },
        { { stereo.getFullPathName(), "-o", path ("o.wav"), "--mono" }, 2, "--mono needs mono input" },
        { { stereo.getFullPathName(), "-o", path ("o.wav"), "--bits", "20" }, 2, "--bits takes 16, 24 or 32" },
        { { stereo.getFullPathName(), "-o", path ("o.wav"), "--frobnicate" }, 2, "unknown option --frobnicate" },
        { { stereo.getFullPathName() }, 2, "need -o OUT" },
        { { "--state", path ("bad.state"), "--save-state", path ("o.state") }, 1, "not a Vela Reverb state block" },
        { {}, 2, "nothing to do" },
    };

    // Taken after the bad files are written, so any difference later comes from the command,
    // including a partly written output.
    const auto before = listing();
    // The listing compares names only, so the case that names the input as its own output needs
    // the contents checked as well.
    const auto stereoBytes = stereo.loadFileAsString();

    for (const auto& c : cases)
    {
        const auto result = run (c.args);
        const auto what = c.args.joinIntoString (" ");
        EXPECT_EQ (result.code, c.code) << what;
        EXPECT_NE (result.err.find (c.message), std::string::npos) << what << "\n" << result.err;
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << "one line: " << result.err;
        EXPECT_EQ (listing(), before) << what;
    }
    EXPECT_EQ (stereo.loadFileAsString(), stereoBytes);
}

TEST_F (RenderFolder, HelpAndList)
{
    // run() adds --quiet here too, so help and list text must still be printed with it.
    const auto help = run ({ "--help" });
    EXPECT_EQ (help.code, 0);
    for (const char* option : { "--block", "--bits", "--mono", "--tail", "--state", "--save-state", "--impulse", "--rate", "--analyze", "--plot", "--quiet", "--list" })
        EXPECT_NE (help.out.find (option), std::string::npos) << option;

    const auto list = run ({ "--list" });
    EXPECT_EQ (list.code, 0);
    // An exact line count: adding or removing a line of --list output means updating it.
    EXPECT_EQ (std::count (list.out.begin(), list.out.end(), '\n'), 67);
    EXPECT_NE (list.out.find ("fq8t"), std::string::npos);
}
