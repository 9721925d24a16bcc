/*
 * Converts between RTF bytes and a TRichDocument. Reading walks the bytes once with a stack of
 * group states: an opening brace copies the top state, a closing one drops it, and control words
 * change it or add text, which goes to the last paragraph, to the font or color table, or nowhere,
 * by the group's destination. Writing builds the body first, since the tables that precede it are
 * collected from its runs. Code page 936 bytes are gathered and decoded together, so they must be
 * flushed before the state that styles them changes.
 */
#include "RichText.h"

#include <QHash>
#include <algorithm>
#include <map>

#include "TextCodec.h"

namespace {

// Stands for a break inside a paragraph, distinct from the newline that PlainText puts between
// paragraphs.
constexpr QChar kLineBreak(0x2028);

QString JoinRuns(const std::vector<TRichRun>& runs)
{
    QString s;
    for (const TRichRun& r : runs)
        s += r.Text;
    return s;
}

// --- reader --------------------------------------------------------------------------------------

struct CharState {
    // -1 takes the document's default font, looked up when text is added.
    int32_t Font = -1;
    // Sizes count half points: 24 is 12 points.
    int32_t HalfPoints = 24;
    int32_t ColorIndex = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
};

// Kept per group and copied into the last paragraph by ApplyParagraphFormat; the paragraph keeps
// what it got when the group ends.
struct ParaState {
    TRichAlign Align = TRichAlign::Left;
    bool Numbered = false;
    int32_t LineSpacing = 0;
};

// Where AddText sends text. A nested group inherits it, so what lies inside a skipped group is
// skipped too, unless a destination word there sets another.
enum class Dest { Text, FontTable, ColorTable, Skip, NumberingText };

struct GroupState {
    CharState Char;
    ParaState Para;
    Dest Destination = Dest::Text;
    int32_t UnicodeSkip = 1;
    int32_t FontEntry = -1;  // inside the font table: the font being named
};

// Serves one Read: the position, the group stack and the tables are not reset, and the document is
// moved out at the end.
class RtfReader {
public:
    explicit RtfReader(const QByteArray& data) : m_data(data) {}

    // False for input over the size limit, without the RTF signature or nested too deeply; out is
    // then left as it was. Input that breaks off before its last brace still succeeds with what
    // was read.
    bool Read(TRichDocument& out)
    {
        if (m_data.size() > glimora::kRtfMaxInput || !m_data.startsWith("{\\rtf"))
            return false;
        m_doc.Paragraphs.emplace_back();
        // A base state below the document's own group, so that a group being closed has a parent
        // at index size - 2.
        m_groups.push_back(GroupState{});
        bool sawPar = false;
        while (m_pos < m_data.size()) {
            const char c = m_data[m_pos];
            if (c == '{') {
                ++m_pos;
                FlushBytes();
                // The base state counts too: a limit of 3 would allow two nested groups and refuse
                // the third.
                if (static_cast<int>(m_groups.size()) >= glimora::kRtfMaxDepth)
                    return false;
                m_groups.push_back(m_groups.back());
                m_groupStart = true;
                continue;
            }
            if (c == '}') {
                ++m_pos;
                // Flushed before closing, since the bytes may be the end of a font name that
                // CloseGroup is about to store.
                FlushBytes();
                CloseGroup();
                m_groups.pop_back();
                if (m_groups.size() <= 1)
                    break;  // the document's own group has ended; what follows is not RTF
                m_groupStart = false;
                continue;
            }
            if (c == '\\') {
                ++m_pos;
                if (!ReadControl(sawPar))
                    return false;
                m_groupStart = false;
                continue;
            }
            ++m_pos;
            m_groupStart = false;
            // Line ends in the file are no text. They neither flush the bytes nor count as
            // fallback, so a two-byte character wrapped across lines still decodes whole.
            if (c == '\r' || c == '\n' || c == '\0')
                continue;
            if (m_skipChars > 0) {
                --m_skipChars;
                continue;
            }
            if (static_cast<unsigned char>(c) >= 0x80) {
                // Raw high bytes are code page text as if written \'xx.
                m_bytes.append(c);
                continue;
            }
            FlushBytes();
            AddText(QString(QChar::fromLatin1(c)));
        }
        FlushBytes();
        // The last paragraph mark ends the last paragraph; it does not open an empty one.
        if (sawPar && m_doc.Paragraphs.size() > 1 && m_doc.Paragraphs.back().Runs.empty())
            m_doc.Paragraphs.pop_back();
        out = std::move(m_doc);
        return true;
    }

private:
    // The reference holds only until the next push or pop of a group.
    GroupState& G() { return m_groups.back(); }

