#include "ProgressBar.h"

#include <ostream>
#include <unistd.h>

namespace velarender
{

ProgressBar::ProgressBar (std::ostream& s, bool enabled, const juce::String& text, double rate, std::int64_t expected)
    : stream (s), active (enabled && isatty (STDERR_FILENO)), label (text), sampleRate (rate), expectedFrames (expected)
{
}

ProgressBar::~ProgressBar()
{
    if (active)
        stream << "\r" << std::string (100, ' ') << "\r" << std::flush;
}

void ProgressBar::update (std::int64_t framesDone)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (! active || now - lastDraw < 100.0)
        return;
    lastDraw = now;

    const double audioSeconds = (double) framesDone / sampleRate;
    const double elapsed = (now - start) / 1000.0;
    const auto speed = juce::String (elapsed > 0 ? audioSeconds / elapsed : 0.0, 1) + "x realtime";

    stream << "\r" << label.substring (0, 30).paddedRight (' ', 30) << " ";
    if (expectedFrames > 0)
    {
        const auto percent = (int) std::min<std::int64_t> (100, framesDone * 100 / expectedFrames);
        stream << "[" << std::string ((size_t) (percent * 30 / 100), '#') << std::string ((size_t) (30 - percent * 30 / 100), '.') << "] "
               << percent << " %  ";
    }
    else
    {
        stream << juce::String (audioSeconds, 1) << " s  ";
    }
    stream << speed << std::flush;
}

} // namespace velarender
