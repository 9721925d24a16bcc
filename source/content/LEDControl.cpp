/*
 * Keeps the upper tree of playable content, programs holding windows and windows holding content
 * items, and turns PNG data into bitmaps with transparency. A change climbs from the leaf: a
 * window adds up the lengths of its contents, then asks its owning program, which takes the
 * longest window and renumbers the shown names. Parents own children through shared pointers in a
 * child list, while a window points back to its program weakly. Saving writes a kind tag and a
 * length-bounded block for each node; a parent reads the tag, creates the child by it and lets the
 * child read the rest. Loading needs the node to be held by a shared pointer already, because it
 * hands itself to its children as owner.
 */
#include "LEDControl.h"

#include <QImage>
#include <QtEndian>
#include <algorithm>
#include <cmath>

#include "Numbers.h"
#include "PictureLimits.h"
#include "ResourceStrings.h"

namespace {
// The current language's text: names follow a language switch.
const QString& kWindowName() { return glimora::ResString(rs::SWindowName); }
}  // namespace

// --- TLEDDrawType and small routines ---------------------------------------------------------

void TLEDDrawType::Set(int index, uint8_t value)
{
    // Clearing first leaves at most one byte non-zero, so a tag stands for a single tree level.
    std::fill(std::begin(m_bytes), std::end(m_bytes), 0);
    m_bytes[index] = value;
}

// Byte 0 is the lowest, so SetItemKind(1) gives 0x00010000, the same as kItemTag. The top byte is
// made unsigned before the shift because a value of 128 or more would not fit a signed int.
uint32_t TLEDDrawType::Value() const
{
    return m_bytes[0] | (m_bytes[1] << 8) | (m_bytes[2] << 16) | (static_cast<uint32_t>(m_bytes[3]) << 24);
}

uint8_t TLEDDrawType::GetLevel() const { return DrawTypeLevel(Value()); }

void TLEDDrawType::ReadFromStream(TStream& stream) { stream.Read(m_bytes, 4); }

void TLEDDrawType::WriteToStream(TStream& stream) const { stream.WriteBuffer(m_bytes, 4); }

// The highest non-zero byte decides the level: 0x00010000 gives 2 (a program), 0x00000100 gives 3
// (a window), and a tag of 0 gives 0.
uint8_t DrawTypeLevel(uint32_t tag)
{
    if (tag & 0xFF000000)
        return 1;
    if (tag & 0x00FF0000)
        return 2;
    if (tag & 0x0000FF00)
        return 3;
    if (tag & 0x000000FF)
        return 4;
    return 0;
}

TLEDLevel NodeLevel(const ILEDDrawPtr& node)
{
    return node ? static_cast<TLEDLevel>(node->GetLevel()) : TLEDLevel::None;
}

// Turns a size into right and bottom edges: 10, 20, 30, 40 becomes left 10, top 20, right 40,
// bottom 60.
TRect BoundsToRect(const int32_t bounds[4])
{
    return {bounds[0], bounds[1], bounds[0] + bounds[2], bounds[1] + bounds[3]};
}

// Whole days are dropped before comparing, so 10.75 is later than 11.25. Equal times give false.
bool TimeOfDayLater(double a, double b) { return glimora::Frac(a) > glimora::Frac(b); }

// Fits the longer side of the picture first and falls back to the other side when that overflows.
// A 400x300 picture in a 100x50 area first gets 100x75, which is too high, so it becomes 66x50 and
// sits at left 17, right 83. A width or height of 0 or less yields the whole area.
TRect AspectFitRect(const TRect& area, int32_t width, int32_t height)
{
    int32_t aw = area.Right - area.Left;
    int32_t ah = area.Bottom - area.Top;
    int32_t fw = aw;
    int32_t fh = ah;
    if (width > 0 && height > 0) {
        double r = static_cast<double>(width) / height;
        if (width > height) {
            fw = aw;
            fh = static_cast<int32_t>(glimora::Trunc(aw / r));
            if (fh > ah) {
                fh = ah;
                fw = static_cast<int32_t>(glimora::Trunc(ah * r));
            }
        } else {
            fh = ah;
            fw = static_cast<int32_t>(glimora::Trunc(ah * r));
            if (fw > aw) {
                fw = aw;
                fh = static_cast<int32_t>(glimora::Trunc(aw / r));
            }
        }
    }
    // The spare room is halved to centre the picture; an odd pixel is left over at the right or
    // bottom.
    TRect fit;
    fit.Left = area.Left + (aw - fw) / 2;
    fit.Top = area.Top + (ah - fh) / 2;
    fit.Right = fit.Left + fw;
    fit.Bottom = fit.Top + fh;
    return fit;
}

