#pragma once

#include <juce_core/juce_core.h>

#include <iosfwd>

namespace render
{

enum ExitCode { success = 0, processingError = 1, usageError = 2 };

/** The whole vela-render program: parses the arguments, renders, writes, reports.
    Messages go to `out`, errors and progress to `err`. */
int runRenderCommand (const juce::StringArray& arguments, std::ostream& out, std::ostream& err);

extern const char* const helpText;

} // namespace render
