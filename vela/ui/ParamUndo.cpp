/*
 * Compares and restores whole snapshots matched to ids by position, so ids must keep its order
 * while history is in use. Pushing appends and undoing pops, each against a freshly read present
 * state; a snapshot is gone once restored, so there is no redo.
 */
#include "vela/ui/ParamUndo.h"

#include <cmath>

namespace vela
{

ParamUndo::Snapshot ParamUndo::now (const juce::AudioProcessorValueTreeState& state) const
{
    Snapshot snapshot;
    snapshot.reserve ((size_t) ids.size());

    for (const auto& id : ids)
    {
        auto* parameter = state.getParameter (id);
        snapshot.push_back (parameter != nullptr ? parameter->getValue() : 0.0f);
    }
    return snapshot;
}

void ParamUndo::push (const juce::AudioProcessorValueTreeState& state)
{
    auto snapshot = now (state);

    // Vector equality compares element by element, so a NaN never equals itself here.
    if (! history.empty() && history.back() == snapshot)
        return;

    history.push_back (std::move (snapshot));
    // Each push adds one entry, so dropping the oldest one is enough to hold the limit.
    if (history.size() > maxSnapshots)
        history.erase (history.begin());
}

bool ParamUndo::undo (juce::AudioProcessorValueTreeState& state)
{
    const auto present = now (state);

    // With A, B, C stored and C present, C is dropped here, B is restored and removed below, and A
    // remains for the next call.
    while (! history.empty() && history.back() == present)
        history.pop_back();

    if (history.empty())
        return false;

    const auto target = history.back();
    history.pop_back();

    for (int i = 0; i < ids.size(); ++i)
    {
        auto* parameter = state.getParameter (ids[i]);
        if (parameter == nullptr || i >= (int) target.size())
            continue;

        const float value = target[(size_t) i];
        if (std::abs (parameter->getValue() - value) > 1.0e-7f)
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (value);
            parameter->endChangeGesture();
        }
    }
    return true;
}

bool ParamUndo::canUndo (const juce::AudioProcessorValueTreeState& state) const
{
    return history.size() >= 2 || (history.size() == 1 && history.back() != now (state));
}

} // namespace vela
