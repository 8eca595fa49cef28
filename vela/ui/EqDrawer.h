#pragma once

#include "vela/ui/Editor.h"
#include "vela/ui/FreeEqGraph.h"
#include "vela/ui/Look.h"

#include <atomic>

namespace vela
{

/** An editor that stacks a knob panel over the EQ graph, like a drawer: open, the window is the
    panel plus a 250 px graph below it; closed, it is exactly the panel. The open state is the
    processor's flag, so it is saved with the plug-in and survives reopening the editor. */
class EqDrawer : public juce::AudioProcessorEditor
{
public:
    static constexpr int drawerHeight = 250;

    /** Takes ownership of `panel`. */
    EqDrawer (juce::AudioProcessor& processor, Editor* panel, juce::AudioProcessorValueTreeState& state, Scope& scope,
              std::function<double()> sampleRate, std::atomic<bool>& eqOpen, std::atomic<int>* solo);
    ~EqDrawer() override;

    /** Applies the open flag to the toggle's text, the graph's visibility and the drawer's size. */
    void layout();

    void resized() override;
    void paint (juce::Graphics&) override;

    Editor& getPanel() noexcept { return *editor; }
    FreeEqGraph& getGraph() noexcept { return graph; }
    juce::TextButton& getToggle() noexcept { return drawerToggle; }

private:
    Look look; // for the drawer's own buttons and the graph's
    std::unique_ptr<Editor> editor;
    FreeEqGraph graph;
    juce::TextButton drawerToggle;
    std::atomic<bool>& eqOpen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqDrawer)
};

} // namespace vela
