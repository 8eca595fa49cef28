// Opens the installed VST3's editor in a window, as a per-monitor DPI aware host does (at the
// screen's scale: the VST3 content scale 1.5 at 144 DPI), and takes a screenshot of it from the
// screen: $VELA_SCREENSHOTS/editor-windows.png (editor-windows-144dpi.png ...), for a person to
// look at beside the Linux screenshots.
#include "ScreenshotsWindows.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <set>

#include <windows.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
} // namespace

TEST (EditorScreenshot, EditorShowsOnTheScreen)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, VELA_VST3_BINARY);
    ASSERT_FALSE (found.isEmpty()) << VELA_VST3_BINARY;
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found[0], rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (rate, blockSize);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // The content scale a per-monitor DPI aware host sends. (The framework's hosting gives its
    // windows the monitor's scale only inside an application of its own, which this is not.)
    const auto scale = screenScale();
    editor->setScaleFactor ((float) scale);
    juce::Image shot;
    {
        juce::DocumentWindow window ("Vela Reverb", juce::Colours::black, 0);
        window.setContentNonOwned (editor.get(), true);
        window.setTopLeftPosition (20, 20);
        window.setVisible (true);

        // A second of the message loop and the audio callback: the editor's timers run and
        // everything is painted.
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (5);
        for (const auto start = juce::Time::getMillisecondCounter(); juce::Time::getMillisecondCounter() - start < 1500;)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f));
            plugin->processBlock (buffer, midi);
        }

        ASSERT_TRUE (editor->isShowing());

        // The framework repaints a window on the display's next vertical blank, which Wine 8's
        // DXGI never reports (IDXGIOutput::WaitForVBlank is a stub there): under Wine a window
        // keeps its first painting. Paint the window and the plug-in's own window in it now.
        RedrawWindow ((HWND) window.getPeer()->getNativeHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        shot = screenPixels (editor->getScreenBounds());
        window.clearContentComponent();
    }
    plugin->editorBeingDeleted (editor.get());
    editor.reset();

    // The product window at 100 %, at the screen's scale: the 26 px strip, the knob panel and the
    // open EQ drawer.
    EXPECT_EQ (shot.getWidth(), juce::roundToInt (1022 * scale));
    EXPECT_EQ (shot.getHeight(), juce::roundToInt ((26 + 434 + 250) * scale));

    // Painted, not a blank or black rectangle: the panel's dark background with the knobs, the
    // display, the graph and their captions in many colours.
    std::set<juce::uint32> colours;
    for (int y = 0; y < shot.getHeight(); y += 2)
        for (int x = 0; x < shot.getWidth(); x += 2)
            colours.insert (shot.getPixelAt (x, y).getARGB());
    EXPECT_GT (colours.size(), 200u);

    EXPECT_TRUE (saveScreenshot (shot, "editor-windows"));
}
