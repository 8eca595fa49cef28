#include "plugin/Processor.h"
#include "vela/ui/Editor.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

using vela::Editor;

namespace
{
// A processor with parameters of every kind the panel handles.
struct PanelProcessor : juce::AudioProcessor
{
    PanelProcessor() : parameters (*this, nullptr, "Test", layout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        const auto id = [] (const char* s) { return juce::ParameterID { s, 1 }; };
        l.add (std::make_unique<juce::AudioParameterFloat> (id ("knob"), "Knob", juce::NormalisableRange<float> (0, 10, 0.1f), 2.5f));
        l.add (std::make_unique<juce::AudioParameterFloat> (id ("other"), "Other Knob", juce::NormalisableRange<float> (0, 100, 1), 50));
        l.add (std::make_unique<juce::AudioParameterChoice> (id ("two"), "Two", juce::StringArray { "Active", "Bypass" }, 0));
        l.add (std::make_unique<juce::AudioParameterChoice> (id ("three"), "Three", juce::StringArray { "Off", "Soft", "Hard" }, 0));
        l.add (std::make_unique<juce::AudioParameterChoice> (id ("abc"), "Abc", juce::StringArray { "A", "B", "C" }, 0));
        l.add (std::make_unique<juce::AudioParameterChoice> (id ("power"), "Power", juce::StringArray { "Off", "On" }, 0));
        l.add (std::make_unique<juce::AudioParameterChoice> (id ("mute"), "Mute", juce::StringArray { "Active", "Bypass" }, 0));
        l.add (std::make_unique<juce::AudioParameterChoice> (id ("enable"), "Enable", juce::StringArray { "On", "Off" }, 0));
        return l;
    }

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    float raw (const char* id) { return parameters.getRawParameterValue (id)->load(); }

    juce::AudioProcessorValueTreeState parameters;
};

struct Panel
{
    explicit Panel (juce::StringArray layout, std::function<float()> meter = [] { return 0.0f; })
        : editor (processor, processor.parameters, std::move (layout), "Test", "Meter", std::move (meter), 18.0f, {}, 300, 0)
    {
    }

    Editor::Control& control (const juce::String& id)
    {
        for (auto* c : editor.getControls())
            if (c->paramId == id)
                return *c;
        throw std::runtime_error ("no control " + id.toStdString());
    }

    PanelProcessor processor;
    Editor editor;
};

const juce::StringArray productLayout { "!bypass", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_",
                                        "size", "shimmer>shimbyp", "low", "high", "width", "duck>duckbyp", "duckrel", "mix" };


bool intercepts (const juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self;
}

} // namespace

TEST (EditorLayout, ProductPanelGeometry)
{
    ReverbProcessor processor;
    Editor editor (processor, processor.parameters, productLayout, "Reverb", "Duck", [] { return 0.0f; }, 18.0f, {}, 300, 1);

    EXPECT_EQ (editor.getColumns(), 8);
    EXPECT_EQ (editor.getControls().size(), 8);
    EXPECT_EQ (editor.getWidth(), 1092);
    EXPECT_EQ (editor.getHeight(), 434);
    EXPECT_EQ (editor.getControls()[7]->y, 252);

    editor.hideMeter();
    editor.hideMeter();
    EXPECT_EQ (editor.getWidth(), 1022);
    EXPECT_TRUE (editor.getMeterArea().isEmpty());

    ASSERT_NE (editor.getPowerButton(), nullptr);
    EXPECT_EQ (editor.getPowerButton()->getBounds(), juce::Rectangle<int> (916, 11, 98, 24));

    struct Case { int index; juce::Rectangle<int> label, knob; bool toggle; };
    const Case cases[] = {
        { 0, { 190, 300, 104, 18 }, { 190, 318, 104, 104 }, false },  // size
        { 1, { 294, 300, 104, 18 }, { 294, 318, 104, 84 }, true },    // shimmer>shimbyp
        { 7, { 918, 300, 104, 18 }, { 918, 318, 104, 104 }, false },  // mix
    };
    for (const auto& c : cases)
    {
        const auto& control = *editor.getControls()[c.index];
        EXPECT_EQ (control.label.getBounds(), c.label) << control.paramId;
        EXPECT_EQ (control.slider->getBounds(), c.knob) << control.paramId;
        if (c.toggle)
        {
            EXPECT_EQ (control.button->getBounds(), juce::Rectangle<int> (c.label.getX() + 14, 300 + 102, 76, 20));
        }
    }
}

