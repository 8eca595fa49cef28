#pragma once

#include <juce_core/juce_core.h>

#include <iosfwd>

namespace velarender
{

enum ExitCode { success = 0, processingError = 1, usageError = 2 };

/** The whole vela-render program: parses the arguments, checks every destination, renders,
    writes, reports. Messages go to `out` (to `err` when audio goes to standard output), warnings,
    errors and progress to `err`. */
int runRenderCommand (const juce::StringArray& arguments, std::ostream& out, std::ostream& err);

} // namespace velarender
