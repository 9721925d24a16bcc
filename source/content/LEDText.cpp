/*
 * Holds content kinds 7 and 8 and turns them to and from bytes: text pages with a ready-made
 * picture, and an analog clock. The two share one head record, which is written and read first,
 * and each adds its own values after it. Text pages are nested blocks, so each page is handed to
 * the reader by its own length. Values in the stream carry no names or tags, so each write method
 * and its read counterpart must keep exactly the same order and types. Fonts are stored as small
 * records and become a QFont or a drawing colour on request.
 */
#include "LEDText.h"

#include <algorithm>
#include <cstring>

#include "ResourceStrings.h"

namespace {
// The current language's text: names follow a language switch.
const QString& kTextName() { return glimora::ResString(rs::SText); }
constexpr TRect kDefaultTextRect{0, 0, 200, 200};

// Skips count bytes that the data must hold whole.
void SkipWhole(TStream& stream, int64_t count)
{
    // The check comes before the move, so on failure the position is still in front of the bytes
    // that were asked for.
    if (count > stream.Remaining())
        throw EReadError(QStringLiteral("Page data ends early"));
    stream.Seek(count, soCurrent);
}
}  // namespace

// --- TFont -------------------------------------------------------------------------------------

QFont TFont::ToQFont() const
{
    QFont f(Name);
    // The sign picks the unit: 12 gives 12 points, -12 gives 12 pixels. Zero sets neither, so the
    // QFont keeps its own default size.
    if (Size > 0)
        f.setPointSize(Size);
    else if (Size < 0)  // a height in pixels; the stored value may be the most negative one
        f.setPixelSize(static_cast<int>(std::min<int64_t>(-static_cast<int64_t>(Size), INT32_MAX)));
    f.setBold(Style & fsBold);
    f.setItalic(Style & fsItalic);
    f.setUnderline(Style & fsUnderline);
    f.setStrikeOut(Style & fsStrikeOut);
    return f;
}

TColor32 TFont::Color32() const
{
    // System colours (top byte set) only occur as the default window text colour: black.
    if (Color & 0xFF000000)
        return clBlack32;
    // The top byte is zero here, so the value is a plain 0x00BBGGRR colour.
    return WinColorToColor32(Color);
}

// The name has no fixed length, so a font record has none either; what follows it can be found
// only by reading the record through.
void WriteFontRecord(TGlimStream& s, const TFont& font)
{
    s.WriteString(font.Name);
    s.WriteInteger(font.Size);
    s.WriteColor(font.Color);
    s.WriteInteger(font.Style);
    s.WriteInteger(font.Charset);
}

void ReadFontRecord(TGlimStream& s, TFont& font)
{
    s.ReadString(font.Name);
    s.ReadInteger(font.Size);
    s.ReadColor(font.Color);
    // Style and charset are stored as full integers but held in one byte, so they pass through a
    // wider variable. It starts from the current value, which therefore survives when the data has
    // ended. The mask keeps the low byte: 0x101 becomes 1.
    int32_t style = font.Style;
    s.ReadInteger(style);
    font.Style = static_cast<uint8_t>(style & 0xFF);
    int32_t charset = font.Charset;
    s.ReadInteger(charset);
    font.Charset = static_cast<uint8_t>(charset & 0xFF);
}

// --- TTextData ---------------------------------------------------------------------------------

TTextData::TTextData() : RichText(std::make_unique<TMemoryStream>()) {}

void TTextData::ClearRichText()
{
    // RichText is public and ReadFrom replaces it, so a missing stream is created here before it
    // is cleared.
    if (!RichText)
        RichText = std::make_unique<TMemoryStream>();
    RichText->Clear();
}

