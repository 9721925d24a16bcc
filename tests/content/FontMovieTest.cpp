#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>

#include "FontMovie.h"
#include "FontNames.h"
#include "LEDDisplay.h"

namespace {

// Pinned so that the measured widths below do not depend on which faces a machine prefers.
const QString kTestFace = QStringLiteral("DejaVu Sans");
constexpr TColor32 kInk = 0xFFFF0000;
constexpr TColor32 kBack = 0xFF000000;

class FontMovieTest : public ::testing::Test {
protected:
    void SetUp() override { InstallFontSubstitutes(); }

    std::shared_ptr<TLEDFont> Item(const QString& text, int32_t direction, int32_t size = 8)
    {
        auto item = std::make_shared<TLEDFont>();
        item->Text = text;
        item->Direction = direction;
        item->FontName = kTestFace;
        item->FontSize = size;
        item->Color = kInk;
        item->BackColor = kBack;
        return item;
    }
    static QFontMetrics Metrics(int32_t size = 8) { return QFontMetrics(StoredFont(kTestFace, size, 0, false)); }

    static void Play(TFontMovie& movie, int w, int h, const std::shared_ptr<TLEDFont>& item)
    {
        movie.Output.SetSize(w, h);
        movie.Setup(item);
    }
    static int InkInColumn(const TBitmap32& b, int x)
    {
        int n = 0;
        for (int y = 0; y < b.Height(); ++y)
            n += b.Pixel(x, y) == kInk;
        return n;
    }
    static bool SameColumn(const TBitmap32& a, int ax, int ay, const TBitmap32& b, int bx, int by, int rows)
    {
        for (int y = 0; y < rows; ++y)
            if (a.Pixel(ax, ay + y) != b.Pixel(bx, by + y))
                return false;
        return true;
    }
};

TEST_F(FontMovieTest, WindowsFacesMapToInstalledCjkFaces)
{
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("黑体"))).family(), QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("宋体"))).family(), QStringLiteral("Noto Serif CJK SC"));
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("楷体"))).family(), QStringLiteral("Noto Serif CJK SC"));
    const qsizetype n = QFont::substitutes(QStringLiteral("黑体")).size();
    InstallFontSubstitutes();
    EXPECT_EQ(QFont::substitutes(QStringLiteral("黑体")).size(), n);
}

TEST_F(FontMovieTest, SingleLineLeftEntersAtTheRightEdge)
{
    TFontMovie movie;
    Play(movie, 64, 16, Item("ABC", 0));
    const QFontMetrics fm = Metrics();
    ASSERT_LE(fm.height(), 16);
    EXPECT_EQ(movie.StripWidth(), fm.horizontalAdvance("ABC"));
    EXPECT_EQ(movie.StripHeight(), fm.height());
    EXPECT_EQ(movie.GetLength(), 64 + fm.horizontalAdvance("ABC"));
    EXPECT_EQ(movie.StripY, (16 - fm.height()) / 2);
    EXPECT_EQ(movie.Speed, 25);

    // Glyphs are not antialiased: the strip holds only ink and background.
    int ink = 0;
    for (int y = 0; y < movie.Strip->Height(); ++y)
        for (int x = 0; x < movie.Strip->Width(); ++x) {
            const TColor32 c = movie.Strip->Pixel(x, y);
            ASSERT_TRUE(c == kInk || c == kBack) << std::hex << c;
            ink += c == kInk;
        }
    EXPECT_GT(ink, 30);

    movie.RenderFrame(0);
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(InkInColumn(movie.Output, x), 0);

    movie.RenderFrame(1);
    EXPECT_TRUE(SameColumn(movie.Output, 63, movie.StripY, *movie.Strip, 0, 0, movie.Strip->Height()));
    for (int x = 0; x < 63; ++x)
        EXPECT_EQ(InkInColumn(movie.Output, x), 0);

    // Once the strip has gone through, the last frame of the pass is empty again.
    movie.RenderFrame(movie.GetLength());
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(InkInColumn(movie.Output, x), 0);
    movie.RenderFrame(movie.GetLength() - 1);
    EXPECT_TRUE(SameColumn(movie.Output, 0, movie.StripY, *movie.Strip, movie.StripWidth() - 1, 0,
                           movie.Strip->Height()));
}

