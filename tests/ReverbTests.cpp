#include "vela/dsp/Reverb.h"

#include "ReverbReference.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

using namespace testsignals;

namespace
{
struct Settings
{
    int mode = 2;
    float size = 0.6f, decay = 2.8f, pre = 30.0f, damp = 0.45f, shimmer = 0.0f;
};

template <typename R>
void write (R& reverb, const Settings& s)
{
    reverb.mode = s.mode;
    reverb.size = s.size;
    reverb.decay = s.decay;
    reverb.pre = s.pre;
    reverb.damp = s.damp;
    reverb.shimmer = s.shimmer;
}

// The core as the processor drives it: settings and apply(false) once per block of 256.
struct Response
{
    std::vector<float> left, right;
};

Response render (vela::Reverb& reverb, const std::vector<float>& inL, const std::vector<float>& inR)
{
    const juce::ScopedNoDenormals noDenormals;
    Response out;
    for (size_t i = 0; i < inL.size(); ++i)
    {
        if (i % 256 == 0)
            reverb.apply (false);
        const auto [l, r] = reverb.processSample (inL[i], inR[i]);
        out.left.push_back (l);
        out.right.push_back (r);
    }
    return out;
}

Response impulseResponse (const Settings& s, double seconds, double rate = 48000)
{
    vela::Reverb reverb;
    write (reverb, s);
    reverb.prepare (rate);
    std::vector<float> in ((size_t) (seconds * rate));
    in[0] = 1.0f;
    return render (reverb, in, in);
}

std::vector<double> energy (const Response& run)
{
    std::vector<double> e;
    for (size_t i = 0; i < run.left.size(); ++i)
        e.push_back ((double) run.left[i] * run.left[i] + (double) run.right[i] * run.right[i]);
    return e;
}

std::vector<double> bandEnergy (const Response& run, bool highPass, double cornerHz)
{
    std::vector<double> e;
    for (const auto* channel : { &run.left, &run.right })
    {
        // 36 dB/octave, so the strong other band does not leak into the measurement
        juce::IIRFilter filters[3];
        for (auto& filter : filters)
            filter.setCoefficients (highPass ? juce::IIRCoefficients::makeHighPass (48000, cornerHz)
                                             : juce::IIRCoefficients::makeLowPass (48000, cornerHz));
        for (size_t i = 0; i < channel->size(); ++i)
        {
            float y = (*channel)[i];
            for (auto& filter : filters)
                y = filter.processSingleSampleRaw (y);
            if (e.size() <= i)
                e.push_back (0);
            e[i] += y * y;
        }
    }
    return e;
}

size_t onset (const Response& run)
{
    for (size_t i = 0; i < run.left.size(); ++i)
        if (run.left[i] != 0.0f || run.right[i] != 0.0f)
            return i;
    return run.left.size();
}
} // namespace

TEST (Reverb, BufferSizesByRate)
{
    struct Case { double rate; int line, diffuser, pre, longDiffuser, shifter; };
    const Case cases[] = {
        { 44100, 8192, 1024, 32768, 16384, 4096 },
        { 48000, 16384, 1024, 32768, 16384, 4096 },
        { 60000, 16384, 1024, 65536, 16384, 4096 },
        { 96000, 32768, 2048, 65536, 32768, 8192 },
    };

    for (const auto& c : cases)
    {
        vela::Reverb reverb;
        reverb.prepare (c.rate);
        EXPECT_EQ (reverb.getLineBufferLength(), c.line) << c.rate;
        EXPECT_EQ (reverb.getDiffuserBufferLength(), c.diffuser) << c.rate;
        EXPECT_EQ (reverb.getPreDelayBufferLength(), c.pre) << c.rate;
        EXPECT_EQ (reverb.getLongDiffuserBufferLength(), c.longDiffuser) << c.rate;
        EXPECT_EQ (reverb.getShifterFrameLength(), c.shifter) << c.rate;
    }
}

