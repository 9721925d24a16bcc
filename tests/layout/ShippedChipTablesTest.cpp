#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "LineChips.h"
#include "ResourceStrings.h"
#include "TestSupport.h"
#include "TextCodec.h"
#include "VrLEDChipUnit.h"

namespace {

QByteArray ShippedBytes(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteShippedTestFile(const QString& fileName, const QByteArray& bytes)
{
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

using TChipGroups = std::vector<std::pair<QString, std::vector<std::pair<QString, int32_t>>>>;

TChipGroups GroupsOf(const TChipMenuTable& table)
{
    TChipGroups groups;
    for (const TChipMenuGroup& g : table.Groups)
        groups.emplace_back(g.Caption, g.Chips);
    return groups;
}

// The chips of both tables, in the order of the files; the groups follow the maker submenus of the
// firmware menu.
const std::vector<std::pair<QString, int32_t>> kUcsChips = {{"UCS512C", 1}, {"UCS512", 3}};
const std::vector<std::pair<QString, int32_t>> kSmChips = {{"SM1651X", 2}};
const std::vector<std::pair<QString, int32_t>> kOtherChips = {{"3H", 4}, {"AP-N", 4}, {"3G", 5}, {"MHDMX", 6}};

}  // namespace

TEST(ShippedChipTables, FirstStartWritesBothTablesAndLeavesAUsersTable)
{
    TempHome home;
    const QString chinese = home.File(QStringLiteral("CtrlType.ini"));
    const QString english = home.File(QStringLiteral("CtrlTypeEnu.ini"));
    EXPECT_EQ(InstallShippedChipTables(), (QStringList{chinese, english}));
    EXPECT_EQ(ShippedBytes(chinese), ShippedBytes(QStringLiteral(":/chips/CtrlType.ini")));
    EXPECT_EQ(ShippedBytes(english), ShippedBytes(QStringLiteral(":/chips/CtrlTypeEnu.ini")));
    // Written as ordinary files the user may edit, not as read-only resource copies.
    EXPECT_TRUE(QFileInfo(chinese).isWritable());
    // A second start finds both and writes nothing.
    EXPECT_TRUE(InstallShippedChipTables().isEmpty());

    // A user's own table stays as it is, also an empty one; only the missing one is written.
    TempHome user;
    const QByteArray own = glimora::UnicodeToGbk(QStringLiteral("我的:\r\nWS2811,5\r\n"));
    WriteShippedTestFile(user.File(QStringLiteral("CtrlType.ini")), own);
    WriteShippedTestFile(user.File(QStringLiteral("CtrlTypeEnu.ini")), QByteArray());
    EXPECT_TRUE(InstallShippedChipTables().isEmpty());
    EXPECT_EQ(ShippedBytes(user.File(QStringLiteral("CtrlType.ini"))), own);
    EXPECT_TRUE(ShippedBytes(user.File(QStringLiteral("CtrlTypeEnu.ini"))).isEmpty());
    QFile::remove(user.File(QStringLiteral("CtrlTypeEnu.ini")));
    EXPECT_EQ(InstallShippedChipTables(), QStringList{user.File(QStringLiteral("CtrlTypeEnu.ini"))});
    EXPECT_EQ(ShippedBytes(user.File(QStringLiteral("CtrlType.ini"))), own);
}

TEST(ShippedChipTables, BothTablesParseIntoTheMakerGroupsWithTheSameChipNames)
{
    TempHome home;
    InstallShippedChipTables();
    const QByteArray chineseBytes = ShippedBytes(home.File(QStringLiteral("CtrlType.ini")));
    // GBK, as the reader takes a file that is not UTF-8: "联芯科UCS:" then CR LF.
    EXPECT_TRUE(chineseBytes.startsWith(QByteArray::fromHex("c1aad0bebfc6") + "UCS:\r\nUCS512C,1\r\n"));
    EXPECT_NE(glimora::GbkToUnicode(chineseBytes), QString::fromUtf8(chineseBytes));

    EXPECT_EQ(GroupsOf(ReadChipMenu(ChipMenuFileName(0))),
              (TChipGroups{{"联芯科UCS", kUcsChips}, {"明微SM", kSmChips}, {"自定义", kOtherChips}}));
    EXPECT_TRUE(ReadChipMenu(ChipMenuFileName(0)).Error.isEmpty());
    const TChipMenuTable english = ReadChipMenu(ChipMenuFileName(1));
    EXPECT_TRUE(english.Error.isEmpty());
    EXPECT_EQ(GroupsOf(english), (TChipGroups{{"UCS", kUcsChips}, {"SM", kSmChips}, {"CUSTOM", kOtherChips}}));

    // The key table is built from the Chinese file; every chip of the English menu finds its entry.
    const TChipTableLoadReport report = LoadChipTableFrom(ChipTableFileName());
    EXPECT_TRUE(report.FileFound);
    EXPECT_TRUE(report.Skipped.isEmpty());
    EXPECT_EQ(report.Entries, 7);
    for (const TChipMenuGroup& group : english.Groups)
        for (const auto& [caption, tag] : group.Chips) {
            QString name;
            GetChipNameByKey(GetChipKey(caption), name);
            EXPECT_EQ(name, caption);
            EXPECT_EQ(GetChipCodeByKey(GetChipKey(caption)), tag) << caption.toStdString();
            EXPECT_EQ(GetChipCode(GetChipKey(caption), 0), tag) << caption.toStdString();
        }
    // A key the table does not know still falls back to the index default.
    EXPECT_EQ(GetChipCode(-1, 2), 3);
    FreeChipTable();
}

TEST(ShippedChipTables, AMissingOrDamagedTableIsReportedInTheInterfacesLanguage)
{
    TempHome home;
    const QString file = home.File(QStringLiteral("CtrlType.ini"));
    TChipMenuTable t = ReadChipMenu(file);
    EXPECT_EQ(t.Error, glimora::ResString(rs::SChipTableMissing).arg(file));
    EXPECT_TRUE(t.Error.contains(QStringLiteral("芯片表")));

    WriteShippedTestFile(file, "A:\r\nWS2811,5\r\nUCS1903,x\r\n");
    t = ReadChipMenu(file);
    EXPECT_EQ(t.Error, glimora::ResString(rs::SChipTableDamaged).arg(file).arg(3).arg(QStringLiteral("x")));

    // After a switch to English the same table speaks English.
    glimora::SetResString(rs::SChipTableDamaged, QStringLiteral("Line %2 of \"%1\": \"%3\""));
    EXPECT_EQ(ReadChipMenu(file).Error, QStringLiteral("Line 3 of \"%1\": \"x\"").arg(file));
    glimora::ResetResStrings();
}
