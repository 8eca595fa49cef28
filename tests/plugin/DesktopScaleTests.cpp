// The desktop's interface scale from what X11 desktops publish: XSETTINGS, the Xft.dpi resource
// and GDK_SCALE.
#include "plugin/DesktopScale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// An _XSETTINGS_SETTINGS property, byte for byte as a settings manager writes it.
class XSettingsBlob
{
public:
    explicit XSettingsBlob (bool bigEndian = false) : big (bigEndian)
    {
        bytes = { (uint8_t) (big ? 1 : 0), 0, 0, 0 };
        put32 (7); // serial
        put32 (0); // number of settings, counted below
    }

    XSettingsBlob& integer (const std::string& name, int32_t value)
    {
        head (0, name);
        put32 ((uint32_t) value);
        return counted();
    }

    XSettingsBlob& text (const std::string& name, const std::string& value)
    {
        head (1, name);
        put32 ((uint32_t) value.size());
        padded (value);
        return counted();
    }

    XSettingsBlob& colour (const std::string& name)
    {
        head (2, name);
        for (int i = 0; i < 8; ++i)
            bytes.push_back (0xFF);
        return counted();
    }

    std::vector<uint8_t> bytes;

private:
    void head (uint8_t type, const std::string& name)
    {
        bytes.push_back (type);
        bytes.push_back (0);
        put16 ((uint16_t) name.size());
        padded (name);
        put32 (3); // serial of the last change
    }

    XSettingsBlob& counted()
    {
        ++count;
        for (size_t i = 0; i < 4; ++i)
            bytes[8 + i] = (uint8_t) (count >> (8 * (big ? 3 - i : i)));
        return *this;
    }

    void padded (const std::string& text)
    {
        bytes.insert (bytes.end(), text.begin(), text.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back (0);
    }

    void put16 (uint16_t v)
    {
        const uint8_t hi = (uint8_t) (v >> 8), lo = (uint8_t) v;
        bytes.insert (bytes.end(), big ? std::initializer_list<uint8_t> { hi, lo } : std::initializer_list<uint8_t> { lo, hi });
    }

    void put32 (uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((uint8_t) (v >> (8 * (big ? 3 - i : i))));
    }

    bool big;
    uint32_t count = 0;
};

juce::String describe (const std::optional<float>& scale)
{
    return scale ? juce::String (*scale) : juce::String ("none");
}
} // namespace