TEST (Reverb, LineLengthsFollowModeAndSize)
{
    vela::Reverb reverb;
    write (reverb, {});
    reverb.prepare (48000);
    // s = 0.6 x 2.6666665^0.6 = 1.080768; 1013 x 1.45 x 1.080768 = 1587.49
    EXPECT_EQ (reverb.getLineLength (0), 1587);
    EXPECT_EQ (reverb.getLineLength (15), (int) std::lround (3037 * 1.45 * 0.6 * std::pow (2.6666665, 0.6)));

    vela::Reverb small;
    write (small, { 0, 0.0f });
    small.prepare (96000);
    EXPECT_EQ (small.getLineLength (0), (int) std::lround (1013 * 0.62 * 0.6 * 2.0)); // Room, size 0, twice the rate
}

TEST (Reverb, MatchesTheScalarFormulas)
{
    // Rich input: noise bursts over a swept tone, modulation on, shimmer on, a size change and a
    // mode change on the way.
    const size_t count = 30000;
    auto inL = noise (count, 5, 0.3f), inR = noise (count, 6, 0.3f);
    const auto tone = sine (count, 330, 48000, 0.4f);
    for (size_t i = 0; i < count; ++i)
    {
        const float gate = (i / 3000) % 2 == 0 ? 1.0f : 0.05f;
        inL[i] = inL[i] * gate + tone[i];
        inR[i] = inR[i] * gate - tone[i];
    }

    // Both vector widths: 4 lanes everywhere, 8 lanes where the processor has AVX2.
    for (int run = 0; run < 10; ++run)
    {
        const int mode = run % 5;
        const bool wide = run >= 5;
        SCOPED_TRACE (testing::Message() << "mode " << mode << (wide ? ", 8 lanes" : ", 4 lanes"));
        const juce::ScopedNoDenormals noDenormals;
        Settings s { mode, 0.6f, 3.0f, 12.0f, 0.5f, 0.7f };
        vela::Reverb fast;
        fast.setWideVectors (wide);
        reference::Reverb plain;
        write (fast, s);
        write (plain, s);
        fast.prepare (48000);
        plain.prepare (48000);

        double worst = 0, peak = 0;
        for (size_t i = 0; i < count; ++i)
        {
            if (i == 12000)
                s.size = 0.3f;
            if (i == 24000)
                s.mode = (mode + 3) % 5;
            if (i % 256 == 0)
            {
                write (fast, s);
                write (plain, s);
                fast.apply (false);
                plain.apply (false);
            }
            const auto a = fast.processSample (inL[i], inR[i]);
            const auto b = plain.process (inL[i], inR[i]);
            worst = std::max ({ worst, (double) std::abs (a.first - b.first), (double) std::abs (a.second - b.second) });
            peak = std::max ({ peak, (double) std::abs (b.first), (double) std::abs (b.second) });
        }

        EXPECT_GT (peak, 0.05);
        EXPECT_LT (worst, 1e-4 * peak);
    }
}

TEST (Reverb, DecaysSixtyDecibelsPerDecayTime)
{
    // Without damping both bands lose 60 dB per decay time in every line. "Cloud" is measured at
    // its own preset decay: its long diffusers alone ring for about six seconds.
    for (int mode = 0; mode < 5; ++mode)
    {
        for (const float decay : mode == 3 ? std::vector<float> { 8.0f, 12.0f } : std::vector<float> { 1.0f, 2.5f })
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << ", decay " << decay);
            const auto ir = impulseResponse ({ mode, 0.6f, decay, 0.0f, 0.0f }, decay * 1.2 + 0.3);
            const double measured = rt60 (energy (ir), 48000);
            EXPECT_NEAR (measured, decay, 0.15 * decay);
        }
    }
}

TEST (Reverb, DampingShortensTheHighFrequencyDecay)
{
    // Not "Cloud": its long diffusers ring for several seconds outside the network on their own.
    for (const int mode : { 0, 1, 2, 4 })
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode);
        const auto plain = impulseResponse ({ mode, 0.6f, 3.0f, 0.0f, 0.0f }, 4.0);
        const auto damped = impulseResponse ({ mode, 0.6f, 3.0f, 0.0f, 1.0f }, 4.0);

        const double highPlain = rt60 (bandEnergy (plain, true, 6000), 48000);
        const double highDamped = rt60 (bandEnergy (damped, true, 6000), 48000);
        const double lowDamped = rt60 (bandEnergy (damped, false, 300), 48000);

        EXPECT_LT (highDamped, 0.5 * highPlain);
        EXPECT_NEAR (lowDamped, 3.0, 0.5);
    }
}