    // A control word or symbol after the backslash. False only for input that must not be read on.
    bool ReadControl(bool& sawPar)
    {
        if (m_pos >= m_data.size())
            return true;
        const char c = m_data[m_pos];
        if (!IsAlpha(c)) {
            ++m_pos;
            return ReadSymbol(c);
        }
        QByteArray word;
        while (m_pos < m_data.size() && IsAlpha(m_data[m_pos]) && word.size() < 32)
            word.append(m_data[m_pos++]);
        while (m_pos < m_data.size() && IsAlpha(m_data[m_pos]))
            ++m_pos;  // an over-long word is no word we know
        bool hasParam = false;
        bool negative = false;
        int64_t param = 0;
        if (m_pos < m_data.size() && m_data[m_pos] == '-') {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        // At most ten digits enter the value, which keeps it within 64 bits: 99999999999 is taken
        // as 9999999999, and the clamp below makes it 2147483647.
        while (m_pos < m_data.size() && IsDigit(m_data[m_pos])) {
            if (digits < 10)
                param = param * 10 + (m_data[m_pos] - '0');
            ++digits;
            ++m_pos;
        }
        hasParam = digits > 0;
        if (negative)
            param = -param;
        param = std::clamp<int64_t>(param, INT32_MIN, INT32_MAX);
        if (m_pos < m_data.size() && m_data[m_pos] == ' ')
            ++m_pos;  // the delimiting space belongs to the word
        if (word != "u")
            FlushBytes();
        return Word(word, hasParam, static_cast<int32_t>(param), sawPar);
    }

    bool ReadSymbol(char c)
    {
        switch (c) {
        // One byte in two hex digits. It only joins the waiting bytes, since a Chinese character
        // takes two: \'d6\'d0 becomes one character when FlushBytes decodes both.
        case '\'': {
            if (m_pos + 2 > m_data.size()) {
                m_pos = m_data.size();
                return true;
            }
            bool ok = false;
            const int byte = m_data.mid(m_pos, 2).toInt(&ok, 16);
            m_pos += 2;
            if (!ok)
                return true;
            // A whole \'xx counts as one fallback character.
            if (m_skipChars > 0) {
                --m_skipChars;
                return true;
            }
            m_bytes.append(static_cast<char>(byte));
            return true;
        }
        // Marks an optional destination right after the opening brace. The word that follows can
        // still replace Skip, as fonttbl, colortbl and pntext do.
        case '*':
            if (m_groupStart)
                G().Destination = Dest::Skip;
            return true;
        case '\\':
        case '{':
        case '}':
            FlushBytes();
            if (m_skipChars > 0) {
                --m_skipChars;
                return true;
            }
            AddText(QString(QChar::fromLatin1(c)));
            return true;
        case '~':
            FlushBytes();
            AddText(QString(QChar(0x00A0)));
            return true;
        case '_':
            FlushBytes();
            AddText(QString(QChar(0x2011)));
            return true;
        case '\r':
        case '\n':
            // A backslash before a line end is a paragraph mark.
            FlushBytes();
            return true;
        default:
            return true;  // \- and other symbols show nothing
        }
    }

    // Handles one control word, and the order of the tests matters: destination words come first,
    // then the table destinations take the words meant for them, and only what is left reaches
    // formatting and text. Every path returns true, so an unknown word does not end the reading.
    bool Word(const QByteArray& w, bool hasParam, int32_t p, bool& sawPar)
    {
        GroupState& g = G();
        const bool startOfGroup = m_groupStart;
        // Destinations
        static const char* const kSkipped[] = {"stylesheet", "info",       "pict",      "header",   "footer",
                                               "headerl",    "headerr",    "headerf",   "footerl",  "footerr",
                                               "footerf",    "fldinst",    "object",    "listtable", "listoverridetable",
                                               "rsidtbl",    "themedata",  "colorschememapping", "latentstyles",
                                               "datastore",  "generator",  "xmlnstbl",  "filetbl",  "revtbl",
                                               "footnote",   "annotation", "bkmkstart", "bkmkend",  "field"};
        if (w == "fonttbl") {
            g.Destination = Dest::FontTable;
            return true;
        }
        if (w == "colortbl") {
            g.Destination = Dest::ColorTable;
            return true;
        }
        // The ready-made number text is dropped; the paragraph's Numbered flag stands for it, and
        // WriteRtf makes the number anew.
        if (w == "pntext") {
            g.Destination = Dest::NumberingText;
            return true;
        }
        if (w == "pn" || w == "pnlvlbody" || w == "pnlvlblt" || w == "pndec") {
            // The numbering of the paragraph; its own contents are formatting of the number.
            m_pendingNumbered = true;
            // The depth lets CloseGroup tell the closing brace of the description from those of
            // groups nested in it, such as {\pntxta.}.
            if (startOfGroup || w == "pn") {
                g.Destination = Dest::Skip;
                m_numberingDepth = m_groups.size();
            }
            return true;
        }
        if (w == "field") {
            return true;  // a field shows its result, which follows in \fldrslt
        }
        for (const char* s : kSkipped) {
            if (w == s && w != "field") {
                g.Destination = Dest::Skip;
                return true;
            }
        }
        // Comes after the numbering words, because \* has already turned a {\*\pn group into Skip
        // when \pn is read.
        if (g.Destination == Dest::Skip)
            return true;
        if (g.Destination == Dest::FontTable) {
            // Here \f opens an entry instead of choosing a font; the text up to the semicolon
            // becomes its name.
            if (w == "f" && hasParam) {
                g.FontEntry = p;
                m_fontName.clear();
            }
            return true;
        }
        // The parts wait until a semicolon in AddText makes the entry.
        if (g.Destination == Dest::ColorTable) {
            if (w == "red")
                m_red = std::clamp(p, 0, 255);
            else if (w == "green")
                m_green = std::clamp(p, 0, 255);
            else if (w == "blue")
                m_blue = std::clamp(p, 0, 255);
            return true;
        }
        // Character formatting
        if (w == "plain") {
            g.Char = CharState{};
            return true;
        }
        if (w == "deff") {
            if (hasParam)
                m_defaultFont = p;
            return true;
        }
        if (w == "f") {
            g.Char.Font = hasParam ? p : m_defaultFont;
            return true;
        }
        if (w == "fs") {
            g.Char.HalfPoints = hasParam ? std::clamp(p, 1, glimora::kRtfMaxHalfPoints) : 24;
            return true;
        }
        if (w == "cf") {
            g.Char.ColorIndex = hasParam ? std::max(p, 0) : 0;
            return true;
        }
        if (w == "b") {
            g.Char.Bold = !hasParam || p != 0;
            return true;
        }
        if (w == "i") {
            g.Char.Italic = !hasParam || p != 0;
            return true;
        }
        if (w == "ul") {
            g.Char.Underline = !hasParam || p != 0;
            return true;
        }
        if (w == "ulnone") {
            g.Char.Underline = false;
            return true;
        }
        if (w == "uc") {
            // At most 16, so a huge count cannot swallow the rest of the text.
            g.UnicodeSkip = hasParam ? std::clamp(p, 0, 16) : 1;
            return true;
        }
        if (w == "u") {
            FlushBytes();
            if (!hasParam)
                return true;
            // Negative values are the upper half of the 16-bit range.
            const uint16_t unit = static_cast<uint16_t>(p < 0 ? p + 65536 : p);
            AddUnit(QChar(unit));
            m_skipChars = g.UnicodeSkip;
            return true;
        }
        // Paragraph formatting
        if (w == "pard") {
            // Ends the alignment, spacing and numbering carried over from the paragraph before.
            g.Para = ParaState{};
            m_pendingNumbered = false;
            ApplyParagraphFormat();
            return true;
        }
        // Justified text is kept as left aligned.
        if (w == "ql" || w == "qj") {
            g.Para.Align = TRichAlign::Left;
            ApplyParagraphFormat();
            return true;
        }
        if (w == "qc") {
            g.Para.Align = TRichAlign::Center;
            ApplyParagraphFormat();
            return true;
        }
        if (w == "qr") {
            g.Para.Align = TRichAlign::Right;
            ApplyParagraphFormat();
            return true;
        }
        if (w == "sl") {
            g.Para.LineSpacing = hasParam ? std::clamp(p, -glimora::kRtfMaxLineSpacing, glimora::kRtfMaxLineSpacing) : 0;
            // 1000 is the value that stands for automatic spacing.
            if (g.Para.LineSpacing == 1000)
                g.Para.LineSpacing = 0;
            ApplyParagraphFormat();
            return true;
        }
        // Text
        if (w == "par") {
            sawPar = true;
            if (g.Destination != Dest::Text)
                return true;
            TRichParagraph next;
            m_doc.Paragraphs.emplace_back(std::move(next));
            // The new paragraph takes over the group's format, which holds until another word
            // changes it.
            ApplyParagraphFormat();
            return true;
        }
        if (w == "line") {
            AddText(QString(kLineBreak));
            return true;
        }
        if (w == "tab") {
            AddText(QStringLiteral("\t"));
            return true;
        }
        // These words are destinations only right after an opening brace; elsewhere they are
        // passed over and the text around them stays.
        if (startOfGroup && IsUnknownDestinationCandidate(w)) {
            g.Destination = Dest::Skip;
            return true;
        }
        return true;  // any other word changes nothing we keep
    }

    // Destination words that carry no text for us even without \*.
    static bool IsUnknownDestinationCandidate(const QByteArray& w)
    {
        return w == "author" || w == "operator" || w == "title" || w == "subject" || w == "keywords" ||
               w == "comment" || w == "doccomm" || w == "company";
    }

    // Writes to the paragraph at once, so of several format words before a paragraph mark the last
    // one decides.
    void ApplyParagraphFormat()
    {
        TRichParagraph& para = m_doc.Paragraphs.back();
        para.Align = G().Para.Align;
        para.LineSpacing = G().Para.LineSpacing;
        para.Numbered = G().Para.Numbered || m_pendingNumbered;
    }

    // Must run before the pop: the top is still the group being closed, and its parent lies below
    // it.
    void CloseGroup()
    {
        GroupState& g = G();
        if (g.Destination == Dest::FontTable && g.FontEntry >= 0) {
            // A font entry without its closing semicolon still names the font.
            StoreFont(g.FontEntry);
        }
        if (m_pendingNumbered && m_groups.size() == m_numberingDepth) {
            // {\*\pn ...} ends: the numbering holds for the paragraph and those that follow.
            m_groups[m_groups.size() - 2].Para.Numbered = true;
            m_pendingNumbered = false;
            m_numberingDepth = 0;
            // This paragraph has already taken its format, so the flag is set on it directly;
            // later ones get it from the parent's state.
            if (m_groups[m_groups.size() - 2].Destination == Dest::Text)
                m_doc.Paragraphs.back().Numbered = true;
        }
    }

    // Empty names are dropped, as is every entry once the table is full; until then a repeated
    // index replaces the earlier name. Clearing FontEntry keeps CloseGroup from storing the entry
    // a second time.
    void StoreFont(int32_t index)
    {
        QString name = m_fontName.trimmed();
        m_fontName.clear();
        G().FontEntry = -1;
        if (name.isEmpty() || static_cast<int>(m_fonts.size()) >= glimora::kRtfMaxTableEntries)
            return;
        m_fonts[index] = name;
    }

    // Decodes the waiting bytes in one go, as a byte alone may be half a character. The text takes
    // the style of the top group, so callers flush before they push or pop.
    void FlushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        const QString text = glimora::GbkToUnicode(m_bytes);
        m_bytes.clear();
        AddText(text);
    }

