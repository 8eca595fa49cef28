/*
 * Layers translucent gradients and strokes onto a graphics context, each step painting over the
 * ones before it, so call order decides what shows. Glows go down first, then two ribbons, each
 * computed as strands swinging around the straight path between two end points. Positions are
 * fixed pixel distances from the area's edges or middle, so the shapes do not scale with it. The
 * quiet mode paints no ground, so whatever the context already holds shows through.
 */
#include "vela/ui/NeonBackdrop.h"

#include "vela/ui/Look.h"

namespace vela
{

namespace
{
    const juce::Colour violet (0xFFB45CFF);

    juce::Colour withAlpha (juce::Colour c, float alpha)
    {
        // The clamp keeps the byte conversion from wrapping; 0.18 at the quiet scale of 0.55 is
        // 0.099, which becomes 25 of 255.
        return c.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f));
    }

    // A radial glow over the whole area: full alpha in the centre, 0.3 of it at half the radius.
    void glow (juce::Graphics& g, juce::Rectangle<float> area, float cx, float cy, float r, juce::Colour colour, float a)
    {
        // Past the radius the last, transparent colour continues, so filling the whole area adds
        // nothing there.
        juce::ColourGradient gradient (withAlpha (colour, a), cx, cy, withAlpha (colour, 0.0f), cx + r, cy, true);
        gradient.addColour (0.5, withAlpha (colour, 0.3f * a));
        g.setGradientFill (gradient);
        g.fillRect (area);
    }

    // Amplitude and spread are pixel distances, cycles counts waves along the length and phase is
    // in radians. There must be at least 2 strands, since the painter divides by strands - 1.
    struct Ribbon
    {
        juce::Point<float> a, b;
        float amplitude, cycles, phase, spread, intensity;
        int strands;
    };

    void paintRibbon (juce::Graphics& g, const Ribbon& r)
    {
        const auto e = r.b - r.a;
        // The floor of 1 avoids dividing by zero when both ends coincide.
        const auto normal = juce::Point<float> (-e.y, e.x) / std::max (e.getDistanceFromOrigin(), 1.0f);
        constexpr float pi = juce::MathConstants<float>::pi;

        const auto point = [&] (int s, float t) {
            const float k = (float) s / (float) (r.strands - 1);
            // Zero at both ends and 1 in the middle, so all strands meet at the end points. In
            // float, sin (pi) comes out slightly negative, and a fractional power of that would be
            // NaN, hence the max.
            const float envelope = std::pow (std::max (std::sin (pi * t), 0.0f), 1.3f);
            // The first term is the shared wave, shifted by up to 0.9 radians across the strands;
            // the second fans them out to either side.
            const float d = std::sin (0.9f * k + 2.0f * pi * r.cycles * t + r.phase) * envelope * r.amplitude
                            + (k - 0.5f) * r.spread * envelope * (1.0f + 0.35f * std::sin (5.0f * t + 2.0f * k));
            return r.a + e * t + normal * d;
        };

        // Bands between pairs of strands.
        for (int s = 0; s + 1 < r.strands; s += 2)
        {
            // With 7 strands the pairs are 0-1, 2-3 and 4-5, and strand 6 gets no band.
            juce::Path band;
            band.startNewSubPath (point (s, 0.0f));
            for (int i = 1; i <= 120; ++i)
                band.lineTo (point (s, (float) i / 120.0f));
            for (int i = 120; i >= 0; --i)
                band.lineTo (point (s + 1, (float) i / 120.0f));
            band.closeSubPath();
            g.setGradientFill (juce::ColourGradient (withAlpha (kCyan, 0.1f * r.intensity), r.a, withAlpha (violet, 0.16f * r.intensity), r.b, false));
            g.fillPath (band);
        }

        // Lines; strands 0 and 3 are bright and glow.
        for (int s = 0; s < r.strands; ++s)
        {
            juce::Path line;
            line.startNewSubPath (point (s, 0.0f));
            for (int i = 1; i <= 160; ++i)
                line.lineTo (point (s, (float) i / 160.0f));

            const bool bright = s == 0 || s == 3;
            const auto gradient = [&] (float scale) {
                juce::ColourGradient gr (withAlpha (kCyan, (bright ? 0.9f : 0.45f) * r.intensity * scale), r.a,
                                         withAlpha (violet, (bright ? 1.0f : 0.6f) * r.intensity * scale), r.b, false);
                gr.addColour (0.45, withAlpha (violet.interpolatedWith (kCyan, 0.35f), (bright ? 1.0f : 0.5f) * r.intensity * scale));
                return gr;
            };

            if (bright)
            {
                // The wide, faint stroke goes down first so that the sharp line lies on top.
                g.setGradientFill (gradient (0.16f));
                g.strokePath (line, juce::PathStrokeType (5.0f));
            }
            g.setGradientFill (gradient (1.0f));
            g.strokePath (line, juce::PathStrokeType (bright ? 1.3f : 0.7f));
        }
    }
} // namespace

