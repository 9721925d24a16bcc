#pragma once
// The rich text of a text page: a small model of styled runs in paragraphs, its RTF form (the
// subset the page editor produces, readable and written so the Windows rich edit reads it too),
// and its exchange with a QTextDocument, which draws it.
//
// Stored rich text comes from program files and from files the operator opens, so the reader
// treats it as outside input: nesting depth, table sizes, numbers and the amount of text are
// bounded, and damaged input ends in a clean failure, never a crash.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>


class QTextDocument;
// ARGB, as the bitmaps hold it (Bitmap32.h); the reader itself needs nothing beyond Qt Core.
using TColor32 = uint32_t;

struct TRichRun {
    QString Text;  // U+2028 stands for a line break inside the paragraph
    QString FontName;
    int32_t HalfPoints = 24;  // font size in half points
    TColor32 Color = 0;       // ARGB; 0 is the automatic colour (the editor's text colour)
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;

    bool SameStyle(const TRichRun& o) const
    {
        return FontName == o.FontName && HalfPoints == o.HalfPoints && Color == o.Color && Bold == o.Bold &&
               Italic == o.Italic && Underline == o.Underline;
    }
    bool operator==(const TRichRun&) const = default;
};

enum class TRichAlign : uint8_t { Left, Center, Right };

struct TRichParagraph {
    TRichAlign Align = TRichAlign::Left;
    bool Numbered = false;
    // Twips: 0 single spacing, > 0 at least that height, < 0 exactly its magnitude.
    int32_t LineSpacing = 0;
    std::vector<TRichRun> Runs;

    QString PlainText() const;
    bool operator==(const TRichParagraph&) const = default;
};

struct TRichDocument {
    std::vector<TRichParagraph> Paragraphs;

    QString PlainText() const;
    bool operator==(const TRichDocument&) const = default;
};

namespace glimora {

// Limits of the reader.
constexpr int kRtfMaxDepth = 100;
constexpr int kRtfMaxTableEntries = 4096;
constexpr int32_t kRtfMaxHalfPoints = 3276;   // 1638 pt
constexpr int32_t kRtfMaxLineSpacing = 31680;  // 22 inches in twips
constexpr qsizetype kRtfMaxInput = 64 * 1024 * 1024;

// False (doc untouched) when the bytes are not RTF or are damaged beyond reading: no "{\rtf"
// opening, nesting deeper than kRtfMaxDepth, more than kRtfMaxInput bytes. A text that simply
// ends early keeps what was read.
bool ReadRtf(const QByteArray& data, TRichDocument& doc);
// RTF with a font table, a colour table, code page 936 for the characters GBK can hold and \u
// for the others.
QByteArray WriteRtf(const TRichDocument& doc);

// A document of one paragraph per line of text, in the default style.
TRichDocument PlainRichDocument(const QString& text);

// Fills the document, replacing what it held. defaultColor stands in for the automatic colour.
void RichToTextDocument(const TRichDocument& rich, QTextDocument& doc, TColor32 defaultColor);
// Colours equal to defaultColor are read back as the automatic colour.
TRichDocument TextDocumentToRich(const QTextDocument& doc, TColor32 defaultColor);

}  // namespace glimora
