/*
 * Carries out the menu commands for chips, colour orders, white modes and custom patterns on the
 * layout document. A controller or port command unwraps the selected tree object, writes the
 * values and returns how much of the tree must be refreshed; a selection of the wrong kind changes
 * nothing and returns None. The point commands walk the selected points of all ports instead. The
 * chip table is parsed from a text file into groups and cached per language.
 */
#include "LineChips.h"

#include <QFile>
#include <algorithm>

#include "RGBPinData.h"
#include "ResourceStrings.h"
#include "TextCodec.h"
#include "VrLEDChipUnit.h"

namespace {

// Null both when the object is of another kind and when it holds a null controller, so callers
// need just one test.
TLEDControl* ControlOf(const TLayoutObject& o)
{
    const auto* c = std::get_if<TLEDControl*>(&o);
    return c ? *c : nullptr;
}

TCom* PortOf(const TLayoutObject& o)
{
    const auto* c = std::get_if<TCom*>(&o);
    return c ? *c : nullptr;
}

template <class F>
void ForEachSelectedPoint(TLEDControlHelper& doc, F f)
{
    for (TCom* port : doc.GetComs())
        for (int32_t i = 0; i < port->Count(); ++i)
            if (TLnfData* node = port->GetItem(i).get(); node && node->Selected)
                f(*node);
}

}  // namespace

TChipMenuTable ParseChipMenu(const QStringList& lines, const QString& fileName)
{
    TChipMenuTable table;
    // Chips before the first group line have nowhere to show.
    TChipMenuGroup orphans;
    TChipMenuGroup* group = &orphans;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (IsChipGroupLine(line)) {
            table.Groups.push_back({line.remove(u':'), {}});
            // Groups may move its elements when it grows, so the pointer is taken anew after each
            // push_back; the old one may dangle.
            group = &table.Groups.back();
            continue;
        }
        const QStringList fields = SplitChipLine(line);
        if (fields.isEmpty())
            continue;
        // A line with a caption alone keeps tag 0, and fields after the second are ignored. "X,12"
        // gives caption X and tag 12, while "X,0x12" fails the base-10 conversion and ends the
        // parse.
        int32_t tag = 0;
        if (fields.size() >= 2) {
            bool ok = false;
            const QString text = fields.at(1);
            tag = text.toInt(&ok, 10);
            if (!ok) {
                // Said in the interface's language: the user meets it in the chip menu.
                table.Error = glimora::ResString(rs::SChipTableDamaged).arg(fileName).arg(i + 1).arg(text);
                return table;
            }
        }
        group->Chips.emplace_back(fields.at(0), tag);
    }
    return table;
}

TChipMenuTable ReadChipMenu(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        TChipMenuTable table;
        table.Error = glimora::ResString(rs::SChipTableMissing).arg(fileName);
        return table;
    }
    return ParseChipMenu(glimora::DecodeTextFile(file.readAll()).split(u'\n'), fileName);
}

// A failed read is cached too, with its Error, and is not tried again until another language is
// asked for. The content behind the returned reference is replaced at that change, which is what
// reread reports.
const TChipMenuTable& TLineChips::ChipMenu(int32_t languageIndex, bool* reread)
{
    const bool again = languageIndex != m_chipMenuLanguage;
    if (again) {
        m_chipMenu = ReadChipMenu(ChipMenuFileName(languageIndex));
        m_chipMenuLanguage = languageIndex;
    }
    if (reread)
        *reread = again;
    return m_chipMenu;
}

// A master controller has sub-controllers below it, so the whole tree is rebuilt; another
// controller needs just its own text.
TTreeRefresh TLineChips::ControllerRefresh(const TLEDControl& control) const
{
    return dynamic_cast<const TMasterControl*>(&control) ? TTreeRefresh::Rebuild : TTreeRefresh::NodeText;
}

// The key looked up from the caption stays in the frame as the last chip chosen, and ChipAssigned
// marks the document as having chips. Without a selected controller both keep their values.
TTreeRefresh TLineChips::ChipClick(const TLayoutObject& selected, const QString& caption)
{
    TLEDControl* control = ControlOf(selected);
    if (!control)
        return TTreeRefresh::None;
    m_frame.FChipKey = GetChipKey(caption);
    control->SetShowChipName(1);
    control->SetChipKey(m_frame.FChipKey);
    m_frame.FDocument->ChipAssigned = 1;
    return ControllerRefresh(*control);
}

TTreeRefresh TLineChips::ClearChips()
{
    m_frame.FDocument->ChipAssigned = 0;
    m_frame.FDocument->SetChipKeyForAll(-1);
    return TTreeRefresh::Rebuild;
}

TTreeRefresh TLineChips::ControllerColorOrder(const TLayoutObject& selected, int32_t tag)
{
    TLEDControl* control = ControlOf(selected);
    if (!control)
        return TTreeRefresh::None;
    control->SetColorOrder(tag);
    m_frame.FColorOrder = tag;
    m_frame.FDocument->DefaultColorOrder = tag == 0 ? 0 : -2;
    return ControllerRefresh(*control);
}