TEST (EditorLayout, GridRules)
{
    struct Case
    {
        const char* what;
        juce::StringArray layout;
        int columns, width, height;
        std::vector<int> controlY;
        std::vector<int> sectionY;
    };
    const Case cases[] = {
        { "empty", {}, 1, 364, 220, {}, {} },
        { "captions", { "#Delay", "knob", "other", "#Mix", "two", "three" }, 4, 676, 378, { 30, 30, 196, 196 }, { 0, 166 } },
        { "tall row", { "knob", "|other", "two" }, 3, 572, 266, { 0, 0, 0 }, {} },
        { "one full row", { "knob", "other", "_", "two", "_" }, 5, 780, 220, { 0, 0, 0 }, {} },
        { "unfinished row", { "#A", "knob", "other", "#B", "two" }, 3, 572, 378, { 30, 30, 196 }, { 0, 166 } },
        { "group", { "[knob", "two]" }, 2, 468, 220, { 0, 0 }, {} },
    };

    for (const auto& c : cases)
    {
        Panel panel (c.layout);
        EXPECT_EQ (panel.editor.getColumns(), c.columns) << c.what;
        EXPECT_EQ (panel.editor.getWidth(), c.width) << c.what;
        EXPECT_EQ (panel.editor.getHeight(), c.height) << c.what;
        std::vector<int> ys, sections;
        for (auto* control : panel.editor.getControls())
            ys.push_back (control->y);
        for (const auto& s : panel.editor.getSections())
            sections.push_back (s.y);
        EXPECT_EQ (ys, c.controlY) << c.what;
        EXPECT_EQ (sections, c.sectionY) << c.what;
    }

    // The "|" cell is 206 px high, its neighbours keep 122, and the row is 210.
    Panel tall ({ "knob", "|other", "two", "abc" });
    EXPECT_EQ (tall.control ("other").height, 206);
    EXPECT_EQ (tall.control ("knob").height, 122);
    EXPECT_EQ (tall.control ("other").slider->getSliderStyle(), juce::Slider::LinearVertical);

    // Narrow and low panels put the grid origin at the right or bottom edge.
    Panel small ({ "knob" });
    small.editor.setSize (150, 40);
    EXPECT_EQ (small.control ("knob").label.getPosition(), juce::Point<int> (150, 40));
}

TEST (EditorControls, KindsFollowTheMarkers)
{
    Panel panel ({ "knob", "two", "~mute", "three", "~three", "abc", "=two", "?other" });
    const auto& controls = panel.editor.getControls();

    EXPECT_NE (controls[0]->slider, nullptr);
    EXPECT_EQ (controls[0]->slider->getTextBoxWidth(), 76);
    EXPECT_NE (controls[1]->button, nullptr);
    EXPECT_NE (controls[2]->button, nullptr);
    EXPECT_NE (controls[3]->combo, nullptr) << "three choices without ~ make a combo box";
    EXPECT_NE (controls[4]->button, nullptr);
    EXPECT_NE (controls[5]->combo, nullptr) << "three choices without Off, without ~";
    EXPECT_NE (controls[6]->combo, nullptr) << "= forces a combo box";
    EXPECT_TRUE (controls[7]->dormant);
    EXPECT_NEAR (controls[7]->slider->getAlpha(), 0.38f, 0.005f); // alpha is stored in 8 bits

    // Two choices: "~" lights the button at index 0.
    EXPECT_EQ (controls[1]->button->getButtonText(), "Active");
    EXPECT_FALSE (controls[1]->button->getToggleState());
    EXPECT_TRUE (controls[2]->button->getToggleState());
    EXPECT_EQ (controls[0]->label.getText(), "Knob");
}

