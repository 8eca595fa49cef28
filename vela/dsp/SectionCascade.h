#pragma once

#include "vela/dsp/Biquad.h"
#include "vela/dsp/Simd.h"

#include <array>
#include <utility>

namespace vela
{

/** A chain of second-order sections on two channels, run as a skewed pipeline.

    Sections in series wait on one another: each needs the sample the one before has just made,
    and each also waits on its own last output. Within a piece all the input is known, so the k-th
    section can work on the sample k steps behind the first one's: the updates of every section of
    both channels in one step are then independent, and run side by side in vectors (sections x
    channels). Each lane computes exactly what its section computes on its own, in the same order,
    so the output is the same bit for bit as running the sections one after the other, sample by
    sample. Nothing is delayed: the pipeline fills and drains within each piece, and the states
    go back to the sections afterwards.

    Other work that waits only on itself from sample to sample (a smoother, an envelope) can ride
    along: `step (i)` runs at the pipeline's step i, for each sample i of the piece, so that its
    waits and the pipeline's overlap. */
class SectionCascade
{
public:
    static constexpr int maxStages = 34; // the cut filters' two and eight EQ bands of four

    /** Starts a new chain. */
    void clear() noexcept { stages = 0; }

    /** Appends a stage: one section per channel, run after those added before. */
    void add (Biquad& left, Biquad& right) noexcept
    {
        if (stages < maxStages)
        {
            sections[(size_t) (2 * stages)] = &left;
            sections[(size_t) (2 * stages + 1)] = &right;
            ++stages;
        }
    }

    int size() const noexcept { return stages; }

    /** Runs both channels through every stage, in place, and `step (i)` for each sample i. Step is
        a lambda marked VELA_INLINE_LAMBDA, compiled into each instruction set's kernel. */
    template <typename Step>
    void process (float* left, float* right, int count, simd::Isa isa, Step&& step) noexcept
    {
        if (count <= 0)
            return;
        if (stages == 0)
        {
            for (int i = 0; i < count; ++i)
                step (i);
            return;
        }

        loadLanes();
        simd::dispatch (isa, [&] (auto width) VELA_INLINE_LAMBDA {
            using V = typename decltype (width)::Vector;
            constexpr int W = simd::Lanes<V>::width;
            runWithVectors<V, 1, (2 * maxStages + W - 1) / W> ((2 * stages + W - 1) / W, left, right, count, step);
        });
        storeStates();
    }

    void process (float* left, float* right, int count, simd::Isa isa) noexcept
    {
        process (left, right, count, isa, [] (int) VELA_INLINE_LAMBDA {});
    }

private:
    static constexpr int maxLanes = 2 * maxStages + 16; // room for the widest vector's padding

    void loadLanes() noexcept;
    void storeStates() noexcept;

    /** One step down the chain: lane i takes lane i - 2 of `now`; the first two (the first
        stage's, left and right) take the last two of `before` (the vector before, or the new
        input samples). */
    template <typename V, int... i>
    VELA_INLINE static V stepDown (V before, V now, std::integer_sequence<int, i...>) noexcept
    {
        constexpr int W = simd::Lanes<V>::width;
        return __builtin_shufflevector (before, now, (i < 2 ? W - 2 + i : W + i - 2)...);
    }

    template <typename V>
    VELA_INLINE static V select (typename simd::Lanes<V>::Int mask, V yes, V no) noexcept
    {
        using I = typename simd::Lanes<V>::Int;
        return (V) (((I) yes & mask) | ((I) no & ~mask));
    }

    // The pipeline with as many vectors as the lanes need.
    template <typename V, int N, int maxVectors, typename Step>
    VELA_INLINE void runWithVectors (int vectors, float* left, float* right, int count, Step& step) noexcept
    {
        if constexpr (N < maxVectors)
        {
            if (vectors > N)
                return runWithVectors<V, N + 1, maxVectors> (vectors, left, right, count, step);
        }
        runPipeline<V, N> (left, right, count, step);
    }

    /** The pipeline over N vectors of W lanes: stage k of channel c in lane 2k + c. At step t
        stage k works on sample t - k; while the pipeline fills and drains (the first and last
        stages - 1 steps), a stage without a sample of its own keeps its states. */
    template <typename V, int N, typename Step>
    VELA_INLINE void runPipeline (float* left, float* right, int count, Step& step) noexcept
    {
        using namespace simd;
        constexpr int W = Lanes<V>::width;
        using I = typename Lanes<V>::Int;
        const auto order = std::make_integer_sequence<int, W>();

        V B0[N], B1[N], B2[N], A1[N], A2[N], S1[N], S2[N], Y[N];
        I stage[N];
        for (int j = 0; j < N; ++j)
        {
            B0[j] = load<V> (b0 + j * W);
            B1[j] = load<V> (b1 + j * W);
            B2[j] = load<V> (b2 + j * W);
            A1[j] = load<V> (a1 + j * W);
            A2[j] = load<V> (a2 + j * W);
            S1[j] = load<V> (s1 + j * W);
            S2[j] = load<V> (s2 + j * W);
            Y[j] = V {};
            stage[j] = (iota<V>() + j * W) >> 1;
        }

        const int lastLane = 2 * (stages - 1), outVector = lastLane / W, outLane = lastLane % W;
        const int steps = count + stages - 1;

        for (int t = 0; t < steps; ++t)
        {
            V in {};
            if (t < count)
            {
                in[W - 2] = left[t];
                in[W - 1] = right[t];
                step (t);
            }

            V X[N];
            X[0] = stepDown (in, Y[0], order);
            for (int j = 1; j < N; ++j)
                X[j] = stepDown (Y[j - 1], Y[j], order);

            const bool filling = t < stages - 1 || t >= count;
            for (int j = 0; j < N; ++j)
            {
                const V y = B0[j] * X[j] + S1[j];
                const V next1 = B1[j] * X[j] - A1[j] * y + S2[j];
                const V next2 = B2[j] * X[j] - A2[j] * y;
                if (filling)
                {
                    const I hasSample = (stage[j] <= t) & (stage[j] > t - count);
                    S1[j] = select (hasSample, next1, S1[j]);
                    S2[j] = select (hasSample, next2, S2[j]);
                }
                else
                {
                    S1[j] = next1;
                    S2[j] = next2;
                }
                Y[j] = y;
            }

            if (t >= stages - 1)
            {
                for (int j = 0; j < N; ++j)
                {
                    if (j == outVector)
                    {
                        left[t - stages + 1] = Y[j][outLane];
                        right[t - stages + 1] = Y[j][outLane + 1];
                    }
                }
            }
        }

        for (int j = 0; j < N; ++j)
        {
            store (s1 + j * W, S1[j]);
            store (s2 + j * W, S2[j]);
        }
    }

    std::array<Biquad*, 2 * maxStages> sections {};
    int stages = 0;

    // The lanes, stage by stage, left then right: coefficients and states.
    alignas (64) float b0[maxLanes] {}, b1[maxLanes] {}, b2[maxLanes] {}, a1[maxLanes] {}, a2[maxLanes] {};
    alignas (64) float s1[maxLanes] {}, s2[maxLanes] {};
};

} // namespace vela
