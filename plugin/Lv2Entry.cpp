// The LV2 library's entry points. The framework's LV2 client is compiled with its entry points
// renamed (plugin/CMakeLists.txt); these wrap them so that hosts learn the parameter values
// (Lv2ValueAnnouncer). Everything else passes through unchanged: the framework's instance, its
// state, its UI and the build-time turtle dump.
#include "plugin/Lv2ValueAnnouncer.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <memory>

extern "C" const LV2_Descriptor* juceLv2Descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* juceLv2UiDescriptor (uint32_t index);

namespace
{
    const LV2_Descriptor& framework() { return *juceLv2Descriptor (0); }

    struct Instance
    {
        LV2_Handle framework = nullptr;
        juce::AudioProcessor* processor = nullptr;
        std::unique_ptr<Lv2ValueAnnouncer> announcer;
        uint32_t controlPort = 0, notifyPort = 0;
        const LV2_Atom_Sequence* control = nullptr;
        LV2_Atom_Sequence* notify = nullptr;
    };

    Instance& instanceOf (LV2_Handle handle) { return *static_cast<Instance*> (handle); }

    // The instance being created on this thread, so that the processor the framework creates for
    // it can be handed over (createPluginFilterForJuceLv2).
    thread_local Instance* instanceBeingCreated = nullptr;

    const LV2_URID_Map* findMap (const LV2_Feature* const* features)
    {
        for (auto f = features; f != nullptr && *f != nullptr; ++f)
            if (std::strcmp ((*f)->URI, LV2_URID__map) == 0)
                return static_cast<const LV2_URID_Map*> ((*f)->data);
        return nullptr;
    }

    LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundlePath, const LV2_Feature* const* features)
    {
        const auto* map = findMap (features);
        if (map == nullptr)
            return nullptr;

        auto instance = std::make_unique<Instance>();
        instanceBeingCreated = instance.get();
        instance->framework = framework().instantiate (&framework(), rate, bundlePath, features);
        instanceBeingCreated = nullptr;

        if (instance->framework == nullptr)
            return nullptr;
        jassert (instance->processor != nullptr); // the framework creates it through createPluginFilterForJuceLv2

        // The framework numbers its ports: audio inputs, audio outputs, then control and notify.
        const auto& processor = *instance->processor;
        instance->controlPort = (uint32_t) (processor.getTotalNumInputChannels() + processor.getTotalNumOutputChannels());
        instance->notifyPort = instance->controlPort + 1;
        instance->announcer = std::make_unique<Lv2ValueAnnouncer> (*instance->processor, framework().URI, *map);
        return instance.release();
    }

    void connectPort (LV2_Handle handle, uint32_t port, void* data)
    {
        auto& instance = instanceOf (handle);
        if (port == instance.controlPort)
            instance.control = static_cast<const LV2_Atom_Sequence*> (data);
        else if (port == instance.notifyPort)
            instance.notify = static_cast<LV2_Atom_Sequence*> (data);

        framework().connect_port (instance.framework, port, data);
    }

    void activate (LV2_Handle handle) { framework().activate (instanceOf (handle).framework); }
    void deactivate (LV2_Handle handle) { framework().deactivate (instanceOf (handle).framework); }

    void run (LV2_Handle handle, uint32_t numSamples)
    {
        auto& instance = instanceOf (handle);

        // The host gives the space it offers as the notify sequence's size; the framework's run
        // overwrites it with the size it used.
        const uint32_t capacity = instance.notify != nullptr ? instance.notify->atom.size : 0;

        if (instance.control != nullptr)
            instance.announcer->readRequests (*instance.control);

        framework().run (instance.framework, numSamples);

        if (instance.notify != nullptr)
            instance.announcer->write (*instance.notify, capacity);
    }

    void cleanup (LV2_Handle handle)
    {
        std::unique_ptr<Instance> instance (&instanceOf (handle));
        instance->announcer.reset();
        framework().cleanup (instance->framework);
    }

    const LV2_State_Interface* frameworkState()
    {
        return static_cast<const LV2_State_Interface*> (framework().extension_data (LV2_STATE__interface));
    }

    LV2_State_Status save (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                           const LV2_Feature* const* features)
    {
        return frameworkState()->save (instanceOf (handle).framework, store, state, flags, features);
    }

    LV2_State_Status restore (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags,
                              const LV2_Feature* const* features)
    {
        auto& instance = instanceOf (handle);
        const auto status = frameworkState()->restore (instance.framework, retrieve, state, flags, features);
        instance.announcer->requestAll();
        return status;
    }

    const void* extensionData (const char* uri)
    {
        static const LV2_State_Interface state { save, restore };

        if (std::strcmp (uri, LV2_STATE__interface) == 0)
            return frameworkState() != nullptr ? &state : nullptr;

        return framework().extension_data (uri);
    }

    // The framework's editor reaches its instance through instance-access; give it the
    // framework's handle instead of ours.
    LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                                LV2UI_Write_Function writeFunction, LV2UI_Controller controller, LV2UI_Widget* widget,
                                const LV2_Feature* const* features)
    {
        std::vector<LV2_Feature> copies;
        for (auto f = features; f != nullptr && *f != nullptr; ++f)
        {
            copies.push_back (**f);
            if (std::strcmp ((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*f)->data != nullptr)
                copies.back().data = instanceOf ((*f)->data).framework;
        }

        std::vector<const LV2_Feature*> list;
        for (auto& f : copies)
            list.push_back (&f);
        list.push_back (nullptr);

        const auto* ui = juceLv2UiDescriptor (0);
        return ui->instantiate (ui, pluginUri, bundlePath, writeFunction, controller, widget, list.data());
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

    static const LV2UI_Descriptor descriptor { ui->URI, instantiateUi, ui->cleanup, ui->port_event, ui->extension_data };
    return &descriptor;
}
