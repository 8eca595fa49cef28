#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wparentheses") // in the LV2 headers' iteration macros
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
#include <lv2/urid/urid.h>

#include <atomic>
#include <vector>

/** Tells an LV2 host the current value of every parameter.

    The framework's LV2 client sends a patch:Set only when a parameter changes, so a host that
    reads the values from the plug-in (Ardour's controls, for one) never learns the values after
    instantiation or a state restore, and gets no answer to a patch:Get. This class fills that
    gap from outside the framework: the plug-in's exported LV2 descriptor (Lv2ValueAnnouncer.cpp)
    wraps the framework's one, calls `requestAll` after instantiation and after each state
    restore, hands every control sequence to `readRequests`, and lets `write` append the
    requested values to the notify sequence after the framework's own run.

    Audio thread: `readRequests` and `write` neither allocate nor lock; they read each
    parameter's atomic value and write into the host's buffer. `requestAll` only sets an atomic
    flag, so it may be called from any thread. Nothing here notifies the processor or its
    listeners, so no gesture or change message is produced (and the VST3 build never contains
    this code). */
class Lv2ValueAnnouncer
{
public:
    Lv2ValueAnnouncer (juce::AudioProcessor& processor, const char* pluginUri, const LV2_URID_Map& map);

    /** Every parameter's value goes out with the next `write`. */
    void requestAll() noexcept { allRequested.store (true, std::memory_order_release); }

    /** Marks the parameters that each patch:Get in the sequence asks for: all of them, or the one
        named by its patch:property. */
    void readRequests (const LV2_Atom_Sequence& control) noexcept;

    /** Appends a patch:Set for each requested parameter to `notify`, a sequence the framework has
        written, whose buffer holds `capacityBytes` after the atom header. Values that do not fit
        go out with the next call. */
    void write (LV2_Atom_Sequence& notify, uint32_t capacityBytes) noexcept;

private:
    struct Parameter
    {
        juce::RangedAudioParameter* parameter;
        LV2_URID urid;
    };

    std::vector<Parameter> parameters;
    std::vector<bool> requested; // by parameter; audio thread only
    std::atomic<bool> allRequested { true };

    LV2_URID_Map map;
    LV2_Atom_Forge forge; // holds the atom type URIDs, mapped once here rather than on the audio thread
    const LV2_URID atomBlank, patchGet, patchSet, patchProperty, patchValue;
};
