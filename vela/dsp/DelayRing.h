#pragma once

#include <cstddef>
#include <vector>

namespace vela
{

/** A power-of-two delay ring, written and read a block at a time.

    window (distance, count) points at count consecutive samples, the first of them written
    `distance` samples before the write position (distance 1 is the latest sample). The first
    `headroom` samples are mirrored past the end, so a window of up to that many samples is always
    one run of memory, whatever its position.

    reset() costs nothing: the ring counts the samples written since, and reads anything older as
    zero (a window that reaches back that far is copied, zeros first, into a scratch buffer, or
    is all zeros). */
class DelayRing
{
public:
    /** Allocates at least minimumLength samples, rounded up to a power of two. */
    void prepare (int minimumLength, int headroom);

    /** Forgets everything written so far. The write position stays where it is: where it points
        makes no difference to what is read, and the memory there is the warmest in the caches. */
    void reset() noexcept { written = 0; }

    int length() const noexcept { return mask + 1; }

    /** The samples at distance, distance - 1, ... distance - count + 1; count <= distance and
        count <= headroom. Returns scratch when some of them are older than the last reset. */
    const float* window (int distance, int count, float* scratch) const noexcept
    {
        if (distance <= written)
            return buffer.data() + ((writePos - distance) & mask);
        return windowAcrossReset (distance, count, scratch);
    }

    /** One sample at a distance from 1 to the length. */
    float at (int distance) const noexcept
    {
        return distance > written ? 0.0f : buffer[(std::size_t) ((writePos - distance) & mask)];
    }

    void write (const float* __restrict x, int count) noexcept
    {
        // Mostly the block lands in one run away from the mirrored head.
        if (writePos >= headroomSamples && writePos + count <= mask + 1)
        {
            float* __restrict to = buffer.data() + writePos;
            for (int j = 0; j < count; ++j)
                to[j] = x[j];
            advance (count);
        }
        else
            writeAcrossEnd (x, count);
    }

    // Raw access for kernels that read interpolated positions themselves.
    const float* samples() const noexcept { return buffer.data(); }
    int getMask() const noexcept { return mask; }
    int position() const noexcept { return writePos; }
    int samplesSinceReset() const noexcept { return written; }

private:
    const float* windowAcrossReset (int distance, int count, float* scratch) const noexcept;
    void writeAcrossEnd (const float* x, int count) noexcept;

    void advance (int count) noexcept
    {
        writePos = (writePos + count) & mask;
        written = written + count < mask + 1 ? written + count : mask + 1;
    }

    std::vector<float> buffer;
    std::vector<float> silence; // what a window reaching back wholly past a reset shows
    int mask = 0, headroomSamples = 0;
    int writePos = 0;
    int written = 0; // since the last reset, at most the length
};

} // namespace vela
