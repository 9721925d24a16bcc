/*
 * Covers text conversion between GBK, UTF-8 and Unicode, path handling, and the replaceable clock
 * and random source. Path functions have to accept both Windows and Unix separators, even mixed in
 * one path. The clock and random source are process-wide, so the test that replaces them also
 * resets them with null.
 */
#include <gtest/gtest.h>

#include "AppPaths.h"
#include "Injectables.h"
#include "TestSupport.h"
#include "TextCodec.h"

using namespace glimora;

TEST(TextCodec, GbkRoundTripAndKnownBytes)
{
    QByteArray gbk = UnicodeToGbk(QStringLiteral("宋体A"));
    // The literal is split before A because a hex escape would otherwise take the A as a further
    // digit.
    EXPECT_EQ(gbk, QByteArray("\xCB\xCE\xCC\xE5" "A"));
    EXPECT_EQ(GbkToUnicode(gbk), QStringLiteral("宋体A"));
    EXPECT_EQ(UnicodeToGbk(QStringLiteral("a\u00e9\U0001F600b")).front(), 'a');  // unmappable -> '?'
    EXPECT_TRUE(UnicodeToGbk(QStringLiteral("\U0001F600")).contains('?'));
    EXPECT_TRUE(UnicodeToGbk(QString()).isEmpty());
    EXPECT_FALSE(GbkToUnicode(QByteArray("\xCB", 1)).isEmpty());  // a cut pair does not vanish silently
    EXPECT_TRUE(IsValidUtf8(QStringLiteral("宋体").toUtf8()));
    EXPECT_FALSE(IsValidUtf8(gbk));
    // The three leading bytes are the UTF-8 byte order mark, which must not end up in the text.
    EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBFok"), "ok");
}

TEST(AppPaths, HomeFolderAndStoredPaths)
{
    {
        // The temporary home counts as the program folder just within this scope; after it,
        // another folder that is not empty must be reported.
        TempHome home;
        EXPECT_EQ(ProgramFolder(), home.Path());
        EXPECT_EQ(BesideProgram("Tessivox.ini"), home.Path() + "/Tessivox.ini");
    }
    EXPECT_FALSE(ProgramFolder().isEmpty());
    EXPECT_EQ(ExtractFileName("C:\\media\\BMP\\a.jpg"), "a.jpg");
    EXPECT_EQ(ExtractFileName("/home/x/b.png"), "b.png");
    EXPECT_EQ(ExtractFileName("d:\\x/y\\c.avi"), "c.avi");
    // A dot in a folder name does not start an extension, so ChangeFileExt below appends .cfg and
    // leaves p.d whole.
    EXPECT_EQ(ExtractFileExt("C:\\a.b\\file"), "");
    EXPECT_EQ(ExtractFileExt("x/Tessivox.GMV"), ".GMV");
    EXPECT_EQ(ChangeFileExt("/p/Tessivox.exe", ".ini"), "/p/Tessivox.ini");
    EXPECT_EQ(ChangeFileExt("/p.d/Tessivox", ".cfg"), "/p.d/Tessivox.cfg");
}

TEST(Injectables, ClockAndRandomCanBePinned)
{
    auto fixed = std::make_shared<FixedClock>(QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
    SetWallClock(fixed);
    // 1 March 2024 is day 45352, and noon adds 0.5.
    EXPECT_DOUBLE_EQ(NowDateTime(), 45352.5);
    SetWallClock(nullptr);
    EXPECT_GT(NowDateTime(), 45352.5);

    SetRandomSource(std::make_shared<SeededRandom>(7));
    int a = Random().Next(1000);
    // A new source with the same seed starts the sequence again, so its first number must equal a.
    SetRandomSource(std::make_shared<SeededRandom>(7));
    EXPECT_EQ(Random().Next(1000), a);
    EXPECT_EQ(Random().Next(0), 0);
    for (int i = 0; i < 100; ++i) {
        int v = Random().Next(3);
        EXPECT_TRUE(v >= 0 && v < 3);
    }
    SetRandomSource(nullptr);
}
