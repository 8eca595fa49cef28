#include "DecayAnalysis.h"

namespace render
{

namespace
{
    std::vector<double> energyDecayCurveDb (const std::vector<double>& energy)
    {
        std::vector<double> edc (energy.size());
        double sum = 0.0;
        for (size_t i = energy.size(); i-- > 0;)
            edc[i] = (sum += energy[i]);

        const double total = edc.empty() ? 0.0 : edc[0];
        for (auto& e : edc)
            e = total > 0.0 && e > 0.0 ? 10.0 * std::log10 (e / total) : -300.0;
        return edc;
    }

    // Energy of the signal (all channels) after an optional octave band-pass.
    std::vector<double> bandEnergy (const juce::AudioBuffer<float>& signal, int start, double sampleRate, double centreHz)
    {
        const auto length = (size_t) std::max (0, signal.getNumSamples() - start);
        std::vector<double> energy (length, 0.0);

        for (int ch = 0; ch < signal.getNumChannels(); ++ch)
        {
            // Two band-pass sections at Q = sqrt(2): about one octave wide.
            juce::IIRFilter filters[2];
            if (centreHz > 0)
                for (auto& f : filters)
                    f.setCoefficients (juce::IIRCoefficients::makeBandPass (sampleRate, centreHz, 1.4142));

            const float* data = signal.getReadPointer (ch, start);
            for (size_t i = 0; i < length; ++i)
            {
                float x = data[i];
                if (centreHz > 0)
                    for (auto& f : filters)
                        x = f.processSingleSampleRaw (x);
                energy[i] += (double) x * x;
            }
        }
        return energy;
    }

    std::vector<float> perMillisecond (const std::vector<double>& edcDb, double sampleRate)
    {
        std::vector<float> points;
        const double step = sampleRate / 1000.0;
        for (double i = 0; i < (double) edcDb.size(); i += step)
            points.push_back ((float) std::max (-120.0, edcDb[(size_t) i]));
        return points;
    }
} // namespace

double decayTime (const std::vector<double>& edcDb, double sampleRate, double fromDb, double toDb)
{
    size_t first = edcDb.size(), last = edcDb.size();
    for (size_t i = 0; i < edcDb.size(); ++i)
    {
        if (first == edcDb.size() && edcDb[i] <= fromDb)
            first = i;
        if (edcDb[i] <= toDb)
        {
            last = i;
            break;
        }
    }

    if (first >= last || last == edcDb.size())
        return -1.0;

    // Least-squares line through the curve between the two points.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = (double) (last - first + 1);
    for (size_t i = first; i <= last; ++i)
    {
        const double t = (double) i / sampleRate;
        sx += t;
        sy += edcDb[i];
        sxx += t * t;
        sxy += t * edcDb[i];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx); // dB per second
    return slope < 0 ? -60.0 / slope : -1.0;
}

DecayReport analyseDecay (const juce::AudioBuffer<float>& signal, int startSample, double sampleRate)
{
    DecayReport report;
    report.sampleRate = sampleRate;

    float peak = 0.0f;
    for (int ch = 0; ch < signal.getNumChannels(); ++ch)
        peak = std::max (peak, signal.getMagnitude (ch, 0, signal.getNumSamples()));
    report.peakDb = peak > 0.0f ? 20.0 * std::log10 (peak) : -200.0;

    for (const double centre : { 0.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 })
    {
        if (centre > 0.3 * sampleRate)
            continue;

        const auto edc = energyDecayCurveDb (bandEnergy (signal, startSample, sampleRate, centre));
        DecayReport::Band band;
        band.centreHz = centre;
        band.rt60 = decayTime (edc, sampleRate, -5.0, -35.0);
        if (band.rt60 < 0)
            band.rt60 = decayTime (edc, sampleRate, -5.0, -25.0);
        band.curveDb = perMillisecond (edc, sampleRate);

        if (centre == 0.0)
            report.edt = decayTime (edc, sampleRate, 0.0, -10.0);

        report.bands.push_back (std::move (band));
    }
    return report;
}

juce::String formatReport (const DecayReport& report)
{
    const auto seconds = [] (double s) { return s > 0 ? juce::String (s, 2) + " s" : juce::String ("n/a"); };

    juce::String text;
    for (const auto& band : report.bands)
    {
        const auto name = band.centreHz == 0 ? juce::String ("broadband")
                          : band.centreHz < 1000 ? juce::String ((int) band.centreHz) + " Hz"
                                                 : juce::String ((int) band.centreHz / 1000) + " kHz";
        text << "  RT60 " << name.paddedRight (' ', 10) << seconds (band.rt60) << "\n";
    }
    text << "  EDT  " << juce::String ("broadband").paddedRight (' ', 10) << seconds (report.edt) << "\n";
    text << "  peak " << juce::String ("level").paddedRight (' ', 10) << juce::String (report.peakDb, 1) << " dBFS\n";
    return text;
}

juce::Image plotDecay (const DecayReport& report, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);

