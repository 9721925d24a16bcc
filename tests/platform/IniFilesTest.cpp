/*
 * Checks the settings file class against real files in a temporary home: lookup, immediate
 * storing, the fallback text encoding, and the two cases where a change stays in memory. Most
 * tests write raw bytes or settings first and then read them through a TIniFile. Where storing
 * matters, a second TIniFile or a plain QFile looks at the disk, because the first object could
 * answer from memory.
 */
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "IniFiles.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "TextCodec.h"

namespace {
// The file is closed when f goes out of scope, so the bytes are on disk before a TIniFile opens
// it. A failed ASSERT leaves only this helper, not the calling test.
void WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
}  // namespace

TEST(IniFile, WindowsLookupRules)
{
    TempHome home;
    QString name = home.File("t.ini");
    // Covers names in mixed case, spaces around the equals sign, a repeated key, a repeated
    // section and a $ hex number: $1F is 16 + 15 = 31.
    WriteFile(name, "[Main]\nSendDataed=1\nAlder = 300\nalder=9\n[main]\nX=5\n[COM]\nCOMName=COM3\nhex=$1F\n");
    TIniFile ini(name);
    EXPECT_TRUE(ini.ReadBool("MAIN", "senddataed", false));
    EXPECT_EQ(ini.ReadInteger("Main", "ALDER", 0), 300);   // first match wins
    EXPECT_EQ(ini.ReadInteger("Main", "X", 7), 7);         // the second [main] is never reached
    EXPECT_EQ(ini.ReadString("com", "comname", ""), "COM3");
    EXPECT_EQ(ini.ReadInteger("COM", "hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("COM", "missing", -4), -4);
    EXPECT_EQ(ini.ReadInteger("COM", "COMName", 12), 12);  // not a number: the default
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Main", "nope", 1.5), 1.5);
}

TEST(IniFile, WritesAtOnceAsUtf8AndReadsBack)
{
    TempHome home;
    QString name = home.File("w.ini");
    {
        TIniFile ini(name);
        ini.WriteString("Main", "Name", QStringLiteral("节目"));
        ini.WriteBool("Main", "Masked", true);
        ini.WriteFloat("Main", "CopyModeScale", 1.25);
        // Section "main" must land in the existing [Main], which is why the header is counted once
        // below. The key keeps the case it was written in.
        ini.WriteInteger("main", "NAME2", 4);
    }
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains(QStringLiteral("Name=节目").toUtf8()));
    EXPECT_TRUE(bytes.contains("Masked=1"));
    EXPECT_EQ(bytes.count("[Main]"), 1);

    TIniFile again(name);
    EXPECT_EQ(again.ReadString("MAIN", "name", ""), QStringLiteral("节目"));
    EXPECT_DOUBLE_EQ(again.ReadFloat("Main", "CopyModeScale", 0), 1.25);
    EXPECT_EQ(again.ReadSection("Main"), (QStringList{"Name", "Masked", "CopyModeScale", "NAME2"}));
    again.DeleteKey("main", "masked");
    again.EraseSection("nothing");
    // A new object reads the disk again, which proves the deletion was stored without any explicit
    // save. Erasing an absent section does no harm.
    EXPECT_FALSE(TIniFile(name).ValueExists("Main", "Masked"));
}

TEST(IniFile, FileThatIsNotUtf8IsReadAsGbk)
{
    TempHome home;
    QString name = home.File("g.ini");
    // The GBK bytes of these names do not form valid UTF-8, and that is what makes the reader
    // switch encoding.
    WriteFile(name, "[RGB]\n" + glimora::UnicodeToGbk(QStringLiteral("名称=红绿蓝")) + "\n");
    TIniFile ini(name);
    EXPECT_EQ(ini.ReadString("RGB", QStringLiteral("名称"), ""), QStringLiteral("红绿蓝"));
}

TEST(IniFile, TheOwnersCheckComesBeforeEveryStore)
{
    TempHome home;
    const QString name = home.File("k.ini");
    // The length is three control bytes, a space and six letters, 10 in all. The space also ends
    // the \xff escape, which would otherwise take in the b as a hex digit.
    WriteFile(name, QByteArray("\x01\x02\xff binary", 10));
    TIniFile ini(name);
    int asked = 0;
    bool allow = false;
    // The callback captures allow by reference, so setting it later changes the answer without
    // registering again.
    ini.SetBeforeStore([&] {
        ++asked;
        return allow;
    });
    // Refused: the file stays as it was and the change waits.
    ini.WriteInteger("Main", "A", 1);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(ini.Dirty());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\x01\x02\xff binary", 10));
    f.close();
    allow = true;
    // One permitted store writes everything pending, so A from the refused attempt reaches the
    // file together with B.
    ini.WriteInteger("Main", "B", 2);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(ini.Dirty());
    TIniFile back(name);
    EXPECT_EQ(back.ReadInteger("Main", "A", 0), 1);
    EXPECT_EQ(back.ReadInteger("Main", "B", 0), 2);
}

TEST(IniFile, AFileTooLargeForSettingsIsRefusedAndNeverWrittenBack)
{
    TempHome home;
    const QString name = home.File("Tessivox.ini");
    // 2ll << 30 is 2147483648 bytes, one more than a 32-bit int holds, hence the ll.
    testfiles::WriteSparseFile(name, QByteArray(), 2ll << 30);
    TIniFile ini(name);
    EXPECT_TRUE(ini.LoadFailed());
    EXPECT_EQ(ini.ReadSections(), QStringList());
    ini.WriteInteger("Main", "Left", 10);
    EXPECT_TRUE(ini.Dirty()) << "the change is not stored";
    EXPECT_EQ(ini.ReadInteger("Main", "Left", 0), 10) << "but holds for the run";
    EXPECT_EQ(QFileInfo(name).size(), 2ll << 30);

    // A file that is not there yet is no failed load: the first change makes it.
    TIniFile fresh(home.File("new.ini"));
    EXPECT_FALSE(fresh.LoadFailed());
    fresh.WriteInteger("Main", "Left", 10);
    EXPECT_FALSE(fresh.Dirty());
}
