#include "vela/dsp/AllPassChain.h"

#include <algorithm>

namespace vela
{

namespace
{
    template <size_t stages>
    VELA_INLINE void run (std::array<DelayRing, stages>& rings, const std::array<int, stages>& delays,
                          float* __restrict x, int count, float g) noexcept
    {
        constexpr int maxBlock = 64;
        alignas (32) float written[maxBlock];
        alignas (32) float scratch[maxBlock];

        for (size_t k = 0; k < stages; ++k)
        {
            for (int start = 0; start < count;)
            {
                const int piece = std::min (delays[k], count - start);
                const float* __restrict z = rings[k].window (delays[k], piece, scratch);
                float* __restrict y = x + start;

                for (int j = 0; j < piece; ++j)
                {
                    const float v = y[j] + g * z[j];
                    written[j] = v;
                    y[j] = z[j] - g * v;
                }

                rings[k].write (written, piece);
                start += piece;
            }
        }
    }
} // namespace

template <int stages>
void AllPassChain<stages>::prepare (int ringLength)
{
    for (auto& ring : rings)
        ring.prepare (ringLength, maxBlock);
}

template <int stages>
void AllPassChain<stages>::reset() noexcept
{
    for (auto& ring : rings)
        ring.reset();
}

template <int stages>
void AllPassChain<stages>::process (float* x, int count, float coefficient, bool wideVectors) noexcept
{
   #if VELA_AVX2_PATH
    if (wideVectors)
    {
        processAvx2 (x, count, coefficient);
        return;
    }
   #endif
    (void) wideVectors;
    processPortable (x, count, coefficient);
}

template <int stages>
void AllPassChain<stages>::processPortable (float* x, int count, float coefficient) noexcept
{
    run (rings, delays, x, count, coefficient);
}

#if VELA_AVX2_PATH
template <int stages>
VELA_AVX2 void AllPassChain<stages>::processAvx2 (float* x, int count, float coefficient) noexcept
{
    run (rings, delays, x, count, coefficient);
}
#endif

template class AllPassChain<4>;
template class AllPassChain<6>;

} // namespace vela
