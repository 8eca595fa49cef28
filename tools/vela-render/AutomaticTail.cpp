#include "AutomaticTail.h"

#include "vela/dsp/Reverb.h"

#include <algorithm>
#include <cmath>

namespace velarender
{

AutomaticTail::AutomaticTail (double sampleRate, double onsetSeconds)
    : onsetFrames (std::llround (onsetSeconds * sampleRate)),
      holdFrames (std::max<std::int64_t> (1, std::llround (holdSeconds * sampleRate))),
      recent ((size_t) holdFrames, 0.0f)
{
}

void AutomaticTail::inputEndsAt (std::int64_t endFrame) noexcept
{
    countFrom = endFrame + onsetFrames;
}

bool AutomaticTail::push (float level) noexcept
{
    peak = std::max (peak, level);
    recent[(size_t) (frame % holdFrames)] = level;

    const bool quiet = level < std::max (peak * relativeFloor, absoluteFloor);
    quietRun = quiet && frame >= countFrom ? quietRun + 1 : 0;
    ++frame;
    return quietRun >= holdFrames;
}

float AutomaticTail::recentPeak() const noexcept
{
    return *std::max_element (recent.begin(), recent.end());
}

double firstReflectionsSeconds (int mode)
{
    constexpr double largestSizeScale = 1.6; // the reverb's size scale at 100 %
    const auto& row = vela::Reverb::modeRow (mode);

    double latestTapMs = 0.0;
    for (int channel = 0; channel < 2; ++channel)
        for (int tap = 0; tap < vela::Reverb::numTaps; ++tap)
            latestTapMs = std::max (latestTapMs, (double) vela::Reverb::erTime (channel, tap));

    return std::max (latestTapMs * row.earlyTimeScale, (double) row.buildMs) * largestSizeScale * 0.001;
}

} // namespace velarender