TTreeRefresh TLineChips::PortColorOrder(const TLayoutObject& selected, int32_t tag)
{
    TCom* port = PortOf(selected);
    if (!port)
        return TTreeRefresh::None;
    port->ColorOrder = tag;
    m_frame.FDocument->DefaultColorOrder = -2;
    return TTreeRefresh::NodeText;
}

TTreeRefresh TLineChips::ControllerWhiteMode(const TLayoutObject& selected, int32_t tag)
{
    TLEDControl* control = ControlOf(selected);
    if (!control)
        return TTreeRefresh::None;
    control->SetWhiteMode(static_cast<uint8_t>(tag));
    return TTreeRefresh::Rebuild;
}

TTreeRefresh TLineChips::PortWhiteMode(const TLayoutObject& selected, int32_t tag)
{
    TCom* port = PortOf(selected);
    if (!port)
        return TTreeRefresh::None;
    port->WhiteMode = static_cast<uint8_t>(tag);
    return TTreeRefresh::NodeText;
}

TTreeRefresh TLineChips::ControllerCopyMode(const TLayoutObject& selected, int32_t tag)
{
    TLEDControl* control = ControlOf(selected);
    if (!control)
        return TTreeRefresh::None;
    control->SetCopyMode(static_cast<uint8_t>(tag));
    return ControllerRefresh(*control);
}

void TLineChips::SetHdmi(bool checked) { m_frame.FDocument->Hdmi = checked ? 1 : 0; }

// Pattern 0 and no pattern both end with colour order 0, and the white mode tells them apart: tag
// 0 gives mode 4, tag -1 gives mode 0. Tag 3 gives mode 4 and order 3.
TTreeRefresh TLineChips::ControllerPattern(const TLayoutObject& selected, int32_t tag)
{
    TLEDControl* control = ControlOf(selected);
    if (!control)
        return TTreeRefresh::None;
    // The setters pass the values on to every port of the controller.
    control->SetWhiteMode(tag < 0 ? 0 : 4);
    control->SetColorOrder(tag < 0 ? 0 : tag);
    return TTreeRefresh::Rebuild;
}

TTreeRefresh TLineChips::PortPattern(const TLayoutObject& selected, int32_t tag)
{
    TCom* port = PortOf(selected);
    if (!port)
        return TTreeRefresh::None;
    port->WhiteMode = tag < 0 ? 0 : 4;
    port->ColorOrder = tag < 0 ? 0 : tag;
    return TTreeRefresh::NodeText;
}

// Replaces the whole code, including white bits that PointsWhiteMode had put in, so a white mode
// has to be chosen after the colour order.
void TLineChips::PointsColorOrder(int32_t tag)
{
    ForEachSelectedPoint(*m_frame.FDocument, [tag](TLnfData& node) { node.PixelCode = tag; });
    m_frame.RepaintView();
}

void TLineChips::PointsWhiteMode(int32_t tag)
{
    // -1 has all bits set, so clearing 0x10 would turn it into -17, which no longer compares equal
    // to -1. On a code of 2, pwW gives 0x12.
    ForEachSelectedPoint(*m_frame.FDocument, [tag](TLnfData& node) {
        // A point on its port's code has no code of its own to carry the white bits.
        if (node.PixelCode == -1)
            return;
        switch (tag) {
        case pwNone: node.PixelCode &= ~0x10; break;
        case pwW: node.PixelCode |= 0x10; break;
        case pwWY: node.PixelCode |= 0x200; break;
        default: break;
        }
    });
}

bool TLineChips::SomeChipsAssigned() const { return m_frame.FDocument->GetChipState() == 1; }

bool TLineChips::SomeOrdersAssigned() const { return m_frame.FDocument->GetColorOrderState() == 1; }

// New entries go to the end, so the indexes that ports hold as their colour order still name the
// same patterns.
bool TLineChips::AddChannelPattern(const QString& OrderText, const QString& Name, int32_t Value)
{
    TRGBDatas& list = m_frame.FDocument->RGBDatas;
    if (list.Find(Name))
        return false;
    auto entry = std::make_unique<TRGBData>();
    entry->Order = OrderText;
    entry->Name = Name;
    // Clamped before narrowing: 70000 becomes 65535, where the bare cast would leave 4464, and -5
    // becomes 0.
    entry->PixelCount = static_cast<uint16_t>(std::clamp(Value, 0, 65535));
    TRGBPinData::BuildPinBytes(OrderText, entry->PinBytes);
    list.Add(std::move(entry));
    return true;
}

std::vector<std::pair<QString, int32_t>> TLineChips::PatternMenu(const TLEDControlHelper& document)
{
    std::vector<std::pair<QString, int32_t>> items;
    const QStringList& names = document.RGBDatas.GetNames();
    if (names.isEmpty())
        return items;
    items.emplace_back(QStringLiteral("无"), -1);
    for (int32_t i = 0; i < names.size(); ++i)
        items.emplace_back(names.at(i), i);
    return items;
}