void paintNeonBackdrop (juce::Graphics& g, juce::Rectangle<float> area, bool vivid)
{
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float right = x0 + w, bottom = y0 + h;
    const float v = vivid ? 1.0f : 0.55f;

    if (vivid)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF09111A), x0, y0, juce::Colour (0xFF15122A), right, bottom, false));
        g.fillRect (area);
    }

    glow (g, area, x0 - 40, bottom - 125, 200, kCyan, 0.18f * v);
    glow (g, area, x0 + 30, bottom - 35, 230, violet, 0.32f * v);
    glow (g, area, right - 90, y0 - 40, 250, violet, 0.24f * v);
    glow (g, area, right - 300, y0 - 60, 200, kCyan, 0.08f * v);
    if (vivid)
    {
        glow (g, area, x0 + 260, bottom + 120, 520, juce::Colour (0xFF7A3CFF), 0.22f);
        glow (g, area, right + 60, y0 + h / 2, 420, violet, 0.12f);
        glow (g, area, x0 - 120, y0 + h / 2 - 80, 420, kCyan, 0.1f);
    }
    else
    {
        // Solid background is reached 2 pixels above the bottom edge. The ribbons come later, so
        // this does not fade them.
        g.setGradientFill (juce::ColourGradient (kBg.withAlpha (0.0f), 0.0f, bottom - 44, kBg, 0.0f, bottom - 2, false));
        g.fillRect (juce::Rectangle<float> (x0, bottom - 44, w, 44));
    }

    if (vivid)
    {
        paintRibbon (g, { { x0 - 50, bottom - 125 }, { x0 + 290, bottom + 40 }, 16, 0.62f, 2.5f, 56, 0.85f, 7 });
        paintRibbon (g, { { right - 520, y0 + 34 }, { right + 40, y0 + 2 }, 16, 1.0f, 0.3f, 26, 0.8f * v, 6 });
    }
    else
    {
        paintRibbon (g, { { x0 - 50, bottom - 90 }, { x0 + 186, bottom - 14 }, 10, 0.62f, 2.5f, 34, 0.85f * v, 6 });
        paintRibbon (g, { { right - 330, y0 + 34 }, { right + 40, y0 + 2 }, 11, 1.0f, 0.3f, 16, 0.8f * v, 6 });

        // Keep the logo readable.
        juce::ColourGradient vignette (kBg.withAlpha ((juce::uint8) 0xEB), x0 + 95, y0 + h / 2, kBg.withAlpha (0.0f), x0 + 95 + 135, y0 + h / 2, true);
        // This stop sits about 84 pixels out: up to there the cover only drops from 92% to 80%,
        // then it falls to nothing at 135.
        vignette.addColour (0.62, kBg.withAlpha ((juce::uint8) 0xCC));
        g.setGradientFill (vignette);
        g.fillRect (area);
    }
}

} // namespace vela
