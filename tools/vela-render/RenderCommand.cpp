#include "RenderCommand.h"

#include "AudioFiles.h"
#include "DecayAnalysis.h"
#include "OfflineRenderer.h"
#include "ParameterSettings.h"

#include <ostream>
#include <unistd.h>

namespace render
{

const char* const helpText = R"(vela-render: renders audio files through Vela Reverb, exports impulse responses and measures decay.

Usage:
  vela-render IN... -o OUT [options] [ID=VALUE ...]
  vela-render --impulse OUT.wav [--rate R] [options] [ID=VALUE ...]
  vela-render --analyze [--plot FILE.png] [ID=VALUE ...]
  vela-render --list

Inputs are WAV or AIFF, mono or stereo, rendered at their own sample rate. With one input, OUT
is a file; with several, OUT is a folder (created if needed) and each output is named after its
input with the extension .wav. Mono inputs give stereo output unless --mono.

Parameters: ID=VALUE for any parameter (--list shows them), a number for continuous parameters
("decay=4.5", "fq1f=2500") and a name or index for choices ("mode=Cloud", "fq2t=Air",
"bypass=Off"). mode=X loads that mode's size, decay, pre-delay and damping (and a 16 kHz high cut
for Cloud) first, as picking the mode in the plug-in does; the other assignments then override
them, whatever their order.

Options:
  -o, --output OUT     output file, or folder for several inputs
  --block N            block size in samples (default 512)
  --bits 16|24|32      output sample format; 32 is float (default 32)
  --mono               mono in, mono out (mono inputs only)
  --tail auto|S        after the input: auto (default) renders until the output stays below
                       -96 dBFS for 100 ms, at most 10 s; S renders exactly S seconds; 0 none
  --state FILE         start from a saved state block (as a host stores it)
  --save-state FILE    write the final state block
  --impulse OUT.wav    render the stereo impulse response (unit impulse on both inputs, mix 100 %)
  --rate R             sample rate of the impulse response (default 48000)
  --analyze            print RT60 per octave band (125 Hz to 8 kHz), early decay time and peak
                       level of the impulse response, or of each render's tail
  --plot FILE.png      draw the energy decay curves per band (implies --analyze)
  --quiet              no progress bar
  --list               list the parameters
  -h, --help           this text

Exit codes: 0 success, 1 processing or file error, 2 usage error.

