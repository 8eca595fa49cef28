#include "plugin/Lv2ValueAnnouncer.h"

#include <lv2/patch/patch.h>

namespace
{
    // time, atom header, object body, then two properties whose values (a URID, a float) are
    // padded to 8 bytes
    constexpr uint32_t setEventBytes = (uint32_t) (sizeof (LV2_Atom_Event) + sizeof (LV2_Atom_Object_Body)
                                                   + 2 * (sizeof (LV2_Atom_Property_Body) + 8));
} // namespace

Lv2ValueAnnouncer::Lv2ValueAnnouncer (juce::AudioProcessor& processor, const char* pluginUri, const LV2_URID_Map& mapIn)
    : map (mapIn),
      atomBlank (map.map (map.handle, LV2_ATOM__Blank)), // the older name of an object, still sent by some hosts
      patchGet (map.map (map.handle, LV2_PATCH__Get)),
      patchSet (map.map (map.handle, LV2_PATCH__Set)),
      patchProperty (map.map (map.handle, LV2_PATCH__property)),
      patchValue (map.map (map.handle, LV2_PATCH__value))
{
    lv2_atom_forge_init (&forge, &map);

    // The framework names each parameter's property after the plug-in's URI and the parameter ID.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto uri = juce::String (pluginUri) + ":" + ranged->getParameterID();
            parameters.push_back ({ ranged, map.map (map.handle, uri.toRawUTF8()) });
        }

    requested.assign (parameters.size(), false);
}

void Lv2ValueAnnouncer::readRequests (const LV2_Atom_Sequence& control) noexcept
{
    for (auto* event = lv2_atom_sequence_begin (&control.body);
         ! lv2_atom_sequence_is_end (&control.body, control.atom.size, event);
         event = lv2_atom_sequence_next (event))
    {
        const auto& atom = event->body;
        if (atom.type != forge.Object && atom.type != atomBlank)
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&atom);
        if (object->body.otype != patchGet)
            continue;

        const LV2_Atom* property = nullptr;
        lv2_atom_object_get (object, patchProperty, &property, 0);

        if (property == nullptr)
        {
            std::fill (requested.begin(), requested.end(), true);
            continue;
        }

        if (property->type != forge.URID)
            continue;

        const auto urid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
        for (size_t i = 0; i < parameters.size(); ++i)
            if (parameters[i].urid == urid)
                requested[i] = true;
    }
}

void Lv2ValueAnnouncer::write (LV2_Atom_Sequence& notify, uint32_t capacityBytes) noexcept
{
    if (allRequested.exchange (false, std::memory_order_acquire))
        std::fill (requested.begin(), requested.end(), true);

    // Continue the sequence right after the framework's last event.
    const uint32_t used = lv2_atom_pad_size (notify.atom.size);
    if (notify.atom.type != forge.Sequence || capacityBytes < used)
        return;

    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (LV2_ATOM_BODY (&notify)) + used, capacityBytes - used);

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        if (! requested[i])
            continue;

        if (forge.size - forge.offset < setEventBytes)
            break; // the rest go out with the next block

        const auto& p = parameters[i];
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &frame, 0, patchSet);
        lv2_atom_forge_key (&forge, patchProperty);
        lv2_atom_forge_urid (&forge, p.urid);
        lv2_atom_forge_key (&forge, patchValue);
        lv2_atom_forge_float (&forge, p.parameter->convertFrom0to1 (p.parameter->getValue()));
        lv2_atom_forge_pop (&forge, &frame);
        requested[i] = false;
    }

    notify.atom.size = used + (uint32_t) forge.offset;
}
