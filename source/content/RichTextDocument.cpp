// The rich-text model exchanged with a QTextDocument, apart from the RTF reader so that the
// reader needs nothing beyond Qt Core.
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <algorithm>

#include "Bitmap32.h"
#include "RichText.h"

namespace glimora {

namespace {
// Line spacing is kept in twips, 20 to the unit the document's line height takes.
constexpr double kTwipsPerPoint = 20.0;
}  // namespace

// Each paragraph becomes one text block and each run one insertion with its own character format,
// all through a single cursor that moves forward as text goes in. TextDocumentToRich reverses the
// mapping, so a change to the units or to the automatic colour here has to be matched there.
void RichToTextDocument(const TRichDocument& rich, QTextDocument& doc, TColor32 defaultColor)
{
    doc.clear();
    QTextCursor cursor(&doc);
    bool first = true;
    for (const TRichParagraph& p : rich.Paragraphs) {
        QTextBlockFormat block;
        block.setAlignment(p.Align == TRichAlign::Center  ? Qt::AlignHCenter
                           : p.Align == TRichAlign::Right ? Qt::AlignRight
                                                          : Qt::AlignLeft);
        // The sign picks the height type and the magnitude gives the height: 360 twips becomes a
        // minimum of 18, -360 a fixed 18. Zero sets nothing, which leaves the block at single
        // spacing.
        if (p.LineSpacing > 0)
            block.setLineHeight(p.LineSpacing / kTwipsPerPoint, QTextBlockFormat::MinimumHeight);
        else if (p.LineSpacing < 0)
            block.setLineHeight(-p.LineSpacing / kTwipsPerPoint, QTextBlockFormat::FixedHeight);
        // A cleared document still holds one empty block. The first paragraph takes that block
        // over, as inserting another would leave a blank line at the top.
        if (first)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        first = false;
        if (p.Numbered) {
            QTextListFormat list;
            list.setStyle(QTextListFormat::ListDecimal);
            cursor.createList(list);
        }
        for (const TRichRun& r : p.Runs) {
            QTextCharFormat f;
            if (!r.FontName.isEmpty())
                f.setFontFamilies({r.FontName});
            f.setFontPointSize(r.HalfPoints / 2.0);
            f.setFontWeight(r.Bold ? QFont::Bold : QFont::Normal);
            f.setFontItalic(r.Italic);
            f.setFontUnderline(r.Underline);
            // Only the exact value 0 means automatic. The colour set below is built without the
            // alpha, so text is drawn opaque.
            const TColor32 c = r.Color == 0 ? defaultColor : r.Color;
            f.setForeground(QColor(RedComponent(c), GreenComponent(c), BlueComponent(c)));
            cursor.insertText(r.Text, f);
        }
    }
}

TRichDocument TextDocumentToRich(const QTextDocument& doc, TColor32 defaultColor)
{
    TRichDocument rich;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        TRichParagraph p;
        const QTextBlockFormat bf = b.blockFormat();
        // The mask drops the vertical flags. Justified text matches neither test below and is read
        // as left aligned.
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        p.Align = (a & Qt::AlignHCenter) ? TRichAlign::Center
                  : (a & Qt::AlignRight) ? TRichAlign::Right
                                         : TRichAlign::Left;
        p.Numbered = b.textList() != nullptr;
        // Adding 0.5 rounds to the nearest twip, and the minus sign is applied after rounding so
        // both kinds round alike. Other height types leave LineSpacing at 0.
        if (bf.lineHeightType() == QTextBlockFormat::MinimumHeight)
            p.LineSpacing = static_cast<int32_t>(bf.lineHeight() * kTwipsPerPoint + 0.5);
        else if (bf.lineHeightType() == QTextBlockFormat::FixedHeight)
            p.LineSpacing = -static_cast<int32_t>(bf.lineHeight() * kTwipsPerPoint + 0.5);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            const QTextCharFormat f = frag.charFormat();
            TRichRun r;
            r.Text = frag.text();
            const QStringList families = f.fontFamilies().toStringList();
            r.FontName = families.isEmpty() ? QString() : families.first();
            const double pt = f.fontPointSize();
            // A size of 10.5 points gives 21 half points. A fragment without a point size reports
            // 0 and takes the model's default of 24.
            r.HalfPoints = pt > 0 ? std::clamp(static_cast<int32_t>(pt * 2 + 0.5), 1, kRtfMaxHalfPoints) : 24;
            r.Bold = f.fontWeight() >= QFont::Bold;
            r.Italic = f.fontItalic();
            r.Underline = f.fontUnderline();
            if (f.hasProperty(QTextFormat::ForegroundBrush)) {
                const QColor c = f.foreground().color();
                const TColor32 c32 = Color32(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                                             static_cast<uint8_t>(c.blue()));
                // Alpha is forced on the default so that it compares with an opaque colour. Text
                // explicitly given the default colour therefore also comes back as automatic.
                r.Color = c32 == (defaultColor | 0xFF000000u) ? 0 : c32;
            }
            // Fragments can differ in properties the model does not keep; joining them means
            // neighbouring runs in a paragraph always differ in style.
            if (!p.Runs.empty() && p.Runs.back().SameStyle(r))
                p.Runs.back().Text += r.Text;
            else
                p.Runs.push_back(std::move(r));
        }
        rich.Paragraphs.push_back(std::move(p));
    }
    return rich;
}

}  // namespace glimora
