/*
 * Checks how an order text such as R1G1B1 becomes bytes and how named orders are kept in an ini
 * section. The text is split into tokens of a letter and digits, and these become either a
 * fixed-size order block or a pin map with one byte per token. Presets are stored as one key per
 * name, with a further key, Name, holding the comma-separated list; loading reads the list, and
 * saving or deleting writes it back. The tables fix the odd inputs, which existing texts may
 * depend on.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "Exceptions.h"
#include "IniFiles.h"
#include "RGBPinData.h"
#include "TestSupport.h"

namespace {

// Builds an expected block: five head bytes, then the pattern, with zeros up to OrderBlockSize. A
// short or empty pattern therefore means that the rest of the block must be zero.
std::vector<uint8_t> Block(std::initializer_list<int> head, std::initializer_list<int> pattern)
{
    std::vector<uint8_t> b;
    for (int v : head)
        b.push_back(static_cast<uint8_t>(v));
    for (int v : pattern)
        b.push_back(static_cast<uint8_t>(v));
    b.resize(TRGBPinData::OrderBlockSize, 0);
    return b;
}

}  // namespace

TEST(RGBPinData, SplitOrderReadsTokens)
{
    const struct {
        const char* text;
        QStringList tokens;
    } cases[] = {
        {"R1G1B1", {"R1", "G1", "B1"}},
        {"R12G1", {"R12", "G1"}},
        {"R1XG1B1", {"R1", "X", "G1", "B1"}},
        {"RG1", {"G1"}},         // a letter without digits is dropped
        {"12R1", {"R1"}},        // digits without a letter too
        {" 1W2", {" 1", "W2"}},  // a blank takes the place of a letter
        {"r1", {}},              // lower case is no channel letter
        {"Y3", {"Y3"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRGBPinData::SplitOrder(QString::fromLatin1(c.text)), c.tokens) << c.text;
    // A null character ends the reading, so the G1 behind it is lost.
    EXPECT_EQ(TRGBPinData::SplitOrder(QStringLiteral("R1") + QChar(0) + QStringLiteral("G1")), QStringList{"R1"});
    // Index 0 stands for no channel: a token without a channel letter gives it, and so does a
    // letter without digits.
    EXPECT_EQ(TRGBPinData::GetChannelIndex(QStringLiteral(" 1")), 0);
    EXPECT_EQ(TRGBPinData::GetChannelIndex(QStringLiteral("W")), 0);
    EXPECT_EQ(TRGBPinData::GetChannelIndex(QStringLiteral("W8")), 4);
}

TEST(RGBPinData, OrderBlocks)
{
    // A token's value is (number - 1) x 4 plus 0, 1, 2 or 3 for R, G, B or W. The tokens repeat 24
    // div L times, L being their count, and each repetition adds (L div 3) x 4. Three tokens step
    // by 4: 0 1 2, then 4 5 6. Six tokens step by 8: 0 1 2 4 5 6, then 8 9 10 12 13 14. A W
    // anywhere in the text changes the first head byte to 16 and the last to 1.
    const struct {
        const char* text;
        std::vector<uint8_t> block;
    } cases[] = {
        {"R1G1B1", Block({0, 2, 1, 0, 0}, {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24, 25, 26, 28, 29, 30})},
        {"r1g1b1", Block({0, 2, 1, 0, 0}, {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24, 25, 26, 28, 29, 30})},
        {"G1R1B1W1", Block({16, 2, 1, 0, 1}, {1, 0, 2, 3, 5, 4, 6, 7, 9, 8, 10, 11, 13, 12, 14, 15, 17, 16, 18, 19, 21, 20, 22, 23})},
        {"R1G1B1R2G2B2", Block({0, 2, 1, 0, 0}, {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24, 25, 26, 28, 29, 30})},
        // One pixel of one channel: L div 3 is 0, every repetition the same.
        {"G1", Block({0, 2, 1, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})},
        // A single letter has no pixel to repeat: no division by zero, an empty pattern.
        {"R", Block({0, 2, 1, 0, 0}, {})},
        {"W", Block({16, 2, 1, 0, 1}, {})},
        // Five tokens leave 24 mod 5 bytes at zero.
        {"R1G1B1W1R2", Block({16, 2, 1, 0, 1}, {0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 8, 9, 10, 11, 12, 12, 13, 14, 15, 16})},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        TRGBPinData::BuildOrderBytes(QString::fromLatin1(c.text), bytes);
        EXPECT_EQ(bytes, c.block) << c.text;
    }
    std::vector<uint8_t> bytes{1};
    // An order block has no value for an unused place, so the X that a pin map accepts is an error
    // here, as is an unknown letter.
    EXPECT_THROW(TRGBPinData::BuildOrderBytes(QStringLiteral("R1XG1B1"), bytes), EConvertError);
    EXPECT_THROW(TRGBPinData::BuildOrderBytes(QStringLiteral("R1A"), bytes), EConvertError);
}

TEST(RGBPinData, PinBytes)
{
    // The same formula gives the pin bytes: W8 is 7 x 4 + 3 = 31 and R12 is 11 x 4 + 0 = 44. X
    // takes the value 255. Lower case is accepted here, although SplitOrder by itself finds no
    // token in it.
    const struct {
        const char* text;
        std::vector<uint8_t> pins;
    } cases[] = {
        {"R1XG1B1", {0, 255, 1, 2}},
        {"r1xg1b1", {0, 255, 1, 2}},
        {"G1R1B1W1", {1, 0, 2, 3}},
        {"W8R2", {31, 4}},
        {"XX", {255, 255}},
        {"R12", {44}},  // three characters make one byte
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> pins;
        TRGBPinData::BuildPinBytes(QString::fromLatin1(c.text), pins);
        EXPECT_EQ(pins, c.pins) << c.text;
        // The token count has to agree with the number of bytes built, for the empty text as well.
        EXPECT_EQ(TRGBPinData::CountPinTokens(QString::fromLatin1(c.text)), static_cast<int>(c.pins.size())) << c.text;
    }
}

TEST(RGBPinData, QuickInputKeys)
{
    // A blank is the way to enter X; the letter x itself is dropped. The control characters 3, 8,
    // 22 and 24 pass unchanged, while 1 does not.
    const struct {
        char16_t key;
        char16_t result;  // 0: dropped
    } cases[] = {
        {u'r', u'R'}, {u'G', u'G'}, {u'b', u'B'}, {u'w', u'W'}, {u'y', u'Y'}, {u' ', u'X'}, {u'7', u'7'},
        {3, 3},       {22, 22},     {24, 24},     {8, 8},       {u'x', 0},    {u'a', 0},    {u'-', 0}, {1, 0},
    };
    for (const auto& c : cases) {
        const std::optional<QChar> r = TRGBPinData::FilterQuickKey(QChar(c.key));
        if (c.result == 0)
            EXPECT_FALSE(r) << int(c.key);
        else
            EXPECT_EQ(r, QChar(c.result)) << int(c.key);
    }
}

TEST(RGBPinData, PresetsInTheSettingsSection)
{
    TempHome home;
    const QString file = home.File(QStringLiteral("Tessivox.ini"));
    TIniFile ini(file);
    TRGBPinData presets;
    // Without a settings file nothing is kept.
    EXPECT_FALSE(presets.SetPreset(QStringLiteral("A"), QStringLiteral("R1G1B1")));
    EXPECT_TRUE(presets.Names.isEmpty());

    presets.SettingsFile = &ini;
    EXPECT_TRUE(presets.SetPreset(QStringLiteral("A"), QStringLiteral("R1G1B1")));
    EXPECT_TRUE(presets.SetPreset(QStringLiteral("B"), QStringLiteral("G1R1B1W1")));
    // Names are compared without regard to case, as the ini keys are. The value of A is replaced,
    // and the list keeps its first spelling and gains no second entry.
    EXPECT_TRUE(presets.SetPreset(QStringLiteral("a"), QStringLiteral("B1G1R1")));  // the same key
    EXPECT_EQ(presets.Names, (QStringList{"A", "B"}));
    EXPECT_EQ(ini.ReadString("RGB", "Name", ""), QStringLiteral("A,B,"));
    EXPECT_EQ(ini.ReadString("RGB", "A", ""), QStringLiteral("B1G1R1"));

    // A second object on the same settings shows what was really stored, apart from what the first
    // one holds in memory.
    TRGBPinData again;
    again.SettingsFile = &ini;
    again.LoadPresets();
    EXPECT_EQ(again.Names, (QStringList{"A", "B"}));
    QString order;
    again.GetPreset(QStringLiteral("B"), order);
    EXPECT_EQ(order, QStringLiteral("G1R1B1W1"));
    std::vector<uint8_t> bytes;
    again.GetPresetBytes(QStringLiteral("B"), bytes);
    EXPECT_EQ(bytes.size(), 29u);
    // An unknown name empties the vector, so the 29 bytes of the preset read before it cannot be
    // taken for its own.
    again.GetPresetBytes(QStringLiteral("none"), bytes);
    EXPECT_TRUE(bytes.empty());

    again.DeletePreset(QStringLiteral("A"));
    EXPECT_EQ(again.Names, QStringList{"B"});
    EXPECT_EQ(ini.ReadString("RGB", "Name", ""), QStringLiteral("B,"));
    // Deleting removes the preset's own key as well as its place in the list.
    EXPECT_FALSE(ini.ValueExists("RGB", "A"));

    // Blanks before a name are skipped; quotes keep commas; the trailing comma adds nothing.
    ini.WriteString("RGB", "Name", "A, B,C,");
    again.LoadPresets();
    EXPECT_EQ(again.Names, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(TRGBPinData::SplitNameList(QStringLiteral("\"x,y\",z,")), (QStringList{"x,y", "z"}));
    // An empty list leaves what was read.
    ini.WriteString("RGB", "Name", "");
    again.LoadPresets();
    EXPECT_EQ(again.Names.size(), 3);
}

TEST(RGBPinData, NamesTheSectionCannotHoldAreRefused)
{
    TempHome home;
    TIniFile ini(home.File(QStringLiteral("Tessivox.ini")));
    TRGBPinData presets;
    presets.SettingsFile = &ini;
    // A comma would split the list, and an equals sign, a bracket or a line break would spoil the
    // ini line. Outer blanks and a leading quote or semicolon would not come back as written. Name
    // is refused in any case, since a preset of that name would overwrite the list itself.
    for (const char* bad : {"", "a,b", "a=b", "[a]", "a]", "a\nb", "a\rb", " a", "a ", "Name", "NAME", "\"a", ";a"}) {
        EXPECT_FALSE(TRGBPinData::IsValidPresetName(QString::fromUtf8(bad))) << bad;
        EXPECT_FALSE(presets.SetPreset(QString::fromUtf8(bad), QStringLiteral("R1G1B1"))) << bad;
    }
    EXPECT_TRUE(presets.Names.isEmpty());
    // The refusal comes before any write: not even an empty settings file appears.
    EXPECT_FALSE(QFile::exists(ini.FileName()));
    for (const char* good : {"A", "灯带 1", "x-y_z", "R1G1B1"})
        EXPECT_TRUE(TRGBPinData::IsValidPresetName(QString::fromUtf8(good))) << good;
}

// Names read from quoted entries survive the rewrite that saving another preset makes; plain
// names stay as they were written.
TEST(RGBPinData, QuotedNamesAreWrittenBackQuoted)
{
    TempHome home;
    TIniFile ini(home.File(QStringLiteral("Tessivox.ini")));
    // Inside a quoted entry a doubled quote stands for one quote, so the fourth entry reads as a
    // quote followed by q. The blank before the second entry is skipped, while the one inside the
    // quotes of the third belongs to the name.
    ini.WriteString("RGB", "Name", "\"x,y\", \"say \"\"hi\"\"\",\" lead\",\"\"\"q\",A,");
    ini.WriteString("RGB", "x,y", "R1G1B1");
    ini.WriteString("RGB", "A", "G1R1B1");
    TRGBPinData presets;
    presets.SettingsFile = &ini;
    presets.LoadPresets();
    const QStringList names{"x,y", "say \"hi\"", " lead", "\"q", "A"};
    ASSERT_EQ(presets.Names, names);

    // Saving C rewrites the whole list, including names such as "x,y" that SetPreset would refuse
    // as new ones. Without quoting on the way out, that name would come back as two.
    ASSERT_TRUE(presets.SetPreset(QStringLiteral("C"), QStringLiteral("B1G1R1")));
    // A quote inside a name needs no quoting: only a leading one would start a quoted entry.
    EXPECT_EQ(ini.ReadString("RGB", "Name", ""), QStringLiteral("\"x,y\",say \"hi\",\" lead\",\"\"\"q\",A,C,"));
    TRGBPinData again;
    again.SettingsFile = &ini;
    again.LoadPresets();
    EXPECT_EQ(again.Names, names + QStringList{"C"});
    QString order;
    again.GetPreset(QStringLiteral("x,y"), order);
    EXPECT_EQ(order, QStringLiteral("R1G1B1"));
    again.GetPreset(QStringLiteral("C"), order);
    EXPECT_EQ(order, QStringLiteral("B1G1R1"));
}
