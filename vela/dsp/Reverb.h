#pragma once

#include "vela/dsp/OctaveUp.h"

// The 16-line step has an AVX2 version, chosen at run time, on x86-64 with GCC or Clang.
#if defined (__x86_64__) && defined (__GNUC__)
 #define VELA_AVX2_PATH 1
#else
 #define VELA_AVX2_PATH 0
#endif

#include <array>
#include <utility>
#include <vector>

namespace vela
{

/** The stereo reverberator that turns the dry input into the wet signal.

    Signal order: a stereo pre-delay with eight early-reflection taps per side, a "build" delay,
    six long all-pass diffusers per side ("Cloud" only), four short input all-passes per side, and
    a 16-line feedback delay network with per-line sine modulation (four-point cubic Hermite
    reads), frequency-dependent decay (a one-pole damping filter blends each line between its
    low- and high-frequency loss for 60 dB per decay time) and a 16-point Walsh-Hadamard feedback
    matrix. The shimmer loop shifts the late output up an octave (OctaveUp), diffuses it and
    feeds it back crosswise into the input diffusers.

    A mode change fades the wet output through silence over 40 ms and clears the network at the
    middle; a size change cross-fades the line lengths, the output taps, the early reflections and
    the build delay over 60 ms, so turning the size never clicks. Every buffer is a power-of-two
    ring addressed with a mask; nothing allocates after prepare(). */
class Reverb
{
public:
    static constexpr int numLines = 16;
    static constexpr int numTaps = 8;
    static constexpr int numDiffusers = 4;
    static constexpr int numLongDiffusers = 6;

    /** One mode's constants: line scale, early level, early time scale, diffusion coefficient,
        diffuser scale, build (ms), modulation depth (samples at 48 kHz), high-decay base and
        tap level. */
    struct ModeRow
    {
        float lineScale, earlyLevel, earlyTimeScale, diffusion, diffuserScale, buildMs, modDepth, highDecayBase, tapLevel;
    };

    static const ModeRow& modeRow (int mode) noexcept;
    static float erTime (int channel, int index) noexcept; // ms
    static float erGain (int channel, int index) noexcept;
    static float lateGainFor (int mode) noexcept;

    Reverb();

    void prepare (double sampleRate);
    void reset() noexcept;
    void apply (bool force) noexcept;
    std::pair<float, float> processSample (float inL, float inR) noexcept;

    // Settings, written by the owner before apply().
    int mode = 1;
    float size = 0.5f;    // 0 to 1
    float decay = 1.8f;   // s
    float pre = 20.0f;    // ms
    float damp = 0.3f;    // 0 to 1
    float shimmer = 0.0f; // 0 to 1

    // Read-outs for tests and the display.
    int getLineLength (int line) const noexcept { return lineLength[(size_t) line]; }
    int getLineBufferLength() const noexcept { return lineMask + 1; }
    int getDiffuserBufferLength() const noexcept { return diffuserMask + 1; }
    int getPreDelayBufferLength() const noexcept { return preMask + 1; }
    int getLongDiffuserBufferLength() const noexcept { return longMask + 1; }
    int getShifterFrameLength() const noexcept { return shifterL.getFrameLength(); }
    bool isShimmerActive() const noexcept { return shimmerActive; }
    int getCurrentMode() const noexcept { return currentMode; }

    /** Uses the 8-lane (AVX2) step where the processor has it; on by default. The results equal
        the 4-lane step's within float rounding. */
    void setWideVectors (bool allowed) noexcept;

private:
    void loadModeRow (int m) noexcept;
    void processLines (float dL, float dR, float newWeight, float& lateL, float& lateR) noexcept;
    template <typename V> void processLinesWith (float dL, float dR, float newWeight, float& lateL, float& lateR) noexcept;
    template <typename V> void readLines (const int* lengths, const float* offsets, float* y) const noexcept;
   #if VELA_AVX2_PATH
    void processLinesAvx2 (float dL, float dR, float newWeight, float& lateL, float& lateR) noexcept;
   #endif
    void processShimmer (float lateL, float lateR) noexcept;

    double sampleRate = 48000.0;
    double rateRatio = 1.0;