void TTextData::WriteTo(TStream& stream)
{
    TGlimStream s(&stream, false);
    s.WriteString(Title);
    s.WriteColor(BackColor);
    s.WriteInteger(Reserved1);
    s.WriteInteger(Effect);
    s.WriteInteger(Reserved2);
    s.WriteInteger(Reserved3);
    s.WriteString(Caption);
    // ReadFrom takes this integer as the length of bytes to pass over. Zero means none follow, and
    // the integer itself must stay or all later values would shift.
    s.WriteInteger(0);  // legacy bytes, no longer written
    s.WriteInteger(LineSpacing);
    s.WriteInteger(Reserved4);
    s.WriteInteger(Reserved5);
    s.WriteInteger(Reserved6);
    s.WriteInteger(Image.Width());
    s.WriteInteger(Image.Height());
    // ReadFrom accepts these bytes as a picture only when their count is width * height * 4.
    s.WriteBytes(Image.Bits(), static_cast<int32_t>(Image.ByteCount()));
    // A missing rich text still needs its place in the block, so a zero integer stands in for the
    // stream.
    if (RichText)
        s.WriteStream(*RichText);
    else
        s.WriteInteger(0);
}

void TTextData::ReadFrom(TStream& stream)
{
    TGlimStream s(&stream, false);
    s.ReadString(Title);
    s.ReadColor(BackColor);
    s.ReadInteger(Reserved1);
    s.ReadInteger(Effect);
    s.ReadInteger(Reserved2);
    s.ReadInteger(Reserved3);
    s.ReadString(Caption);
    int32_t legacy = 0;
    s.ReadInteger(legacy);
    if (legacy > 0)
        SkipWhole(s, legacy);
    s.ReadInteger(LineSpacing);
    s.ReadInteger(Reserved4);
    s.ReadInteger(Reserved5);
    s.ReadInteger(Reserved6);
    int32_t w = 0, h = 0, c = 0;
    s.ReadInteger(w);
    s.ReadInteger(h);
    s.ReadInteger(c);
    // A count of zero or less means no pixel bytes follow, and Image keeps what it held. For 200 x
    // 100 the count must be 80000; with 80004 the bytes are skipped and Image is likewise
    // untouched. The side limits are tested before the product, which then is at most 16384 *
    // 16384 * 4 = 1073741824.
    if (c > 0) {
        // The pixel bytes are always passed over whole, so a damaged size cannot shift the rich
        // text; they become the picture only when they are exactly the picture's size.
        bool fits = w > 0 && h > 0 && w <= kMaxPageSide && h <= kMaxPageSide &&
                    static_cast<int64_t>(w) * h * 4 == c;
        // Tested before SetSize, so a short block with a large stated size fails without a picture
        // of up to 1 GiB being allocated first.
        if (c > s.Remaining())
            throw EReadError(QStringLiteral("Page picture ends early"));
        if (fits) {
            Image.SetSize(w, h);
            s.ReadBuffer(Image.Bits(), c);
        } else {
            SkipWhole(s, c);
        }
    }
    // The old stream is released and the page owns the new one, so pointers to the former RichText
    // end here.
    RichText = s.ReadStream();
}

// --- TAreaDisplay -------------------------------------------------------------------------------

TAreaDisplay::TAreaDisplay(uint8_t kind, rs::TResString kindName)
    : TCustomDisplay(kind), Name(glimora::ResString(kindName)), m_kindName(kindName)
{
    // This sets the display rectangle alone; W and H start from their own defaults of 100.
    DisplayRect = kDefaultTextRect;
}

// The resource id is kept beside the name so that the text can be looked up again; a name read
// from a file or set by hand is overwritten.
void TAreaDisplay::RenumberNames() { Name = glimora::ResString(m_kindName); }

// Reserved2 comes near the front and Reserved1 near the end, against their numbering. ReadHead
// relies on this order for both content kinds.
void TAreaDisplay::WriteHead(TGlimStream& s)
{
    s.WriteString(Name);
    s.WriteInteger(Reserved2);
    s.WriteColor(Color);
    s.WriteInteger(X);
    s.WriteInteger(Y);
    s.WriteInteger(W);
    s.WriteInteger(H);
    s.WriteColor(BackColor);
    s.WriteInteger(Reserved1);
    s.WriteBoolean(Transparent);
}