TEST (EditorControls, ChoiceButtonsStepAsCompleteGestures)
{
    Panel panel ({ "~three", "two" });
    GestureCounter gestures (panel.processor);

    auto& three = *panel.control ("three").button;
    EXPECT_FALSE (three.getToggleState());
    EXPECT_EQ (three.getButtonText(), "Off");

    struct Step { float index; const char* text; bool lit; juce::Colour on; };
    const Step steps[] = { { 2, "Hard", true, vela::kDynOrange }, { 1, "Soft", true, vela::kCyan }, { 0, "Off", false, vela::kCyan } };
    for (const auto& s : steps)
    {
        three.onClick();
        EXPECT_FLOAT_EQ (panel.processor.raw ("three"), s.index);
        EXPECT_EQ (three.getButtonText(), s.text);
        EXPECT_EQ (three.getToggleState(), s.lit);
        EXPECT_EQ (three.findColour (juce::TextButton::buttonOnColourId), s.on);
    }

    auto& two = *panel.control ("two").button;
    two.onClick();
    EXPECT_FLOAT_EQ (panel.processor.raw ("two"), 1.0f);
    EXPECT_EQ (two.getButtonText(), "Bypass");
    EXPECT_TRUE (two.getToggleState());

    EXPECT_EQ (gestures.begins.size(), 4u);
    EXPECT_EQ (gestures.ends.size(), 4u);
}

TEST (EditorControls, KnobToggleShowsTheValueOrSwitchesTheKnobOff)
{
    struct Case { const char* entry; const char* toggle; const char* onText; };
    const Case cases[] = { { "knob>mute", "mute", "BYPASS" }, { "knob>enable", "enable", "OFF" }, { "knob>power", "power", "ON" } };

    for (const auto& c : cases)
    {
        Panel panel ({ c.entry, "other" });
        auto& knob = panel.control ("knob");
        ASSERT_TRUE (knob.hasMini);
        EXPECT_EQ (knob.slider->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (knob.button->getButtonText(), "2.5") << "the toggle reads the knob's value";

        knob.button->onClick();
        EXPECT_FLOAT_EQ (panel.processor.raw (c.toggle), 1.0f);
        EXPECT_EQ (knob.button->getButtonText(), c.onText);
        EXPECT_NEAR (knob.slider->getAlpha(), 0.35f, 0.005f);
        EXPECT_FALSE (intercepts (*knob.slider));

        // A press on the switched-off knob switches it back on without moving it.
        panel.editor.mouseDown (pressAt (panel.editor, knob.slider->getBounds().getCentre()));
        EXPECT_FLOAT_EQ (panel.processor.raw (c.toggle), 0.0f);
        EXPECT_FLOAT_EQ (panel.processor.raw ("knob"), 2.5f);
        EXPECT_FLOAT_EQ (knob.slider->getAlpha(), 1.0f);
        EXPECT_EQ (knob.button->getButtonText(), "2.5");
    }

    // "OFF" as the on-text switches to the muted colours.
    Panel panel ({ "knob>enable" });
    EXPECT_EQ (panel.control ("knob").button->findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xFF3A4050));
}

