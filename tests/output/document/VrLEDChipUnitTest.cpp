#include "VrLEDChipUnit.h"

#include <QFile>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

struct HashCase {
    const char* name;
    uint64_t key;
};

TEST(ChipKey, HashVectors)
{
    const HashCase cases[] = {
        {"abc", 0x9C996865A7FD4928ull},
        {"  abc \t", 0x9C996865A7FD4928ull},
        {"\r\nabc\x01", 0x9C996865A7FD4928ull},
        // 8 bytes: the extra multiplication of h2 makes this differ from MurmurHash64B.
        {"abcdefgh", 0x4E4F7B1ACA653AEAull},
        {"", 0x842E7C7C99E4D47Full},
        {"   ", 0x842E7C7C99E4D47Full},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<uint64_t>(GetChipKey(QString::fromUtf8(c.name))), c.key) << c.name;
}

TEST(ChipKey, HashesGbkBytesOfTheName)
{
    const QString name = QString::fromUtf8("芯片A");
    const QByteArray gbk("\xD0\xBE\xC6\xAC" "A");
    EXPECT_EQ(GetChipKey(name), ChipHash64(gbk.constData(), gbk.size(), ChipKeySeed));
    EXPECT_NE(GetChipKey(name), ChipHash64(name.toUtf8().constData(), name.toUtf8().size(), ChipKeySeed));
}

TEST(ChipKey, TrimStopsAtNonBlankUnicodeSpace)
{
    // Only characters up to the blank are trimmed; an ideographic space is part of the name.
    EXPECT_NE(GetChipKey(QString::fromUtf8("\u3000abc")), GetChipKey("abc"));
}

struct LineCase {
    const char* line;
    bool ok;
    const char* name;
    int code;
};

TEST(ChipLine, Parsing)
{
    const LineCase cases[] = {
        {"UCS1903,17", true, "UCS1903", 17},
        {"UCS1903, 17 ", true, "UCS1903", 17},
        {"UCS1903", true, "UCS1903", 0},
        {",17", true, "17", 0},              // empty fields drop out, the rest move up
        {"A,,5", true, "A", 5},
        {"\"A,B\",9", true, "\"A,B\"", 9},   // quotes keep commas and stay in the field
        {"'A,B',9", true, "'A,B'", 9},
        {"A,9,extra,fields", true, "A", 9},
        {"A,-3", true, "A", -3},
        {"A 1,2", true, "A 1", 2},           // a blank does not separate
        {"A,x17", false, "", 0},
        {"A,17x", false, "", 0},
        {"A,$11", false, "", 0},
        {"A,99999999999", false, "", 0},
        {"A,-", false, "", 0},
        {"Group:", false, "", 0},
        {"x,1:", false, "", 0},
        {"", false, "", 0},
        {",,,", false, "", 0},
    };
    for (const auto& c : cases) {
        QString name;
        int32_t code = -7;
        const bool ok = ParseChipLine(QString::fromUtf8(c.line), name, code);
        EXPECT_EQ(ok, c.ok) << c.line;
        if (ok && c.ok) {
            EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.line;
            EXPECT_EQ(code, c.code) << c.line;
        }
    }
}

TEST(ChipLine, UnclosedQuoteRunsToTheEnd)
{
    EXPECT_EQ(SplitChipLine("\"A,B"), QStringList{"\"A,B"});
    EXPECT_EQ(SplitChipLine("\"A\"x,1"), (QStringList{"\"A\"x", "1"}));
}

class ChipTableTest : public ::testing::Test {
protected:
    void TearDown() override { FreeChipTable(); }

