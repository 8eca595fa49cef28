#include "plugin/Lv2ControlPorts.h"

#include <cmath>
#include <cstring>

namespace
{
    // A frame time, an object header and two properties whose values (an int, a float) are padded
    // to 8 bytes.
    constexpr uint32_t reportBytes = (uint32_t) (sizeof (LV2_Atom_Event) + sizeof (LV2_Atom_Object_Body)
                                                 + 2 * (sizeof (LV2_Atom_Property_Body) + 8));

    // How long a port may stay at an older report before that value counts as the host's own.
    constexpr double echoWaitSeconds = 0.2;

    bool sameBits (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof (float)) == 0; }

    LV2_URID mapped (const LV2_URID_Map& map, const char* uri) { return map.map (map.handle, uri); }
} // namespace

//==============================================================================
void Lv2ControlPorts::Reported::add (float value) noexcept
{
    if (count > 0 && sameBits (values[count - 1], value))
        return; // the editor and the report to the host name the same change

    if (count == values.size())
    {
        std::move (values.begin() + 1, values.end(), values.begin());
        --count;
    }
    values[count++] = value;
}

Lv2ControlPorts::Reported::Match Lv2ControlPorts::Reported::consume (float value) noexcept
{
    for (size_t i = 0; i < count; ++i)
    {
        if (sameBits (values[i], value))
        {
            const bool newest = i + 1 == count;
            std::move (values.begin() + (long) i + 1, values.begin() + (long) count, values.begin());
            count -= i + 1;
            return newest ? Match::newest : Match::older;
        }
    }
    return Match::none;
}

//==============================================================================
Lv2ControlPorts::Lv2ControlPorts (juce::AudioProcessor& processorIn, uint32_t firstPortIn, double sampleRate,
                                  const LV2_URID_Map& map, std::function<void()> beginSettingAllIn,
                                  std::function<void()> endSettingAllIn)
    : processor (processorIn),
      firstPort (firstPortIn),
      echoWaitSamples ((int64_t) (echoWaitSeconds * sampleRate)),
      beginSettingAll (std::move (beginSettingAllIn)),
      endSettingAll (std::move (endSettingAllIn)),
      autoFinalize (mapped (map, "http://ardour.org/lv2/automate#finalize")),
      autoParameter (mapped (map, "http://ardour.org/lv2/automate#parameter")),
      autoValue (mapped (map, "http://ardour.org/lv2/automate#value"))
{
    const auto& parameters = processor.getParameters();
    numPorts = (size_t) parameters.size();
    ports = std::make_unique<Port[]> (numPorts);

    for (size_t i = 0; i < numPorts; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        jassert (ranged != nullptr); // every parameter of this plug-in has a range
        ports[i].parameter = ranged;
        ports[i].defaultValue = ranged->convertFrom0to1 (ranged->getDefaultValue());
    }

    processor.addListener (this);
}

Lv2ControlPorts::~Lv2ControlPorts()
{
    processor.removeListener (this);
}

bool Lv2ControlPorts::connect (uint32_t port, void* data) noexcept
{
    if (port < firstPort || port - firstPort >= numPorts)
        return false;

    ports[port - firstPort].data = static_cast<const float*> (data);
    return true;
}

float Lv2ControlPorts::portValue (const juce::RangedAudioParameter& parameter) noexcept
{
    // The stored value itself, where the parameter keeps one: converting the normalised value
    // back through a skewed range can miss it in the last bit (8 s of decay would read 7.9999995).
    if (auto* number = dynamic_cast<const juce::AudioParameterFloat*> (&parameter))
        return number->get();
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return (float) choice->getIndex();
    return parameter.convertFrom0to1 (parameter.getValue());
}

//==============================================================================
void Lv2ControlPorts::adoptPortsOnNextRun (const std::vector<float>& takenAtSave) noexcept
{
    for (size_t i = 0; i < numPorts; ++i)
        ports[i].takenAtSave = i < takenAtSave.size() ? takenAtSave[i] : std::numeric_limits<float>::quiet_NaN();
    nextRun.store (NextRun::adoptPorts);
}