void TAreaDisplay::ReadHead(TGlimStream& s)
{
    s.ReadString(Name);
    s.ReadInteger(Reserved2);
    s.ReadColor(Color);
    s.ReadInteger(X);
    s.ReadInteger(Y);
    s.ReadInteger(W);
    s.ReadInteger(H);
    s.ReadColor(BackColor);
    s.ReadInteger(Reserved1);
    s.ReadBoolean(Transparent);
}

// --- TLEDText ----------------------------------------------------------------------------------

TLEDText::TLEDText() : TAreaDisplay(7, rs::SText) {}

// The new page goes last and becomes the current one: with three pages present it gets index 3.
// Its title is the plain kind name without a number, so titles may repeat.
void TLEDText::AddPage()
{
    auto page = std::make_unique<TTextData>();
    page->Title = kTextName();
    m_pages.push_back(std::move(page));
    m_pageIndex = PageCount() - 1;
}

void TLEDText::DeletePage(int32_t index)
{
    if (index < 0 || index >= PageCount())
        return;
    // Erasing destroys the page, so a pointer obtained earlier from Page() for it must not be used
    // any more.
    m_pages.erase(m_pages.begin() + index);
    --m_pageIndex;
}

void TLEDText::SetPageIndex(int32_t value)
{
    // Values outside the range are ignored, not clamped: with three pages, 2 is taken and 3
    // changes nothing. -1 is allowed and means no current page.
    if (value != m_pageIndex && value >= -1 && value < PageCount())
        m_pageIndex = value;
}

// The pointer is borrowed; the page stays owned by the list. GetCurrentPage depends on the null
// result when the index is -1.
TTextData* TLEDText::Page(int32_t index) const
{
    if (index < 0 || index >= PageCount())
        return nullptr;
    return m_pages[static_cast<size_t>(index)].get();
}

QStringList TLEDText::GetPageTexts() const
{
    QStringList texts;
    for (const auto& page : m_pages)
        texts << page->Title;
    return texts;
}

void TLEDText::WriteFields(TGlimStream& s)
{
    WriteHead(s);
    s.WriteInteger(m_pageIndex);
    s.WriteInteger(PageCount());
    for (const auto& page : m_pages) {
        TMemoryStream block;
        // The page is built in memory first because its length has to stand in front of its bytes.
        page->WriteTo(block);
        WriteBlock(s, block);
    }
}

void TLEDText::ReadFields(TGlimStream& s)
{
    ReadHead(s);
    s.ReadInteger(m_pageIndex);
    int32_t count = 0;
    s.ReadInteger(count);
    if (count <= 0)
        return;
    m_pages.clear();
    // Each page costs at least its length, so the data bounds a damaged count.
    for (int32_t i = 0; i < count && s.Remaining() >= 4; ++i) {
        // ReadBlock takes the page out whole, so values that ReadFrom leaves unread at its end
        // cannot shift the start of the next page.
        auto block = ReadBlock(s);
        auto page = std::make_unique<TTextData>();
        page->ReadFrom(*block);
        m_pages.push_back(std::move(page));
    }
}

// --- TLEDTime ----------------------------------------------------------------------------------

TLEDTime::TLEDTime() : TAreaDisplay(8, rs::SLEDTime) {}

void TLEDTime::SetOwnerWindow(const ILEDWindowPtr& owner)
{
    TCustomDisplay::SetOwnerWindow(owner);
    if (!owner)
        return;
    // The size is copied after the base call, so a DisplayRect changed by that call is the one
    // used. With a null owner the previous W and H stay.
    W = DisplayRect.Width();
    H = DisplayRect.Height();
}