    const juce::Colour background (0xFF10131C), grid (0xFF2A3142), text (0xFFF7ECD2);
    g.fillAll (background);

    const auto plot = juce::Rectangle<float> (70.0f, 40.0f, (float) width - 230.0f, (float) height - 100.0f);
    size_t longest = 1;
    for (const auto& band : report.bands)
        longest = std::max (longest, band.curveDb.size());
    const double seconds = (double) longest / 1000.0;
    const double floorDb = -100.0;

    const auto x = [&] (double t) { return plot.getX() + (float) (t / seconds) * plot.getWidth(); };
    const auto y = [&] (double db) { return plot.getY() + (float) (db / floorDb) * plot.getHeight(); };

    g.setFont (14.0f);
    for (int db = 0; db >= (int) floorDb; db -= 20)
    {
        g.setColour (grid);
        g.drawHorizontalLine ((int) y (db), plot.getX(), plot.getRight());
        g.setColour (text);
        g.drawText (juce::String (db) + " dB", 0, (int) y (db) - 8, 62, 16, juce::Justification::centredRight);
    }

    const double tickStep = seconds > 8 ? 2.0 : seconds > 3 ? 1.0 : seconds > 1 ? 0.5 : 0.1;
    for (double t = 0; t <= seconds + 1e-9; t += tickStep)
    {
        g.setColour (grid);
        g.drawVerticalLine ((int) x (t), plot.getY(), plot.getBottom());
        g.setColour (text);
        g.drawText (juce::String (t, tickStep < 0.5 ? 1 : 1) + " s", (int) x (t) - 30, (int) plot.getBottom() + 6, 60, 16,
                    juce::Justification::centred);
    }

    g.setFont (18.0f);
    g.drawText ("Energy decay per octave band", plot.withHeight (30.0f).translated (0, -36), juce::Justification::centredLeft);

    for (size_t b = 0; b < report.bands.size(); ++b)
    {
        const auto& band = report.bands[b];
        const auto colour = band.centreHz == 0 ? text
                                               : juce::Colour::fromHSV ((float) (b - 1) / (float) report.bands.size() * 0.8f, 0.75f, 1.0f, 1.0f);
        juce::Path curve;
        for (size_t i = 0; i < band.curveDb.size(); ++i)
        {
            const auto point = juce::Point<float> (x ((double) i / 1000.0), y (std::max (floorDb, (double) band.curveDb[i])));
            if (i == 0)
                curve.startNewSubPath (point);
            else
                curve.lineTo (point);
        }
        g.setColour (colour);
        g.strokePath (curve, juce::PathStrokeType (band.centreHz == 0 ? 2.5f : 1.5f));

        const auto label = (band.centreHz == 0 ? juce::String ("broadband")
                            : band.centreHz < 1000 ? juce::String ((int) band.centreHz) + " Hz"
                                                   : juce::String ((int) band.centreHz / 1000) + " kHz")
                           + (band.rt60 > 0 ? "  " + juce::String (band.rt60, 2) + " s" : juce::String());
        const float ly = plot.getY() + 6.0f + (float) b * 24.0f;
        g.fillRect (plot.getRight() + 16.0f, ly + 7.0f, 18.0f, 3.0f);
        g.setFont (14.0f);
        g.drawText (label, (int) plot.getRight() + 40, (int) ly, 130, 18, juce::Justification::centredLeft);
    }
    return image;
}

} // namespace render
