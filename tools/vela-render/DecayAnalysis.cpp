#include "DecayAnalysis.h"

namespace velarender
{

namespace
{
    /** A constant-peak band-pass section (RBJ cookbook) in double precision, transposed direct
        form II. Two in series at Q = sqrt 2 make one octave band. */
    struct BandPass
    {
        BandPass (double sampleRate, double centreHz, double q)
        {
            const double w = juce::MathConstants<double>::twoPi * centreHz / sampleRate;
            const double alpha = std::sin (w) / (2.0 * q);
            const double a0 = 1.0 + alpha;
            b0 = alpha / a0;
            b2 = -alpha / a0;
            a1 = -2.0 * std::cos (w) / a0;
            a2 = (1.0 - alpha) / a0;
        }

        double process (double x)
        {
            const double y = b0 * x + s1;
            s1 = -a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }

        double b0, b2, a1, a2, s1 = 0.0, s2 = 0.0;
    };

    // Energy per sample of all channels, after the octave band-pass at `centreHz` (none for 0).
    std::vector<double> bandEnergy (const juce::AudioBuffer<float>& signal, double sampleRate, double centreHz)
    {
        std::vector<double> energy ((size_t) signal.getNumSamples(), 0.0);
        for (int ch = 0; ch < signal.getNumChannels(); ++ch)
        {
            BandPass first (sampleRate, std::max (centreHz, 1.0), juce::MathConstants<double>::sqrt2), second = first;
            const float* data = signal.getReadPointer (ch);
            for (size_t i = 0; i < energy.size(); ++i)
            {
                const double x = centreHz > 0 ? second.process (first.process (data[i])) : (double) data[i];
                energy[i] += x * x;
            }
        }
        return energy;
    }

    std::vector<float> perMillisecond (const std::vector<double>& curveDb, double sampleRate)
    {
        std::vector<float> points;
        const double step = sampleRate / 1000.0;
        for (double i = 0; i < (double) curveDb.size(); i += step)
            points.push_back ((float) std::max (-120.0, curveDb[(size_t) i]));
        return points;
    }
} // namespace

DecayReport analyseDecay (const juce::AudioBuffer<float>& signal, double sampleRate)
{
    DecayReport report;
    report.sampleRate = sampleRate;

    float peak = 0.0f;
    for (int ch = 0; ch < signal.getNumChannels(); ++ch)
        peak = std::max (peak, signal.getMagnitude (ch, 0, signal.getNumSamples()));
    report.peakDb = peak > 0.0f ? 20.0 * std::log10 (peak) : -200.0;

    const auto broadband = bandEnergy (signal, sampleRate, 0.0);
    const double strongest = broadband.empty() ? 0.0 : *std::max_element (broadband.begin(), broadband.end());
    const auto onset = std::find_if (broadband.begin(), broadband.end(), [=] (double e) { return e >= 0.01 * strongest; }) - broadband.begin();

    for (const double centre : { 0.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 })
    {
        if (centre > 0.3 * sampleRate)
            continue;

        auto energy = centre > 0 ? bandEnergy (signal, sampleRate, centre) : broadband;
        energy.erase (energy.begin(), energy.begin() + onset);
        const auto decay = energyDecay (energy, sampleRate);

        DecayReport::Band band;
        band.centreHz = centre;
        band.rt60 = rt60 (decay, sampleRate);
        band.curveDb = perMillisecond (decay.curveDb, sampleRate);
        if (centre == 0.0)
            report.edt = decayTime (decay.curveDb, sampleRate, 0.0, -10.0);
        report.bands.push_back (std::move (band));
    }
    return report;
}

juce::String bandName (const DecayReport::Band& band)
{
    return band.centreHz == 0 ? juce::String ("broadband")
         : band.centreHz < 1000 ? juce::String ((int) band.centreHz) + " Hz"
                                : juce::String ((int) band.centreHz / 1000) + " kHz";
}

juce::String formatReport (const DecayReport& report)
{
    const auto seconds = [] (double s) { return s > 0 ? juce::String (s, 2) + " s" : juce::String ("n/a"); };

    juce::String text;
    for (const auto& band : report.bands)
        text << "  RT60 " << bandName (band).paddedRight (' ', 10) << seconds (band.rt60) << "\n";
    text << "  EDT  " << juce::String ("broadband").paddedRight (' ', 10) << seconds (report.edt) << "\n";
    text << "  peak " << juce::String ("level").paddedRight (' ', 10) << juce::String (report.peakDb, 1) << " dBFS\n";
    return text;
}

} // namespace velarender