    void AddUnit(QChar unit) { AddText(QString(unit)); }

    void AddText(const QString& text)
    {
        GroupState& g = G();
        switch (g.Destination) {
        case Dest::Skip:
        case Dest::NumberingText:
            return;
        case Dest::FontTable:
            for (QChar ch : text) {
                if (ch == QLatin1Char(';')) {
                    if (g.FontEntry >= 0)
                        StoreFont(g.FontEntry);
                } else if (g.FontEntry >= 0 && m_fontName.size() < 256) {
                    // The cap bounds a name whose semicolon never comes.
                    m_fontName += ch;
                }
            }
            return;
        case Dest::ColorTable:
            for (QChar ch : text) {
                if (ch != QLatin1Char(';'))
                    continue;
                if (m_colors.size() < static_cast<size_t>(glimora::kRtfMaxTableEntries)) {
                    // An entry with no part given is automatic and stored as 0: the table
                    // ;\red255\green0\blue0; holds 0 at index 0 and 0xFFFF0000 at index 1.
                    const bool automatic = m_red < 0 && m_green < 0 && m_blue < 0;
                    m_colors.push_back(automatic ? 0
                                                 : 0xFF000000u | (static_cast<uint32_t>(std::max(m_red, 0)) << 16) |
                                                       (static_cast<uint32_t>(std::max(m_green, 0)) << 8) |
                                                       static_cast<uint32_t>(std::max(m_blue, 0)));
                }
                m_red = m_green = m_blue = -1;
            }
            return;
        case Dest::Text:
            break;
        }
        TRichRun run;
        run.Text = text;
        // Fonts and colors are resolved now, so their tables must come before the text. An unknown
        // index leaves the run's default.
        const auto font = m_fonts.find(g.Char.Font < 0 ? m_defaultFont : g.Char.Font);
        if (font != m_fonts.end())
            run.FontName = font->second;
        run.HalfPoints = g.Char.HalfPoints;
        if (g.Char.ColorIndex > 0 && static_cast<size_t>(g.Char.ColorIndex) < m_colors.size())
            run.Color = m_colors[static_cast<size_t>(g.Char.ColorIndex)];
        run.Bold = g.Char.Bold;
        run.Italic = g.Char.Italic;
        run.Underline = g.Char.Underline;
        std::vector<TRichRun>& runs = m_doc.Paragraphs.back().Runs;
        // Plain characters arrive one at a time; without this each would become a run of its own.
        if (!runs.empty() && runs.back().SameStyle(run))
            runs.back().Text += text;
        else
            runs.push_back(std::move(run));
    }

