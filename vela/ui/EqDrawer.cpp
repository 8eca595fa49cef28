#include "vela/ui/EqDrawer.h"

namespace vela
{

EqDrawer::EqDrawer (juce::AudioProcessor& owner, Editor* panel, juce::AudioProcessorValueTreeState& state, Scope& scope,
                    std::function<double()> sampleRate, std::atomic<bool>& openFlag, std::atomic<int>* soloIndex)
    : juce::AudioProcessorEditor (owner),
      editor (panel),
      graph (state, scope, std::move (sampleRate), "fq"),
      eqOpen (openFlag)
{
    setLookAndFeel (&look);
    setOpaque (true); // paint() fills the whole drawer

    addAndMakeVisible (*editor);
    addChildComponent (graph);
    graph.solo = soloIndex;

    drawerToggle.setColour (juce::TextButton::buttonColourId, kPanel);
    drawerToggle.setColour (juce::TextButton::buttonOnColourId, kCyan);
    drawerToggle.setColour (juce::TextButton::textColourOffId, kCream.withAlpha ((juce::uint8) 0xE6));
    drawerToggle.setColour (juce::TextButton::textColourOnId, kBg);
    drawerToggle.setClickingTogglesState (true);
    drawerToggle.setToggleState (eqOpen.load(), juce::dontSendNotification);
    drawerToggle.onClick = [this] {
        eqOpen.exchange (drawerToggle.getToggleState());
        layout();
    };
    addAndMakeVisible (drawerToggle);

    layout();

    for (int i = 0; i < 12; ++i)
        graph.compute();
}

EqDrawer::~EqDrawer()
{
    setLookAndFeel (nullptr);
}

void EqDrawer::layout()
{
    const bool open = eqOpen.load();

    const auto text = juce::String::fromUTF8 (open ? "EQ \xe2\x96\xb4" : "EQ \xe2\x96\xbe"); // U+25B4, U+25BE
    if (text != drawerToggle.getButtonText())
        drawerToggle.setButtonText (text);

    graph.setVisible (open);
    setBounds (getX(), getY(), editor->getWidth(), editor->getHeight() + (open ? drawerHeight : 0));

    resized();
    drawerToggle.toFront (false);
}

void EqDrawer::resized()
{
    const int panelHeight = editor->getHeight();
    editor->setBounds (0, 0, editor->getWidth(), panelHeight);
    drawerToggle.setBounds (60, panelHeight - 26, 70, 20);
    graph.setBounds (0, panelHeight, getWidth(), drawerHeight);
}

void EqDrawer::paint (juce::Graphics& g)
{
    g.fillAll (kBg);
}

} // namespace vela
