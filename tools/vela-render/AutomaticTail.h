#pragma once

#include <cstdint>
#include <vector>

namespace velarender
{

/** Decides where an automatic tail ends. The output has to stay quiet for 100 ms, quiet meaning
    100 dB below the loudest sample of the render so far or below -120 dBFS, whichever is reached
    first. The 100 ms are counted only from the end of the input plus the reverb's onset (its
    pre-delay and first reflections), so a tail cannot end before the reverb has begun. */
class AutomaticTail
{
public:
    static constexpr double holdSeconds = 0.1;
    static constexpr float relativeFloor = 1.0e-5f; // -100 dB below the peak
    static constexpr float absoluteFloor = 1.0e-6f; // -120 dBFS

    AutomaticTail (double sampleRate, double onsetSeconds);

    /** The input ends before output frame `frame`. */
    void inputEndsAt (std::int64_t frame) noexcept;

    /** Takes the level (largest magnitude over the channels) of the next output frame; true once
        the tail is complete with this frame. */
    bool push (float level) noexcept;

    /** The loudest level of the last 100 ms pushed. */
    float recentPeak() const noexcept;

private:
    std::int64_t onsetFrames, holdFrames;
    std::int64_t frame = 0, countFrom = INT64_MAX, quietRun = 0;
    float peak = 0.0f;
    std::vector<float> recent; // the last holdFrames levels, as a ring
};

/** Seconds after the pre-delay by which the first reflections of `mode` have all begun, at any
    size: the later of its last early-reflection tap and its build delay (where the late network
    takes its input), at the largest size. */
double firstReflectionsSeconds (int mode);

} // namespace velarender
