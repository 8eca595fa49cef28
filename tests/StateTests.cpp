#include "plugin/Processor.h"

#include "ParameterAccess.h"

#include <gtest/gtest.h>

namespace
{
std::vector<float> allValues (ReverbProcessor& p)
{
    std::vector<float> values;
    for (auto* prm : p.getParameters())
        values.push_back (dynamic_cast<juce::RangedAudioParameter*> (prm)->convertFrom0to1 (prm->getValue()));
    return values;
}

juce::MemoryBlock saved (ReverbProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// A state block around an arbitrary XML text, laid out as the host stores it.
juce::MemoryBlock blockWithXml (const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    out.writeInt ((int) xml.getNumBytesAsUTF8());
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return block;
}

void load (ReverbProcessor& p, const juce::MemoryBlock& block) { p.setStateInformation (block.getData(), (int) block.getSize()); }
} // namespace

TEST (State, RoundTripRestoresEveryParameterAndTheDrawerFlag)
{
    ReverbProcessor source;
    int i = 0;
    for (auto* prm : source.getParameters())
        prm->setValueNotifyingHost ((float) ((i++ * 37) % 101) / 100.0f);
    source.eqOpen = false;

    ReverbProcessor restored;
    restored.timerCallback();
    load (restored, saved (source));

    EXPECT_EQ (allValues (restored), allValues (source));
    EXPECT_FALSE (restored.eqOpen.load());

    // The restored mode is adopted without its presets overwriting the restored values.
    const auto before = allValues (restored);
    restored.timerCallback();
    restored.timerCallback();
    EXPECT_EQ (allValues (restored), before);
}

TEST (State, ByteLayout)
{
    ReverbProcessor p;
    setRaw (p, "decay", 4.5f);
    const auto block = saved (p);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    const auto size = block.getSize();

    ASSERT_GT (size, 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    const auto length = (juce::uint32) bytes[4] | (juce::uint32) bytes[5] << 8 | (juce::uint32) bytes[6] << 16 | (juce::uint32) bytes[7] << 24;
    EXPECT_EQ (length, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_FALSE (text.containsChar ('\r'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VelaReverb");
    EXPECT_EQ (xml->getStringAttribute ("eqOpen"), "1");
    ASSERT_EQ (xml->getNumChildElements(), 66);

    int index = 0;
    for (auto* child : xml->getChildIterator())
    {
        auto* prm = dynamic_cast<juce::AudioProcessorParameterWithID*> (p.getParameters()[index++]);
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getStringAttribute ("id"), prm->getParameterID());
    }
    EXPECT_NEAR (xml->getChildByAttribute ("id", "decay")->getDoubleAttribute ("value"), 4.5, 1e-5);
    EXPECT_EQ (xml->getChildByAttribute ("id", "mode")->getDoubleAttribute ("value"), 2.0);

    p.eqOpen = false;
    EXPECT_EQ (juce::parseXML (juce::String::fromUTF8 ((const char*) saved (p).getData() + 8))->getStringAttribute ("eqOpen"), "0");
}

TEST (State, EqOpenAttribute)
{
    struct Case { const char* attribute; bool open; };
    const Case cases[] = {
        { "eqOpen=\"0\"", false }, { "eqOpen=\"00\"", false }, { "eqOpen=\"1\"", true },  { "eqOpen=\"2\"", true },
        { "eqOpen=\"-1\"", true }, { "eqOpen=\"yes\"", false }, { "", true },
    };

    for (const auto& c : cases)
    {
        ReverbProcessor p;
        p.eqOpen = ! c.open;
        load (p, blockWithXml (juce::String ("<VelaReverb ") + c.attribute + "><PARAM id=\"size\" value=\"12\"/></VelaReverb>"));
        EXPECT_EQ (p.eqOpen.load(), c.open) << "attribute: " << c.attribute;
        EXPECT_FLOAT_EQ (rawValue (p, "size"), 12.0f) << c.attribute;
    }
}

TEST (State, RootTagComparedIgnoringCase)
{
    ReverbProcessor p;
    load (p, blockWithXml ("<velareverb eqOpen=\"0\"><PARAM id=\"decay\" value=\"7.5\"/></velareverb>"));
    EXPECT_FLOAT_EQ (rawValue (p, "decay"), 7.5f);
    EXPECT_FALSE (p.eqOpen.load());
}

TEST (State, MalformedBlocksChangeNothing)
{
    ReverbProcessor p;
    setRaw (p, "size", 77.0f);
    setRaw (p, "mode", 0.0f);
    p.eqOpen = false;
    p.timerCallback(); // records "Room" as the last mode
    const auto before = allValues (p);
    const auto good = saved (p);

    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto zeroLength = good;
    std::fill_n (static_cast<char*> (zeroLength.getData()) + 4, 4, 0);
    auto negativeLength = good;
    std::fill_n (static_cast<unsigned char*> (negativeLength.getData()) + 4, 4, 0xff);
    auto emptyText = good;
    static_cast<char*> (emptyText.getData())[8] = 0;

    struct Case { const char* what; juce::MemoryBlock block; };
    const Case cases[] = {
        { "8 bytes", juce::MemoryBlock (good.getData(), 8) },
        { "empty", juce::MemoryBlock() },
        { "wrong magic", wrongMagic },
        { "zero length", zeroLength },
        { "negative length", negativeLength },
        { "empty text", emptyText },
        { "not XML", blockWithXml ("this is not xml") },
        { "other root", blockWithXml ("<OtherPlugin eqOpen=\"1\"><PARAM id=\"size\" value=\"3\"/></OtherPlugin>") },
        { "truncated XML", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
    };

    for (const auto& c : cases)
    {
        load (p, c.block);
        EXPECT_EQ (allValues (p), before) << c.what;
        EXPECT_FALSE (p.eqOpen.load()) << c.what;
    }
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (allValues (p), before);

    // lastMode was kept too: a mode change after the ignored blocks still loads presets.
    setRaw (p, "mode", 1.0f);
    p.timerCallback();
    EXPECT_FLOAT_EQ (rawValue (p, "size"), 50.0f);
}

TEST (State, RestoredNonPresetValueSurvivesTheTimer)
{
    ReverbProcessor source;
    setRaw (source, "mode", 0.0f);
    setRaw (source, "size", 90.0f);

    ReverbProcessor p; // currently "Hall", timer already past its first tick
    p.timerCallback();
    load (p, saved (source));
    for (int tick = 0; tick < 3; ++tick)
        p.timerCallback();

    EXPECT_FLOAT_EQ (rawValue (p, "mode"), 0.0f);
    EXPECT_FLOAT_EQ (rawValue (p, "size"), 90.0f);
}