TEST_F(FontMovieTest, RightwardStripEntersAtTheLeftEdgeWithItsLastColumn)
{
    TFontMovie movie;
    Play(movie, 64, 16, Item("ABC", 1));
    movie.RenderFrame(1);
    EXPECT_TRUE(SameColumn(movie.Output, 0, movie.StripY, *movie.Strip, movie.StripWidth() - 1, 0,
                           movie.Strip->Height()));
    for (int x = 1; x < 64; ++x)
        EXPECT_EQ(InkInColumn(movie.Output, x), 0);
}

TEST_F(FontMovieTest, LinesStackLeftAlignedAndCentredVertically)
{
    TFontMovie movie;
    Play(movie, 200, 64, Item("W\nWWWW\r\nWW", 0));
    const QFontMetrics fm = Metrics();
    EXPECT_EQ(movie.StripWidth(), fm.horizontalAdvance("WWWW"));
    EXPECT_EQ(movie.StripHeight(), 3 * fm.height());
    EXPECT_EQ(movie.StripY, (64 - 3 * fm.height()) / 2);
    // Each line's ink lies in its own band and starts at the left.
    const int h = fm.height();
    const int widths[3] = {fm.horizontalAdvance("W"), fm.horizontalAdvance("WWWW"), fm.horizontalAdvance("WW")};
    for (int line = 0; line < 3; ++line) {
        int maxX = -1;
        for (int y = line * h; y < (line + 1) * h; ++y)
            for (int x = 0; x < movie.Strip->Width(); ++x)
                if (movie.Strip->Pixel(x, y) == kInk)
                    maxX = std::max(maxX, x);
        EXPECT_GE(maxX, widths[line] - 4) << line;
        EXPECT_LT(maxX, widths[line]) << line;
    }
}

TEST_F(FontMovieTest, TallStripIsCutEvenlyWithTheOddPixelAtTheBottom)
{
    const QString text = "AB\nCD\nEF";
    TFontMovie full;
    Play(full, 64, 64, Item(text, 0));
    TFontMovie cut;
    Play(cut, 64, 16, Item(text, 0));
    const int h = 3 * Metrics().height();
    ASSERT_EQ(cut.StripHeight(), h);
    ASSERT_EQ((h - 16) % 2, 1) << "the test wants an odd difference";
    EXPECT_EQ(cut.StripY, -((h - 16) / 2));
    EXPECT_EQ(cut.Strip->Height(), 16);

    // The cut output shows rows -StripY .. -StripY + 15 of the whole strip.
    const int frame = 64;  // strip's left edge at column 0
    full.RenderFrame(frame);
    cut.RenderFrame(frame);
    for (int x = 0; x < std::min(64, full.StripWidth()); ++x)
        EXPECT_TRUE(SameColumn(cut.Output, x, 0, full.Output, x, full.StripY - cut.StripY, 16)) << x;
}

TEST_F(FontMovieTest, UpwardLinesBecomeBottomAlignedColumns)
{
    TFontMovie movie;
    Play(movie, 64, 64, Item("AB\nCDE", 2));
    const QFontMetrics fm = Metrics();
    const int h = fm.height();
    const int w1 = std::max(fm.horizontalAdvance("A"), fm.horizontalAdvance("B"));
    const int w2 = std::max({fm.horizontalAdvance("C"), fm.horizontalAdvance("D"), fm.horizontalAdvance("E")});
    EXPECT_EQ(movie.StripWidth(), w1 + w2);
    EXPECT_EQ(movie.StripHeight(), 3 * h);
    EXPECT_EQ(movie.StripX, (64 - (w1 + w2)) / 2);
    EXPECT_EQ(movie.GetLength(), 64 + 3 * h);

    auto inkIn = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += movie.Strip->Pixel(x, y) == kInk;
        return n;
    };
    // The two-character column starts one character lower than the three-character one.
    EXPECT_EQ(inkIn(0, w1, 0, h), 0);
    EXPECT_GT(inkIn(0, w1, h, 2 * h), 0);
    EXPECT_GT(inkIn(0, w1, 2 * h, 3 * h), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(inkIn(w1, w1 + w2, k * h, (k + 1) * h), 0) << k;

    // Frame 1: the strip's top row shows at the output's bottom row.
    movie.RenderFrame(1);
    for (int x = 0; x < movie.Strip->Width(); ++x)
        EXPECT_EQ(movie.Output.Pixel(movie.StripX + x, 63), movie.Strip->Pixel(x, 0));
}

