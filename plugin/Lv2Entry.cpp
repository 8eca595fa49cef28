// The LV2 library's entry points. The framework's LV2 client is compiled with its entry points
// renamed (plugin/CMakeLists.txt); these wrap them to give the plug-in one input control port per
// parameter (Lv2ControlPorts, Lv2UiPortWriter) and the bundle description that declares them
// (Lv2Description). The framework's instance, audio, state and editor pass through unchanged.
#include "plugin/Lv2ControlPorts.h"
#include "plugin/Lv2Description.h"
#include "plugin/Lv2UiPortWriter.h"
#include "plugin/Processor.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>

#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

extern "C" const LV2_Descriptor* juceLv2Descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* juceLv2UiDescriptor (uint32_t index);

namespace
{
    const LV2_Descriptor& framework() { return *juceLv2Descriptor (0); }

    // The framework's build-time hook that writes the bundle's .ttl files (its turtle dump
    // program looks it up through extension_data).
    constexpr auto turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";
    struct TurtleRecall
    {
        int (*doRecall) (const char* libraryPath);
    };

    struct Instance
    {
        LV2_Handle framework = nullptr;
        juce::AudioProcessor* processor = nullptr;
        uint32_t firstParameterPort = 0, notifyPort = 0;
        std::unique_ptr<Lv2ControlPorts> ports;

        // The framework writes its own messages into this sequence; only its state-changed
        // notice goes on to the host's.
        std::vector<uint64_t> frameworkNotify;
        LV2_Atom_Sequence* notify = nullptr;
        LV2_URID stateChanged = 0;
        LV2_Atom_Forge forge {};

        // A saved state records, under its own key, the value each port had when it was saved.
        LV2_URID portsAtSaveKey = 0, atomString = 0;
    };

    Instance& instanceOf (LV2_Handle handle) { return *static_cast<Instance*> (handle); }

    // The instance being created on this thread, so that the processor the framework creates for
    // it can be handed over (createPluginFilterForJuceLv2).
    thread_local Instance* instanceBeingCreated = nullptr;

    const void* findFeature (const LV2_Feature* const* features, const char* uri)
    {
        for (auto f = features; f != nullptr && *f != nullptr; ++f)
            if (std::strcmp ((*f)->URI, uri) == 0)
                return (*f)->data;
        return nullptr;
    }

    LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundlePath, const LV2_Feature* const* features)
    {
        const auto* map = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map));
        if (map == nullptr)
            return nullptr;

        auto instance = std::make_unique<Instance>();
        instanceBeingCreated = instance.get();
        instance->framework = framework().instantiate (&framework(), rate, bundlePath, features);
        instanceBeingCreated = nullptr;

        if (instance->framework == nullptr)
            return nullptr;
        jassert (instance->processor != nullptr); // the framework creates it through createPluginFilterForJuceLv2

        auto& processor = *instance->processor;
        instance->firstParameterPort = lv2::firstParameterPort (processor);
        instance->notifyPort = lv2::frameworkPortIndex (processor, lv2::FrameworkPort::atomOut);
        auto* reverb = dynamic_cast<ReverbProcessor*> (&processor);
        jassert (reverb != nullptr);
        instance->ports = std::make_unique<Lv2ControlPorts> (processor, instance->firstParameterPort, rate, *map,
                                                             [reverb] { reverb->beginSettingAllParameters(); },
                                                             [reverb] { reverb->endSettingAllParameters(); });

        // As large as the host's buffer must be.
        instance->frameworkNotify.assign (lv2::messageBufferBytes ((size_t) processor.getParameters().size()) / sizeof (uint64_t), 0);
        framework().connect_port (instance->framework, instance->notifyPort, instance->frameworkNotify.data());

        instance->stateChanged = map->map (map->handle, LV2_STATE__StateChanged);
        instance->portsAtSaveKey = map->map (map->handle, lv2::portsAtSaveUri().toRawUTF8());
        instance->atomString = map->map (map->handle, LV2_ATOM__String);
        lv2_atom_forge_init (&instance->forge, const_cast<LV2_URID_Map*> (map));
        return instance.release();
    }

    void connectPort (LV2_Handle handle, uint32_t port, void* data)
    {
        auto& instance = instanceOf (handle);
        if (port == instance.notifyPort)
            instance.notify = static_cast<LV2_Atom_Sequence*> (data);
        else if (! instance.ports->connect (port, data))
            framework().connect_port (instance.framework, port, data);
    }

    void activate (LV2_Handle handle) { framework().activate (instanceOf (handle).framework); }
    void deactivate (LV2_Handle handle) { framework().deactivate (instanceOf (handle).framework); }

    // The host's notify sequence: the framework's state-changed notices, then (when the run holds
    // the ports) the reports of the parameters that changed inside the plug-in.
    void writeNotifications (Instance& instance, bool portsHeld)
    {
        auto& forge = instance.forge;
        const uint32_t capacity = instance.notify->atom.size; // set by the host to the space it offers
        if (capacity < sizeof (LV2_Atom_Sequence))
            return;

        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (instance.notify), capacity);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        const auto* written = reinterpret_cast<const LV2_Atom_Sequence*> (instance.frameworkNotify.data());
        for (auto* event = lv2_atom_sequence_begin (&written->body); ! lv2_atom_sequence_is_end (&written->body, written->atom.size, event);
             event = lv2_atom_sequence_next (event))
        {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (event->body.type == forge.Object && object->body.otype == instance.stateChanged)
            {
                LV2_Atom_Forge_Frame frame;
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &frame, 0, instance.stateChanged);
                lv2_atom_forge_pop (&forge, &frame);
            }
        }

        if (portsHeld)
            instance.ports->writeReports (forge);
        lv2_atom_forge_pop (&forge, &sequence);
    }

    void run (LV2_Handle handle, uint32_t numSamples)
    {
        auto& instance = instanceOf (handle);
        auto& ports = *instance.ports;
        const bool portsHeld = ports.tryHold(); // not while a save takes the ports' values
        if (portsHeld)
            ports.forwardToParameters (numSamples);

        auto* frameworkNotify = reinterpret_cast<LV2_Atom_Sequence*> (instance.frameworkNotify.data());
        frameworkNotify->atom.size = (uint32_t) (instance.frameworkNotify.size() * sizeof (uint64_t));
        framework().run (instance.framework, numSamples);

        if (instance.notify != nullptr)
            writeNotifications (instance, portsHeld);
        if (portsHeld)
            ports.release();
    }

    void cleanup (LV2_Handle handle)
    {
        std::unique_ptr<Instance> instance (&instanceOf (handle));
        {
            // The mode timer would go on walking the processor's listeners on the message thread
            // while the ports and the framework take theirs down: it stops first, while that
            // thread is held, so no tick is under way.
            const juce::MessageManagerLock messageThreadHeld;
            if (auto* reverb = dynamic_cast<ReverbProcessor*> (instance->processor))
                reverb->stopTimer();
            instance->ports.reset();
        }
        framework().cleanup (instance->framework);
    }

    const LV2_State_Interface* frameworkState()
    {
        return static_cast<const LV2_State_Interface*> (framework().extension_data (LV2_STATE__interface));
    }

    LV2_State_Status save (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                           const LV2_Feature* const* features)
    {
        auto& instance = instanceOf (handle);
        const auto taken = instance.ports->forwardBeforeSave();
        const auto status = frameworkState()->save (instance.framework, store, state, flags, features);
        if (status != LV2_STATE_SUCCESS)
            return status;

        const auto text = lv2::portValuesText (*instance.processor, taken).toStdString();
        return store (state, instance.portsAtSaveKey, text.c_str(), text.size() + 1, instance.atomString,
                      LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }

    LV2_State_Status restore (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags,
                              const LV2_Feature* const* features)
    {
        auto& instance = instanceOf (handle);
        const auto status = frameworkState()->restore (instance.framework, retrieve, state, flags, features);

        // A restored state wins over ports the host restores with other values than they had when
        // it was saved. (A preset that only sets ports restores nothing here, and its port values
        // are forwarded as usual.)
        if (status == LV2_STATE_SUCCESS)
        {
            size_t size = 0;
            uint32_t type = 0, valueFlags = 0;
            const auto* text = static_cast<const char*> (retrieve (state, instance.portsAtSaveKey, &size, &type, &valueFlags));
            const auto recorded = text != nullptr && type == instance.atomString ? juce::String::fromUTF8 (text, (int) strnlen (text, size))
                                                                                  : juce::String();
            instance.ports->adoptPortsOnNextRun (lv2::portValuesFromText (*instance.processor, recorded));
        }
        return status;
    }

    // Lets the framework write the bundle's files, then replaces its description with ours.
    int recallTurtle (const char* libraryPath)
    {
        const auto* frameworkRecall = static_cast<const TurtleRecall*> (framework().extension_data (turtleRecallUri));
        if (frameworkRecall == nullptr || frameworkRecall->doRecall (libraryPath) != 0)
            return 1;

        const juce::ScopedJuceInitialiser_GUI initialiser;
        const std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        const auto path = juce::String (juce::CharPointer_UTF8 (libraryPath));
        const auto library = juce::File::isAbsolutePath (path) ? juce::File (path)
                                                              : juce::File::getCurrentWorkingDirectory().getChildFile (path);

        const auto result = lv2::writeDescription (*processor, library);
        if (result.failed())
            std::cerr << result.getErrorMessage() << '\n';
        return result.wasOk() ? 0 : 1;
    }

    const void* extensionData (const char* uri)
    {
        static const LV2_State_Interface state { save, restore };
        static const TurtleRecall recall { recallTurtle };

        if (std::strcmp (uri, LV2_STATE__interface) == 0)
            return frameworkState() != nullptr ? &state : nullptr;
        if (std::strcmp (uri, turtleRecallUri) == 0)
            return &recall;

        return framework().extension_data (uri);
    }

    //==============================================================================
    // The editor. The framework's UI reaches its instance through instance-access: it is given
    // the framework's handle instead of ours. Each open editor has a port writer beside it.
    std::map<LV2UI_Handle, std::unique_ptr<Lv2UiPortWriter>>& portWriters()
    {
        static std::map<LV2UI_Handle, std::unique_ptr<Lv2UiPortWriter>> writers; // UI thread only
        return writers;
    }

    LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                                LV2UI_Write_Function writeFunction, LV2UI_Controller controller, LV2UI_Widget* widget,
                                const LV2_Feature* const* features)
    {
        Instance* instance = nullptr;
        std::vector<LV2_Feature> copies;
        for (auto f = features; f != nullptr && *f != nullptr; ++f)
        {
            copies.push_back (**f);
            if (std::strcmp ((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*f)->data != nullptr)
            {
                instance = &instanceOf ((*f)->data);
                copies.back().data = instance->framework;
            }
        }

        std::vector<const LV2_Feature*> list;
        for (auto& f : copies)
            list.push_back (&f);
        list.push_back (nullptr);

        const auto* ui = juceLv2UiDescriptor (0);
        auto* handle = ui->instantiate (ui, pluginUri, bundlePath, writeFunction, controller, widget, list.data());

        if (handle != nullptr && instance != nullptr && writeFunction != nullptr)
        {
            const auto* touch = static_cast<const LV2UI_Touch*> (findFeature (features, LV2_UI__touch));
            portWriters()[handle] = std::make_unique<Lv2UiPortWriter> (*instance->ports, instance->firstParameterPort,
                                                                       writeFunction, controller, touch);
        }
        return handle;
    }

    void cleanupUi (LV2UI_Handle handle)
    {
        portWriters().erase (handle);
        juceLv2UiDescriptor (0)->cleanup (handle);
    }
} // namespace

// Called by the framework's LV2 client in place of createPluginFilter.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilterForJuceLv2()
{
    auto* processor = createPluginFilter();
    if (instanceBeingCreated != nullptr)
        instanceBeingCreated->processor = processor;
    return processor;
}

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor { framework().URI, instantiate, connectPort, activate, run,
                                             deactivate, cleanup, extensionData };
    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    const auto* ui = juceLv2UiDescriptor (index);
    if (ui == nullptr)
        return nullptr;

    static const LV2UI_Descriptor descriptor { ui->URI, instantiateUi, cleanupUi, ui->port_event, ui->extension_data };
    return &descriptor;
}
