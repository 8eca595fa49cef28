#include "vela/dsp/DelayRing.h"

#include <algorithm>
#include <cassert>

namespace vela
{

void DelayRing::prepare (int minimumLength, int headroom)
{
    int length = 1;
    while (length < minimumLength)
        length <<= 1;

    mask = length - 1;
    headroomSamples = headroom;
    buffer.assign ((size_t) (length + headroom), 0.0f);
    silence.assign ((size_t) headroom, 0.0f);
    writePos = 0;
    reset();
}

const float* DelayRing::windowAcrossReset (int distance, int count, float* scratch) const noexcept
{
    assert (count <= distance && count <= headroomSamples && distance <= length());

    const int stale = std::min (distance - written, count);
    if (stale == count)
        return silence.data();

    const int start = (writePos - distance) & mask;
    std::fill_n (scratch, stale, 0.0f);
    std::copy_n (buffer.data() + ((start + stale) & mask), count - stale, scratch + stale);
    return scratch;
}

void DelayRing::writeAcrossEnd (const float* x, int count) noexcept
{
    assert (count <= length());

    const int length = mask + 1;
    const int first = std::min (count, length - writePos);
    float* const data = buffer.data();
    std::copy_n (x, first, data + writePos);
    std::copy_n (x + first, count - first, data);

    // Keep the mirror of the first samples in step.
    if (writePos < headroomSamples)
        std::copy_n (data + writePos, std::min (writePos + first, headroomSamples) - writePos, data + length + writePos);
    if (count > first)
        std::copy_n (data, std::min (count - first, headroomSamples), data + length);

    advance (count);
}

} // namespace vela
