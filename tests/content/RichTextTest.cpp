/*
 * Checks two things: the reading and writing of RTF, and the turning of a text document into a
 * two-colour page picture. Expected() describes the content of kFixture by hand, so the same value
 * judges the reader, the writer's round trip and the trip through QTextDocument, with ExpectSame
 * comparing run by run. The page tests first take the helpers one at a time on tiny bitmaps built
 * by Rows. PageStepByStep then chains those helpers plainly, as the reference that RenderTextPage
 * must equal.
 */
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <algorithm>
#include <gtest/gtest.h>

#include "RichText.h"
#include "TextPageRender.h"

namespace {

using glimora::ReadRtf;
using glimora::WriteRtf;

// Written by hand: two fonts (one named in code page 936), three colours plus the automatic
// entry, Chinese as \'xx bytes and as \u with a one-character fallback, bold, italic and
// underlined runs, a centred paragraph, a numbered one, line spacing, \line and \tab, and groups
// a reader must pass over (an unknown \* destination, the document information, a picture).
const char kFixture[] =
    "{\\rtf1\\ansi\\ansicpg936\\deff0"
    "{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}{\\f1\\fswiss\\fcharset0 Arial;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green255\\blue0;\\red0\\green0\\blue255;}\r\n"
    "{\\*\\generator Hand 1.0;}{\\info{\\title ignored}}{\\*\\unknowndest skipped {nested} text}"
    "\\viewkind4\\uc1\\pard\\qc\\sl360\\slmult0\\f0\\fs48\\cf1\\b \\'d6\\'d0\\'ce\\'c4\\b0\\par\r\n"
    "\\pard\\f1\\fs24\\cf2\\i Hi\\i0  \\ul u\\ulnone\\line x\\tab y\\par\r\n"
    "\\pard{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}}"
    "\\qr\\cf3\\f0\\u20013?\\u25991?{\\pict\\wmetafile8 0102}\\par\r\n"
    "}\r\n";

// Sizes are in half points, as \fs counts them, so 48 means 24 point. Colours are ARGB with full
// alpha.
TRichRun Run(const QString& text, const QString& font, int32_t halfPoints, TColor32 color, bool b = false,
             bool i = false, bool u = false)
{
    TRichRun r;
    r.Text = text;
    r.FontName = font;
    r.HalfPoints = halfPoints;
    r.Color = color;
    r.Bold = b;
    r.Italic = i;
    r.Underline = u;
    return r;
}

// Must be kept in step with kFixture: a change to one without the other breaks the parsing test.
TRichDocument Expected()
{
    const QString song = QStringLiteral("宋体");
    TRichDocument doc;
    TRichParagraph p1;
    p1.Align = TRichAlign::Center;
    // \sl counts twentieths of a point, so 360 is 18 points. The \pard before the second paragraph
    // resets this and the alignment, so p2 keeps the defaults.
    p1.LineSpacing = 360;
    p1.Runs = {Run(QStringLiteral("中文"), song, 48, 0xFFFF0000, true)};
    TRichParagraph p2;
    // In the fixture the first space after \i0 ends the control word and only the second is text,
    // which gives the run of one plain space. \line arrives as U+2028 inside the run rather than
    // as a new paragraph.
    p2.Runs = {Run("Hi", "Arial", 24, 0xFF00FF00, false, true), Run(" ", "Arial", 24, 0xFF00FF00),
               Run("u", "Arial", 24, 0xFF00FF00, false, false, true),
               Run(QString(QChar(0x2028)) + "x\ty", "Arial", 24, 0xFF00FF00)};
    TRichParagraph p3;
    p3.Align = TRichAlign::Right;
    // The "1." of the \pntext group is not part of the text; only this flag records the numbering.
    p3.Numbered = true;
    p3.Runs = {Run(QStringLiteral("中文"), song, 24, 0xFF0000FF)};
    doc.Paragraphs = {p1, p2, p3};
    return doc;
}

// A failed ASSERT leaves only this function, so the calling test goes on after it.
void ExpectSame(const TRichDocument& got, const TRichDocument& want)
{
    // Fatal, because the loop indexes got by the size of want. The run count below is fatal for
    // the same reason.
    ASSERT_EQ(got.Paragraphs.size(), want.Paragraphs.size());
    for (size_t i = 0; i < want.Paragraphs.size(); ++i) {
        const TRichParagraph& g = got.Paragraphs[i];
        const TRichParagraph& w = want.Paragraphs[i];
        EXPECT_EQ(g.Align, w.Align) << i;
        EXPECT_EQ(g.Numbered, w.Numbered) << i;
        EXPECT_EQ(g.LineSpacing, w.LineSpacing) << i;
        ASSERT_EQ(g.Runs.size(), w.Runs.size()) << i << " " << g.PlainText().toStdString();
        for (size_t k = 0; k < w.Runs.size(); ++k)
            EXPECT_TRUE(g.Runs[k] == w.Runs[k]) << i << "/" << k << " '" << g.Runs[k].Text.toStdString() << "' "
                                                << g.Runs[k].FontName.toStdString() << " " << g.Runs[k].HalfPoints
                                                << " " << std::hex << g.Runs[k].Color;
    }
}

TEST(RichText, HandWrittenFixtureParsesToTheExpectedRuns)
{
    TRichDocument doc;
    ASSERT_TRUE(ReadRtf(QByteArray(kFixture), doc));
    ExpectSame(doc, Expected());
}

TEST(RichText, WrittenTextReadsBackTheSame)
{
    const TRichDocument doc = Expected();
    const QByteArray rtf = WriteRtf(doc);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"));
    // The leading semicolon is automatic entry 0, so red, green and blue get the numbers 1, 2 and
    // 3 that \cf uses.
    EXPECT_TRUE(rtf.contains("{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green255\\blue0;\\red0\\green0\\blue255;}"));
    EXPECT_TRUE(rtf.contains("\\'d6\\'d0\\'ce\\'c4"));  // GBK, as the rich edit writes it
    TRichDocument back;
    ASSERT_TRUE(ReadRtf(rtf, back));
    ExpectSame(back, doc);
    // Characters outside code page 936 go as \u, and an empty last paragraph survives.
    TRichDocument odd = glimora::PlainRichDocument(QStringLiteral("a\\{b}\n\U0001F600 é\n"));
    const QByteArray oddRtf = WriteRtf(odd);
    EXPECT_TRUE(oddRtf.contains("\\u-10179?\\u-8704?")) << oddRtf.toStdString();
    TRichDocument oddBack;
    ASSERT_TRUE(ReadRtf(oddRtf, oddBack));
    EXPECT_EQ(oddBack.PlainText(), odd.PlainText());
    // The written text reads back in this font, so the wanted runs take its name before the full
    // comparison. oddRtf exists by now and is not affected.
    for (TRichParagraph& p : odd.Paragraphs)
        for (TRichRun& r : p.Runs)
            r.FontName = QStringLiteral("宋体");
    ExpectSame(oddBack, odd);
}

TEST(RichText, TextDocumentKeepsTheRuns)
{
    TRichDocument doc = Expected();
    QTextDocument text;
    // Both directions get the same colour argument, so the comparison is of one matched pair of
    // conversions.
    glimora::RichToTextDocument(doc, text, clWhite32);
    ExpectSame(glimora::TextDocumentToRich(text, clWhite32), doc);
}

TEST(RichText, WhatIsNotRtfIsRefused)
{
    // An empty input, no RTF at all, a misspelt first control word, and a byte order mark ahead of
    // a valid header.
    const char* const cases[] = {"", "plain text", "{\\rtx1 a}", "\xEF\xBB\xBF{\\rtf1 a}"};
    for (const char* c : cases) {
        TRichDocument doc;
        // Three empty paragraphs serve as a marker: a reader that cleared or filled its target
        // before refusing would change the count.
        doc.Paragraphs.resize(3);
        EXPECT_FALSE(ReadRtf(QByteArray(c), doc)) << c;
        EXPECT_EQ(doc.Paragraphs.size(), 3u);  // untouched
    }
    // The braces balance, 501 levels deep with the outer group, so the depth alone is the reason
    // for the refusal.
    QByteArray deep("{\\rtf1 ");
    deep += QByteArray(500, '{') + "x" + QByteArray(500, '}') + "}";
    TRichDocument doc;
    EXPECT_FALSE(ReadRtf(deep, doc));
}

TEST(RichText, NumbersAndSizesAreBounded)
{
    TRichDocument doc;
    // Each number is beyond its range or malformed, yet the read must succeed. The colour parts
    // are clamped one by one: 99999 to 255, -5 to 0 and 300 to 255, which makes the magenta
    // checked below. \cf7777777777 names no table entry, and the two \' escapes at the end lack
    // valid hex digits.
    ASSERT_TRUE(ReadRtf("{\\rtf1{\\colortbl;\\red99999\\green-5\\blue300;}\\fs99999999999999999999\\cf1\\sl-999999999 "
                        "a\\cf7777777777 b\\u99999999999 \\uc99999 c\\fs-4 d\\'zz\\'4}",
                        doc));
    // Text without a closing \par still makes a paragraph.
    ASSERT_EQ(doc.Paragraphs.size(), 1u);
    const TRichParagraph& p = doc.Paragraphs[0];
    // The sign survives the clamp, since a negative \sl has a meaning of its own in RTF: exact
    // spacing.
    EXPECT_EQ(p.LineSpacing, -glimora::kRtfMaxLineSpacing);
    ASSERT_FALSE(p.Runs.empty());
    EXPECT_EQ(p.Runs[0].HalfPoints, glimora::kRtfMaxHalfPoints);
    EXPECT_EQ(p.Runs[0].Color, Color32(255, 0, 255));
    // \fs-4 must not give a run of zero or negative size.
    for (const TRichRun& r : p.Runs)
        EXPECT_GE(r.HalfPoints, 1);
}

// Every prefix of the fixture and many single-byte changes read without fault under the sanitizers.
TEST(RichText, TruncatedAndMutatedInputReadsSafely)
{
    // Two documents end to end, so changes also hit the writer's own output and the bytes that
    // follow a finished document.
    const QByteArray full = QByteArray(kFixture) + WriteRtf(Expected());
    // Runs from the empty input to the whole one. The result is ignored, because a prefix may be
    // accepted or refused.
    for (qsizetype n = 0; n <= full.size(); ++n) {
        TRichDocument doc;
        ReadRtf(full.left(n), doc);
    }
    // An array of single characters and not a string, so sizeof gives the exact count of 10 and
    // the zero byte is one of the choices.
    const char replacements[] = {'{', '}', '\\', '\'', '-', '9', '\0', '\xB0', ' ', 'u'};
    uint32_t seed = 12345;
    for (int i = 0; i < 4000; ++i) {
        QByteArray m = full;
        for (int k = 0; k < 3; ++k) {
            // A fixed seed and unsigned wrap-around give the same mutations on each run, so a
            // failure can be repeated. The shifts below drop the lowest bits, which repeat soonest
            // in this kind of generator.
            seed = seed * 1103515245u + 12345u;
            const qsizetype at = static_cast<qsizetype>((seed >> 8) % static_cast<uint32_t>(m.size()));
            m[at] = replacements[(seed >> 4) % sizeof(replacements)];
        }
        TRichDocument doc;
        // Input that is still accepted goes on through the text document and the writer, which
        // must cope with whatever the reader lets through.
        if (ReadRtf(m, doc)) {
            QTextDocument text;
            glimora::RichToTextDocument(doc, text, clWhite32);
            WriteRtf(doc);
        }
    }
}

// --- page picture -------------------------------------------------------------------------------

TBitmap32 Rows(const std::vector<bool>& textRows, int width = 3)
{
    // A text row is white in column 1 alone, so code that looked only at the first or last pixel
    // of a row would take it for blank. The width must be at least 2 for text to show.
    TBitmap32 b(width, static_cast<int>(textRows.size()));
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < width; ++x)
            b.SetPixel(x, y, textRows[static_cast<size_t>(y)] && x == 1 ? clWhite32 : clBlack32);
    return b;
}

