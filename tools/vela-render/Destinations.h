#pragma once

#include "CommandLine.h"
#include "OutputFormat.h"

#include <optional>
#include <variant>

namespace velarender
{

/** Where one render goes. */
struct Destination
{
    juce::String input;                 // as given; "-" is standard input
    juce::File output;                  // an empty File means standard output
    const OutputFormat* format = nullptr;
    int bits = 32;
    juce::File plot;                    // when plotting
};

/** Every file vela-render will write, worked out and checked before anything is rendered. */
struct DestinationPlan
{
    std::vector<Destination> renders;   // one per input
    std::optional<Destination> impulse; // --impulse (its input is empty)
    juce::File impulsePlot;             // the impulse response's plot, when analysed and plotted
    juce::File stateOut;
};

struct PlanError
{
    juce::String message;
    int exitCode;
};

/** Names every output and checks them all: the format fits the extension and the bits; no two
    outputs are the same file; none is an input or the state read (compared by real path and by
    device and inode, so symbolic and hard links are caught); every folder exists or can be
    created, and can be written to; an existing file can be replaced. `-o` is a folder when it
    ends in "/", names an existing folder, or takes several inputs; missing folders are created
    last, once everything else has passed. */
std::variant<DestinationPlan, PlanError> planDestinations (const Options& options);

} // namespace velarender
