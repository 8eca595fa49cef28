#pragma once

#include "EnergyDecay.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace velarender
{

/** Decay measurements of a reverberant signal: RT60 per octave band from the energy decay curve
    (EnergyDecay: Schroeder's integral with Lundeby's compensation), early decay time from 0 to
    -10 dB, and the peak level. Everything is computed in double precision without flushing small
    values, and relative to the signal's own peak, so the figures do not depend on the sample
    rate or the level. The decay starts where the signal first comes within 20 dB of its
    strongest energy. */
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

/** Analyses a signal from its first sample. */
DecayReport analyseDecay (const juce::AudioBuffer<float>& signal, double sampleRate);

juce::String formatReport (const DecayReport& report);

/** "broadband", "125 Hz", "8 kHz". */
juce::String bandName (const DecayReport::Band& band);

} // namespace velarender