Examples:
  vela-render vocal.wav -o vocal-hall.wav mode=Hall decay=3.2 mix=30
  vela-render drums/*.wav -o wet/ mode=Room --tail 1.5
  vela-render --impulse cloud-ir.wav --rate 96000 mode=Cloud shimmer=40
  vela-render --analyze --plot plate.png mode=Plate damp=70
)";

namespace
{
    struct Options
    {
        juce::Array<juce::File> inputs;
        juce::File output, stateIn, stateOut, impulse, plot;
        int blockSize = 512, bits = 32;
        double impulseRate = 48000.0;
        TailSetting tail;
        bool mono = false, analyze = false, quiet = false, list = false, help = false;
        juce::StringArray assignments;
    };

    struct UsageError
    {
        juce::String message;
    };

    Options parse (const juce::StringArray& args)
    {
        Options o;
        const auto value = [&args] (int& i) {
            if (i + 1 >= args.size())
                throw UsageError { args[i] + " needs a value" };
            return args[++i];
        };
        const auto integer = [] (const juce::String& text, const juce::String& option, int low, int high) {
            if (! text.containsOnly ("0123456789") || text.isEmpty() || text.getIntValue() < low || text.getIntValue() > high)
                throw UsageError { option + " takes a whole number from " + juce::String (low) + " to " + juce::String (high) + ", not \"" + text + "\"" };
            return text.getIntValue();
        };
        const auto cwd = juce::File::getCurrentWorkingDirectory();

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& a = args[i];

            if (a == "-h" || a == "--help")
                o.help = true;
            else if (a == "-o" || a == "--output")
                o.output = cwd.getChildFile (value (i));
            else if (a == "--block")
                o.blockSize = integer (value (i), a, 1, 65536);
            else if (a == "--bits")
            {
                o.bits = integer (value (i), a, 16, 32);
                if (o.bits != 16 && o.bits != 24 && o.bits != 32)
                    throw UsageError { "--bits takes 16, 24 or 32" };
            }
            else if (a == "--mono")
                o.mono = true;
            else if (a == "--tail")
            {
                const auto t = value (i);
                const double seconds = t.getDoubleValue();
                if (t == "auto")
                    o.tail = {};
                else if (t.containsOnly ("0123456789.") && t.isNotEmpty() && seconds <= 600.0)
                    o.tail = { false, seconds };
                else
                    throw UsageError { "--tail takes auto or seconds from 0 to 600, not \"" + t + "\"" };
            }
            else if (a == "--state")
                o.stateIn = cwd.getChildFile (value (i));
            else if (a == "--save-state")
                o.stateOut = cwd.getChildFile (value (i));
            else if (a == "--impulse")
                o.impulse = cwd.getChildFile (value (i));
            else if (a == "--rate")
                o.impulseRate = integer (value (i), a, 8000, 384000);
            else if (a == "--analyze")
                o.analyze = true;
            else if (a == "--plot")
            {
                o.plot = cwd.getChildFile (value (i));
                o.analyze = true;
            }
            else if (a == "--quiet")
                o.quiet = true;
            else if (a == "--list")
                o.list = true;
            else if (a.startsWith ("-"))
                throw UsageError { "unknown option " + a + " (see --help)" };
            else if (a.containsChar ('='))
                o.assignments.add (a);
            else
                o.inputs.add (cwd.getChildFile (a));
        }

        if (o.help || o.list)
            return o;
        if (o.inputs.isEmpty() && o.impulse == juce::File() && ! o.analyze && o.stateOut == juce::File())
            throw UsageError { "nothing to do: give input files, --impulse, --analyze or --save-state (see --help)" };
        if (! o.inputs.isEmpty() && o.output == juce::File())
            throw UsageError { "input files need -o OUT" };
        if (o.inputs.isEmpty() && o.output != juce::File())
            throw UsageError { "-o needs input files (use --impulse for an impulse response)" };
        return o;
    }

    // A progress bar on a terminal only.
    struct Progress
    {
        Progress (std::ostream& s, bool enabled, juce::String what)
            : stream (s), active (enabled && isatty (STDERR_FILENO)), label (std::move (what))
        {
        }

        ~Progress()
        {
            if (active)
                stream << "\r" << std::string (100, ' ') << "\r" << std::flush;
        }

        void operator() (double fraction, double audioSeconds)
        {
            if (! active)
                return;
            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (now - lastDraw < 100 && fraction < 1.0)
                return;
            lastDraw = now;
            const int filled = (int) (fraction * 30);
            const double elapsed = (now - start) / 1000.0;
            stream << "\r" << label.substring (0, 30).paddedRight (' ', 30) << " [" << std::string ((size_t) filled, '#')
                   << std::string ((size_t) (30 - filled), '.') << "] " << juce::String (fraction * 100, 0) << " %  "
                   << juce::String (elapsed > 0 ? audioSeconds * fraction / elapsed : 0.0, 1) << "x realtime" << std::flush;
        }

        std::ostream& stream;
        bool active;
        juce::String label;
        double start = juce::Time::getMillisecondCounterHiRes(), lastDraw = 0;
    };

    int fail (std::ostream& err, const juce::String& message, int code)
    {
        err << "vela-render: " << message << "\n";
        return code;
    }

    void analyseAndReport (const juce::AudioBuffer<float>& audio, int decayStart, double rate, const Options& o,
                           const juce::String& title, std::ostream& out, std::ostream& err, int& code)
    {
        if (decayStart >= audio.getNumSamples())
        {
            out << title << ": no tail to analyse\n";
            return;
        }
        const auto report = analyseDecay (audio, decayStart, rate);
        out << title << ":\n" << formatReport (report);

        if (o.plot != juce::File())
        {
            juce::MemoryBlock png;
            juce::MemoryOutputStream stream (png, false);
            juce::PNGImageFormat().writeImageToStream (plotDecay (report), stream);
            stream.flush();
            juce::String error;
            if (writeBytes (o.plot, png, error))
                out << "decay plot: " << o.plot.getFullPathName() << "\n";
            else
                code = fail (err, error, processingError);
        }
    }
} // namespace

int runRenderCommand (const juce::StringArray& arguments, std::ostream& out, std::ostream& err)
{
    Options o;
    try
    {
        o = parse (arguments);
    }
    catch (const UsageError& e)
    {
        return fail (err, e.message, usageError);
    }

    if (o.help)
    {
        out << helpText;
        return success;
    }

    ReverbProcessor processor;

    if (o.list)
    {
        out << parameterList (processor);
        return success;
    }

    // Parameters: saved state first, then the mode's presets, then the other assignments.
    std::vector<Assignment> assignments;
    for (const auto& text : o.assignments)
    {
        juce::String error;
        if (auto a = parseAssignment (processor, text, error))
            assignments.push_back (*a);
        else
            return fail (err, error, usageError);
    }

    if (o.stateIn != juce::File())
    {
        juce::MemoryBlock state;
        if (! o.stateIn.existsAsFile() || ! o.stateIn.loadFileAsData (state))
            return fail (err, "cannot read state " + o.stateIn.getFullPathName(), processingError);

        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("VelaReverb"))
            return fail (err, o.stateIn.getFullPathName() + " is not a Vela Reverb state block", processingError);

        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    applyAssignments (processor, assignments);

    // Check every destination before rendering anything.
    const bool severalInputs = o.inputs.size() > 1;
    juce::Array<juce::File> outputs;
    for (const auto& input : o.inputs)
    {
        const auto target = severalInputs ? o.output.getChildFile (input.getFileNameWithoutExtension() + ".wav") : o.output;
        for (const auto& other : o.inputs)
            if (target == other)
                return fail (err, "output " + target.getFullPathName() + " would overwrite an input", usageError);
        if (outputs.contains (target))
            return fail (err, "two inputs would both be written to " + target.getFullPathName(), usageError);
        outputs.add (target);
    }

    if (severalInputs && ! o.output.isDirectory() && ! o.output.createDirectory())
        return fail (err, "cannot create folder " + o.output.getFullPathName(), processingError);

    int code = success;

    for (int k = 0; k < o.inputs.size(); ++k)
    {
        juce::String error;
        const auto loaded = readAudio (o.inputs[k], error);
        if (! loaded)
            return fail (err, error, processingError);
        if (o.mono && loaded->buffer.getNumChannels() != 1)
            return fail (err, "--mono needs mono input; " + o.inputs[k].getFullPathName() + " is stereo", usageError);

        OfflineRenderer renderer (processor, loaded->sampleRate, o.blockSize);
        juce::AudioBuffer<float> rendered;
        {
            Progress progress (err, ! o.quiet, o.inputs[k].getFileName()); // cleared before the next message
            const double seconds = loaded->buffer.getNumSamples() / loaded->sampleRate;
            rendered = renderer.render (loaded->buffer, o.mono ? 1 : 2, o.tail, [&] (double f) { progress (f, seconds); });
        }

        if (! writeWav (outputs[k], rendered, loaded->sampleRate, o.bits, error))
            return fail (err, error, processingError);
        out << "wrote " << outputs[k].getFullPathName() << "\n";

        if (o.analyze && o.impulse == juce::File())
            analyseAndReport (rendered, loaded->buffer.getNumSamples(), loaded->sampleRate, o,
                              "decay of " + outputs[k].getFileName(), out, err, code);
    }

    // The impulse response: rendered when asked for, or for --analyze without inputs.
    if (o.impulse != juce::File() || (o.analyze && o.inputs.isEmpty()))
    {
        setParameter (processor, "mix", 100.0f);
        juce::AudioBuffer<float> impulse (2, 1);
        impulse.setSample (0, 0, 1.0f);
        impulse.setSample (1, 0, 1.0f);

        OfflineRenderer renderer (processor, o.impulseRate, o.blockSize);
        const auto response = renderer.render (impulse, 2, o.tail);

        if (o.impulse != juce::File())
        {
            juce::String error;
            if (! writeWav (o.impulse, response, o.impulseRate, o.bits, error))
                return fail (err, error, processingError);
            out << "wrote impulse response " << o.impulse.getFullPathName() << "\n";
        }
        if (o.analyze)
            analyseAndReport (response, 0, o.impulseRate, o, "impulse response decay", out, err, code);
    }

    if (o.stateOut != juce::File())
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        juce::String error;
        if (! writeBytes (o.stateOut, state, error))
            return fail (err, error, processingError);
        out << "saved state " << o.stateOut.getFullPathName() << "\n";
    }

    return code;
}

} // namespace render