TEST_F(FontMovieTest, DownwardStripEntersWithItsBottomRow)
{
    TFontMovie movie;
    Play(movie, 64, 64, Item("AB", 3));
    movie.RenderFrame(1);
    const int last = movie.Strip->Height() - 1;
    for (int x = 0; x < movie.Strip->Width(); ++x)
        EXPECT_EQ(movie.Output.Pixel(movie.StripX + x, 0), movie.Strip->Pixel(x, last));
}

TEST_F(FontMovieTest, ReverseDrawsCharactersBackwardsByCodePoint)
{
    auto reversed = Item("ABC", 0);
    reversed->Reverse = true;
    TFontMovie a, b;
    Play(a, 64, 16, reversed);
    Play(b, 64, 16, Item("CBA", 0));
    ASSERT_EQ(a.Strip->Width(), b.Strip->Width());
    EXPECT_TRUE(std::equal(a.Strip->Bits(), a.Strip->Bits() + a.Strip->Width() * a.Strip->Height(), b.Strip->Bits()));

    const QString smile = QString::fromUcs4(U"a\U0001F600b");
    EXPECT_EQ(TFontMovie::SplitLines(smile, true), QStringList{QString::fromUcs4(U"b\U0001F600a")});
    EXPECT_EQ(TFontMovie::SplitLines("ab\r\ncd\n", false), (QStringList{"ab", "cd"}));
    EXPECT_TRUE(TFontMovie::SplitLines("", false).isEmpty());
}

TEST_F(FontMovieTest, SpeedZeroPlaysAtTwentyFive)
{
    auto item = Item("A", 0);
    TFontMovie movie;
    for (auto [speed, expected] : {std::pair{0, 25}, {10, 10}, {50, 50}}) {
        item->Speed = speed;
        Play(movie, 32, 16, item);
        EXPECT_EQ(movie.Speed, expected);
    }
}

TEST_F(FontMovieTest, EmptyTextShowsBackgroundOnlyAndDropsTheEarlierStrip)
{
    TFontMovie movie;
    Play(movie, 64, 16, Item("ABC", 0));
    Play(movie, 64, 16, Item("", 0));
    EXPECT_EQ(movie.GetLength(), 64);
    for (int f : {0, 10, 40}) {
        movie.RenderFrame(f);
        for (int x = 0; x < 64; ++x)
            EXPECT_EQ(InkInColumn(movie.Output, x), 0);
    }
}

TEST_F(FontMovieTest, HugeQuickTextKeepsTheStripBounded)
{
    // Uncapped, 20000 characters in a large face would make a strip of over 600 MB.
    TFontMovie movie;
    Play(movie, 1920, 128, Item(QString(20000, QLatin1Char('W')), 0, 72));
    const int64_t pixels = int64_t(movie.Strip->Width()) * movie.Strip->Height();
    EXPECT_LE(pixels, TFontMovie::kMaxStripPixels);
    EXPECT_EQ(movie.GetLength(), 1920 + movie.StripWidth());
    EXPECT_EQ(movie.StripWidth(), movie.Strip->Width());

    // Thousands of lines: only the band the output shows is kept.
    QStringList many;
    for (int i = 0; i < 5000; ++i)
        many << QStringLiteral("line %1").arg(i);
    Play(movie, 64, 16, Item(many.join('\n'), 0));
    EXPECT_EQ(movie.Strip->Height(), 16);
    EXPECT_EQ(movie.StripHeight(), 5000 * Metrics().height());
    movie.RenderFrame(10);  // draws without reaching outside the band
}

}  // namespace
