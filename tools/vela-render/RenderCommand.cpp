#include "RenderCommand.h"

#include "AudioInput.h"
#include "AudioOutput.h"
#include "CommandLine.h"
#include "DecayAnalysis.h"
#include "DecayPlot.h"
#include "Destinations.h"
#include "FileReplacement.h"
#include "OfflineRenderer.h"
#include "ParameterSettings.h"
#include "ProgressBar.h"

#include "plugin/StateBlock.h"

#include <ostream>

namespace velarender
{

namespace
{
    // Audio held for analysis: a render's tail, or a whole impulse response, grown as it comes.
    struct HeldAudio
    {
        explicit HeldAudio (int numChannels) : channels ((size_t) numChannels) {}

        void append (const juce::AudioBuffer<float>& block, int from, int to)
        {
            for (size_t ch = 0; ch < channels.size(); ++ch)
                channels[ch].insert (channels[ch].end(), block.getReadPointer ((int) ch) + from, block.getReadPointer ((int) ch) + to);
        }

        juce::AudioBuffer<float> view()
        {
            std::vector<float*> pointers;
            for (auto& c : channels)
                pointers.push_back (c.data());
            return { pointers.data(), (int) pointers.size(), (int) channels[0].size() };
        }

        std::vector<std::vector<float>> channels;
    };

    class Session
    {
    public:
        Session (const Options& options, std::ostream& outStream, std::ostream& errStream)
            : o (options), err (errStream), info (options.output == "-" || options.impulse == "-" ? errStream : outStream)
        {
        }

        int run (std::ostream& out)
        {
            if (o.list)
            {
                out << parameterList (processor);
                return success;
            }

            if (const int code = applySettings(); code != success)
                return code;

            auto planned = planDestinations (o);
            if (auto* error = std::get_if<PlanError> (&planned))
                return fail (error->message, error->exitCode);
            plan = std::get<DestinationPlan> (planned);

            if (const int code = checkInputs(); code != success)
                return code;

            for (const auto& d : plan.renders)
                if (const int code = renderInput (d); code != success)
                    return code;

            if (o.rendersImpulse())
                if (const int code = renderImpulse(); code != success)
                    return code;

            if (plan.stateOut != juce::File())
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                juce::String error;
                if (! replaceFileContents (plan.stateOut, state, error))
                    return fail (error, processingError);
                info << "saved state " << plan.stateOut.getFullPathName() << "\n";
            }
            return exitCode;
        }

    private:
        int fail (const juce::String& message, int code)
        {
            err << "vela-render: " << message << "\n";
            return code;
        }

        void warn (const juce::String& message) { err << "vela-render: warning: " << message << "\n"; }

        // Saved state first, then the mode's presets, then the other assignments.
        int applySettings()
        {
            std::vector<Assignment> assignments;
            for (const auto& text : o.assignments)
            {
                juce::String error;
                if (auto a = parseAssignment (processor, text, error))
                    assignments.push_back (*a);
                else
                    return fail (error, usageError);
            }

            if (o.stateIn.isNotEmpty())
            {
                const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (o.stateIn);
                juce::MemoryBlock state;
                if (! file.existsAsFile() || ! file.loadFileAsData (state))
                    return fail ("cannot read state " + file.getFullPathName(), processingError);

                if (readStateBlock (state.getData(), (int) state.getSize()) == nullptr)
                    return fail (file.getFullPathName() + " is not a Vela Reverb state block", processingError);

                processor.setStateInformation (state.getData(), (int) state.getSize());
            }

            applyAssignments (processor, assignments);
            return success;
        }

        // Every input file opens as audio the renderer takes, before anything is rendered.
        int checkInputs()
        {
            for (const auto& d : plan.renders)
            {
                if (d.input == "-")
                    continue;
                AudioInput input (d.input);
                if (const int code = checkInput (input); code != success)
                    return code;
            }
            return success;
        }

        int checkInput (const AudioInput& input)
        {
            if (! input.isOpen())
                return fail (input.getError(), processingError);
            if (input.getNumChannels() > 2)
                return fail (input.getName() + " has " + juce::String (input.getNumChannels()) + " channels; only mono and stereo are supported", processingError);
            if (input.getSampleRate() < 8000.0 || input.getSampleRate() > 768000.0)
                return fail (input.getName() + " has a sample rate of " + juce::String (input.getSampleRate()) + " Hz; vela-render takes 8 kHz to 768 kHz", processingError);
            if (o.mono && input.getNumChannels() != 1)
                return fail ("--mono needs mono input; " + input.getName() + " is stereo", usageError);
            return success;
        }

