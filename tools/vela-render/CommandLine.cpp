#include "CommandLine.h"

#include "StrictNumbers.h"

namespace velarender
{

const char* const helpText = R"(vela-render: renders audio files through Vela Reverb, exports impulse responses and measures decay.

Usage:
  vela-render IN... -o OUT [options] [ID=VALUE ...]
  vela-render --impulse OUT [--rate R] [options] [ID=VALUE ...]
  vela-render --analyze [--plot FILE.png] [--rate R] [ID=VALUE ...]
  vela-render --list | --version | --help

Inputs are recognised by their content, whatever their names: WAV (also extensible and 64-bit
float), AIFF, AIFF-C, FLAC, W64, RF64 and the other types libsndfile reads; mono or stereo,
rendered at their own sample rate, block by block, so memory does not grow with their length.
"-" reads standard input. Mono inputs give stereo output unless --mono.

The output's extension chooses its type: .wav or .wave, .aif or .aiff, .aifc, .flac, .w64, .rf64
(a WAV that could pass 4 GB is written as RF64). "-o -" writes WAV to standard output once the
render is complete. OUT is a folder when it ends in "/", when it is an existing folder, or when
there are several inputs; the folder is created if needed and each output is named after its
input. Every destination is checked (writable, not an input) before anything is rendered.

Parameters: ID=VALUE for any parameter (--list shows them), a number for continuous parameters
("decay=4.5", "fq1f=2500") and a name or index for choices ("mode=Cloud", "fq2t=Air",
"bypass=Off"). mode=X loads that mode's size, decay, pre-delay and damping (and a 16 kHz high cut
for Cloud) first, as picking the mode in the plug-in does; the other assignments then override
them, whatever their order.

Options:
  -o, --output OUT     output file or folder ("-": standard output)
  --block N            block size in samples, 1 to 65536 (default 512)
  --bits N             16 or 24 (integer), 32 or 64 (float); default 32, for FLAC 24
  --no-dither          no TPDF dither at 16 bits (on by default)
  --mono               mono in, mono out (mono inputs only)
  --tail auto|S        after the input: auto (default) renders until the output has stayed
                       100 dB below its peak, or below -120 dBFS, for 100 ms, counted from the
                       input's end plus the pre-delay and the first reflections, at most 10 s
                       (a warning says when that cuts a tail still sounding); S renders exactly
                       S seconds more (0 to 600)
  --state FILE         start from a saved state block (as a host stores it)
  --save-state FILE    write the final state block
  --impulse OUT        render the stereo impulse response (unit impulse on both inputs, mix 100 %)
  --rate R             sample rate of the impulse response, 8000 to 384000 (default 48000)
  --analyze            print RT60 per octave band (125 Hz to 8 kHz), early decay time and peak
                       level of the impulse response, or of each render's tail
  --plot FILE.png      draw the energy decay curves (implies --analyze); with several analyses
                       one plot each, FILE-NAME.png after each input (or "impulse")
  --quiet              no progress bar
  --list               list the parameters
  --version            print the version
  -h, --help           this text

