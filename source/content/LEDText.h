#pragma once
// Content kinds 7 (pages of rich text with their pre-rendered pictures) and 8 (analog clock).
#include <QFont>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "Bitmap32.h"
#include "LEDDisplay.h"
#include "ResourceStrings.h"

// A font as the program file keeps it; mapped to a QFont when drawing.
struct TFont {
    enum Style : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
    // The colour that stands for the system's window text colour.
    static constexpr uint32_t clWindowText = 0xFF000008;

    QString Name = QStringLiteral("Tahoma");
    int32_t Size = 8;                 // points
    uint32_t Color = clWindowText;    // 0x00BBGGRR, or a system colour with the top byte set
    uint8_t Style = 0;                // set of Style bits
    uint8_t Charset = 1;              // default character set

    QFont ToQFont() const;
    TColor32 Color32() const;
    bool operator==(const TFont&) const = default;
};

void WriteFontRecord(TGlimStream& s, const TFont& font);
// Each value is applied as it is read; values beyond the data keep what the font held.
void ReadFontRecord(TGlimStream& s, TFont& font);

// Pictures larger than this on either side are not taken from a file.
constexpr int32_t kMaxPageSide = 16384;

class TTextData {
public:
    TTextData();
    void ClearRichText();
    void WriteTo(TStream& stream);
    // Reads one page block. Throws EReadError when the block ends inside its legacy bytes or its
    // pixel data.
    void ReadFrom(TStream& stream);

    TBitmap32 Image;
    std::unique_ptr<TMemoryStream> RichText;
    QString Title;
    TColor32 BackColor = 0;
    int32_t Reserved1 = 0;
    QString Caption;
    int32_t Effect = 0;  // 0 none, -1 random, 1..46
    int32_t Reserved2 = 0;
    int32_t Reserved3 = 20;
    int32_t LineSpacing = 0;
    int32_t Reserved4 = 0;
    int32_t Reserved5 = 0;
    int32_t Reserved6 = 0;
};

// What text pages and clocks share: a named area of the window with colours and a transparency
// switch, stored at the head of both blocks in the same order.
class TAreaDisplay : public TCustomDisplay {
public:
    QString GetName() override { return Name; }
    void SetActive(bool value) override { Active = value; }
    bool GetSelected() override { return Selected; }
    void SetSelected(bool value) override { Selected = value; }
    // The kind's name in the current language: a switch of language renames the area.
    void RenumberNames() override;

    QString Name;
    bool Active = false;
    bool Selected = false;
    int32_t Reserved1 = 0;
    int32_t Reserved2 = 0;
    TColor32 Color = 0xFFFF0000;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t W = 100;
    int32_t H = 100;
    TColor32 BackColor = clBlack32;
    bool Transparent = true;

protected:
    TAreaDisplay(uint8_t kind, rs::TResString kindName);
    void WriteHead(TGlimStream& s);
    void ReadHead(TGlimStream& s);

private:
    rs::TResString m_kindName;
};

class TLEDText : public TAreaDisplay {
public:
    TLEDText();
    bool IsValid() override { return !m_pages.empty(); }

    void AddPage();
    void DeletePage(int32_t index);
    void SetPageIndex(int32_t value);
    int32_t PageIndex() const { return m_pageIndex; }
    int32_t PageCount() const { return static_cast<int32_t>(m_pages.size()); }
    TTextData* Page(int32_t index) const;
    TTextData* GetCurrentPage() const { return Page(m_pageIndex); }
    QStringList GetPageTexts() const;


protected:
    void WriteFields(TGlimStream& s) override;
    void ReadFields(TGlimStream& s) override;

private:
    std::vector<std::unique_ptr<TTextData>> m_pages;
    int32_t m_pageIndex = -1;
};

class TLEDTime : public TAreaDisplay {
public:
    TLEDTime();
    // The clock area follows the window's size.
    void SetOwnerWindow(const ILEDWindowPtr& owner) override;

    int32_t Reserved3 = 0;
    int32_t Style = 0;  // 0 analog clock
    int32_t Reserved4 = 0;
    int32_t Reserved5 = 0;
    double Reserved6 = 0;
    bool ReservedFlag = false;
    QString FixedText = QStringLiteral("北京");
    TFont FixedTextFont;
    TColor32 HourMarkColor = clWhite32;
    int32_t HourMarkWidth = 5;
    int32_t HourMarkHeight = 5;
    int32_t HourMarkShape = 0;  // 0 circle, 1 rounded rectangle, 2 rectangle
    TColor32 MinuteMarkColor = 0xFF00FF00;
    int32_t MinuteMarkWidth = 2;
    int32_t MinuteMarkHeight = 2;
    int32_t MinuteMarkShape = 0;
    TFont SpareFont;
    int32_t ClockShape = 0;
    TColor32 HourHandColor = clWhite32;
    int32_t HourHandTipWidth = 5;
    int32_t HourHandMidWidth = 8;
    int32_t HourHandEndWidth = 10;
    int32_t HourHandLength = 30;
    int32_t HourHandTail = 5;
    TColor32 MinuteHandColor = 0xFFFFFF00;
    int32_t MinuteHandTipWidth = 3;
    int32_t MinuteHandMidWidth = 4;
    int32_t MinuteHandEndWidth = 5;
    int32_t MinuteHandLength = 40;
    int32_t MinuteHandTail = 8;
    TColor32 SecondHandColor = 0xFFFF0000;
    bool ShowDate = false;
    bool ShowLunar = false;
    bool ShowWeekday = false;
    TFont DateFont;
    TFont WeekdayFont;
    int32_t SecondHandWidth = 1;

protected:
    void WriteFields(TGlimStream& s) override;
    void ReadFields(TGlimStream& s) override;
};