// The reverse of Rows: reads column 1 back as one flag per row.
std::vector<bool> TextRows(const TBitmap32& b)
{
    std::vector<bool> rows;
    for (int y = 0; y < b.Height(); ++y)
        rows.push_back(b.Pixel(1, y) != clBlack32);
    return rows;
}

TEST(TextPage, FindBlackRunTable)
{
    struct Case {
        std::vector<bool> rows;
        int from;
        bool result;
        int start, length;
    };
    // In the first case the search from row 0 passes the text row, finds black at row 1 and counts
    // 2 rows up to the text at row 3. False means that the run touches the last row; finding no
    // run gives true with length 0, so a caller has to look at the length too.
    const Case cases[] = {
        {{1, 0, 0, 1}, 0, true, 1, 2},
        {{0, 0, 1, 1}, 0, true, 0, 2},
        {{1, 1, 1}, 0, true, 3, 0},        // no blank row: start at the height
        {{1, 0, 0}, 0, false, 1, 2},       // the run reaches the last row: its length is set all the same
        {{1, 0, 1, 0, 1}, 2, true, 3, 1},
        {{0, 0}, 0, false, 0, 2},
        {{1, 0}, 5, true, 2, 0},           // starting below the bitmap
    };
    for (const Case& c : cases) {
        // Neither value occurs in the table, so an output left unset shows up.
        int32_t start = -7, length = -7;
        EXPECT_EQ(glimora::FindBlackRun(Rows(c.rows), c.from, start, length), c.result);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(length, c.length);
    }
}