void Lv2ControlPorts::forwardToParameters (uint32_t numSamples) noexcept
{
    const auto how = nextRun.exchange (NextRun::forwardChanges);
    const bool settingAll = how != NextRun::forwardChanges;
    if (settingAll)
        beginSettingAll();

    forwardingThread.store (std::this_thread::get_id());

    for (size_t i = 0; i < numPorts; ++i)
    {
        auto& port = ports[i];
        if (port.data == nullptr)
            continue;

        // What the editor wrote reaches the port after it was noted here. (Read first, and taken
        // only when there is something: an exchange on every port in every run costs more than
        // the rest of this loop.)
        if (std::isfinite (port.reportedByUi.load (std::memory_order_relaxed)))
        {
            const float byUi = port.reportedByUi.exchange (std::numeric_limits<float>::quiet_NaN());
            if (std::isfinite (byUi))
                port.reported.add (byUi);
        }

        const float value = *port.data;
        const bool changed = ! sameBits (value, port.lastSeen);
        port.lastSeen = value;

        if (settingAll)
        {
            port.reported.clear();
            port.waitingSamples = 0;
            const bool changedSinceSave = std::isfinite (port.takenAtSave) && ! sameBits (value, port.takenAtSave);
            port.takenAtSave = std::numeric_limits<float>::quiet_NaN();
            if (how == NextRun::forwardAll || changedSinceSave)
                forward (port, value);
        }
        else if (changed)
            forwardChange (port, value, numSamples);
        else if (port.waitingSamples > 0)
        {
            port.waitingSamples -= numSamples;
            if (port.waitingSamples <= 0)
            {
                port.reported.clear();
                forward (port, value);
            }
        }
    }

    forwardingThread.store ({});
    if (settingAll)
        endSettingAll();
}

void Lv2ControlPorts::forwardChange (Port& port, float value, uint32_t numSamples) noexcept
{
    // (What the plug-in reports is always finite, so a value that is not is never an echo.)
    switch (port.reported.consume (value))
    {
        case Reported::Match::newest:
            port.waitingSamples = 0;
            break;
        case Reported::Match::older:
            port.waitingSamples = echoWaitSamples + numSamples;
            break;
        case Reported::Match::none:
            port.reported.clear();
            port.waitingSamples = 0;
            forward (port, value);
            break;
    }
}

std::vector<float> Lv2ControlPorts::forwardBeforeSave()
{
    std::vector<float> taken (numPorts, std::numeric_limits<float>::quiet_NaN());
    while (! tryHold())
        std::this_thread::yield();

    forwardToParameters (0);
    for (size_t i = 0; i < numPorts; ++i)
        if (ports[i].data != nullptr)
            taken[i] = ports[i].lastSeen;
    release();
    return taken;
}

void Lv2ControlPorts::forward (Port& port, float value) noexcept
{
    const auto& range = port.parameter->getNormalisableRange();
    const float plain = std::isfinite (value) ? juce::jlimit (range.start, range.end, value) : port.defaultValue;
    const float normalised = port.parameter->convertTo0to1 (plain);

    if (normalised != port.parameter->getValue())
        port.parameter->setValueNotifyingHost (normalised);
}

void Lv2ControlPorts::writeReports (LV2_Atom_Forge& forge) noexcept
{
    for (size_t i = 0; i < numPorts; ++i)
    {
        auto& port = ports[i];
        if (! port.changedInside.load (std::memory_order_acquire))
            continue;

        if (forge.size - forge.offset < reportBytes)
            return; // the rest go out with the next run

        port.changedInside.store (false, std::memory_order_release);
        const float value = portValue (*port.parameter);
        port.reported.add (value);

        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &frame, 0, autoFinalize);
        lv2_atom_forge_key (&forge, autoParameter);
        lv2_atom_forge_int (&forge, (int32_t) (firstPort + i));
        lv2_atom_forge_key (&forge, autoValue);
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &frame);
    }
}

//==============================================================================
void Lv2ControlPorts::attachUi (bool attached) noexcept
{
    if (attached)
        for (size_t i = 0; i < numPorts; ++i)
            ports[i].uiChanges.store (0);

    attachedUis += attached ? 1 : -1;
}

uint32_t Lv2ControlPorts::takeUiChanges (size_t index) noexcept
{
    return ports[index].uiChanges.exchange (0, std::memory_order_acq_rel);
}

void Lv2ControlPorts::noteReportedByUi (size_t index, float value) noexcept
{
    if (index < numPorts)
        ports[index].reportedByUi.store (value);
}

void Lv2ControlPorts::noteChangeInside (int parameterIndex, uint32_t uiChange) noexcept
{
    if (! juce::isPositiveAndBelow (parameterIndex, (int) numPorts) || forwardingThread.load() == std::this_thread::get_id())
        return; // a change the host made through its port

    auto& port = ports[(size_t) parameterIndex];
    if (uiChange == valueChanged)
        port.changedInside.store (true, std::memory_order_release);
    if (attachedUis.load() > 0)
        port.uiChanges.fetch_or (uiChange, std::memory_order_acq_rel);
}

void Lv2ControlPorts::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    noteChangeInside (parameterIndex, valueChanged);
}

void Lv2ControlPorts::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    noteChangeInside (parameterIndex, gestureBegan);
}

void Lv2ControlPorts::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    noteChangeInside (parameterIndex, gestureEnded);
}
