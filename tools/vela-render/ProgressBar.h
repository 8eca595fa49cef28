#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <iosfwd>

namespace velarender
{

/** A one-line progress bar on standard error, drawn only when that is a terminal, at most ten
    times a second: whole percent and speed against real time, or the seconds rendered when the
    length is not known (standard input). Cleared when destroyed. */
class ProgressBar
{
public:
    ProgressBar (std::ostream& stream, bool enabled, const juce::String& label, double sampleRate, std::int64_t expectedFrames);
    ~ProgressBar();

    void update (std::int64_t framesDone);

private:
    std::ostream& stream;
    bool active;
    juce::String label;
    double sampleRate;
    std::int64_t expectedFrames; // negative when unknown
    double start = juce::Time::getMillisecondCounterHiRes(), lastDraw = 0.0;
};

} // namespace velarender