    static bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // Only a reference: the bytes must outlive the reader.
    const QByteArray& m_data;
    qsizetype m_pos = 0;
    std::vector<GroupState> m_groups;
    bool m_groupStart = false;
    TRichDocument m_doc;
    QByteArray m_bytes;
    int32_t m_skipChars = 0;
    std::map<int32_t, QString> m_fonts;
    int32_t m_defaultFont = 0;
    QString m_fontName;
    std::vector<TColor32> m_colors;
    // -1 marks a part not given in the current entry, which sets an automatic color apart from
    // black, whose parts are 0.
    int m_red = -1, m_green = -1, m_blue = -1;
    bool m_pendingNumbered = false;
    size_t m_numberingDepth = 0;  // the group that holds the numbering description
};

// --- writer --------------------------------------------------------------------------------------

// Code page 936 bytes of single characters, looked up once per character and writing.
using TGbkCache = QHash<char16_t, QByteArray>;

// The output is pure ASCII whatever the text holds. Backslashes and braces are escaped, as they
// would otherwise start a word or a group.
void AppendEscapedText(QByteArray& out, const QString& text, TGbkCache& cache)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        const char16_t u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out.append('\\');
            out.append(static_cast<char>(u));
        } else if (u == '\t') {
            // The space ends the word and is not text; without it, \tab before an "a" would read
            // as the word "taba".
            out.append("\\tab ");
        } else if (u == 0x2028 || u == '\n' || u == '\r') {
            out.append("\\line ");
        } else if (u < 0x80) {
            out.append(static_cast<char>(u));
        } else {
            // Characters of code page 936 go as its bytes, which every reader of that code page
            // takes; the others as \u with a question mark for readers without Unicode.
            QByteArray gbk;
            if (!ch.isSurrogate()) {
                auto it = cache.find(u);
                if (it == cache.end())
                    it = cache.insert(u, glimora::UnicodeToGbk(QString(ch)));
                gbk = *it;
            }
            // A lone question mark counts as no mapping: a real one is below 0x80 and does not get
            // here.
            if (!gbk.isEmpty() && gbk != "?") {
                // The cast to uint8_t matters, as a negative char would print with a minus sign.
                // U+4E2D becomes \'d6\'d0.
                for (char b : gbk)
                    out.append(QByteArray("\\'") + QByteArray::number(static_cast<int>(static_cast<uint8_t>(b)), 16).rightJustified(2, '0'));
            } else {
                out.append("\\u" + QByteArray::number(static_cast<int16_t>(u)) + "?");
            }
        }
    }
}