TEST (EditorControls, DormantKnobWakesWithoutMoving)
{
    Panel panel ({ "?knob", "other" });
    auto& knob = panel.control ("knob");
    EXPECT_FALSE (intercepts (*knob.slider));
    panel.editor.mouseDown (pressAt (panel.editor, knob.slider->getBounds().getCentre()));
    EXPECT_FALSE (knob.dormant);
    EXPECT_FLOAT_EQ (knob.slider->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (knob.label.getAlpha(), 1.0f);
    EXPECT_TRUE (intercepts (*knob.slider));
    EXPECT_FLOAT_EQ (panel.processor.raw ("knob"), 2.5f);

    // A press on an empty place changes nothing.
    panel.editor.mouseDown (pressAt (panel.editor, { 5, 5 }));
    EXPECT_FLOAT_EQ (panel.processor.raw ("knob"), 2.5f);
}

TEST (EditorControls, PowerAndResetButtons)
{
    Panel panel ({ "!power", "knob", "*RESET:knob, other,nothing" });
    auto& power = *panel.editor.getPowerButton();
    EXPECT_EQ (power.getButtonText(), "BYPASS");
    EXPECT_TRUE (power.getProperties().contains ("velaFlat"));
    EXPECT_TRUE (power.getProperties().contains ("velaPower"));
    power.onClick();
    EXPECT_FLOAT_EQ (panel.processor.raw ("power"), 1.0f);
    EXPECT_TRUE (power.getToggleState());

    panel.processor.parameters.getParameter ("knob")->setValueNotifyingHost (0.9f);
    panel.processor.parameters.getParameter ("other")->setValueNotifyingHost (0.1f);
    auto& reset = *panel.editor.getControls()[1]->button;
    EXPECT_EQ (reset.getButtonText(), "RESET");
    reset.onClick();
    EXPECT_FLOAT_EQ (panel.processor.raw ("knob"), 2.5f);
    EXPECT_FLOAT_EQ (panel.processor.raw ("other"), 50.0f);
}

TEST (EditorControls, MiniTogglesSitBesideTheCaption)
{
    Panel panel ({ "knob", "other" });
    auto& label = panel.control ("other").label;

    panel.editor.addMiniToggle ("nothing", "two", "X");
    panel.editor.addMiniToggle ("other", "nothing", "X");
    EXPECT_TRUE (panel.editor.getMinis().empty());

    panel.editor.addMiniToggle ("other", "two", "AUTO");
    panel.editor.addMiniToggle ("other", "mute", "S");
    panel.editor.addMiniToggle ("knob", "power", "LONGER");
    const auto& minis = panel.editor.getMinis();
    ASSERT_EQ (minis.size(), 3u);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (label.getFont(), label.getText(), 0, 0);
    const int textWidth = juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getWidth());
    const int centre = label.getX() + label.getWidth() / 2;

    const auto first = minis[0].button->getBounds();
    EXPECT_EQ (first.getWidth(), 32);
    EXPECT_EQ (first.getHeight(), 14);
    EXPECT_EQ (first.getY(), label.getY() + 2);
    EXPECT_EQ (first.getX(), std::max (centre + textWidth / 2 + 4, label.getRight() - 32 + 4));

    const auto second = minis[1].button->getBounds();
    EXPECT_EQ (second.getWidth(), 18);
    EXPECT_EQ (second.getX(), std::min (centre - textWidth / 2 - 18 - 4, label.getX() - 4));
    EXPECT_EQ (minis[2].button->getWidth(), 40);

    // The toggle follows its parameter and flips it as one gesture.
    minis[0].button->onClick();
    EXPECT_FLOAT_EQ (panel.processor.raw ("two"), 1.0f);
    EXPECT_TRUE (minis[0].button->getToggleState());

    label.setVisible (false);
    panel.editor.placeRings();
    EXPECT_FALSE (minis[0].button->isVisible());
}

TEST (EditorTimer, CaptionSourcesMeterAndLatency)
{
    std::vector<float> readings { 9, 0, 0, 0 };
    size_t next = 0;
    Panel panel ({ "knob", "other" }, [&] { return readings[std::min (next++, readings.size() - 1)]; });

    int calls = 0;
    panel.editor.addLabelSource ("knob", [&calls] { ++calls; return juce::String ("Release"); });

    std::vector<float> levels;
    for (int tick = 0; tick < 4; ++tick)
    {
        panel.editor.tick();
        levels.push_back (panel.editor.getMeterLevel());
    }
    EXPECT_EQ (panel.control ("knob").label.getText(), "Release");
    EXPECT_EQ (calls, 4);
    EXPECT_FLOAT_EQ (levels[0], 9.0f);
    EXPECT_FLOAT_EQ (levels[1], 7.2f);
    EXPECT_FLOAT_EQ (levels[2], 5.76f);
    EXPECT_FLOAT_EQ (levels[3], 4.608f);

    struct Case { int samples; double rate; const char* text; };
    const Case cases[] = { { 0, 48000, "ZERO LATENCY" }, { -5, 48000, "ZERO LATENCY" }, { 64, 48000, "LATENCY 1.3 ms" },
                           { 2048, 44100, "LATENCY 46 ms" }, { 100, 0, "LATENCY 0.0 ms" } };
    for (const auto& c : cases)
        EXPECT_EQ (Editor::latencyText (c.samples, c.rate), c.text) << c.samples << " at " << c.rate;
}