// --- PNG ---------------------------------------------------------------------------------------

namespace {

// SingleColor makes the pixels of one key colour clear; Partial means alpha that varies by pixel
// or palette entry.
enum class PngTransparency { None, SingleColor, Partial };

struct PngInfo {
    uint8_t bitDepth = 0;
    uint8_t colorType = 0;
    QByteArray palette;  // PLTE
    QByteArray trns;     // tRNS
    bool hasTrns = false;
};

// Reads the header chunks the transparency rules need. False when the data is not a PNG.
bool ParsePngChunks(const QByteArray& data, PngInfo& info)
{
    static const char kSig[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    // The shortest useful input is the 8-byte signature plus a 25-byte IHDR chunk: 4 for length, 4
    // for type, 13 for the body and 4 for the checksum.
    if (data.size() < 8 + 25 || memcmp(data.constData(), kSig, 8) != 0)
        return false;
    qsizetype pos = 8;
    bool haveHeader = false;
    // The 12 bytes are the length, type and checksum around each body. Requiring them here also
    // keeps the subtraction in the length check from going below zero.
    while (pos + 12 <= data.size()) {
        uint32_t len = qFromBigEndian<uint32_t>(data.constData() + pos);
        QByteArray type = data.mid(pos + 4, 4);
        // The length is compared with the bytes left rather than added to the position. An
        // oversized chunk ends the walk, and what was found before it still counts.
        if (len > static_cast<uint64_t>(data.size() - pos - 12))
            break;
        const char* body = data.constData() + pos + 8;
        if (type == "IHDR" && len >= 13) {
            // In the IHDR body, width and height take 4 bytes each, so bit depth is byte 8 and
            // colour type byte 9.
            info.bitDepth = static_cast<uint8_t>(body[8]);
            info.colorType = static_cast<uint8_t>(body[9]);
            haveHeader = true;
        } else if (type == "PLTE") {
            info.palette = QByteArray(body, len);
        } else if (type == "tRNS") {
            info.trns = QByteArray(body, len);
            info.hasTrns = true;
        } else if (type == "IDAT" || type == "IEND") {
            // PLTE and tRNS must come before the image data in a PNG, so there is nothing more to
            // collect from here on.
            break;
        }
        pos += 12 + len;
    }
    return haveHeader;
}

}  // namespace

// Reads the rest of the stream, decodes it, sets the decoded alpha aside and makes the picture
// opaque. The chunk data then decides which transparency goes back into the pixels. Every failure
// found here throws before the bitmap is touched.
void PngStreamToBitmap32(TBitmap32& bitmap, TStream& stream, bool& hasAlpha)
{
    int64_t size = stream.Remaining();
    // A negative remainder counts as empty, and the buffer is then cut to the bytes really read,
    // so the checks see no uninitialised tail.
    QByteArray data(static_cast<qsizetype>(std::max<int64_t>(size, 0)), Qt::Uninitialized);
    data.resize(static_cast<qsizetype>(stream.Read(data.data(), data.size())));
    PngInfo info;
    QString why;
    // The chunk walk comes first: a chunk whose length runs past the end never reaches the decoder.
    if (!glimora::PngChunksWithinData(data) || !ParsePngChunks(data, info))
        throw Exception(QStringLiteral("Invalid PNG picture"));
    const QImage image = glimora::ReadBoundedPicture(data, "PNG", &why);
    if (image.isNull())
        throw Exception(QStringLiteral("Invalid PNG picture: %1").arg(why));

    bitmap.AssignImage(image);
    // The alpha channel as decoded, before the picture is made opaque.
    std::vector<uint8_t> alpha(static_cast<size_t>(bitmap.Width()) * bitmap.Height());
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = AlphaComponent(bitmap.Bits()[i]);
    // The key colour is later compared with the whole pixel word, alpha included, so all pixels
    // need the same alpha first.
    bitmap.ResetAlpha(255);

    PngTransparency mode = PngTransparency::None;
    TColor32 transparent = 0;
    // Colour types 4 (grey) and 6 (RGB) carry their own alpha channel, so any tRNS data is not
    // consulted for them.
    if (info.colorType == 4 || info.colorType == 6) {
        mode = PngTransparency::Partial;
    } else if (info.hasTrns && info.colorType == 3) {
        // A palette whose tRNS entries are all fully transparent or opaque keys one colour; any
        // in-between entry makes it partial.
        int firstClear = -1;
        bool partial = false;
        for (int i = 0; i < info.trns.size(); ++i) {
            uint8_t a = static_cast<uint8_t>(info.trns[i]);
            if (a != 0 && a != 255)
                partial = true;
            else if (a == 0 && firstClear < 0)
                firstClear = i;
        }
        if (partial) {
            // The first clear entry supplies the key, provided the palette really holds its three
            // bytes: entry 2 needs at least 9 bytes. With no clear entry or a palette that is too
            // short, the mode stays None and the picture opaque.
            mode = PngTransparency::Partial;
        } else if (firstClear >= 0 && (firstClear + 1) * 3 <= info.palette.size()) {
            mode = PngTransparency::SingleColor;
            const auto* p = reinterpret_cast<const uint8_t*>(info.palette.constData()) + firstClear * 3;
            transparent = Color32(p[0], p[1], p[2]);
        }
    } else if (info.hasTrns && (info.colorType == 0 || info.colorType == 2)) {
        // Reads one 16-bit big-endian tRNS sample as an 8-bit level to match the decoded pixels. A
        // sample missing from a short chunk reads as 0.
        auto sample = [&](int index) -> uint8_t {
            if (info.trns.size() < (index + 1) * 2)
                return 0;
            uint16_t v = qFromBigEndian<uint16_t>(info.trns.constData() + index * 2);
            if (info.bitDepth == 16)
                return static_cast<uint8_t>(v >> 8);
            // For example, level 5 at 4 bits becomes 5 * 255 / 15 = 85. Without the scaling the
            // key would not equal the decoded grey.
            if (info.bitDepth < 8)  // grey of 1, 2 or 4 bits, scaled like the decoder does
                return static_cast<uint8_t>(v * 255 / ((1 << info.bitDepth) - 1));
            return static_cast<uint8_t>(v);
        };
        mode = PngTransparency::SingleColor;
        if (info.colorType == 0)
            transparent = Color32(sample(0), sample(0), sample(0));
        else
            transparent = Color32(sample(0), sample(1), sample(2));
    }

    switch (mode) {
    case PngTransparency::None:
        hasAlpha = false;
        break;
    case PngTransparency::SingleColor:
        // Clears the alpha byte and keeps the colour bits. hasAlpha becomes true even when no
        // pixel matches the key.
        for (TColor32* p = bitmap.Bits(), *end = p + alpha.size(); p != end; ++p)
            if (*p == transparent)
                *p &= 0x00FFFFFF;
        hasAlpha = true;
        break;
    case PngTransparency::Partial:
        // Palette pictures with in-between alpha also arrive here; they stay opaque and hasAlpha
        // keeps the caller's value.
        if (info.colorType == 4 || info.colorType == 6) {
            TColor32* p = bitmap.Bits();
            for (size_t i = 0; i < alpha.size(); ++i)
                p[i] = (p[i] & 0x00FFFFFF) | (static_cast<uint32_t>(alpha[i]) << 24);
            hasAlpha = true;
        }
        break;
    }
}

void PngFileToBitmap32(TBitmap32& bitmap, const QString& fileName, bool& hasAlpha)
{
    // The file is opened for reading with writers shut out, so the data should not change while it
    // is decoded.
    TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
    PngStreamToBitmap32(bitmap, f, hasAlpha);
}

// --- TLEDDrawList ------------------------------------------------------------------------------

void TLEDDrawList::CheckIndex(int32_t index, int32_t limit) const
{
    if (index < 0 || index >= limit)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// A negative index throws, but one past the end gives null, so callers must test the result.
ILEDDrawPtr TLEDDrawList::Get(int32_t index)
{
    if (index < 0)
        CheckIndex(index, GetCount());
    return index < GetCount() ? m_items[static_cast<size_t>(index)] : nullptr;
}

void TLEDDrawList::Put(int32_t index, ILEDDrawPtr item)
{
    CheckIndex(index, GetCount());
    m_items[static_cast<size_t>(index)] = std::move(item);
}

// A value below the current count throws. Reserving does not shrink storage, so a value between
// the count and the present capacity changes nothing.
void TLEDDrawList::SetCapacity(int32_t value)
{
    if (value < GetCount())
        throw EListError(QStringLiteral("List capacity out of bounds (%1)").arg(value));
    m_items.reserve(static_cast<size_t>(value));
}

// Growing fills the new places with null nodes, which is why the loops over the list test each
// entry. Shrinking releases the nodes at the end.
void TLEDDrawList::SetCount(int32_t value)
{
    if (value < 0)
        throw EListError(QStringLiteral("List count out of bounds (%1)").arg(value));
    m_items.resize(static_cast<size_t>(value));
}

void TLEDDrawList::Clear()
{
    // Release the children after the list is empty, so a child's destructor never sees a
    // half-cleared list.
    std::vector<ILEDDrawPtr> old;
    old.swap(m_items);
}

void TLEDDrawList::Delete(int32_t index)
{
    CheckIndex(index, GetCount());
    // Holds the node until the function ends, so if this was the last reference its destructor
    // runs after the list is whole again.
    ILEDDrawPtr keep = std::move(m_items[static_cast<size_t>(index)]);
    m_items.erase(m_items.begin() + index);
}

void TLEDDrawList::Exchange(int32_t index1, int32_t index2)
{
    CheckIndex(index1, GetCount());
    CheckIndex(index2, GetCount());
    std::swap(m_items[static_cast<size_t>(index1)], m_items[static_cast<size_t>(index2)]);
}

// An empty list throws here and in Last, rather than giving null as Get does.
ILEDDrawPtr TLEDDrawList::First()
{
    CheckIndex(0, GetCount());
    return m_items.front();
}

ILEDDrawPtr TLEDDrawList::Last()
{
    CheckIndex(0, GetCount());
    return m_items.back();
}

// Compares node identity, not content, and finds the first match; a null argument finds the first
// empty place.
int32_t TLEDDrawList::IndexOf(const ILEDDrawPtr& item)
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<int32_t>(it - m_items.begin());
}

int32_t TLEDDrawList::Add(ILEDDrawPtr item)
{
    m_items.push_back(std::move(item));
    return GetCount() - 1;
}

void TLEDDrawList::Insert(int32_t index, ILEDDrawPtr item)
{
    // The limit is one above the count, so an index equal to the count appends.
    CheckIndex(index, GetCount() + 1);
    m_items.insert(m_items.begin() + index, std::move(item));
}

// Takes out the first match and returns its former index, or -1 when the node was not in the list.
// Callers use that to tell whether they owned it.
int32_t TLEDDrawList::Remove(const ILEDDrawPtr& item)
{
    int32_t i = IndexOf(item);
    if (i >= 0)
        Delete(i);
    return i;
}

// Empty places stay in the result as null, so its indexes match those of the list.
std::vector<TInterfacedObjectEx*> TLEDDrawList::ToObjectList()
{
    std::vector<TInterfacedObjectEx*> r;
    r.reserve(m_items.size());
    for (const auto& item : m_items)
        r.push_back(item ? dynamic_cast<TInterfacedObjectEx*>(item.get()) : nullptr);
    return r;
}

// --- TLEDItem ----------------------------------------------------------------------------------

TLEDItem::TLEDItem() : m_windows(std::make_shared<TLEDDrawList>()) { m_drawType.SetItemKind(1); }

// Someone else may still hold a window after its program is gone, so each window's link back is
// dropped.
TLEDItem::~TLEDItem()
{
    for (const auto& w : m_windows->Items())
        if (auto win = Supports<ILEDWindow>(w))
            win->SetOwnerItem(nullptr);
}

namespace {
// Works only while a shared pointer already holds the object, so it must not be called from a
// constructor.
ILEDDrawPtr SelfAsDraw(TInterfacedObjectEx* self)
{
    return std::dynamic_pointer_cast<ILEDDraw>(self->shared_from_this());
}
}  // namespace

// Does not set the owner; NewWindow and LoadFromStream do that before they call it.
void TLEDItem::AddWindow(ILEDDrawPtr window)
{
    m_windows->Add(std::move(window));
    Update();
}

void TLEDItem::RemoveWindow(const ILEDDrawPtr& window)
{
    // The owner link is cleared only when the window was in this program, so passing another
    // program's window leaves its owner alone.
    if (m_windows->Remove(window) >= 0)
        if (auto win = Supports<ILEDWindow>(window))
            win->SetOwnerItem(nullptr);
    Update();
}

// The stored name takes a counter that does not go back, while the shown name is replaced by the
// window's position during AddWindow. After creating three windows and removing the second, the
// next one is stored with 4 and shown with 3.
ILEDDrawPtr TLEDItem::NewWindow()
{
    auto window = std::make_shared<TLEDWindow>();
    QString name = kWindowName() + QString::number(m_windowCounter++);
    window->SetStoredName(name);
    window->SetShownName(name);
    window->SetOwnerItem(SelfAsDraw(this));
    ILEDDrawPtr result = window;
    AddWindow(result);
    return result;
}

// Windows run side by side, so the longest sets the program's length, or 0 without windows. A null
// entry records 0 to keep the lengths in step with the list. The windows' own Update is not
// called, since they call this one and it would recurse.
void TLEDItem::Update()
{
    m_windowLengths.clear();
    for (const auto& w : m_windows->Items())
        m_windowLengths.push_back(w ? w->GetLength() : 0);
    m_length = m_windowLengths.empty() ? 0 : *std::max_element(m_windowLengths.begin(), m_windowLengths.end());
    RenumberNames();
}

// Shorter windows repeat: with lengths 100 and 40, frame 90 shows frame 90 and frame 10. A length
// of 0 is skipped, which also avoids dividing by zero. The second bound matters because the list
// can be changed from outside through GetWindows without an Update.
void TLEDItem::GoToFrame(TBitmap32& target, int32_t frame)
{
    const auto& items = m_windows->Items();
    for (size_t i = 0; i < items.size() && i < m_windowLengths.size(); ++i)
        if (m_windowLengths[i] > 0 && items[i])
            items[i]->GoToFrame(target, frame % m_windowLengths[i]);
}

void TLEDItem::SetState(int32_t value)
{
    m_state = value;
    for (const auto& w : m_windows->Items())
        if (w)
            w->SetState(value);
}

void TLEDItem::SetActive(bool value)
{
    for (const auto& w : m_windows->Items())
        if (w)
            w->SetActive(value);
}

void TLEDItem::SetMarked(bool value)
{
    for (const auto& w : m_windows->Items())
        if (w)
            w->SetMarked(value);
}

void TLEDItem::RenumberNames()
{
    int i = 0;
    for (const auto& w : m_windows->Items()) {
        // Counted before the null test, so numbers follow list positions, empty places included.
        ++i;
        if (!w)
            continue;
        // Resets the window to the bare name first; otherwise each pass would add another number
        // to the last one.
        w->RenumberNames();
        if (auto* win = NodeObject<TLEDWindow>(w))
            win->SetShownName(win->GetName() + QString::number(i));
    }
}

// A matching date is enough by itself; when it does not match, the weekdays may still allow the
// day. Both dates lose their time of day first, so 100.6 matches 100.0. With neither option set
// the answer is false.
bool TLEDItem::IsPlayDay(double day) const
{
    if (m_rec.PlayOnDate && glimora::Trunc(day) == glimora::Trunc(m_rec.PlayDate))
        return true;
    // The weekday number starts at 1 and the array at 0.
    if (m_rec.PlayOnWeekdays)
        return m_rec.Weekdays[glimora::DayOfTheWeek(day) - 1];
    return false;
}

bool TLEDItem::HasValidContent()
{
    for (const auto& w : m_windows->Items())
        if (auto* win = NodeObject<TLEDWindow>(w); win && win->HasValidContent())
            return true;
    return false;
}

// A step is the same content position across all windows, so the window with the most contents
// sets the count.
int32_t TLEDItem::GetStepCount()
{
    int32_t steps = 0;
    for (const auto& w : m_windows->Items())
        if (auto* win = NodeObject<TLEDWindow>(w))
            steps = std::max(steps, win->GetContentCount());
    return steps;
}

// Each step lasts as long as its longest content. Windows with {5000, 0} and {3000, 0, 8000} ms
// give {5000, 600000, 8000}, as a step without a known duration gets ten minutes.
std::vector<int32_t> TLEDItem::GetStepDurations()
{
    std::vector<int32_t> result(static_cast<size_t>(GetStepCount()), 0);
    for (const auto& w : m_windows->Items())
        if (auto* win = NodeObject<TLEDWindow>(w)) {
            std::vector<int32_t> d = win->GetContentDurations();
            for (size_t i = 0; i < d.size() && i < result.size(); ++i)
                result[i] = std::max(result[i], d[i]);
        }
    for (auto& r : result)
        if (r == 0)
            r = 600000;
    return result;
}

// Looks at the window byte alone, so 0x00000100 makes a window. For any other kind the null tells
// LoadFromStream to skip the node.
ILEDDrawPtr TLEDItem::CreateWindowByTag(uint32_t tag)
{
    if (((tag >> 8) & 0xFF) != 1)
        return nullptr;
    return std::make_shared<TLEDWindow>();
}

// The order of these writes is the file format and must match ReadPropertyBlock. A new field
// belongs at the end, so that the fields of older blocks still line up.
void TLEDItem::WritePropertyBlock(TStream& stream)
{
    TMemoryStream block;
    {
        TGlimStream s(&block, false);
        s.WriteString(m_rec.Name);
        s.WriteInteger(m_rec.Spare1);
        s.WriteInteger(m_rec.Spare2);
        for (bool f : m_rec.SpareFlags)
            s.WriteBoolean(f);
        s.WriteBoolean(m_rec.PlayOnDate);
        s.WriteDouble(m_rec.StartTime);
        s.WriteDouble(m_rec.PlayDate);
        for (bool f : m_rec.Weekdays)
            s.WriteBoolean(f);
        s.WriteBoolean(m_rec.PlayOnWeekdays);
        s.WriteString(m_rec.SpareText);
        s.WriteBoolean(m_rec.Selected);
        s.WriteInteger(m_rec.Brightness);
        s.WriteInteger(m_rec.Speed);
        s.WriteBoolean(m_rec.SinglePlay);
        s.WriteBoolean(m_rec.Loop);
    }
    WriteBlock(stream, block);
}

void TLEDItem::ReadPropertyBlock(TStream& stream)
{
    auto block = ReadBlock(stream);
    TGlimStream s(block.get(), false);
    m_rec.Loop = true;  // blocks written before the loop flag existed load as looping
    s.ReadString(m_rec.Name);
    s.ReadInteger(m_rec.Spare1);
    s.ReadInteger(m_rec.Spare2);
    for (bool& f : m_rec.SpareFlags)
        s.ReadBoolean(f);
    s.ReadBoolean(m_rec.PlayOnDate);
    s.ReadDateTime(m_rec.StartTime);
    s.ReadDateTime(m_rec.PlayDate);
    for (bool& f : m_rec.Weekdays)
        s.ReadBoolean(f);
    s.ReadBoolean(m_rec.PlayOnWeekdays);
    s.ReadString(m_rec.SpareText);
    s.ReadBoolean(m_rec.Selected);
    s.ReadInteger(m_rec.Brightness);
    s.ReadInteger(m_rec.Speed);
    s.ReadBoolean(m_rec.SinglePlay);
    s.ReadBoolean(m_rec.Loop);
}

// Writes the tag outside the block, then a block with the properties, a 32-bit count and the
// children.
void TLEDItem::SaveToStream(TStream& stream)
{
    m_drawType.WriteToStream(stream);
    TMemoryStream block;
    WritePropertyBlock(block);
    const auto& items = m_windows->Items();
    // Only nodes that can be saved are counted, by the same test as the loop that writes them; a
    // higher count would make the loader expect children that are not there.
    int32_t count = 0;
    for (const auto& w : items)
        if (Supports<IStreamPersist>(w))
            ++count;
    block.WriteBuffer(&count, 4);
    for (const auto& w : items)
        if (auto p = Supports<IStreamPersist>(w))
            p->SaveToStream(block);
    WriteBlock(stream, block);
}

// Starts at the block, because the caller has already read this node's tag to choose its class.
// The present windows are detached and released first, so loading replaces rather than adds.
void TLEDItem::LoadFromStream(TStream& stream)
{
    for (const auto& w : m_windows->Items())
        if (auto win = Supports<ILEDWindow>(w))
            win->SetOwnerItem(nullptr);
    m_windows->Clear();
    auto block = ReadBlock(stream);
    TGlimStream s(block.get(), false);
    ReadPropertyBlock(s);
    int32_t count = 0;
    s.ReadInteger(count);
    ILEDDrawPtr self = SelfAsDraw(this);
    // Every child costs at least a tag, so the data bounds a damaged count.
    for (int32_t i = 0; i < count && s.Remaining() >= 4; ++i) {
        int32_t tag = 0;
        s.ReadInteger(tag);
        ILEDDrawPtr window = CreateWindowByTag(static_cast<uint32_t>(tag));
        if (!window) {
            // Reading the block of an unknown kind moves the stream to the next child's tag.
            ReadBlock(s);
            continue;
        }
        // The window loads before it gets an owner, so its updates for each content do not reach
        // this program; AddWindow then updates once. Both interfaces are sure to be there because
        // CreateWindowByTag makes nothing but TLEDWindow.
        Supports<IStreamPersist>(window)->LoadFromStream(s);
        Supports<ILEDWindow>(window)->SetOwnerItem(self);
        AddWindow(window);
    }
    // Needed when no window was loaded: AddWindow did not run then, and the old lengths would
    // remain.
    Update();
}

// --- TLEDWindow --------------------------------------------------------------------------------

TLEDWindow::TLEDWindow() : m_contents(std::make_shared<TLEDDrawList>()) { m_drawType.SetWindowKind(1); }

// Contents can outlive the window through other shared pointers, so their link to it is dropped.
TLEDWindow::~TLEDWindow()
{
    for (const auto& item : m_contents->Items())
        if (auto d = Supports<ICustomDisplay>(item))
            d->SetOwnerWindow(nullptr);
}

void TLEDWindow::AddContent(ILEDDrawPtr item)
{
    m_contents->Add(std::move(item));
    Update();
}

void TLEDWindow::RemoveContent(const ILEDDrawPtr& item)
{
    // As with windows in a program, content that was not in this list keeps its owner.
    if (m_contents->Remove(item) >= 0)
        if (auto d = Supports<ICustomDisplay>(item))
            d->SetOwnerWindow(nullptr);
    Update();
}

// Unlike StoreWindowRec, this also changes the name that is saved, and it hands the window to its
// contents again as their owner.
void TLEDWindow::SetWindowRec(const TWindowRec& rec)
{
    m_storedName = rec.Name;
    m_rec = rec;
    auto self = std::dynamic_pointer_cast<ILEDWindow>(shared_from_this());
    for (const auto& item : m_contents->Items())
        if (auto d = Supports<ICustomDisplay>(item))
            d->SetOwnerWindow(self);
}

// Contents play one after another, so their lengths add up. The sum is 64 bits wide and capped:
// two contents of 1500000000 exceed the 32-bit limit and give 2147483647. The owning program is
// told last, so it reads the new length.
void TLEDWindow::Update()
{
    int64_t length = 0;
    for (const auto& item : m_contents->Items())
        if (item)
            length += item->GetLength();
    m_length = static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
    m_rec.IsEmpty = m_contents->GetCount() == 0;
    if (auto owner = Supports<ILEDItem>(m_owner.lock()))
        owner->Update();
}

// Leaves the window with the bare name in the current language; the program adds the number
// afterwards.
void TLEDWindow::RenumberNames()
{
    m_rec.Name = kWindowName();
    for (const auto& item : m_contents->Items())
        if (item)
            item->RenumberNames();
}

bool TLEDWindow::HasValidContent()
{
    for (const auto& item : m_contents->Items())
        if (auto d = Supports<ICustomDisplay>(item); d && d->IsValid())
            return true;
    return false;
}

// Gives one entry per content so that positions match the program's steps. Anything but a movie of
// kind 5 gets 0, which stands for no known duration.
std::vector<int32_t> TLEDWindow::GetContentDurations()
{
    std::vector<int32_t> result;
    for (const auto& item : m_contents->Items()) {
        int32_t ms = 0;
        auto movie = Supports<IMovieDisplay>(item);
        if (movie && movie->GetKind() == 5) {
            TDisplayMovieRec rec = movie->GetDisplayRec();
            // An end time of 0 means none is set, so the file length counts: 12 seconds give 12000
            // ms. The 64-bit product is clamped before it is narrowed.
            int64_t seconds = rec.EndTime != 0 ? rec.EndTime : rec.FileLength;
            ms = static_cast<int32_t>(std::clamp<int64_t>(seconds * 1000, INT32_MIN, INT32_MAX));
        }
        result.push_back(ms);
    }
    return result;
}

// The low byte alone picks the content class, so a tag of 0x00000005 asks for kind 5.
ILEDDrawPtr TLEDWindow::CreateContentByTag(uint32_t tag) { return CreateDisplayByKind(tag & 0xFF); }

void TLEDWindow::WritePropertyBlock(TStream& stream)
{
    TMemoryStream block;
    {
        TGlimStream s(&block, false);
        // Saves the stored name, not the shown one, so renumbering and language switches do not
        // alter the file. IsEmpty is left out because it is worked out from the contents.
        s.WriteString(m_storedName);
        s.WriteRect(m_rec.Rect);
        s.WriteByte(m_rec.Transparency);
        s.WriteBoolean(m_rec.SpareFlag);
        s.WriteString(m_rec.BackgroundPicture);
        s.WriteInteger(m_rec.BackgroundMode);
        s.WriteColor(m_rec.BackgroundColor);
        s.WriteInteger(m_rec.BorderMode);
        s.WriteColor(m_rec.BorderColor);
        s.WriteInteger(m_rec.PlayOption);
        s.WriteInteger(m_rec.PlayValue);
        s.WriteBoolean(m_rec.LockPosition);
        s.WriteBoolean(m_rec.Selected);
    }
    WriteBlock(stream, block);
}

// Must read in the order WritePropertyBlock writes. The shown name is not set here; it comes from
// the program's renumbering once the window is added.
void TLEDWindow::ReadPropertyBlock(TStream& stream)
{
    auto block = ReadBlock(stream);
    TGlimStream s(block.get(), false);
    s.ReadString(m_storedName);
    s.ReadRect(m_rec.Rect);
    s.ReadByte(m_rec.Transparency);
    s.ReadBoolean(m_rec.SpareFlag);
    s.ReadString(m_rec.BackgroundPicture);
    s.ReadInteger(m_rec.BackgroundMode);
    s.ReadColor(m_rec.BackgroundColor);
    s.ReadInteger(m_rec.BorderMode);
    s.ReadColor(m_rec.BorderColor);
    s.ReadInteger(m_rec.PlayOption);
    s.ReadInteger(m_rec.PlayValue);
    s.ReadBoolean(m_rec.LockPosition);
    s.ReadBoolean(m_rec.Selected);
}

// Uses the same layout as a program: tag, then a block of properties, count and contents, with the
// count covering just the nodes that can be saved.
void TLEDWindow::SaveToStream(TStream& stream)
{
    m_drawType.WriteToStream(stream);
    TMemoryStream block;
    WritePropertyBlock(block);
    const auto& items = m_contents->Items();
    int32_t count = 0;
    for (const auto& item : items)
        if (Supports<IStreamPersist>(item))
            ++count;
    block.WriteBuffer(&count, 4);
    for (const auto& item : items)
        if (auto p = Supports<IStreamPersist>(item))
            p->SaveToStream(block);
    WriteBlock(stream, block);
}

// Expects the tag to have been read by the program, and drops the present contents first.
void TLEDWindow::LoadFromStream(TStream& stream)
{
    for (const auto& item : m_contents->Items())
        if (auto d = Supports<ICustomDisplay>(item))
            d->SetOwnerWindow(nullptr);
    m_contents->Clear();
    auto block = ReadBlock(stream);
    TGlimStream s(block.get(), false);
    ReadPropertyBlock(s);
    int32_t count = 0;
    s.ReadInteger(count);
    auto self = std::dynamic_pointer_cast<ILEDWindow>(shared_from_this());
    // Stops when fewer than 4 bytes are left, since another tag could not fit, whatever the count
    // says.
    for (int32_t i = 0; i < count && s.Remaining() >= 4; ++i) {
        int32_t tag = 0;
        s.ReadInteger(tag);
        ILEDDrawPtr item = CreateContentByTag(static_cast<uint32_t>(tag));
        if (!item) {
            // Skips the data of a kind that cannot be created, so the contents after it still
            // load.
            ReadBlock(s);
            continue;
        }
        if (auto p = Supports<IStreamPersist>(item))
            p->LoadFromStream(s);
        // The content gets its owner after its own data is read and before AddContent measures it.
        if (auto d = Supports<ICustomDisplay>(item))
            d->SetOwnerWindow(self);
        AddContent(item);
    }
    // With no contents loaded AddContent has not run, so the flag is set here as well.
    m_rec.IsEmpty = m_contents->GetCount() == 0;
}
