// What each stage of the block costs, in ns per stereo sample, at "Hall"'s defaults and in the heavy
// setting (shimmer 50 %, four EQ bands, duck 6 dB with a loud input), at 48 kHz in pieces of 256
// (the block's own pieces):
//   core     the reverb (pre-delay, early reflections, diffusers, lines, shimmer loop)
//   cuts     the low and high cut, as the block runs them (the sections' pipeline)
//   eq       what the active EQ bands add to that pipeline
//   width    the width's smoothing and mid/side
//   ducker   the ducker's envelope and gain
//   mix      the equal-power mix's smoothing and gains
//   shape    the block's first pass after the reverb: the pipeline with the ducker's, the mix's and
//            the width's recursions riding along, then the width's mid/side
//   output   the block's last pass: the output, the wet level and the meters
//   scope    the analysis feed
//   fft      the shimmer's two shifters' transforms (a frame of each per hop)
//   block    the whole processBlock, for the sum
// Each stage runs on the same piece again and again, its input restored before each call.
//   build/bench/vela_stage_bench [--benchmark_repetitions=15 ...]
#include "plugin/Processor.h"
#include "tests/support/ParameterAccess.h"
#include "tests/support/TestSignals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

// The benchmarks' view of the processor's stages; the processor names it its friend.
struct ReverbProcessorStages
{
    ReverbProcessor& p;
    static constexpr int piece = ReverbProcessor::pieceSize;

    void core (const float* left, const float* right) { p.readInputPiece (left, right, piece); }

    void cutsAndEq (bool withEq)
    {
        p.sections.clear();
        p.cutFilters.addTo (p.sections);
        if (withEq)
            p.eq.addTo (p.sections);
        p.sections.process (p.wetLeft.data(), p.wetRight.data(), piece, p.isa);
    }

    void width()
    {
        // The smoothing alone (its state in a local, as the block keeps it), then mid/side.
        auto smoother = p.width;
        for (size_t k = 0; k < (size_t) piece; ++k)
            p.widths[k] = smoother.next();
        p.width = smoother;
        for (size_t k = 0; k < (size_t) piece; ++k)
        {
            const float mid = (p.wetLeft[k] + p.wetRight[k]) * 0.5f;
            const float side = (p.wetLeft[k] - p.wetRight[k]) * 0.5f * p.widths[k];
            p.wetLeft[k] = mid + side;
            p.wetRight[k] = mid - side;
        }
    }

    void ducker()
    {
        auto duck = p.ducker;
        for (size_t k = 0; k < (size_t) piece; ++k)
            p.duckGains[k] = duck.process (p.keys[k]);
        p.ducker = duck;
    }

    void mix()
    {
        auto gains = p.mix;
        for (size_t k = 0; k < (size_t) piece; ++k)
            p.mixGains[k] = gains.next();
        p.mix = gains;
    }

    // The block's first pass over a piece after the reverb: the pipeline with the ducker's, the
    // mix's and the width's recursions riding along, and the width's mid/side.
    void shapePiece() { p.shapeWetPiece (piece); }

    void mixPiece (float* left, float* right)
    {
        ReverbProcessor::BlockMeters meters;
        p.mixPiece (left, right, piece, meters);
    }

    void scope() { p.feedScope (0, piece); }

    void copyWet (const std::vector<float>& left, const std::vector<float>& right)
    {
        std::copy (left.begin(), left.end(), p.wetLeft.begin());
        std::copy (right.begin(), right.end(), p.wetRight.begin());
    }
};

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int piece = ReverbProcessorStages::piece;

enum Stage { core, cuts, eq, width, ducker, mix, shape, output, scope, fft, block };