Integer outputs count the samples clipped at full scale and report them ("output clipped N
samples"). Warnings go to standard error and leave the exit code alone.

Exit codes: 0 success, 1 processing or file error, 2 usage error.

Examples:
  vela-render vocal.wav -o vocal-hall.wav mode=Hall decay=3.2 mix=30
  vela-render drums/*.wav -o wet/ mode=Room --tail 1.5
  vela-render --impulse cloud-ir.wav --rate 96000 mode=Cloud shimmer=40
  vela-render --analyze --plot plate.png mode=Plate damp=70
  flac -dc take.flac | vela-render - -o take-plate.wav mode=Plate
)";

Options parseCommandLine (const juce::StringArray& args)
{
    Options o;
    bool rateGiven = false, bitsGiven = false;

    const auto value = [&args] (int& i) {
        if (i + 1 >= args.size())
            throw UsageError { args[i] + " needs a value" };
        return args[++i];
    };
    const auto whole = [] (const juce::String& text, const juce::String& option, int low, int high) {
        if (const auto number = parseWholeNumber (text, low, high))
            return (int) *number;
        throw UsageError { option + " takes a whole number from " + juce::String (low) + " to " + juce::String (high) + ", not \"" + text + "\"" };
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];

        if (a == "-h" || a == "--help")
            o.help = true;
        else if (a == "--version")
            o.version = true;
        else if (a == "-o" || a == "--output")
            o.output = value (i);
        else if (a == "--block")
            o.blockSize = whole (value (i), a, 1, 65536);
        else if (a == "--bits")
        {
            const auto text = value (i);
            const auto bits = parseWholeNumber (text, 16, 64);
            if (! bits || (*bits != 16 && *bits != 24 && *bits != 32 && *bits != 64))
                throw UsageError { "--bits takes 16 or 24 (integer), 32 or 64 (float), not \"" + text + "\"" };
            o.bits = (int) *bits;
            bitsGiven = true;
        }
        else if (a == "--no-dither")
            o.dither = false;
        else if (a == "--mono")
            o.mono = true;
        else if (a == "--tail")
        {
            const auto text = value (i);
            const auto seconds = parseNumber (text);
            if (text == "auto")
                o.tail = {};
            else if (seconds && *seconds >= 0.0 && *seconds <= 600.0)
                o.tail = { false, *seconds };
            else
                throw UsageError { "--tail takes auto or seconds from 0 to 600, not \"" + text + "\"" };
        }
        else if (a == "--state")
            o.stateIn = value (i);
        else if (a == "--save-state")
            o.stateOut = value (i);
        else if (a == "--impulse")
            o.impulse = value (i);
        else if (a == "--rate")
        {
            o.impulseRate = whole (value (i), a, 8000, 384000);
            rateGiven = true;
        }
        else if (a == "--analyze")
            o.analyze = true;
        else if (a == "--plot")
        {
            o.plot = value (i);
            o.analyze = true;
        }
        else if (a == "--quiet")
            o.quiet = true;
        else if (a == "--list")
            o.list = true;
        else if (a.startsWith ("-") && a != "-")
            throw UsageError { "unknown option " + a + " (see --help)" };
        else if (a.containsChar ('='))
            o.assignments.add (a);
        else
            o.inputs.add (a);
    }

    if (o.help || o.version || o.list)
        return o;

    const bool writesAudio = ! o.inputs.isEmpty() || o.impulse.isNotEmpty();
    if (o.inputs.isEmpty() && ! o.rendersImpulse() && o.stateOut.isEmpty())
        throw UsageError { "nothing to do: give input files, --impulse, --analyze or --save-state (see --help)" };
    if (! o.inputs.isEmpty() && o.output.isEmpty())
        throw UsageError { "input files need -o OUT" };
    if (o.inputs.isEmpty() && o.output.isNotEmpty())
        throw UsageError { "-o needs input files (use --impulse for an impulse response)" };
    if (std::count (o.inputs.begin(), o.inputs.end(), juce::String ("-")) > 1)
        throw UsageError { "standard input (\"-\") can be read only once" };
    if (o.output == "-" && o.impulse == "-")
        throw UsageError { "only one output can go to standard output" };
    if (o.plot == "-" || o.stateOut == "-" || o.stateIn == "-")
        throw UsageError { "--plot, --state and --save-state need file names, not \"-\"" };

    // Options that do not apply to what is asked.
    if (rateGiven && ! o.rendersImpulse())
        throw UsageError { "--rate applies to impulse responses; input files render at their own rate" };
    if (o.mono && o.rendersImpulse())
        throw UsageError { "--mono does not apply to impulse responses, which are stereo" };
    if (o.mono && o.inputs.isEmpty())
        throw UsageError { "--mono applies to input files" };
    if ((bitsGiven || ! o.dither) && ! writesAudio)
        throw UsageError { juce::String (bitsGiven ? "--bits" : "--no-dither") + " applies to audio outputs (input files or --impulse)" };
    if (! o.dither && o.bits != 16)
        throw UsageError { "--no-dither applies to 16-bit output (--bits 16); only 16-bit output is dithered" };
    return o;
}

} // namespace velarender