QByteArray FontNameBytes(const QString& name, TGbkCache& cache)
{
    QByteArray out;
    AppendEscapedText(out, name, cache);
    return out;
}

}  // namespace

QString TRichParagraph::PlainText() const { return JoinRuns(Runs); }

QString TRichDocument::PlainText() const
{
    QStringList lines;
    for (const TRichParagraph& p : Paragraphs)
        lines << p.PlainText();
    return lines.join(QLatin1Char('\n'));
}

namespace glimora {

bool ReadRtf(const QByteArray& data, TRichDocument& doc)
{
    RtfReader reader(data);
    return reader.Read(doc);
}

QByteArray WriteRtf(const TRichDocument& doc)
{
    std::vector<QString> fonts;
    std::vector<TColor32> colors;
    // Lists each font once, in order of first use, and returns its place.
    auto fontIndex = [&fonts](const QString& name) {
        const QString n = name.isEmpty() ? QStringLiteral("宋体") : name;
        auto it = std::find(fonts.begin(), fonts.end(), n);
        if (it != fonts.end())
            return static_cast<int>(it - fonts.begin());
        fonts.push_back(n);
        return static_cast<int>(fonts.size() - 1);
    };
    // Places start at 1, since the table's first entry is the automatic color. Alpha is forced to
    // opaque, so 0x00FF0000 and 0xFFFF0000 share an entry; opaque black gets one of its own, while
    // 0 means automatic.
    auto colorIndex = [&colors](TColor32 c) {
        if (c == 0)
            return 0;
        auto it = std::find(colors.begin(), colors.end(), c | 0xFF000000u);
        if (it != colors.end())
            return static_cast<int>(it - colors.begin()) + 1;
        colors.push_back(c | 0xFF000000u);
        return static_cast<int>(colors.size());
    };

    TGbkCache cache;
    QByteArray body;
    int number = 0;
    for (const TRichParagraph& p : doc.Paragraphs) {
        body.append("\\pard");
        // Counts on through neighbouring numbered paragraphs and starts again at 1 after one
        // without numbering.
        number = p.Numbered ? number + 1 : 0;
        // The number goes out twice: as ready text for readers that do not know \pn, and as a
        // description, from which ReadRtf takes the flag.
        if (p.Numbered)
            body.append("{\\pntext\\f0 " + QByteArray::number(number) +
                        ".\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}}");
        switch (p.Align) {
        case TRichAlign::Center:
            body.append("\\qc");
            break;
        case TRichAlign::Right:
            body.append("\\qr");
            break;
        case TRichAlign::Left:
            break;
        }
        if (p.LineSpacing != 0)
            body.append("\\sl" + QByteArray::number(p.LineSpacing) + "\\slmult0");
        for (const TRichRun& r : p.Runs) {
            // \plain clears the style of the run before, so only the styles that are on need a
            // word.
            body.append("\\plain\\f" + QByteArray::number(fontIndex(r.FontName)) + "\\fs" +
                        QByteArray::number(r.HalfPoints) + "\\cf" + QByteArray::number(colorIndex(r.Color)));
            if (r.Bold)
                body.append("\\b");
            if (r.Italic)
                body.append("\\i");
            if (r.Underline)
                body.append("\\ul");
            // Ends the last control word, which would otherwise run into the text. A space that
            // begins the text is kept, since the reader consumes only one.
            body.append(' ');
            AppendEscapedText(body, r.Text, cache);
        }
        // Written after the last paragraph too; Read removes the empty paragraph this opens.
        body.append("\\par\r\n");
    }

    QByteArray out("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl");
    // \deff0 and the \f0 of the number text need an entry 0 even when the document has no runs.
    if (fonts.empty())
        fonts.push_back(QStringLiteral("宋体"));
    for (size_t i = 0; i < fonts.size(); ++i)
        out.append("{\\f" + QByteArray::number(static_cast<int>(i)) + "\\fnil\\fcharset134 " + FontNameBytes(fonts[i], cache) +
                   ";}");
    out.append("}\r\n{\\colortbl ;");
    for (TColor32 c : colors)
        out.append("\\red" + QByteArray::number((c >> 16) & 0xFF) + "\\green" + QByteArray::number((c >> 8) & 0xFF) +
                   "\\blue" + QByteArray::number(c & 0xFF) + ";");
    out.append("}\r\n\\viewkind4\\uc1 ");
    out.append(body);
    out.append("}\r\n");
    return out;
}

// Makes one unstyled paragraph per line. An empty line becomes a paragraph without runs, so a text
// of "a" and a newline gives two paragraphs, the second empty.
TRichDocument PlainRichDocument(const QString& text)
{
    TRichDocument doc;
    QString normal = text;
    // Otherwise a carriage return would stay at the end of each line, and WriteRtf would turn it
    // into a \line.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& line : normal.split(QLatin1Char('\n'))) {
        TRichParagraph p;
        if (!line.isEmpty()) {
            TRichRun r;
            r.Text = line;
            p.Runs.push_back(r);
        }
        doc.Paragraphs.push_back(std::move(p));
    }
    return doc;
}

}  // namespace glimora
