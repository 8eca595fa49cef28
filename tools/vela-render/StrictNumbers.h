#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <optional>

namespace velarender
{

/** A decimal number that is the whole text and nothing else ("1.5", "-3", "2e-3"): no spaces, no
    trailing characters, no "inf" or "nan". The same in every locale. */
inline std::optional<double> parseNumber (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    double value = 0.0;
    const auto [end, error] = std::from_chars (utf8.data(), utf8.data() + utf8.size(), value);
    if (utf8.empty() || error != std::errc() || end != utf8.data() + utf8.size() || ! std::isfinite (value))
        return {};
    return value;
}

/** A whole number from `low` to `high` that is the whole text ("512"; not "5x", "1e3" or "4294967808"). */
inline std::optional<long long> parseWholeNumber (const juce::String& text, long long low, long long high)
{
    const auto utf8 = text.toStdString();
    long long value = 0;
    const auto [end, error] = std::from_chars (utf8.data(), utf8.data() + utf8.size(), value);
    if (utf8.empty() || error != std::errc() || end != utf8.data() + utf8.size() || value < low || value > high)
        return {};
    return value;
}

} // namespace velarender
