#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace vela
{

/** A one-button undo history for a fixed list of parameters.

    Each snapshot holds the normalised value (0 to 1) of every parameter in `ids`, oldest snapshot
    first, at most `maxSnapshots` of them. `push` records the present state unless it equals the
    latest snapshot; `undo` restores the latest snapshot that differs from the present state, with
    one host gesture per parameter that actually changes. Message thread only. */
class ParamUndo
{
public:
    using Snapshot = std::vector<float>;
    static constexpr size_t maxSnapshots = 40;

    /** The present values of `ids`, in order; 0 for an id the tree does not hold. */
    Snapshot now (const juce::AudioProcessorValueTreeState& state) const;

    void push (const juce::AudioProcessorValueTreeState& state);

    /** Restores the latest snapshot that differs from the present; false when there is none. */
    bool undo (juce::AudioProcessorValueTreeState& state);

    /** True when `undo` would change something: two or more snapshots, or one that differs. */
    bool canUndo (const juce::AudioProcessorValueTreeState& state) const;

    juce::StringArray ids;
    std::vector<Snapshot> history;
};

} // namespace vela