TEST (EditorControls, TintKnob)
{
    Panel panel ({ "knob", "two" });
    panel.editor.tintKnob ("knob", vela::kDynOrange);
    panel.editor.tintKnob ("two", vela::kDynOrange);   // no slider: skipped
    panel.editor.tintKnob ("nothing", vela::kDynOrange);
    EXPECT_EQ (panel.control ("knob").slider->findColour (juce::Slider::rotarySliderFillColourId), vela::kDynOrange);
    EXPECT_EQ (panel.control ("knob").label.findColour (juce::Label::textColourId), vela::kDynOrange);
    EXPECT_NE (panel.control ("two").label.findColour (juce::Label::textColourId), vela::kDynOrange);
}

//==============================================================================
namespace
{

bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

TEST (EditorPainting, LayersAreThere)
{
    float meter = 6.0f;
    Panel panel ({ "[knob", "two]", "other", "_" }, [&meter] { return meter; });
    panel.editor.tick();
    const auto image = render (panel.editor);

    // Background in an empty cell.
    EXPECT_TRUE (near (image.getPixelAt (190 + 3 * 104 + 50, 48 + 60), vela::kBg));

    // The meter bar: a third filled from the top in cyan, the rest the panel colour.
    const auto bar = panel.editor.getMeterArea();
    ASSERT_FALSE (bar.isEmpty());
    EXPECT_TRUE (near (image.getPixelAt (bar.getCentreX(), bar.getY() + bar.getHeight() / 6), vela::kCyan));
    EXPECT_TRUE (near (image.getPixelAt (bar.getCentreX(), bar.getY() + bar.getHeight() * 2 / 3), vela::kPanel));

    // The group frame's left edge: a faint cyan line over the background at x = 193.
    const auto frameEdge = image.getPixelAt (193, 48 + 60);
    EXPECT_GT (frameEdge.getGreen(), vela::kBg.getGreen() + 10);
    EXPECT_FALSE (near (frameEdge, vela::kBg));

    // The title in cyan in the header.
    bool titleSeen = false;
    for (int x = 198; x < 260 && ! titleSeen; ++x)
        for (int y = 14; y < 34 && ! titleSeen; ++y)
            titleSeen = near (image.getPixelAt (x, y), vela::kCyan, 40);
    EXPECT_TRUE (titleSeen);

    // With the meter hidden, nothing is drawn in its column.
    panel.editor.hideMeter();
    Panel wide ({ "[knob", "two]", "other", "_" });
    EXPECT_EQ (wide.editor.getWidth() - 70, panel.editor.getWidth());
}

TEST (EditorPainting, NeonBackdropIsCachedAtTwiceTheSize)
{
    Panel plain ({ "knob", "other" });
    EXPECT_FALSE (plain.editor.hasBackdrop());

    setenv ("VELA_NEON", "", 1);
    Panel neon ({ "knob", "other" });
    unsetenv ("VELA_NEON");
    ASSERT_TRUE (neon.editor.hasBackdrop());

    const auto withNeon = render (neon.editor);
    const auto without = render (plain.editor);
    EXPECT_EQ (neon.editor.getBackdropCache().getWidth(), 2 * neon.editor.getWidth());
    EXPECT_EQ (neon.editor.getBackdropCache().getHeight(), 2 * neon.editor.getHeight());

    int differing = 0;
    for (int y = 0; y < without.getHeight(); y += 3)
        for (int x = 0; x < without.getWidth(); x += 3)
            differing += without.getPixelAt (x, y) != withNeon.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 200) << "the neon glows and ribbons show";

