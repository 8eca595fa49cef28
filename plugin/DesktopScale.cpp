#include "plugin/DesktopScale.h"

#include <algorithm>
#include <cmath>

namespace vela
{

namespace
{
    constexpr double referenceDpi = 96.0; // the DPI at which a desktop draws at scale 1
    constexpr double highestDpi = 96.0 * 8.0;
    constexpr int highestWholeScale = 8;
    constexpr float lowestScale = 1.0f, highestScale = 4.0f;

    std::optional<double> plausibleDpi (double dpi)
    {
        if (std::isfinite (dpi) && dpi > 0.0 && dpi <= highestDpi)
            return dpi;
        return {};
    }

    std::optional<int> plausibleWholeScale (int scale)
    {
        if (scale >= 1 && scale <= highestWholeScale)
            return scale;
        return {};
    }

    // Reads the XSETTINGS list, as the settings manager writes it: a byte-order byte and
    // three unused, a serial and the number of settings (CARD32 each), then per setting a type
    // byte (0 integer, 1 string, 2 colour), an unused byte, the name's length (CARD16), the name
    // padded to 4 bytes, the serial of its last change (CARD32) and the value: an INT32, a CARD32
    // length and the text padded to 4 bytes, or four CARD16.
    class XSettingsReader
    {
    public:
        XSettingsReader (const void* data, size_t size) : bytes (static_cast<const unsigned char*> (data)), end (size) {}

        bool readHeader (uint32_t& count)
        {
            if (bytes == nullptr || end < 12)
                return false;
            bigEndian = bytes[0] == 1;
            position = 8;
            return read32 (count);
        }

        bool read8 (unsigned& value)
        {
            if (! has (1))
                return false;
            value = bytes[position++];
            return true;
        }

        bool read16 (unsigned& value)
        {
            if (! has (2))
                return false;
            const unsigned a = bytes[position], b = bytes[position + 1];
            value = bigEndian ? (a << 8 | b) : (b << 8 | a);
            position += 2;
            return true;
        }

        bool read32 (uint32_t& value)
        {
            if (! has (4))
                return false;
            value = 0;
            for (int i = 0; i < 4; ++i)
                value |= (uint32_t) bytes[position + (size_t) (bigEndian ? i : 3 - i)] << (8 * (3 - i));
            position += 4;
            return true;
        }

        bool readText (size_t length, juce::String& text)
        {
            const size_t padded = (length + 3) / 4 * 4;
            if (! has (padded))
                return false;
            text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + position), (int) length);
            position += padded;
            return true;
        }

        bool skip (size_t count)
        {
            if (! has (count))
                return false;
            position += count;
            return true;
        }

    private:
        bool has (size_t count) const { return position <= end && end - position >= count; }

        const unsigned char* bytes;
        size_t end, position = 0;
        bool bigEndian = false;
    };
} // namespace

std::optional<float> desktopScale (const DesktopScaleSources& sources)
{
    std::optional<double> scale;
    if (sources.windowScalingFactor || sources.xsettingsDpi)
    {
        const double window = sources.windowScalingFactor.value_or (1);
        const double text = sources.xsettingsDpi ? *sources.xsettingsDpi / referenceDpi : 0.0;
        scale = std::max (window, text);
    }
    else if (sources.resourceDpi)
        scale = *sources.resourceDpi / referenceDpi;
    else if (sources.gdkScale)
        scale = *sources.gdkScale;

    if (! scale)
        return {};
    return std::clamp (std::round ((float) *scale * 4.0f) / 4.0f, lowestScale, highestScale);
}

DesktopScaleSources parseXSettings (const void* data, size_t sizeInBytes)
{
    DesktopScaleSources found;
    XSettingsReader reader (data, sizeInBytes);
    uint32_t count = 0;
    if (! reader.readHeader (count))
        return found;

    for (uint32_t i = 0; i < count; ++i)
    {
        unsigned type = 0, unused = 0, nameLength = 0;
        uint32_t serial = 0;
        juce::String name;
        if (! (reader.read8 (type) && reader.read8 (unused) && reader.read16 (nameLength)
               && reader.readText (nameLength, name) && reader.read32 (serial)))
            break;

        if (type == 0)
        {
            uint32_t raw = 0;
            if (! reader.read32 (raw))
                break;
            const auto value = (int32_t) raw;
            if (name == "Gdk/WindowScalingFactor")
                found.windowScalingFactor = plausibleWholeScale (value);
            else if (name == "Xft/DPI")
                found.xsettingsDpi = plausibleDpi (value / 1024.0); // in 1024ths of a DPI; -1 for the default
        }
        else if (type == 1)
        {
            uint32_t length = 0;
            juce::String text;
            if (! (reader.read32 (length) && reader.readText (length, text)))
                break;
        }
        else if (type == 2)
        {
            if (! reader.skip (8))
                break;
        }
        else
            break;
    }
    return found;
}

std::optional<double> parseResourceDpi (const juce::String& resources)
{
    std::optional<double> dpi;
    for (const auto& line : juce::StringArray::fromLines (resources))
    {
        const int colon = line.indexOfChar (':');
        if (colon < 0 || line.substring (0, colon).trim() != "Xft.dpi")
            continue;

        const auto value = line.substring (colon + 1).trim();
        dpi = value.containsOnly ("0123456789.") && value.containsAnyOf ("0123456789") ? plausibleDpi (value.getDoubleValue())
                                                                                       : std::nullopt;
    }
    return dpi;
}

std::optional<int> parseGdkScale (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || trimmed.length() > 2 || ! trimmed.containsOnly ("0123456789"))
        return {};
    return plausibleWholeScale (trimmed.getIntValue());
}

} // namespace vela
