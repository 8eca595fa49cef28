// Writes PNG screenshots of the editor for a person to look at:
//   vela_editor_snapshot OUT_FOLDER
#include "plugin/Processor.h"
#include "vela/ui/EqDrawer.h"
#include "vela/ui/FreeEqGraph.h"

#include "WindowManagerAtoms.h"

namespace
{
void save (const juce::Image& image, const juce::File& file)
{
    juce::FileOutputStream out (file);
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// The graph over the drawer's background, as it shows in the editor.
juce::Image onBackground (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (vela::kBg);
    c.paintEntireComponent (g, true);
    return image;
}

void setRaw (ReverbProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A few seconds of a plucked, noisy phrase through the processor, so the scope holds a spectrum.
void playSomething (ReverbProcessor& processor)
{
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (3);
    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            const int n = block * 512 + i;
            const float env = std::exp (-(float) (n % 24000) / 6000.0f);
            const float x = env * (0.3f * std::sin ((float) n * 0.057f) + 0.15f * std::sin ((float) n * 0.171f)
                                   + 0.05f * (random.nextFloat() - 0.5f));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        processor.processBlock (buffer, midi);
    }
}

void snapshotGraph (const juce::File& folder)
{
    ReverbProcessor processor;
    playSomething (processor);

    vela::FreeEqGraph graph (processor.parameters, processor.scope, [] { return 48000.0; }, "fq");
    graph.solo = &processor.eq.solo;
    graph.clickQ = 0.5f;
    graph.labelsAtTop = true;
    graph.overlays.push_back ({ 0, juce::Colour (0xFFC77DFF), [] { return true; }, [] { return juce::String ("REVERB"); } });
    graph.setSize (1022, 250);

    struct Band { int type; float freq, gain, q; };
    const Band bands[] = { { 3, 60.0f, 0.0f, 2.0f }, { 1, 180.0f, 3.5f, 1.0f }, { 0, 900.0f, -4.0f, 1.4f },
                           { 0, 3200.0f, 5.0f, 0.8f }, { 5, 11000.0f, 2.5f, 1.0f } };
    for (int b = 0; b < 5; ++b)
    {
        const auto id = [b] (const char* suffix) { return vela::FreeEq::pid (b, suffix); };
        setRaw (processor, id ("t"), (float) bands[b].type);
        setRaw (processor, id ("f"), bands[b].freq);
        setRaw (processor, id ("g"), bands[b].gain);
        setRaw (processor, id ("q"), bands[b].q);
        setRaw (processor, id ("on"), 1.0f);
    }
    graph.selection = 0b01100;
    graph.hoverBand = graph.focusBand = 3;
    processor.eq.solo = 3;
    for (int i = 0; i < 12; ++i)
        graph.compute();
    save (onBackground (graph), folder.getChildFile ("eq-graph.png"));

    // The empty graph with its help text, the EQ bypassed.
    for (int b = 0; b < 5; ++b)
        setRaw (processor, vela::FreeEq::pid (b, "on"), 0.0f);
    graph.selection = 0;
    graph.hoverBand = graph.focusBand = -1;
    setRaw (processor, "fqbyp", 1.0f);
    save (onBackground (graph), folder.getChildFile ("eq-graph-empty.png"));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;

    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    snapshotGraph (folder);

    ReverbProcessor processor;
    processor.parameters.getParameter ("duck")->setValueNotifyingHost (0.4f);
    processor.duckReductionDb = 5.0f;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    for (int i = 0; i < 3; ++i)
        dynamic_cast<vela::EqDrawer*> (editor.get())->getPanel().tick();
    save (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f), folder.getChildFile ("editor.png"));
    return 0;
}