    void WriteTable(const QByteArray& content)
    {
        QFile f(home.File("CtrlType.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    TempHome home;
};

TEST_F(ChipTableTest, LoadsEntriesAndSkipsHeadingsAndBadLines)
{
    WriteTable("Group A:\r\n"
               "  WS2811 , 17\r\n"
               "WS2811,18\r\n"
               "Broken,abc\r\n"
               "\r\n"
               "   \r\n"
               "TM1804:\r\n"
               "UCS1903\n"
               "SM16703,44");
    LoadChipTable();
    ASSERT_TRUE(ChipTableLoaded());

    const TChipTableLoadReport report = LoadChipTableFrom(home.File("CtrlType.ini"));
    EXPECT_TRUE(report.FileFound);
    EXPECT_EQ(report.Entries, 3);
    EXPECT_EQ(report.Skipped.size(), 1);
    EXPECT_TRUE(report.Skipped.value(0).startsWith("line 4:"));

    EXPECT_EQ(GetChipCodeByKey(GetChipKey("WS2811")), 17);  // the first line of a name wins
    EXPECT_EQ(GetChipCodeByKey(GetChipKey("UCS1903")), 0);
    EXPECT_EQ(GetChipCodeByKey(GetChipKey("SM16703")), 44);
    EXPECT_EQ(GetChipCodeByKey(GetChipKey("TM1804")), -1);   // a heading is no entry
    EXPECT_EQ(GetChipCodeByKey(GetChipKey("Broken")), -1);
    EXPECT_EQ(GetChipCodeByKey(0), -1);
    EXPECT_EQ(GetChipCodeByKey(-1), -1);

    QString name = "old";
    GetChipNameByKey(GetChipKey(" WS2811"), name);
    EXPECT_EQ(name, "WS2811");
    GetChipNameByKey(12345, name);
    EXPECT_EQ(name, "");
}

TEST_F(ChipTableTest, GbkFileNamesHashLikeTypedNames)
{
    const QString name = QString::fromUtf8("灯带A");
    const QByteArray gbk("\xB5\xC6\xB4\xF8" "A");
    WriteTable(gbk + ",21\r\n");  // GBK text that is not valid UTF-8
    LoadChipTable();
    EXPECT_EQ(GetChipCodeByKey(GetChipKey(name)), 21);
}

TEST_F(ChipTableTest, MissingTableFallsBack)
{
    LoadChipTable();
    EXPECT_FALSE(ChipTableLoaded());
    EXPECT_EQ(GetChipCodeByKey(GetChipKey("WS2811")), 0);
    QString name = "kept";
    GetChipNameByKey(GetChipKey("WS2811"), name);
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(GetChipCode(GetChipKey("WS2811"), 2), 2);
    EXPECT_EQ(GetChipCode(0, 2), 3);  // key 0 always takes the index default
}

TEST_F(ChipTableTest, ChipCodeFallbacks)
{
    WriteTable("A,17\nZero,0\n");
    LoadChipTable();
    struct {
        int64_t key;
        int index;
        int code;
    } cases[] = {
        {GetChipKey("A"), 0, 17},
        {GetChipKey("Zero"), 5, 2},     // a table code of 0 becomes 2
        {0, 2, 3},
        {0, 0, 2},
        {-1, 76, 96},
        {GetChipKey("unknown"), 45, 48},
        {GetChipKey("unknown"), 77, 2},  // no default beyond the table
        {GetChipKey("unknown"), -1, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetChipCode(c.key, c.index), c.code) << c.index;
}

TEST(ChipTableFiles, NamesBesideTheProgram)
{
    TempHome home;
    EXPECT_EQ(ChipTableFileName(), home.File("CtrlType.ini"));
    EXPECT_EQ(ChipMenuFileName(0), home.File("CtrlType.ini"));
    EXPECT_EQ(ChipMenuFileName(1), home.File("CtrlTypeEnu.ini"));
}

TEST(DefaultChipCodes, TableRows)
{
    EXPECT_EQ(GetDefaultChipCode(0), 0);
    EXPECT_EQ(GetDefaultChipCode(2), 3);
    EXPECT_EQ(GetDefaultChipCode(15), 11);
    EXPECT_EQ(GetDefaultChipCode(31), 24);
    EXPECT_EQ(GetDefaultChipCode(44), 34);
    EXPECT_EQ(GetDefaultChipCode(63), 66);
    EXPECT_EQ(GetDefaultChipCode(73), 80);
    EXPECT_EQ(GetDefaultChipCode(76), 96);
}

}  // namespace
