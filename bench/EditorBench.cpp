// Cost of the editor on the message thread: painting the EQ graph with eight active bands, its
// spectrum analysis with three rings, all software-rendered at 100 %.
//   xvfb-run -a build/bench/vela_editor_bench
#include "plugin/Processor.h"
#include "vela/ui/FreeEqGraph.h"

#include "../tests/WindowManagerAtoms.h"

#include <benchmark/benchmark.h>

namespace
{
void setRaw (ReverbProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void fillScope (ReverbProcessor& processor)
{
    juce::Random random (5);
    for (int ring = 0; ring < 3; ++ring)
        for (int i = 0; i < vela::Scope::size; ++i)
            processor.scope.write (ring, i, random.nextFloat() - 0.5f);
}

struct GraphSetup
{
    GraphSetup()
    {
        fillScope (processor);
        graph.setSize (1022, 250);
        graph.overlays.push_back ({ 0, juce::Colour (0xFFC77DFF), [] { return true; }, [] { return juce::String ("REVERB"); } });
        const int types[] = { 3, 1, 0, 0, 0, 0, 2, 5 };
        for (int b = 0; b < 8; ++b)
        {
            setRaw (processor, vela::FreeEq::pid (b, "t"), (float) types[b]);
            setRaw (processor, vela::FreeEq::pid (b, "f"), 40.0f * std::pow (2.0f, (float) b));
            setRaw (processor, vela::FreeEq::pid (b, "g"), b % 2 == 0 ? 4.0f : -3.0f);
            setRaw (processor, vela::FreeEq::pid (b, "q"), 1.5f);
            setRaw (processor, vela::FreeEq::pid (b, "on"), 1.0f);
        }
        graph.focusBand = graph.hoverBand = 4;
        for (int i = 0; i < 12; ++i)
            graph.compute();
    }

    ReverbProcessor processor;
    vela::FreeEqGraph graph { processor.parameters, processor.scope, [] { return 48000.0; }, "fq" };
};

void eqGraphPaint (benchmark::State& state)
{
    GraphSetup setup;
    juce::Image image (juce::Image::ARGB, 1022, 250, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        setup.graph.paintEntireComponent (g, true);
    }
}
BENCHMARK (eqGraphPaint)->Unit (benchmark::kMillisecond);

void eqGraphCompute (benchmark::State& state)
{
    GraphSetup setup;
    for (auto _ : state)
        setup.graph.compute();
}
BENCHMARK (eqGraphCompute)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
