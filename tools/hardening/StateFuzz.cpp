// libFuzzer target: every input is handed to the processor as a saved state block, and to the
// state reading that vela-render uses. Whatever the input, the processor must survive, and its
// next save must be a complete, readable state with finite values.
#include "plugin/Processor.h"
#include "plugin/StateBlock.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
ReverbProcessor& processor()
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static ReverbProcessor p;
    return p;
}

void check (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    auto& p = processor();
    const auto xml = readStateBlock (data, (int) size);
    check (xml == nullptr || xml->getTagName().equalsIgnoreCase ("VelaReverb"));

    p.setStateInformation (data, (int) size);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto again = readStateBlock (saved.getData(), (int) saved.getSize());
    check (again != nullptr && again->getTagName() == "VelaReverb" && again->getNumChildElements() == 66);

    int index = 0;
    for (auto* child : again->getChildIterator())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index++]);
        const auto value = child->getDoubleAttribute ("value", std::nan (""));
        check (child->getStringAttribute ("id") == parameter->getParameterID());
        check (std::isfinite (value) && value >= parameter->getNormalisableRange().start
               && value <= parameter->getNormalisableRange().end);
    }
    return 0;
}
