// Writes PNG screenshots of the knob panel (plain and neon) for a person to look at:
//   vela_editor_snapshot OUT_FOLDER
#include "plugin/Processor.h"
#include "vela/ui/Editor.h"

#include "WindowManagerAtoms.h"

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;

    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    for (const bool neon : { false, true })
    {
        if (neon)
            setenv ("VELA_NEON", "", 1);
        ReverbProcessor processor;
        processor.parameters.getParameter ("duck")->setValueNotifyingHost (0.4f);
        processor.duckReductionDb = 5.0f;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        for (int i = 0; i < 3; ++i)
            dynamic_cast<vela::Editor*> (editor.get())->tick();
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        juce::FileOutputStream out (folder.getChildFile (neon ? "panel-neon.png" : "panel.png"));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    return 0;
}
