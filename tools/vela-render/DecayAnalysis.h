#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

namespace render
{

/** Decay measurements of a reverberant signal from its Schroeder backward integral (the energy
    decay curve): RT60 per octave band by a straight-line fit between -5 and -35 dB (T30, or
    -5 to -25 dB when the curve does not reach -35 dB), early decay time from 0 to -10 dB. */
struct DecayReport
{
    struct Band
    {
        double centreHz = 0;         // 0 for the broadband curve
        double rt60 = -1;            // seconds; negative when not measurable
        std::vector<float> curveDb;  // energy decay curve, one point per millisecond
    };

    std::vector<Band> bands; // broadband first, then 125 Hz to 8 kHz
    double edt = -1;         // seconds
    double peakDb = -200;    // largest sample, dBFS
    double sampleRate = 0;
};

/** Analyses `signal` from `startSample` (the start of the decay) to its end. */
DecayReport analyseDecay (const juce::AudioBuffer<float>& signal, int startSample, double sampleRate);

/** Slope fit of an energy decay curve in dB: seconds for 60 dB, from where it first falls below
    `fromDb` to where it first falls below `toDb`; negative if it never gets there. */
double decayTime (const std::vector<double>& edcDb, double sampleRate, double fromDb, double toDb);

juce::String formatReport (const DecayReport& report);

/** Draws the energy decay curves of every band. */
juce::Image plotDecay (const DecayReport& report, int width = 960, int height = 540);

} // namespace render
