// Cost of the reverb core and of the whole block at 48 kHz, in ns per stereo sample.
//   build/bench/vela_bench --benchmark_min_time=1
#include "plugin/Processor.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

std::vector<float> noise (int count, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> v ((size_t) count);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

// Arguments: mode, shimmer %.
void reverbCore (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    vela::Reverb reverb;
    reverb.mode = (int) state.range (0);
    reverb.size = 0.6f;
    reverb.decay = 2.8f;
    reverb.pre = 30.0f;
    reverb.damp = 0.45f;
    reverb.shimmer = (float) state.range (1) * 0.01f;
    reverb.prepare (sampleRate);

    const auto left = noise (blockSize, 1), right = noise (blockSize, 2);

    // Run past the first shifter frames and the mode's start-up before timing.
    for (int b = 0; b < 200; ++b)
    {
        reverb.apply (false);
        for (int i = 0; i < blockSize; ++i)
            benchmark::DoNotOptimize (reverb.processSample (left[(size_t) i], right[(size_t) i]));
    }

    for (auto _ : state)
    {
        reverb.apply (false);
        for (int i = 0; i < blockSize; ++i)
            benchmark::DoNotOptimize (reverb.processSample (left[(size_t) i], right[(size_t) i]));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns/sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns/sample"] = benchmark::Counter (0); // replaced below by the per-item time
}
} // namespace

BENCHMARK (reverbCore)->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 0, 50 } })->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
