/*
 * Checks the page editor: how it loads a page, what it stores on closing and how it renders the
 * page to a picture. A page keeps its text as RTF bytes in a stream, beside its picture,
 * background, title, line spacing and effect. LoadPage fills the editor from the page. SavePage
 * and the closing button write text and picture back, whereas Esc leaves those two as they were.
 * Edits to the widgets have to come after LoadPage.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

#include "ContentFrames.h"
#include "FakeTreeHost.h"
#include "RichText.h"
#include "MessageBoxes.h"
#include "TextEdit.h"

namespace {

// Returns a copy, so a result taken earlier is not affected when the page's stream is rewritten.
QByteArray Bytes(const TTextData& page)
{
    return QByteArray(reinterpret_cast<const char*>(page.RichText->Memory()), static_cast<qsizetype>(page.RichText->Size()));
}

void SetBytes(TTextData& page, const QByteArray& bytes)
{
    // Without clearing first, bytes of the former text could remain in the stream beside the new
    // ones.
    page.ClearRichText();
    page.RichText->Write(bytes.constData(), bytes.size());
}

// A centred page in code page 936 with white text that reads 中文. \fs counts half points, so 48
// means 24 point.
const QByteArray kChinesePage = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
                                "{\\colortbl ;\\red255\\green255\\blue255;}\\pard\\qc\\f0\\fs48\\cf1 \\'d6\\'d0\\'ce\\'c4\\par}";

// host stands before editor, whose initialiser takes its address.
struct TextEditor : ::testing::Test {
    FakeTreeHost host;
    TTextEdit editor{&host};
    TTextData page;

    void SetUp() override { page.Title = "文本"; }
    // Counts the pixels that differ from the background. The number depends on the font in use, so
    // tests should ask only whether it is above zero.
    int TextPixels()
    {
        int n = 0;
        for (int y = 0; y < page.Image.Height(); ++y)
            for (int x = 0; x < page.Image.Width(); ++x)
                n += page.Image.Pixel(x, y) != page.BackColor;
        return n;
    }
};

// The editor shows the page's own background; closing keeps it (not the colour last chosen).
TEST_F(TextEditor, LoadPageTakesThePageBackground)
{
    TTextData other;
    other.BackColor = Color32(0, 0, 255);
    // The blue page is loaded first, so a colour carried over from it would show up in the checks
    // on the red one.
    editor.LoadPage(&other, QSize(40, 20));
    page.BackColor = Color32(200, 0, 0);
    editor.LoadPage(&page, QSize(40, 20));
    EXPECT_EQ(editor.BackgroundColor(), Color32ToWinColor(Color32(200, 0, 0)));
    editor.btpnl14Click();
    EXPECT_EQ(page.BackColor, Color32(200, 0, 0));
    EXPECT_EQ(page.Image.Pixel(0, 0), Color32(200, 0, 0));
}

TEST_F(TextEditor, CloseStoresRichTextAndRendersThePage)
{
    SetBytes(page, kChinesePage);
    editor.LoadPage(&page, QSize(800, 60));  // centred at the editor's text width
    EXPECT_EQ(editor.redt1->toPlainText(), "中文");
    // Set after LoadPage, which shows the page's own line spacing.
    editor.se2->setValue(3);
    editor.btpnl14Click();
    TRichDocument stored;
    // The stored text is parsed rather than compared byte by byte, since the same content can be
    // written as different RTF.
    ASSERT_TRUE(glimora::ReadRtf(Bytes(page), stored));
    EXPECT_EQ(stored.PlainText(), "中文");
    EXPECT_EQ(stored.Paragraphs[0].Align, TRichAlign::Center);
    EXPECT_EQ(page.LineSpacing, 3);
    EXPECT_EQ(page.Image.Width(), 800);
    EXPECT_EQ(page.Image.Height(), 60);
    EXPECT_GT(TextPixels(), 0);
}

TEST_F(TextEditor, RenderTable)
{
    struct Case {
        const char* name;
        QByteArray rtf;
        uint32_t textColor;
        bool anyText;
    };
    const Case cases[] = {
        {"empty page", "", 0xFFFFFF, false},
        {"black word under white", "{\\rtf1{\\colortbl ;\\red0\\green0\\blue0;}\\cf1\\fs40 WWW\\par}", 0xFFFFFF, false},
        {"white word", "{\\rtf1{\\colortbl ;\\red255\\green255\\blue255;}\\cf1\\fs40 WWW\\par}", 0xFFFFFF, true},
    };
    for (const Case& c : cases) {
        TTextData p;
        // Dark blue, so a black word would stand out if it were drawn. The table expects it to
        // leave no pixel, while the white word does.
        p.BackColor = Color32(0, 0, 90);
        SetBytes(p, c.rtf);
        // The colour is chosen before the page is loaded, unlike the other edits in these tests.
        editor.JvOfficeColorButton2->SetColor(c.textColor);
        editor.LoadPage(&p, QSize(120, 40));
        editor.SavePage();
        int text = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x)
                text += p.Image.Pixel(x, y) != p.BackColor;
        EXPECT_EQ(text > 0, c.anyText) << c.name;
    }
}

TEST_F(TextEditor, GapReductionMovesLinesUpAndZeroChangesNothing)
{
    const QByteArray lines = "{\\rtf1{\\colortbl ;\\red255\\green255\\blue255;}\\cf1\\fs24 A\\par B\\par C\\par}";
    // Renders the three lines on a new page each time and tells for each pixel row whether it
    // holds text.
    auto render = [&](int reduce) {
        TTextData p;
        SetBytes(p, lines);
        editor.LoadPage(&p, QSize(60, 120));
        editor.se2->setValue(reduce);
        editor.SavePage();
        std::vector<bool> rows;
        for (int y = 0; y < 120; ++y) {
            bool any = false;
            for (int x = 0; x < 60; ++x)
                any = any || p.Image.Pixel(x, y) != p.BackColor;
            rows.push_back(any);
        }
        return rows;
    };
    const auto plain = render(0);
    // 1000 is far more than the 120 rows of the picture, so it asks for every gap to go.
    const auto tight = render(1000);
    auto lastText = [](const std::vector<bool>& rows) {
        int last = -1;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i])
                last = static_cast<int>(i);
        return last;
    };
    // Gives the first row with text and the number of empty rows between it and the last one. On
    // an empty picture first stays -1, and the test in the loop keeps that from being used as an
    // index.
    auto blankBetween = [](const std::vector<bool>& rows) {
        int first = -1, last = -1, blank = 0;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]) {
                if (first < 0)
                    first = static_cast<int>(i);
                last = static_cast<int>(i);
            }
        for (int i = first; i <= last && first >= 0; ++i)
            blank += !rows[static_cast<size_t>(i)];
        return std::make_pair(first, blank);
    };
    // Three lines closed up end higher than the same lines with their gaps.
    EXPECT_GT(lastText(plain), lastText(tight));
    const auto [first, blank] = blankBetween(tight);
    EXPECT_EQ(first, 0);   // the top margin is gone
    EXPECT_EQ(blank, 0);   // the lines touch
    EXPECT_GT(blankBetween(plain).second, 0);
}

TEST_F(TextEditor, EscLeavesRichTextAndPictureButKeepsCaptionBackgroundAndEffect)
{
    SetBytes(page, kChinesePage);
    // A small picture in a colour of its own: a fresh rendering would be 50 x 20, so any redraw
    // would be noticed.
    page.Image.SetSize(3, 3);
    page.Image.Clear(Color32(1, 2, 3));
    editor.LoadPage(&page, QSize(50, 20));
    editor.redt1->setPlainText("changed");
    editor.edt1->setText("第二页");
    editor.JvOfficeColorButton1->SetColor(0x0000FF);
    editor.pm1->Choose(9);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the editor has already reacted when the
    // checks run.
    QApplication::sendEvent(&editor, &esc);
    EXPECT_EQ(Bytes(page), kChinesePage);
    EXPECT_EQ(page.Image.Width(), 3);
    EXPECT_EQ(page.Image.Pixel(0, 0), Color32(1, 2, 3));
    EXPECT_EQ(page.Title, "第二页");
    // 0x0000FF is red as a Windows colour, hence Color32(255, 0, 0) in the page.
    EXPECT_EQ(page.BackColor, Color32(255, 0, 0));
    EXPECT_EQ(page.Effect, 9);
    EXPECT_EQ(editor.edt3->text(), "淡入淡出");
}

TEST_F(TextEditor, UnreadableBlobOpensAsPlainTextAndIsKeptUntilSaved)
{
    // 300 nested groups that are never closed, which the RTF reader does not accept.
    const QByteArray blob = QByteArray("{\\rtf1 ") + QByteArray(300, '{') + "deep";
    SetBytes(page, blob);
    editor.LoadPage(&page, QSize(30, 10));
    // Only the end is compared, because the raw text in front of it may be shown too.
    EXPECT_TRUE(editor.redt1->toPlainText().endsWith("deep"));
    EXPECT_EQ(Bytes(page), blob);
    // Saving replaces the old bytes with RTF written from the plain text, which can be read again.
    editor.btpnl14Click();
    TRichDocument stored;
    EXPECT_TRUE(glimora::ReadRtf(Bytes(page), stored));
}

TEST_F(TextEditor, FilesAreOpenedAndSavedAsRtf)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("page.rtf");
    editor.LoadPage(&page, QSize(30, 10));
    editor.redt1->setPlainText("保存");
    host.SaveChoice = file;
    editor.btn2Click();
    EXPECT_EQ(host.Filters.back(), "*.rtf|*.rtf|rtf");
    // Emptied so that the text checked below can only have come from the file.
    editor.redt1->clear();
    host.OpenChoice = file;
    editor.btn1Click();
    EXPECT_EQ(editor.redt1->toPlainText(), "保存");
    // A second save keeps the first file beside it.
    editor.btn2Click();
    EXPECT_TRUE(QFile::exists(file + ".bak"));
}

TEST_F(TextEditor, SizeThatIsNoIntegerIsRefusedWithAMessage)
{
    QStringList messages;
    // Answers the message in place of a modal box, which would wait for a user. The hook refers to
    // the local list, so it must be taken out before the test ends.
    glimora::SetMessageBoxHook([&](const QString& text, const QString&) {
        messages << text;
        return QMessageBox::Ok;
    });
    editor.LoadPage(&page, QSize(30, 10));
    editor.redt1->setPlainText("x");
    // The size is applied to the selection, so there has to be one.
    editor.redt1->selectAll();
    editor.cbb1->setCurrentText("abc");
    editor.cbb1Change();
    editor.cbb1->setCurrentText("36");
    editor.cbb1Change();
    glimora::SetMessageBoxHook(nullptr);
    // Only "abc" raised a message; "36" was accepted quietly.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("abc"));
    EXPECT_EQ(editor.redt1->textCursor().charFormat().fontPointSize(), 36);
}

}  // namespace