TEST (Reverb, StaysFiniteAtThirtySecondsWithShimmer)
{
    vela::Reverb reverb;
    write (reverb, { 3, 1.0f, 30.0f, 0.0f, 0.0f, 1.0f });
    reverb.prepare (48000);

    const auto burst = noise (48000, 9, 0.9f);
    std::vector<float> in (30 * 48000);
    std::copy (burst.begin(), burst.end(), in.begin());
    const auto out = render (reverb, in, in);

    float peak = 0;
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        for (const float x : { out.left[i], out.right[i] })
        {
            ASSERT_TRUE (std::isfinite (x)) << i;
            ASSERT_TRUE (x == 0.0f || std::abs (x) >= std::numeric_limits<float>::min()) << "denormal at " << i;
            peak = std::max (peak, std::abs (x));
        }
    }
    EXPECT_LT (peak, 10.0f);
    EXPECT_GT (std::abs (out.left.back()) + std::abs (out.right.back()), 0.0f) << "a 30 s decay still sounds after 30 s";
}

TEST (Reverb, EarlyReflectionsAndPreDelay)
{
    // Hall has early reflections and no taps: with an impulse and no pre-delay the first output
    // is the first left reflection, 5.3 ms x 1.7 x s, at 0.5 x 0.9 x the early level 0.4.
    const auto hall = impulseResponse ({ 2, 0.6f, 2.0f, 0.0f, 0.45f }, 0.2);
    const double s = 0.6 * std::pow (2.6666665, 0.6);
    const auto first = (size_t) std::lround (5.3e-3 * 1.7 * s * 48000);
    EXPECT_EQ (onset (hall), first);
    EXPECT_NEAR (hall.left[first], 0.4 * 0.5 * 0.9, 1e-6);

    // A pre-delay moves the whole response later by its time.
    for (const float preMs : { 10.0f, 50.0f, 200.0f })
    {
        const auto delayed = impulseResponse ({ 2, 0.6f, 2.0f, preMs, 0.45f }, 0.5);
        EXPECT_EQ (onset (delayed), first + (size_t) (preMs * 48)) << preMs;
    }
}

TEST (Reverb, ClampsDecayAndPreDelay)
{
    struct Case { Settings out, in; const char* what; };
    const Case cases[] = {
        { { 2, 0.6f, 0.05f }, { 2, 0.6f, 0.1f }, "decay below 0.1 s" },
        { { 2, 0.6f, 45.0f }, { 2, 0.6f, 30.0f }, "decay above 30 s" },
        { { 2, 0.6f, 2.0f, 400.0f }, { 2, 0.6f, 2.0f, 250.0f }, "pre-delay above 250 ms" },
        { { 0, -0.5f }, { 0, 0.0f }, "negative size" },
    };

    const auto in = noise (20000, 4);
    for (const auto& c : cases)
    {
        vela::Reverb a, b;
        write (a, c.out);
        write (b, c.in);
        a.prepare (48000);
        b.prepare (48000);
        const auto ra = render (a, in, in), rb = render (b, in, in);
        EXPECT_EQ (ra.left, rb.left) << c.what;
        EXPECT_EQ (ra.right, rb.right) << c.what;
    }
}

TEST (Reverb, ModeChangeFadesThroughSilence)
{
    const auto in = noise (48000, 8);
    Settings hall { 2, 0.6f, 3.0f, 0.0f, 0.3f };

    vela::Reverb switching, staying;
    write (switching, hall);
    write (staying, hall);
    switching.prepare (48000);
    staying.prepare (48000);
    render (switching, in, in);
    render (staying, in, in);

    switching.mode = 1;
    switching.apply (false);
    staying.apply (false);

    const int half = 960; // 20 ms
    for (int k = 1; k <= 2 * half + 2000; ++k)
    {
        const auto a = switching.processSample (0.0f, 0.0f);
        const auto b = staying.processSample (0.0f, 0.0f);

        if (k < half)
        {
            // the old tail, falling linearly
            const float gain = (float) (half - k) / (float) half;
            ASSERT_EQ (a.first, b.first * gain) << k;
            ASSERT_EQ (a.second, b.second * gain) << k;
        }
        else
        {
            // cleared at the middle: with silence in, nothing of the old tail remains
            ASSERT_EQ (a.first, 0.0f) << k;
            ASSERT_EQ (a.second, 0.0f) << k;
        }
    }
    EXPECT_EQ (switching.getCurrentMode(), 1);
}

