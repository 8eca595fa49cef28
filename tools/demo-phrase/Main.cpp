// Writes the dry demo phrase that the README's demo renders: plucked notes (Karplus-Strong), a
// hand clap and a short sung-like vowel, about four seconds, stereo, 48 kHz, 24 bits.
//   vela-demo-phrase OUT.wav
#include "AudioOutput.h"

#include <iostream>
#include <random>

namespace
{
constexpr double rate = 48000.0;

void addPluck (juce::AudioBuffer<float>& out, double startSeconds, double hz, float gain, float pan, std::mt19937& rng)
{
    // A noise burst circulating in a delay line of one period, averaged: a plucked string.
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> line ((size_t) std::lround (rate / hz));
    for (auto& x : line)
        x = noise (rng);

    const int start = (int) (startSeconds * rate);
    const int length = (int) (1.6 * rate);
    size_t index = 0;
    for (int i = 0; i < length && start + i < out.getNumSamples(); ++i)
    {
        const size_t next = (index + 1) % line.size();
        const float y = line[index];
        line[index] = 0.996f * 0.5f * (line[index] + line[next]);
        index = next;
        out.addSample (0, start + i, y * gain * (1.0f - pan));
        out.addSample (1, start + i, y * gain * (1.0f + pan));
    }
}

void addClap (juce::AudioBuffer<float>& out, double startSeconds, std::mt19937& rng)
{
    // Three quick noise bursts through a band-pass, as hands clap.
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::IIRFilter filter;
    filter.setCoefficients (juce::IIRCoefficients::makeBandPass (rate, 1400.0, 1.2));
    const int start = (int) (startSeconds * rate);
    for (int i = 0; i < (int) (0.25 * rate) && start + i < out.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const double burst = t < 0.03 ? std::exp (-std::fmod (t, 0.01) * 400.0) : std::exp (-(t - 0.03) * 30.0);
        const float y = filter.processSingleSampleRaw (noise (rng)) * (float) burst * 0.9f;
        out.addSample (0, start + i, y);
        out.addSample (1, start + i, y);
    }
}

void addVowel (juce::AudioBuffer<float>& out, double startSeconds, double seconds, double hz)
{
    // A sawtooth through two formant band-passes ("ah"), with a gentle attack and release.
    juce::IIRFilter f1, f2;
    f1.setCoefficients (juce::IIRCoefficients::makeBandPass (rate, 730.0, 6.0));
    f2.setCoefficients (juce::IIRCoefficients::makeBandPass (rate, 1090.0, 8.0));
    const int start = (int) (startSeconds * rate);
    double phase = 0.0;
    for (int i = 0; i < (int) (seconds * rate) && start + i < out.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const double vibrato = 1.0 + 0.006 * std::sin (2.0 * juce::MathConstants<double>::pi * 5.5 * t);
        phase = std::fmod (phase + hz * vibrato / rate, 1.0);
        const float saw = (float) (2.0 * phase - 1.0);
        const double envelope = std::min ({ 1.0, t / 0.08, (seconds - t) / 0.25 });
        const float y = (f1.processSingleSampleRaw (saw) + 0.6f * f2.processSingleSampleRaw (saw)) * (float) envelope * 0.8f;
        out.addSample (0, start + i, y * 0.9f);
        out.addSample (1, start + i, y * 1.1f);
    }
}


constexpr const char* usage = "usage: vela-demo-phrase OUT\n"
                               "Writes the dry demo phrase (plucked notes, hand claps, a sung vowel; 4.2 s, stereo,\n"
                               "48 kHz, 24 bits) to OUT, whose extension chooses the file type (.wav, .aiff, .flac, ...).\n";
} // namespace

int main (int argc, char** argv)
{
    const juce::String argument = argc == 2 ? argv[1] : "";
    if (argument == "-h" || argument == "--help")
    {
        std::cout << usage;
        return 0;
    }
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
    const auto* format = velarender::outputFormatFor (target);
    if (argc != 2 || argument.startsWith ("-") || format == nullptr)
    {
        std::cerr << "vela-demo-phrase: " << (argc == 2 ? "unknown option or file type \"" + argument + "\"\n" : juce::String()) << usage;
        return 2;
    }

    std::mt19937 rng (2026);
    juce::AudioBuffer<float> phrase (2, (int) (4.2 * rate));
    phrase.clear();

    const double notes[] = { 261.63, 329.63, 392.0, 523.25, 392.0, 329.63 };
    for (int i = 0; i < 6; ++i)
        addPluck (phrase, 0.25 * i, notes[i], 0.5f, i % 2 == 0 ? -0.4f : 0.4f, rng);
    addClap (phrase, 1.5, rng);
    addVowel (phrase, 2.0, 1.4, 220.0);
    addClap (phrase, 3.6, rng);

    juce::String error;
    velarender::AudioOutput output (target, *format, { 2, rate, 24, false, phrase.getNumSamples() });
    if (! output.open (error) || ! output.write (phrase, phrase.getNumSamples(), error) || ! output.finish (error))
    {
        std::cerr << "vela-demo-phrase: " << error << "\n";
        return 1;
    }
    return 0;
}