void configure (ReverbProcessor& processor, bool heavy)
{
    if (! heavy)
        return;
    setRaw (processor, "shimmer", 50);
    setRaw (processor, "duck", 6);
    const float bands[4][4] = { { 0, 800, 4, 1 }, { 1, 120, 3, 1 }, { 3, 60, 0, 2 }, { 5, 9000, 2, 1 } }; // type, Hz, dB, q
    for (int b = 0; b < 4; ++b)
    {
        const auto id = [b] (const char* suffix) { return vela::FreeEq::pid (b, suffix); };
        setRaw (processor, id ("on"), 1);
        setRaw (processor, id ("t"), bands[b][0]);
        setRaw (processor, id ("f"), bands[b][1]);
        setRaw (processor, id ("g"), bands[b][2]);
        setRaw (processor, id ("q"), bands[b][3]);
    }
}

void stageCost (benchmark::State& state, Stage stage, bool heavy)
{
    const juce::ScopedNoDenormals noDenormals;

    ReverbProcessor processor;
    configure (processor, heavy);
    processor.prepareToPlay (sampleRate, blockSize);

    // A loud noise input (the ducker's key), run long enough for every glide and the shifters'
    // first frames to settle; the stages then see the block's own state.
    const auto left = testsignals::noise (blockSize, 3, 0.8f), right = testsignals::noise (blockSize, 4, 0.8f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto runBlock = [&] {
        buffer.copyFrom (0, 0, left.data(), blockSize);
        buffer.copyFrom (1, 0, right.data(), blockSize);
        processor.processBlock (buffer, midi);
    };
    for (int b = 0; b < (int) (2.0 * sampleRate / blockSize); ++b)
        runBlock();

    ReverbProcessorStages stages { processor };
    const std::vector<float> wetLeft (left.begin(), left.begin() + piece), wetRight (right.begin(), right.begin() + piece);
    std::vector<float> outLeft ((size_t) piece), outRight ((size_t) piece);
    vela::OctaveUp shifters[2];
    for (auto& s : shifters)
    {
        s.prepare (sampleRate);
        for (int i = 0; i < s.getFrameLength(); i += piece)
            s.push (wetLeft.data(), std::min (piece, s.samplesToFrame()));
    }

    int samples = piece;
    for (auto _ : state)
    {
        switch (stage)
        {
            case core: stages.core (left.data(), right.data()); break;
            case cuts: stages.copyWet (wetLeft, wetRight); stages.cutsAndEq (false); break;
            case eq: stages.copyWet (wetLeft, wetRight); stages.cutsAndEq (true); break;
            case width: stages.copyWet (wetLeft, wetRight); stages.width(); break;
            case ducker: stages.ducker(); break;
            case mix: stages.mix(); break;
            case shape: stages.copyWet (wetLeft, wetRight); stages.shapePiece(); break;
            case output: stages.copyWet (wetLeft, wetRight); stages.mixPiece (outLeft.data(), outRight.data()); break;
            case scope: stages.scope(); break;
            case fft:
                for (auto& s : shifters)
                    s.frame();
                samples = shifters[0].getHop();
                break;
            case block: runBlock(); samples = blockSize; break;
        }
        benchmark::DoNotOptimize (processor.wetPeak.load());
    }

    // Seconds per stereo sample, printed with an SI prefix ("6n" = 6 ns).
    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * samples,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Other processes on the machine only ever add time: the fastest of the repetitions is the
// steadiest figure.
double fastest (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); }
} // namespace

int main (int argc, char** argv)
{
    // Named "stage/NAME/defaults" and "stage/NAME/heavy", in the order of the table.
    const char* names[] = { "core", "cuts", "eq", "width", "ducker", "mix", "shape", "output", "scope", "fft", "block" };
    for (const auto* setting : { "defaults", "heavy" })
        for (int stage = core; stage <= block; ++stage)
            benchmark::RegisterBenchmark ((std::string ("stage/") + names[stage] + "/" + setting).c_str(), stageCost,
                                          (Stage) stage, std::string (setting) == "heavy")
                ->Unit (benchmark::kNanosecond)
                ->ComputeStatistics ("min", fastest);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