        int renderInput (const Destination& d)
        {
            AudioInput input (d.input);
            if (const int code = checkInput (input); code != success)
                return code;

            const double rate = input.getSampleRate();
            const int outputChannels = o.mono ? 1 : 2;
            OfflineRenderer renderer (processor, rate, o.blockSize, input.getNumChannels(), outputChannels);
            const auto length = input.getLengthInFrames();
            const auto maxFrames = length >= 0 ? length + renderer.maxTailFrames (o.tail) : -1;

            AudioOutput output (d.output, *d.format, { outputChannels, rate, d.bits, o.dither, maxFrames });
            juce::String error;
            if (! output.open (error))
                return fail (error, processingError);

            HeldAudio tail (outputChannels);
            RenderSummary summary;
            {
                ProgressBar progress (err, ! o.quiet, juce::File::createFileWithoutCheckingPath (input.getName()).getFileName(), rate, maxFrames);
                summary = renderer.render ([&] (juce::AudioBuffer<float>& block, int frames) { return input.read (block, frames); },
                                           [&] (const juce::AudioBuffer<float>& block, int frames, int tailStart) {
                                               if (o.analyze)
                                                   tail.append (block, tailStart, frames);
                                               return output.write (block, frames, error);
                                           },
                                           o.tail, [&] (std::int64_t done) { progress.update (done); });
            }

            for (const auto& warning : input.getWarnings())
                warn (warning);
            if (! summary.completed || ! output.finish (error))
                return fail (error, processingError);

            info << "wrote " << output.getName() << "\n";
            reportOutput (output.getName(), output.getClippedSamples(), summary);

            if (o.analyze)
                analyse (tail.view(), rate, "decay of " + (d.output == juce::File() ? juce::String ("the output") : d.output.getFileName()), d.plot);
            return success;
        }

        int renderImpulse()
        {
            setParameter (processor, "mix", 100.0f);
            OfflineRenderer renderer (processor, o.impulseRate, o.blockSize, 2, 2);

            std::optional<AudioOutput> output;
            juce::String error;
            if (plan.impulse)
            {
                output.emplace (plan.impulse->output, *plan.impulse->format,
                                AudioOutput::Settings { 2, o.impulseRate, plan.impulse->bits, o.dither, 1 + renderer.maxTailFrames (o.tail) });
                if (! output->open (error))
                    return fail (error, processingError);
            }

            HeldAudio response (2);
            bool impulseGiven = false;
            const auto summary = renderer.render (
                [&] (juce::AudioBuffer<float>& block, int frames) {
                    if (impulseGiven || frames == 0)
                        return 0;
                    impulseGiven = true;
                    block.setSample (0, 0, 1.0f);
                    block.setSample (1, 0, 1.0f);
                    return 1;
                },
                [&] (const juce::AudioBuffer<float>& block, int frames, int) {
                    if (o.analyze)
                        response.append (block, 0, frames);
                    return ! output || output->write (block, frames, error);
                },
                o.tail);

            if (! summary.completed || (output && ! output->finish (error)))
                return fail (error, processingError);
            if (output)
                info << "wrote impulse response " << output->getName() << "\n";
            reportOutput (output ? output->getName() : juce::String ("impulse response"), output ? output->getClippedSamples() : 0, summary);

            if (o.analyze)
                analyse (response.view(), o.impulseRate, "impulse response decay", plan.impulsePlot);
            return success;
        }

        // Clipping as sox reports it, and a tail cut while it still sounded.
        void reportOutput (const juce::String& name, std::int64_t clippedSamples, const RenderSummary& summary)
        {
            if (clippedSamples > 0)
                warn ("`" + name + "' output clipped " + juce::String (clippedSamples) + " samples; decrease volume (out=, mix=)?");
            if (summary.cutWhileSounding)
                warn (name + ": the automatic tail stopped at its " + juce::String ((int) processor.getTailLengthSeconds())
                      + " s limit with the reverb still sounding at " + juce::String (juce::Decibels::gainToDecibels (summary.levelAtCut, -200.0f), 1)
                      + " dBFS; use --tail SECONDS for a longer tail");
        }

        void analyse (const juce::AudioBuffer<float>& audio, double rate, const juce::String& title, const juce::File& plotFile)
        {
            if (audio.getNumSamples() == 0)
            {
                info << title << ": no tail to analyse\n";
                return;
            }
            const auto report = analyseDecay (audio, rate);
            info << title << ":\n" << formatReport (report);

            if (plotFile != juce::File())
            {
                juce::MemoryBlock png;
                {
                    juce::MemoryOutputStream stream (png, false);
                    juce::PNGImageFormat().writeImageToStream (plotDecay (report), stream);
                }
                juce::String error;
                if (replaceFileContents (plotFile, png, error))
                    info << "decay plot: " << plotFile.getFullPathName() << "\n";
                else
                    exitCode = fail (error, processingError);
            }
        }

        const Options& o;
        std::ostream& err;
        std::ostream& info;
        ReverbProcessor processor;
        DestinationPlan plan;
        int exitCode = success;
    };
} // namespace

int runRenderCommand (const juce::StringArray& arguments, std::ostream& out, std::ostream& err)
{
    Options options;
    try
    {
        options = parseCommandLine (arguments);
    }
    catch (const UsageError& e)
    {
        err << "vela-render: " << e.message << "\n";
        return usageError;
    }

    if (options.help)
    {
        out << helpText;
        return success;
    }
    if (options.version)
    {
        out << "vela-render " << VELA_VERSION << "\n";
        return success;
    }
    return Session (options, out, err).run (out);
}

} // namespace velarender