// The values follow the file order, not a grouping by meaning: SecondHandWidth is last, well apart
// from SecondHandColor. The reserved values and SpareFont must be written too, since they hold the
// places of those behind them.
void TLEDTime::WriteFields(TGlimStream& s)
{
    WriteHead(s);
    s.WriteInteger(Reserved3);
    s.WriteInteger(Style);
    s.WriteInteger(Reserved4);
    s.WriteInteger(Reserved5);
    s.WriteDouble(Reserved6);
    s.WriteBoolean(ReservedFlag);
    s.WriteString(FixedText);
    WriteFontRecord(s, FixedTextFont);
    s.WriteColor(HourMarkColor);
    s.WriteInteger(HourMarkWidth);
    s.WriteInteger(HourMarkHeight);
    s.WriteInteger(HourMarkShape);
    s.WriteColor(MinuteMarkColor);
    s.WriteInteger(MinuteMarkWidth);
    s.WriteInteger(MinuteMarkHeight);
    s.WriteInteger(MinuteMarkShape);
    WriteFontRecord(s, SpareFont);
    s.WriteInteger(ClockShape);
    s.WriteColor(HourHandColor);
    s.WriteInteger(HourHandTipWidth);
    s.WriteInteger(HourHandMidWidth);
    s.WriteInteger(HourHandEndWidth);
    s.WriteInteger(HourHandLength);
    s.WriteInteger(HourHandTail);
    s.WriteColor(MinuteHandColor);
    s.WriteInteger(MinuteHandTipWidth);
    s.WriteInteger(MinuteHandMidWidth);
    s.WriteInteger(MinuteHandEndWidth);
    s.WriteInteger(MinuteHandLength);
    s.WriteInteger(MinuteHandTail);
    s.WriteColor(SecondHandColor);
    s.WriteBoolean(ShowDate);
    s.WriteBoolean(ShowLunar);
    s.WriteBoolean(ShowWeekday);
    WriteFontRecord(s, DateFont);
    WriteFontRecord(s, WeekdayFont);
    s.WriteInteger(SecondHandWidth);
}

// Mirrors WriteFields line by line. A value added, dropped or read with another type on one side
// alone would misplace everything after it.
void TLEDTime::ReadFields(TGlimStream& s)
{
    ReadHead(s);
    s.ReadInteger(Reserved3);
    s.ReadInteger(Style);
    s.ReadInteger(Reserved4);
    s.ReadInteger(Reserved5);
    s.ReadDouble(Reserved6);
    s.ReadBoolean(ReservedFlag);
    s.ReadString(FixedText);
    ReadFontRecord(s, FixedTextFont);
    s.ReadColor(HourMarkColor);
    s.ReadInteger(HourMarkWidth);
    s.ReadInteger(HourMarkHeight);
    s.ReadInteger(HourMarkShape);
    s.ReadColor(MinuteMarkColor);
    s.ReadInteger(MinuteMarkWidth);
    s.ReadInteger(MinuteMarkHeight);
    s.ReadInteger(MinuteMarkShape);
    ReadFontRecord(s, SpareFont);
    s.ReadInteger(ClockShape);
    s.ReadColor(HourHandColor);
    s.ReadInteger(HourHandTipWidth);
    s.ReadInteger(HourHandMidWidth);
    s.ReadInteger(HourHandEndWidth);
    s.ReadInteger(HourHandLength);
    s.ReadInteger(HourHandTail);
    s.ReadColor(MinuteHandColor);
    s.ReadInteger(MinuteHandTipWidth);
    s.ReadInteger(MinuteHandMidWidth);
    s.ReadInteger(MinuteHandEndWidth);
    s.ReadInteger(MinuteHandLength);
    s.ReadInteger(MinuteHandTail);
    s.ReadColor(SecondHandColor);
    s.ReadBoolean(ShowDate);
    s.ReadBoolean(ShowLunar);
    s.ReadBoolean(ShowWeekday);
    ReadFontRecord(s, DateFont);
    ReadFontRecord(s, WeekdayFont);
    s.ReadInteger(SecondHandWidth);
}