TEST(TextPage, CompressLineGapsTable)
{
    struct Case {
        std::vector<bool> in;
        int lines, n;
        std::vector<bool> out;
    };
    // The bitmap keeps its height: rows freed by closing gaps come back as black rows at the
    // bottom. In the second case text moves from rows 2 and 6 to rows 1 and 4, the lower line by
    // the sum of both reductions.
    const Case cases[] = {
        // reduction 0 changes nothing
        {{0, 0, 1, 0, 0, 0, 1, 0}, 2, 0, {0, 0, 1, 0, 0, 0, 1, 0}},
        // each gap shrinks by n: top margin 2 -> 1, line gap 3 -> 2
        {{0, 0, 1, 0, 0, 0, 1, 0}, 2, 1, {0, 1, 0, 0, 1, 0, 0, 0}},
        // a reduction above every gap: the lines touch at the top
        {{0, 0, 1, 0, 0, 0, 1, 1, 0, 0}, 2, 100, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        // text to the bottom
        {{0, 1, 0, 1}, 2, 1, {1, 1, 0, 0}},
        // nothing but blank rows
        {{0, 0, 0}, 1, 5, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        TBitmap32 b = Rows(c.in);
        glimora::CompressLineGaps(b, c.lines, c.n);
        EXPECT_EQ(TextRows(b), c.out);
    }
}

TEST(TextPage, ThresholdKeepsWhatIsBrightEnough)
{
    struct Case {
        TColor32 pixel, text, expected;
    };
    // The limit is half the luma of the text colour: white gives 255 / 2 = 127, so grey 100 goes
    // and grey 128 stays. A pixel that stays takes the exact text colour, as (0, 200, 0) turning
    // into (0, 255, 0) shows.
    const Case cases[] = {
        {clBlack32, clWhite32, clBlack32},             // a black word under white text goes
        {Color32(100, 100, 100), clWhite32, clBlack32},  // luma 100 < 127
        {Color32(128, 128, 128), clWhite32, clWhite32},
        {Color32(255, 0, 0), Color32(0, 255, 0), clBlack32},   // 60 < 86
        {Color32(0, 200, 0), Color32(0, 255, 0), Color32(0, 255, 0)},
        {clWhite32, clBlack32, clBlack32},             // black text: all becomes the black key
    };
    for (const Case& c : cases) {
        TBitmap32 b(1, 1);
        b.SetPixel(0, 0, c.pixel);
        glimora::ThresholdText(b, c.text);
        EXPECT_EQ(b.Pixel(0, 0), c.expected) << std::hex << c.pixel;
    }
}

TEST(TextPage, RenderedPageTable)
{
    const TColor32 bg = Color32(0, 0, 128);
    struct Case {
        const char* html;
        TColor32 text;
        bool anyText;
    };
    // The last case has white letters on a yellow page colour: the letters must come out yellow,
    // since the picture holds no colour but the background and the text.
    const Case cases[] = {
        {"", clWhite32, false},                                            // empty page
        {"<span style='color:#000000'>WWWW</span>", clWhite32, false},    // a black word under white
        {"<span style='color:#ffffff'>WWWW</span>", clWhite32, true},
        {"<span style='color:#ffffff'>WWWW</span>", Color32(255, 255, 0), true},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        doc.setHtml(QString::fromUtf8(c.html));
        TBitmap32 image;
        glimora::RenderTextPage(doc, 60, 60, 30, bg, c.text, 0, image);
        // Fatal, since the loops below read a fixed 60 by 30 pixels.
        ASSERT_EQ(image.Width(), 60);
        ASSERT_EQ(image.Height(), 30);
        EXPECT_EQ(image.OuterColor, bg);
        bool anyText = false, onlyTwo = true;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 60; ++x) {
                const TColor32 p = image.Pixel(x, y);
                anyText = anyText || p == c.text;
                // Fails on a single in-between shade, such as an antialiased letter edge.
                onlyTwo = onlyTwo && (p == bg || p == c.text);
            }
        EXPECT_EQ(anyText, c.anyText) << c.html;
        EXPECT_TRUE(onlyTwo) << c.html;
    }
}

// The page picture step by step, each step on a bitmap of its own: what RenderTextPage must give
// byte for byte, whatever shortcuts it takes.
TBitmap32 PageStepByStep(QTextDocument& doc, int32_t width, int32_t height, TColor32 bg, TColor32 text, int32_t gap)
{
    // Wraps the lines to the page, so it has to come before both the drawing and the line count.
    doc.setTextWidth(width);
    TBitmap32 shown(width, height);
    shown.Clear(bg | 0xFF000000u);
    {
        QImage view = shown.Image();
        QPainter painter(&view);
        QAbstractTextDocumentLayout::PaintContext context;
        // Used for text that sets no colour of its own, like the bold "Two" in the test page.
        context.palette.setColor(QPalette::Text, QColor(RedComponent(text), GreenComponent(text), BlueComponent(text)));
        context.clip = QRectF(0, 0, width, height);
        doc.documentLayout()->draw(&painter, context);
    }
    // Black is the key for "no text" in the steps that follow. Without this a bright background
    // would pass the threshold as text, and no row would count as blank.
    TBitmap32 keyed(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Alpha is forced on both sides so that the comparison depends on colour alone.
            const TColor32 p = shown.Pixel(x, y) | 0xFF000000u;
            keyed.SetPixel(x, y, p == (bg | 0xFF000000u) ? clBlack32 : p);
        }
    // Comes before the gaps are closed: a line too dim to keep turns black here, and its rows then
    // belong to the gap.
    glimora::ThresholdText(keyed, text);
    glimora::CompressLineGaps(keyed, glimora::DocumentLineCount(doc), gap);
    TBitmap32 page(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            page.SetPixel(x, y, keyed.Pixel(x, y) == clBlack32 ? bg : keyed.Pixel(x, y));
    return page;
}

TEST(TextPage, RenderedPageMatchesTheStepsByteForByte)
{
    // Mixes sizes, alignment, wrapping and colours; #404040 is below half of white's luma, so
    // "dim" drops out under white text.
    const char* html =
        "<p style='font-size:14px;color:#ffffff'>Line one</p>"
        "<p align='center' style='font-size:20px'><b>Two</b> <span style='color:#404040'>dim</span> "
        "<span style='color:#ff0000'>red</span></p>"
        "<p style='font-size:9px;color:#00ff00'>three, long enough to wrap at this width once or twice</p>"
        "<p style='font-size:30px;color:#ffff00'>4</p>";
    struct Case {
        TColor32 bg, text;
        int32_t gap;
    };
    const Case cases[] = {
        {Color32(0, 0, 128), clWhite32, 0},
        {Color32(0, 0, 128), clWhite32, 2},
        {clBlack32, Color32(255, 255, 0), 5},
        {clBlack32, clWhite32, 1000},                 // every gap closes
        {Color32(0, 0, 128), Color32(1, 1, 1), 3},     // text so dark that the keyed-out black counts as text
        {Color32(40, 40, 40), clBlack32, 2},           // black text: nothing is text
        {clWhite32, Color32(255, 0, 0), 4},            // the background is brighter than the text
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        doc.setHtml(QString::fromUtf8(html));
        // Built from the same document just before, at the same width of 160.
        const TBitmap32 expected = PageStepByStep(doc, 160, 200, c.bg, c.text, c.gap);
        TBitmap32 image;
        image.SetSize(7, 3);  // a picture from before, of another size
        glimora::RenderTextPage(doc, 160, 160, 200, c.bg, c.text, c.gap, image);
        // Fatal, because std::equal reads 160 * 200 pixels from both buffers whatever their real
        // size.
        ASSERT_EQ(image.Width(), 160);
        ASSERT_EQ(image.Height(), 200);
        EXPECT_EQ(image.OuterColor, c.bg);
        EXPECT_TRUE(std::equal(image.Bits(), image.Bits() + 160 * 200, expected.Bits()))
            << std::hex << c.bg << " " << c.text << std::dec << " gap " << c.gap;
        // The same page again into the picture it gave: a reused buffer gives the same bytes.
        glimora::RenderTextPage(doc, 160, 160, 200, c.bg, c.text, c.gap, image);
        EXPECT_TRUE(std::equal(image.Bits(), image.Bits() + 160 * 200, expected.Bits()));
    }
}

TEST(TextPage, RowsBelowAShortEditorAreKept)
{
    QTextDocument doc;
    doc.setHtml("<p style='color:#ffffff;font-size:20px'>A</p><p style='color:#ffffff;font-size:20px'>B</p>"
                "<p style='color:#ffffff;font-size:20px'>C</p><p style='color:#ffffff;font-size:20px'>D</p>");
    TBitmap32 image;
    glimora::RenderTextPage(doc, 100, 100, 400, clBlack32, clWhite32, 0, image);
    // Stays -1 if no white is found; otherwise the top-down scan leaves the lowest row that has
    // text.
    int lastTextRow = -1;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            if (image.Pixel(x, y) == clWhite32)
                lastTextRow = y;
    EXPECT_GT(lastTextRow, 70);
    // Each letter fits on one line at this width, so four paragraphs give four lines.
    EXPECT_EQ(glimora::DocumentLineCount(doc), 4);
}

}  // namespace