    // A resize rebuilds the cache once for the new size.
    neon.editor.setSize (neon.editor.getWidth() + 50, neon.editor.getHeight());
    render (neon.editor);
    EXPECT_EQ (neon.editor.getBackdropCache().getWidth(), 2 * neon.editor.getWidth());
}

TEST (EditorPainting, GroupFrames)
{
    // A knob followed by buttons: the frame narrows into a strip at the buttons' height, so the
    // top of the frame above the buttons is background. Two knobs: a plain rounded rectangle.
    struct Case { juce::StringArray layout; bool strip; };
    const Case cases[] = { { { "[knob", "two", "mute]" }, true }, { { "[knob", "other]", "two" }, false } };

    // A frame line is the fill (alpha 0x08) plus the stroke (0x2E): well above the fill alone.
    const auto isLine = [] (juce::Colour c) { return c.getGreen() > vela::kBg.getGreen() + 20; };

    for (const auto& c : cases)
    {
        Panel panel (c.layout);
        const auto image = render (panel.editor);
        const int x = 330;       // right of the neck, over the second cell
        const int stripTop = 72; // the knob's centre (48 + 18 + 52) minus 46
        EXPECT_EQ (isLine (image.getPixelAt (x, 47)), ! c.strip) << c.layout.joinIntoString (" ");
        EXPECT_EQ (isLine (image.getPixelAt (x, stripTop)), c.strip) << c.layout.joinIntoString (" ");
    }

    // A single-control group: 98 x 132 around its 122 px cell.
    Panel single ({ "[knob]", "other" });
    const auto image = render (single.editor);
    EXPECT_FALSE (near (image.getPixelAt (193 + 49, 47), vela::kBg, 2));
    EXPECT_FALSE (near (image.getPixelAt (193 + 49, 47 + 131), vela::kBg, 2));
    EXPECT_TRUE (near (image.getPixelAt (193 + 49, 47 + 136), vela::kBg, 2));
}

TEST (Look, KnobArcAndButtons)
{
    vela::Look look;
    const auto arcPixel = [&look] (std::function<void (juce::Slider&)> setUp) {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&look);
        slider.setRange (0, 1);
        slider.setValue (1.0);
        slider.setBounds (0, 0, 104, 104);
        setUp (slider);
        const auto image = slider.createComponentSnapshot (slider.getLocalBounds());
        slider.setLookAndFeel (nullptr);
        // the arc: radius d / 2 - 3 = 43 around the centre; nine o'clock is inside the travel
        return image.getPixelAt (52 - 43, 52);
    };

    EXPECT_TRUE (near (arcPixel ([] (juce::Slider&) {}), vela::kCyan, 30));
    EXPECT_TRUE (near (arcPixel ([] (juce::Slider& s) { s.setColour (juce::Slider::rotarySliderFillColourId, vela::kDynOrange); }), vela::kDynOrange, 30));

    // The track colour; a disabled button draws its body at half its colour's alpha (here over
    // the 0x61 black shadow: 1 - 0.5 x (1 - 0x61 / 255) of full alpha).
    EXPECT_EQ (vela::kPanel.brighter (0.25f), juce::Colour (0xFF464A54));
    const auto buttonPixel = [&look] (bool enabled, bool on) {
        juce::TextButton button;
        button.setLookAndFeel (&look);
        button.setBounds (0, 0, 92, 28);
        button.setEnabled (enabled);
        button.setToggleState (on, juce::dontSendNotification);
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::white);
        const auto image = button.createComponentSnapshot (button.getLocalBounds());
        button.setLookAndFeel (nullptr);
        return image.getPixelAt (46, 20);
    };
    EXPECT_EQ (buttonPixel (true, false).getAlpha(), 255);
    EXPECT_NEAR (buttonPixel (false, false).getAlpha(), 255 * (1 - 0.5 * (1 - 0x61 / 255.0)), 2);
}