TEST (DesktopScale, FirstSourceThatGivesAScaleWins)
{
    using S = vela::DesktopScaleSources;
    struct Case { const char* name; S sources; std::optional<float> scale; };
    const Case cases[] = {
        { "nothing", {}, std::nullopt },
        { "window scale 2", { 2, std::nullopt, std::nullopt, std::nullopt }, 2.0f },
        { "window scale 2 with its Xft/DPI 192", { 2, 192.0, std::nullopt, std::nullopt }, 2.0f },
        { "window scale 2 with unscaled Xft/DPI 96", { 2, 96.0, std::nullopt, std::nullopt }, 2.0f },
        { "window scale 2 with large text (Xft/DPI 240)", { 2, 240.0, std::nullopt, std::nullopt }, 2.5f },
        { "Xft/DPI 144 alone", { std::nullopt, 144.0, std::nullopt, std::nullopt }, 1.5f },
        { "XSETTINGS before the resource", { 1, std::nullopt, 192.0, std::nullopt }, 1.0f },
        { "XSETTINGS before GDK_SCALE", { 1, 96.0, std::nullopt, 2 }, 1.0f },
        { "Xft.dpi 192", { std::nullopt, std::nullopt, 192.0, std::nullopt }, 2.0f },
        { "Xft.dpi 120", { std::nullopt, std::nullopt, 120.0, std::nullopt }, 1.25f },
        { "Xft.dpi 110 to a quarter", { std::nullopt, std::nullopt, 110.0, std::nullopt }, 1.25f },
        { "the resource before GDK_SCALE", { std::nullopt, std::nullopt, 96.0, 2 }, 1.0f },
        { "GDK_SCALE 2", { std::nullopt, std::nullopt, std::nullopt, 2 }, 2.0f },
        { "GDK_SCALE 3", { std::nullopt, std::nullopt, std::nullopt, 3 }, 3.0f },
        { "72 dpi stays at 1", { std::nullopt, std::nullopt, 72.0, std::nullopt }, 1.0f },
        { "at most 4", { 8, std::nullopt, std::nullopt, std::nullopt }, 4.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (describe (vela::desktopScale (c.sources)), describe (c.scale)) << c.name;
}

TEST (DesktopScale, ReadsXSettingsInBothByteOrders)
{
    for (const bool big : { false, true })
    {
        XSettingsBlob blob (big);
        blob.text ("Net/ThemeName", "Adwaita")
            .integer ("Gdk/WindowScalingFactor", 2)
            .colour ("Gtk/Colour")
            .integer ("Xft/DPI", 196608) // 192 dpi in 1024ths
            .integer ("Gdk/UnscaledDPI", 98304);
        const auto found = vela::parseXSettings (blob.bytes.data(), blob.bytes.size());
        EXPECT_EQ (found.windowScalingFactor, std::optional<int> (2)) << "big endian " << big;
        EXPECT_EQ (found.xsettingsDpi, std::optional<double> (192.0)) << "big endian " << big;
        EXPECT_FALSE (found.resourceDpi);
        EXPECT_FALSE (found.gdkScale);
    }
}

TEST (DesktopScale, BadXSettingsGiveWhatWasReadBeforeTheFault)
{
    XSettingsBlob good;
    good.integer ("Gdk/WindowScalingFactor", 2).integer ("Xft/DPI", 196608);
    const auto whole = good.bytes;

    struct Case { const char* name; std::vector<uint8_t> bytes; std::optional<int> window; std::optional<double> dpi; };
    const Case cases[] = {
        { "empty", {}, std::nullopt, std::nullopt },
        { "header only", std::vector<uint8_t> (whole.begin(), whole.begin() + 12), std::nullopt, std::nullopt },
        { "cut in the second setting", std::vector<uint8_t> (whole.begin(), whole.end() - 2), 2, std::nullopt },
        { "cut in the first name", std::vector<uint8_t> (whole.begin(), whole.begin() + 20), std::nullopt, std::nullopt },
        { "default Xft/DPI (-1)", XSettingsBlob().integer ("Xft/DPI", -1).bytes, std::nullopt, std::nullopt },
        { "window scale 0", XSettingsBlob().integer ("Gdk/WindowScalingFactor", 0).bytes, std::nullopt, std::nullopt },
        { "window scale -2", XSettingsBlob().integer ("Gdk/WindowScalingFactor", -2).bytes, std::nullopt, std::nullopt },
        { "a string of the scale's name", XSettingsBlob().text ("Gdk/WindowScalingFactor", "2").bytes, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto found = vela::parseXSettings (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (found.windowScalingFactor, c.window) << c.name;
        EXPECT_EQ (found.xsettingsDpi, c.dpi) << c.name;
    }

    // A count far beyond the data, and a name length beyond it.
    auto lying = whole;
    lying[8] = 0xFF;
    lying[9] = 0xFF;
    EXPECT_EQ (vela::parseXSettings (lying.data(), lying.size()).windowScalingFactor, std::optional<int> (2));
    auto longName = whole;
    longName[14] = 0xFF;
    longName[15] = 0x7F;
    EXPECT_FALSE (vela::parseXSettings (longName.data(), longName.size()).windowScalingFactor);
}

TEST (DesktopScale, ResourceDpi)
{
    struct Case { const char* resources; std::optional<double> dpi; };
    const Case cases[] = {
        { "Xft.dpi:\t192\n", 192.0 },
        { "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144.0 },
        { "Xft.dpi: 96.5", 96.5 },
        { "Xcursor.size:\t48\n", std::nullopt },
        { "*dpi:\t192\n", std::nullopt },
        { "Xft.dpi:\t\n", std::nullopt },
        { "Xft.dpi:\tlarge\n", std::nullopt },
        { "Xft.dpi:\t-192\n", std::nullopt },
        { "Xft.dpi:\t0\n", std::nullopt },
        { "Xft.dpi:\t100000\n", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vela::parseResourceDpi (c.resources), c.dpi) << juce::String (c.resources).quoted();
}

TEST (DesktopScale, GdkScale)
{
    struct Case { const char* text; std::optional<int> scale; };
    const Case cases[] = { { "2", 2 }, { "1", 1 }, { " 3 ", 3 }, { "0", std::nullopt }, { "-2", std::nullopt },
                           { "1.5", std::nullopt }, { "2x", std::nullopt }, { "", std::nullopt }, { "99", std::nullopt } };
    for (const auto& c : cases)
        EXPECT_EQ (vela::parseGdkScale (c.text), c.scale) << juce::String (c.text).quoted();
}