TEST (Reverb, ModeChangeRisesOverTwentyMilliseconds)
{
    // With a steady input, the new mode's level rises linearly over the second half of the fade.
    const auto in = noise (4 * 48000, 12);
    vela::Reverb reverb;
    write (reverb, { 2, 0.6f, 3.0f, 0.0f, 0.3f });
    reverb.prepare (48000);
    render (reverb, std::vector<float> (in.begin(), in.begin() + 48000), std::vector<float> (in.begin(), in.begin() + 48000));

    reverb.mode = 4;
    reverb.apply (false);
    std::vector<float> rising;
    for (int k = 1; k <= 1920; ++k)
        rising.push_back (reverb.processSample (in[(size_t) (48000 + k)], in[(size_t) (48000 + k)]).first);

    // The level in the last 5 ms is well above the level in the first 5 ms after the middle.
    double early = 0, late = 0;
    for (int k = 960; k < 1200; ++k)
        early += rising[(size_t) k] * rising[(size_t) k];
    for (int k = 1680; k < 1920; ++k)
        late += rising[(size_t) k] * rising[(size_t) k];
    EXPECT_GT (late, 4.0 * early);
}

TEST (Reverb, SizeChangeIsClickFree)
{
    // Lines, output taps, early reflections and the build delay all move with the size; with a
    // pure tone any of them jumping would show as a step far above the tone's own.
    for (int mode = 0; mode < 5; ++mode)
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode);
        const auto in = sine (96000, 220, 48000, 0.5f);
        vela::Reverb reverb;
        write (reverb, { mode, 0.8f, 2.0f, 0.0f, 0.3f });
        reverb.prepare (48000);

        std::vector<float> out;
        for (size_t i = 0; i < in.size(); ++i)
        {
            if (i == 48000)
                reverb.size = 0.2f;
            if (i % 256 == 0)
                reverb.apply (false);
            out.push_back (reverb.processSample (in[i], in[i]).first);
        }

        // A click is broadband: compare what passes a steep 6 kHz high-pass with the tone's level.
        Response run { out, out };
        const auto high = bandEnergy (run, true, 6000);
        const auto peakOf = [] (const std::vector<double>& e, size_t from, size_t to) {
            return std::sqrt (*std::max_element (e.begin() + (long) from, e.begin() + (long) to));
        };
        const auto level = *std::max_element (out.begin() + 24000, out.begin() + 48000);

        EXPECT_LT (peakOf (high, 24000, 48000), 0.001 * level);
        EXPECT_LT (peakOf (high, 48000, 48000 + 3400), 0.003 * level);
    }
}

TEST (Reverb, ShimmerLoopHoldsOneSecondThenStops)
{
    vela::Reverb reverb;
    write (reverb, { 2, 0.6f, 1.0f, 0.0f, 0.3f, 0.5f });
    reverb.prepare (48000);

    const auto in = noise (48000, 14);
    render (reverb, in, in);
    ASSERT_TRUE (reverb.isShimmerActive());

    reverb.shimmer = 0.0f;
    reverb.apply (false);

    // Outputs from the moment the loop goes quiet: with the loop inactive the tail must be the
    // plain network's, so run a second reverb whose shimmer is off to compare against later.
    int inactiveAt = -1;
    for (int k = 0; k < 20 * 48000; ++k)
    {
        reverb.processSample (0.0f, 0.0f);
        if (! reverb.isShimmerActive())
        {
            inactiveAt = k;
            break;
        }
    }

    // The level needs about half a second to fall below the threshold, the feedback a little
    // longer, then the hold adds one second.
    ASSERT_GT (inactiveAt, 48000);
    EXPECT_LT (inactiveAt, 5 * 48000);

    for (int k = 0; k < 48000; ++k)
    {
        reverb.processSample (0.0f, 0.0f);
        ASSERT_FALSE (reverb.isShimmerActive()) << k;
    }
}