    // 16 FDN lines, line i at lineOffsets[i]: each ring is followed by a copy of its first three
    // samples, so four neighbours always come in one load. 8 input diffusers (left 0-3, right
    // 4-7) and the two pre-delay lines.
    static constexpr int mirroredSamples = 3;
    std::vector<float> lines;
    std::vector<float> diffusers;
    std::array<std::vector<float>, 2> preDelay;

    int lineMask = 0, diffuserMask = 0, preMask = 0;
    alignas (32) std::array<int, numLines> lineOffsets {}; // i x (ring length + mirrored samples)
    int linePos = 0, diffuserPos = 0, prePos = 0;

    alignas (32) std::array<int, numLines> lineLength {};
    alignas (32) std::array<int, numLines> previousLength {};
    std::array<int, numLines> tapPosition {};
    std::array<int, numLines> previousTapPosition {};

    int crossfadeCounter = 0, crossfadeLength = 1;

    std::array<std::array<int, numDiffusers>, 2> diffuserLength {};
    std::array<std::array<int, numTaps>, 2> earlyTap {};
    std::array<std::array<int, numTaps>, 2> previousEarlyTap {};
    int buildSamples = 0, previousBuildSamples = 0;

    alignas (32) std::array<float, numLines> lowGain {};
    alignas (32) std::array<float, numLines> highRatio {};
    alignas (32) std::array<float, numLines> previousLowGain {};   // for the previous lengths,
    alignas (32) std::array<float, numLines> previousHighRatio {}; // blended in during a size fade
    alignas (32) std::array<float, numLines> dampState {};
    alignas (32) std::array<float, numLines> lfoPhase {};
    alignas (32) std::array<float, numLines> lfoIncrement {};
    alignas (32) std::array<float, numLines> lfoDepth {};
    alignas (32) std::array<float, numLines> outGainL {};
    alignas (32) std::array<float, numLines> outGainR {};
    alignas (32) std::array<float, numLines> inGain {};
    std::array<std::array<float, numTaps>, 2> earlyGain {};

    float diffusion = 0.0f, modDepthSamples = 0.0f, lastSizeScale = 0.0f;
    float preDelaySamples = 0.0f, preDelayTarget = 0.0f, smoothing = 0.0f, lateGain = 0.0f;
    float dampCoefficient = 0.0f;
    float lineScale = 0.0f, earlyLevel = 0.0f, earlyTimeScale = 0.0f, diffuserScale = 0.0f, buildMs = 0.0f,
          modDepthBase = 0.0f, highDecayBase = 0.0f, tapLevel = 0.0f;

    // "Cloud" diffusers: six per side, sharing the long-diffuser lengths with the shimmer ones
    std::array<std::array<std::vector<float>, numLongDiffusers>, 2> cloudBuffers;
    int cloudPos = 0;
    static constexpr float cloudDepth = 60.0f, cloudCoefficient = 0.8f, cloudDry = 0.15f, cloudWet = 1.0f;

    std::array<std::array<std::vector<float>, numLongDiffusers>, 2> shimmerBuffers;
    std::array<std::array<int, numLongDiffusers>, 2> longLength {};
    int longMask = 0;
    int shimmerPos = 0;

    OctaveUp shifterL, shifterR;

    // Shimmer loop
    float sendL = 0.0f, sendR = 0.0f;
    bool shimmerActive = false;
    int holdCounter = 0;
    float feedbackScale = 0.9f;
    float feedbackL = 0.0f, feedbackR = 0.0f;
    std::array<float, 2> lp300 {};
    std::array<std::array<float, 2>, 2> lp4500 {};
    std::array<std::array<float, 4>, 2> lp2200 {};
    float coefficient2200 = 0.0f, coefficient300 = 0.0f, coefficient4500 = 0.0f;
    float shimmerLevel = 0.0f, shimmerSmoothing = 0.0f, shimmerNormaliser = 1.0f;
    float shimmerTarget = 0.0f;

    // Mode switching
    int currentMode = -1, pendingMode = 0, fadeCounter = 0, fadeHalf = 0;
    bool tablesInitialised = false;

    bool wideVectors = false;
};

} // namespace vela
