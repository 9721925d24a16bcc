/*
 * Keeps a controller document: its controllers, the canvas they are laid out on, custom channel
 * mappings, and the reading and writing of all this as a record. The document owns the controllers
 * and also holds a flat list of borrowed port pointers, rebuilt whenever controllers or a master's
 * ports change; port searches and node operations walk that list. Settings go from the document to
 * each controller, and masters stand for their sub-controllers where units are counted. Loading
 * fills a separate document first and takes over its contents only on success, then hooks the
 * controllers, rebuilds the flat list and fits the nodes, in that order.
 */
#include "VrLEDChipHelper.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Numbers.h"
#include "TextCodec.h"

using namespace glimora;

// ---------------------------------------------------------------------------------------------
// Custom channel mappings

bool TRGBData::LoadFromBlock(rec::TBlockReader& outer)
{
    // False means that not even the size could be read, which ends the list in TRGBDatas. A size
    // of zero or less is an empty record and leaves the fields as they were.
    int32_t size = 0;
    if (!outer.Get(size))
        return false;
    if (size <= 0)
        return true;
    // The stored size is capped by what the outer block still holds, so a damaged size cannot
    // force a huge allocation.
    std::vector<uint8_t> block(std::min<size_t>(static_cast<size_t>(size), outer.Remaining()));
    outer.GetBytes(block.data(), block.size());
    // The fields are read from their own copy of the bytes. A short record cannot run into the
    // next one, and extra bytes at its end are passed over.
    rec::TBlockReader r(block);
    r.Get(PixelCount);
    uint16_t n = 0;
    if (r.Get(n)) {
        std::vector<uint8_t> pins(n);
        // The old pins are replaced only when all n bytes were there.
        if (r.GetBytes(pins.data(), n))
            PinBytes = std::move(pins);
    }
    r.GetAnsiString16(Order);
    r.GetAnsiString16(Name);
    return true;
}

void TRGBData::SaveToBlock(rec::TBlockWriter& outer) const
{
    // The record is built apart first because its byte size has to go in front of it.
    rec::TBlockWriter w;
    w.Put(PixelCount);
    // The count is stored in 16 bits, so longer lists are cut: of 70000 bytes, 65535 are written
    // and counted.
    size_t n = std::min<size_t>(PinBytes.size(), 0xFFFF);
    w.Put(static_cast<uint16_t>(n));
    w.PutBytes(PinBytes.data(), n);
    w.PutAnsiString16(Order);
    w.PutAnsiString16(Name);
    outer.Put(static_cast<int32_t>(w.Bytes().size()));
    outer.PutBytes(w.Bytes().data(), w.Bytes().size());
}

void TRGBData::SaveToStream(TStream& stream) const
{
    rec::TBlockWriter w;
    SaveToBlock(w);
    stream.WriteBuffer(w.Bytes().data(), static_cast<int64_t>(w.Bytes().size()));
}

TRGBData* TRGBDatas::Get(int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[static_cast<size_t>(index)].get();
}

// Takes the item over in either case: one refused as null or for its name is freed on return.
// Names that differ only in case count as the same.
bool TRGBDatas::Add(std::unique_ptr<TRGBData> item)
{
    if (!item || Find(item->Name))
        return false;
    m_items.push_back(std::move(item));
    RebuildNames();
    return true;
}

void TRGBDatas::Remove(const QString& name)
{
    TRGBData* entry = Find(name);
    if (!entry)
        return;
    // Compares pointers, not names, so exactly the entry found above goes.
    std::erase_if(m_items, [entry](const std::unique_ptr<TRGBData>& e) { return e.get() == entry; });
    RebuildNames();
}

void TRGBDatas::Clear()
{
    m_items.clear();
    m_names.clear();
}

TRGBData* TRGBDatas::Find(const QString& name) const
{
    // m_names runs parallel to m_items, so a position in one is valid in the other. The search
    // sees the names as they were at the last rebuild; an entry renamed in place is found under
    // its old name until then.
    for (qsizetype i = 0; i < m_names.size() && i < Count(); ++i)
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return m_items[static_cast<size_t>(i)].get();
    return nullptr;
}

void TRGBDatas::RebuildNames()
{
    m_names.clear();
    for (const auto& e : m_items)
        m_names.append(e->Name);
}

void TRGBDatas::LoadFromBlock(rec::TBlockReader& r)
{
    // Old entries go even if the block holds no list, which is how an empty list is stored.
    Clear();
    int32_t count = 0;
    r.Get(count);
    // Records are taken while the block still holds one; the count alone decides nothing.
    for (int32_t i = 0; i < count && !r.AtEnd(); ++i) {
        auto e = std::make_unique<TRGBData>();
        if (!e->LoadFromBlock(r))
            break;
        // Of entries with the same name the first one wins; the later record has been read in
        // full, so the reader already stands at the next one.
        if (Find(e->Name))
            continue;
        // The name is added at once so that Find can catch a duplicate among the records still to
        // come.
        m_names.append(e->Name);
        m_items.push_back(std::move(e));
    }
    RebuildNames();
}

void TRGBDatas::SaveToBlock(rec::TBlockWriter& w) const
{
    // An empty list writes nothing, not even a zero count. That works because the list is the last
    // part of the head block, where the reader meets the end of the block instead.
    if (m_items.empty())
        return;
    w.Put(Count());
    for (const auto& e : m_items)
        e->SaveToBlock(w);
}

void ReadAnsiString16(TStream& stream, QString& text)
{
    // The length counts GBK bytes, not characters. If the stream ends early, the bytes that were
    // there are still decoded.
    uint16_t n = 0;
    if (!rec::ReadValue(stream, n) || n == 0) {
        text.clear();
        return;
    }
    std::vector<uint8_t> bytes = rec::ReadUpTo(stream, n);
    text = GbkToUnicode(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

void WriteAnsiString16(TStream& stream, const QString& text)
{
    rec::TBlockWriter w;
    w.PutAnsiString16(text);
    stream.WriteBuffer(w.Bytes().data(), static_cast<int64_t>(w.Bytes().size()));
}

// ---------------------------------------------------------------------------------------------
// Document structure

TLEDControlHelper::TLEDControlHelper()
    : ChannelPatterns{{"R1G1B1", 0},   {"R1B1G1", 1},   {"G1R1B1", 2},   {"G1B1R1", 3},       {"B1R1G1", 4},
                      {"B1G1R1", 5},   {"R1G1B1W1", 6}, {"R1G1B1Y1", 7}, {"R1G1B1W1Y1", 8}}
{
}

TLEDControlHelper::~TLEDControlHelper()
{
    // The flat list only borrows ports that the controllers own, so it is emptied before they are
    // freed.
    m_allComs.clear();
    m_controls.clear();
}

int32_t TLEDControlHelper::ChannelPatternIndex(const QString& text) const
{
    for (const auto& [pattern, index] : ChannelPatterns)
        if (pattern == text)
            return index;
    return -1;
}

// Resets contents and color settings but leaves the cell, grid and view sizes alone. The pattern
// is reset after the controllers are gone, so the empty pin map reaches none of them.
void TLEDControlHelper::Clear()
{
    m_allComs.clear();
    m_controls.clear();
    DefaultColorOrder = 0;
    SetChannelPattern(QString());
    GainAll = 1.0f;
    RGBDatas.Clear();
}

void TLEDControlHelper::Hook(TLEDControl* control)
{
    // The callback holds this document's address. A controller that moves to another document must
    // be hooked again there, as LoadFromStream does.
    control->OnChange = [this](TLEDControl*) { RebuildComList(); };
}

void TLEDControlHelper::AddControl(std::unique_ptr<TLEDControl> control)
{
    if (!control)
        return;
    Hook(control.get());
    m_controls.push_back(std::move(control));
    RebuildComList();
}

void TLEDControlHelper::InsertControl(int32_t index, std::unique_ptr<TLEDControl> control)
{
    if (!control)
        return;
    // An index equal to the count is allowed and appends. On a bad index the exception frees the
    // controller, since it was handed over by value.
    if (index < 0 || index > GetControlCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    // As for an appended one: a master's port changes must reach the flat list.
    Hook(control.get());
    m_controls.insert(m_controls.begin() + index, std::move(control));
    RebuildComList();
}

// Frees the controller, so pointers to it or its ports are invalid afterwards. A controller that
// is not in this document changes nothing but the rebuilt list.
void TLEDControlHelper::RemoveControl(TLEDControl* control)
{
    // The flat list goes first: it must never point into a freed controller.
    m_allComs.clear();
    std::erase_if(m_controls, [control](const std::unique_ptr<TLEDControl>& c) { return c.get() == control; });
    RebuildComList();
}

void TLEDControlHelper::ExchangeControls(TLEDControl* a, TLEDControl* b)
{
    int32_t ia = IndexOfControl(a), ib = IndexOfControl(b);
    // Nothing is swapped unless both are top-level controllers here; a sub-controller is not found
    // by IndexOfControl.
    if (ia >= 0 && ib >= 0)
        std::swap(m_controls[static_cast<size_t>(ia)], m_controls[static_cast<size_t>(ib)]);
    RebuildComList();
}

int32_t TLEDControlHelper::IndexOfControl(const TLEDControl* control) const
{
    for (size_t i = 0; i < m_controls.size(); ++i)
        if (m_controls[i].get() == control)
            return static_cast<int32_t>(i);
    return -1;
}

TLEDControl* TLEDControlHelper::GetControl(int32_t index) const
{
    // Unlike GetCom, which answers nullptr outside the range, this raises EListError.
    if (index < 0 || index >= GetControlCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_controls[static_cast<size_t>(index)].get();
}

TCom* TLEDControlHelper::GetCom(int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t>(m_allComs.size()))
        return nullptr;
    return m_allComs[static_cast<size_t>(index)];
}

// Can change the document: when no port is selected, the first one becomes selected and is
// returned, so the next call finds it. The result is nullptr only when there are no ports.
TCom* TLEDControlHelper::GetSelectedCom()
{
    for (TCom* c : m_allComs)
        if (c->Selected)
            return c;
    if (m_allComs.empty())
        return nullptr;
    m_allComs.front()->Selected = 1;
    return m_allComs.front();
}

void TLEDControlHelper::RebuildComList()
{
    // Positions in this list are the indexes GetCom takes, and they follow the controller order.
    // Pointers and indexes kept from before a rebuild may no longer fit.
    m_allComs.clear();
    for (const auto& c : m_controls)
        AppendComs(m_allComs, c->GetComs());
}

int32_t TLEDControlHelper::GetNodeCount()
{
    RebuildComList();
    // Summed in 64 bits and capped, so a very large total cannot turn negative.
    int64_t n = 0;
    for (TCom* c : m_allComs)
        n += c->Count();
    return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

bool TLEDControlHelper::AllPortsEmpty() const
{
    // Also true for a document without ports, as is AllPortsWithin512.
    return std::all_of(m_allComs.begin(), m_allComs.end(), [](const TCom* c) { return c->IsEmpty(); });
}

bool TLEDControlHelper::AllPortsWithin512() const
{
    return std::all_of(m_allComs.begin(), m_allComs.end(), [](const TCom* c) { return c->PixelCount <= 512; });
}

namespace {

// 0 none, 1 some, 2 all of the units (a master counted through its sub-controllers).
template <typename Pred>
int32_t UnitState(const std::vector<std::unique_ptr<TLEDControl>>& controls, Pred has)
{
    // A master is not a unit itself. One plain controller with the property and a master with two
    // subs, one of them with it, give units 3 and with 2, so the answer is 1. A master without
    // subs adds nothing.
    int32_t units = 0, with = 0;
    for (const auto& c : controls) {
        if (auto* m = dynamic_cast<const TMasterControl*>(c.get())) {
            for (const TSDFenControl* s : m->Subs()) {
                ++units;
                with += has(*s) ? 1 : 0;
            }
        } else {
            ++units;
            with += has(*c) ? 1 : 0;
        }
    }
    if (units == 0 || with == 0)
        return 0;
    return with == units ? 2 : 1;
}

}  // namespace

int32_t TLEDControlHelper::GetChipState() const
{
    return UnitState(m_controls, [](const TLEDControl& c) { return c.HasChip(); });
}

int32_t TLEDControlHelper::GetColorOrderState() const
{
    return UnitState(m_controls, [](const TLEDControl& c) { return c.HasColorOrder(); });
}

void TLEDControlHelper::ClearControlStates()
{
    // Returns every controller and sub-controller to the state of not having been probed.
    for (const auto& c : m_controls) {
        c->LinkState = 0;
        if (auto* m = dynamic_cast<TMasterControl*>(c.get()))
            for (TSDFenControl* s : m->Subs())
                s->LinkState = 0;
    }
}

void TLEDControlHelper::RenumberAll()
{
    for (const auto& c : m_controls)
        c->RenumberComs();
}

std::unique_ptr<QStringList> TLEDControlHelper::GetPortNames() const
{
    // nullptr means no controllers; controllers without ports give an empty list instead.
    if (m_controls.empty())
        return nullptr;
    auto names = std::make_unique<QStringList>();
    for (size_t i = 0; i < m_controls.size(); ++i) {
        const int ci = static_cast<int>(i) + 1;
        if (auto* m = dynamic_cast<const TMasterControl*>(m_controls[i].get())) {
            // Controllers and ports count from 1, while subs count from 0 or 1 as their master
            // says. The first port of the first sub of the second controller is C2-0-P1 or
            // C2-1-P1.
            const int first = m->SubsFromZero ? 0 : 1;
            for (int s = 0; s < m->SubCount(); ++s) {
                const TComList& coms = m->Sub(s)->GetComs();
                for (size_t p = 0; p < coms.size(); ++p)
                    names->append(QStringLiteral("C%1-%2-P%3").arg(ci).arg(s + first).arg(p + 1));
            }
        } else {
            const TComList& coms = m_controls[i]->GetComs();
            for (size_t p = 0; p < coms.size(); ++p)
                names->append(QStringLiteral("C%1-P%2").arg(ci).arg(p + 1));
        }
    }
    return names;
}

int32_t TLEDControlHelper::GetOutputMode() const
{
    if (m_controls.empty())
        return 1;
    // The first controller alone decides the mode; later ones are not looked at.
    const TLEDControl* first = m_controls.front().get();
    const auto* master = dynamic_cast<const TMasterControl*>(first);
    if (!master) {
        switch (first->ModelCode) {
        case 21: return 4;
        case 22: return 5;
        case 23: return 7;
        default: return 1;
        }
    }
    switch (master->ModelCode) {
    case 8: return 3;
    case 25: return 9;
    case 28: return 10;
    default: break;
    }
    // Hdmi matters only here, for a master with none of the codes above; a plain first controller
    // or a master with code 8, 25 or 28 ignores it.
    if (Hdmi)
        return 1;
    if (master->SubCount() == 0)
        return 2;
    // For the remaining masters the first sub picks the mode. With Hdmi off, a first sub of code
    // 22 gives 6, and a master without subs gives 2.
    switch (master->Sub(0)->ModelCode) {
    case 22: return 6;
    case 23: return 8;
    default: return 2;
    }
}

// ---------------------------------------------------------------------------------------------
// Settings applied to every controller

void TLEDControlHelper::SetChipKeyForAll(int64_t key)
{
    for (const auto& c : m_controls) {
        // The key -1 also turns the chip name off, and is still passed on as the key itself.
        // ApplySettingsToAll treats -1 differently and leaves both key and name display alone.
        if (key == -1)
            c->SetShowChipName(0);
        c->SetChipKey(key);
    }
}

void TLEDControlHelper::ApplySettingsToAll(uint8_t invert, int32_t colorOrder, int64_t chipKey, uint8_t gamma)
{
    for (const auto& c : m_controls) {
        if (chipKey != -1) {
            c->SetChipKey(chipKey);
            c->SetShowChipName(1);
        }
        c->SetInvert(invert);
        // A negative order leaves the controllers' own orders in place. Orders from 6 up reach
        // them as 0, so 7 is applied as 0 and 5 as 5.
        if (colorOrder >= 0)
            c->SetColorOrder(colorOrder >= 6 ? 0 : colorOrder);
        if (DefaultColorOrder >= -1)
            DefaultColorOrder = colorOrder;
        c->SetGamma(gamma);
    }
}

void TLEDControlHelper::SnapNodesToGrid(float stepX, float stepY)
{
    for (const auto& c : m_controls)
        c->SnapNodes(stepX, stepY);
}

void TLEDControlHelper::SetPins(const TPinofArray& pins)
{
    // The document keeps its own copy as well as handing the map to the controllers already in the
    // list; AddControl does not pass it to one added later.
    m_pins = pins;
    for (const auto& c : m_controls)
        c->SetPins(pins);
}

void TLEDControlHelper::SetPinsFromArray(std::initializer_list<int32_t> values) { SetPins(TPinofArray(values)); }

void TLEDControlHelper::SetChannelPattern(const QString& text)
{
    if (text == m_channelPattern)
        return;
    // The map is built before anything changes, so a pattern that does not parse leaves the
    // document as it was.
    TPinofArray pins;
    // An empty pattern and the single-channel W1 and Y1 mean no remapping, which is an empty pin
    // map.
    if (!(text.isEmpty() || text == QLatin1String("W1") || text == QLatin1String("Y1")))
        pins = BuildPinMap(text);
    m_channelPattern = text;
    SetPins(pins);
}

namespace {

bool IsPatternDelimiter(QChar ch)
{
    switch (ch.unicode()) {
    case 'R': case 'G': case 'B': case 'W': case 'X': case 'Y': case ' ': return true;
    default: return false;
    }
}

}  // namespace

// Splits a pattern into letter-plus-number tokens, with X as a token of its own: R1G1XB2 gives R1,
// G1, X, B2. A letter directly followed by another is dropped, so RG1 gives only G1, and so is
// text with no letter before it. A blank works as a letter: R1 2 gives R1 and a token of a blank
// and 2, which BuildPinMap reads as another R.
QStringList TLEDControlHelper::ParseChannelPattern(const QString& text)
{
    QStringList tokens;
    QChar pending;
    bool hasPending = false;
    qsizetype i = 0;
    while (i < text.size()) {
        QChar ch = text[i];
        if (IsPatternDelimiter(ch)) {
            if (ch == QLatin1Char('X')) {
                tokens.append(QStringLiteral("X"));
                // An X takes no number, so digits right after it find nothing pending and are
                // dropped.
                hasPending = false;
            } else {
                pending = ch;
                hasPending = true;
            }
            ++i;
            continue;
        }
        qsizetype start = i;
        while (i < text.size() && !IsPatternDelimiter(text[i]))
            ++i;
        if (hasPending) {
            tokens.append(QString(pending) + text.mid(start, i - start));
            hasPending = false;
        }
    }
    return tokens;
}

namespace {

int32_t ChannelNumber(const QString& token)
{
    bool ok = false;
    const QString digits = token.mid(1);
    // Fails on an empty string, on anything but a number and on one too big for 64 bits; all of
    // these end in the exception below.
    const qlonglong n = digits.toLongLong(&ok, 10);
    // Channel numbers count from 1; a 0 or a huge number would address no channel or ask for a
    // pin map of millions of entries.
    if (!ok || n < 1 || n > TLEDControlHelper::MaxChannelNumberAllowed)
        throw EConvertError(QStringLiteral("'%1' is not a valid channel number").arg(digits));
    return static_cast<int32_t>(n);
}

}  // namespace

// Tokens of one character, such as X, have no number and are skipped. Since each number is checked
// here, a bad one raises before BuildPinMap allocates its map.
int32_t TLEDControlHelper::MaxChannelNumber(const QStringList& tokens)
{
    int32_t best = 0;
    for (const QString& t : tokens)
        if (t.size() > 1)
            best = std::max(best, ChannelNumber(t));
    return best;
}

// The number of channels per pixel: 3 for R, G, B alone, 4 with either W or Y, 5 with both.
int32_t TLEDControlHelper::GetChannelKind(const QString& text)
{
    const bool y = text.contains(QLatin1Char('Y'));
    const bool w = text.contains(QLatin1Char('W'));
    if (y && w)
        return 5;
    return (y || w) ? 4 : 3;
}

void TLEDControlHelper::ParseChannelToken(const QString& token, int32_t previousChannel, int32_t& channel,
                                          int32_t& number)
{
    // A token that starts with a blank names no channel and keeps the one of the token before it.
    channel = previousChannel;
    if (!token.isEmpty()) {
        switch (token[0].unicode()) {
        case 'R': channel = 0; break;
        case 'G': channel = 1; break;
        case 'B': channel = 2; break;
        case 'W': channel = 3; break;
        case 'Y': channel = 4; break;
        default: break;
        }
    }
    number = ChannelNumber(token);
}

// Gives for each token position the source channel it takes, or -1 for none. G1R1B1 has 3 channels
// and yields 1, 0, 2. R1XG1B1 yields 0, -1, 1, 2, because the X holds its place without a source.
TPinofArray TLEDControlHelper::BuildPinMap(const QString& text)
{
    const QStringList tokens = ParseChannelPattern(text);
    if (tokens.isEmpty())
        return {};
    const int32_t maxNumber = MaxChannelNumber(tokens);
    const int32_t channels = GetChannelKind(tokens.join(QString()));
    // Sized for all channels of the highest number, or for the tokens if there are more. R1
    // followed by a blank and 2 has 2 tokens but gets 3 * 2 = 6 entries: 0, 3 and four of -1.
    TPinofArray pins(static_cast<size_t>(std::max<qsizetype>(channels * maxNumber, tokens.size())), -1);
    int32_t channel = 0;
    for (qsizetype j = 0; j < tokens.size(); ++j) {
        if (tokens[j].size() <= 1)
            continue;
        int32_t number = 0;
        ParseChannelToken(tokens[j], channel, channel, number);
        // With four channels Y sits in the fourth place, where W would be; its own index 4 would
        // run into the next pixel. R1G1B1Y1 therefore ends in 3.
        const int32_t ch = (channels == 4 && channel == 4) ? 3 : channel;
        pins[static_cast<size_t>(j)] = (number - 1) * channels + ch;
    }
    return pins;
}

// ---------------------------------------------------------------------------------------------
// Canvas

void TLEDControlHelper::SetCellSize(float x, float y)
{
    CellWidth = x;
    CellHeight = y;
}

void TLEDControlHelper::SetViewSize(int32_t w, int32_t h)
{
    ViewWidth = w;
    ViewHeight = h;
}

void TLEDControlHelper::SetGridSize(int32_t w, int32_t h, bool keepView)
{
    GridWidth = w;
    GridHeight = h;
    if (!keepView)
        SetViewSize(w, h);
}

// Walks the flat port list, so that list must be current before a call. The callback may change a
// node but must not add or remove nodes or ports.
void TLEDControlHelper::ForEachNode(const std::function<void(TLnfData&)>& f)
{
    for (TCom* c : m_allComs)
        for (const auto& n : *c)
            f(*n);
}

bool TLEDControlHelper::PlausibleGridSize(int32_t w, int32_t h)
{
    constexpr int64_t maxSide = 1 << 20;
    // As many cells as the largest frame a section file may hold: a wiring or layout file of a few
    // hundred bytes must not make the editor allocate hundreds of megabytes for its maps.
    constexpr int64_t maxCells = int64_t{1} << 26;
    if (w < 0 || h < 0)
        return false;  // damage: the nodes would be mirrored into the negative grid on every load
    // A zero side means a document without a grid, which is accepted.
    if (w == 0 || h == 0)
        return true;
    // The product is taken in 64 bits. 8192 x 8192 is exactly the limit and passes, while 8193 x
    // 8192 does not.
    return w <= maxSide && h <= maxSide && int64_t{w} * h <= maxCells;
}

void TLEDControlHelper::SetGridSizeCropped(int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0 || (w == GridWidth && h == GridHeight))
        return;
    SetGridSize(w, h, false);
    // Columns and rows count from 0, so shrinking to a width of 8 removes columns 8 and up. The
    // nodes that stay are not moved.
    for (TCom* c : m_allComs)
        c->RemoveIf([w, h](const TLnfData& n) { return n.Column >= w || n.Row >= h; });
}

float TLEDControlHelper::ScaleRatio(int32_t oldSize, int32_t newSize)
{
    // Scales by the distance between first and last cell, so the last cell lands on the last cell:
    // from 11 to 21 the ratio is 20 / 10 = 2 and column 10 becomes 20. A size of 1 stays 1, which
    // avoids dividing by zero.
    const double n = newSize > 1 ? newSize - 1 : newSize;
    const double o = oldSize > 1 ? oldSize - 1 : oldSize;
    // A document without a grid on this axis has nothing to scale from.
    if (o == 0)
        return 1.0f;
    return static_cast<float>(n / o);
}

namespace {

// Derives cell and view position from X and Y, which must be set first. X and Y keep their
// fractions, so repeated scaling does not add up cell rounding. Column 3 is drawn at 3 * 10 + 10 =
// 40.
void PlaceOnGrid(TLnfData& n)
{
    n.Column = rec::RoundToInt32(n.X);
    n.Row = rec::RoundToInt32(n.Y);
    n.ViewX = static_cast<float>(static_cast<double>(n.Column) * 10.0 + 10.0);
    n.ViewY = static_cast<float>(static_cast<double>(n.Row) * 10.0 + 10.0);
}

}  // namespace

void TLEDControlHelper::ResizeGridScaled(int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0 || (w == GridWidth && h == GridHeight))
        return;
    // Both ratios need the old grid size, so they are taken before SetGridSize overwrites it.
    const float sx = ScaleRatio(GridWidth, w);
    const float sy = ScaleRatio(GridHeight, h);
    SetGridSize(w, h, false);
    ForEachNode([sx, sy](TLnfData& n) {
        n.X = n.X * sx;
        n.Y = n.Y * sy;
        PlaceOnGrid(n);
    });
}

// Cuts a wide grid into bands of cols columns and stacks them. A 100 x 16 grid with cols 40 needs
// (100 + 39) / 40 = 3 bands and becomes 40 x 48; a node at X 85, Y 5 lies in band 2 and moves to X
// 5, Y 37.
void TLEDControlHelper::WrapColumns(int32_t cols)
{
    if (cols <= 0)
        return;
    // Kept because the node step below moves by the old height after the grid has taken the new
    // one.
    const int32_t oldHeight = GridHeight;
    const int64_t bands = (static_cast<int64_t>(GridWidth) + cols - 1) / cols;
    const int64_t height = bands * oldHeight;
    SetGridSize(cols, static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX)), false);
    ForEachNode([cols, oldHeight](TLnfData& n) {
        const double c = std::trunc(static_cast<double>(n.X) / cols);
        if (c >= 1) {
            n.X = static_cast<float>(static_cast<double>(n.X) - c * cols);
            n.Y = static_cast<float>(static_cast<double>(n.Y) + c * oldHeight);
        }
        PlaceOnGrid(n);
    });
}

void TLEDControlHelper::FitNodesIntoGrid()
{
    if (GridWidth <= 0 || GridHeight <= 0)
        return;
    // Each minimum starts at the largest float and each maximum at the lowest, so the first usable
    // node sets both.
    float minX = std::numeric_limits<float>::max(), maxX = std::numeric_limits<float>::lowest();
    float minY = minX, maxY = maxX;
    bool any = false;
    ForEachNode([&](TLnfData& n) {
        // Positions that are not numbers take no part in the span.
        if (!std::isfinite(n.X) || !std::isfinite(n.Y))
            return;
        any = true;
        minX = std::min(minX, n.X);
        maxX = std::max(maxX, n.X);
        minY = std::min(minY, n.Y);
        maxY = std::max(maxY, n.Y);
    });
    if (!any)
        return;
    const double spanX = static_cast<double>(maxX) - minX;
    const double spanY = static_cast<double>(maxY) - minY;
    // Positions scaled on an earlier load span the grid up to the rounding of their floats; they
    // fit, or each load would scale them again by a rounding step.
    const auto slack = [](float lo, float hi) {
        return 4.0 * std::numeric_limits<float>::epsilon() * std::max(std::fabs(lo), std::fabs(hi));
    };
    // Scaling starts as soon as one axis is too wide, and then both axes are brought to the grid's
    // size.
    if (spanX <= GridWidth + slack(minX, maxX) && spanY <= GridHeight + slack(minY, maxY))
        return;
    // A span of 200 on a grid of 100 gives the factor 2, by which positions are divided. If all
    // nodes share one column or row, that factor is 0 and nothing is scaled, as dividing by it
    // would be undefined here.
    const double fx = spanX / GridWidth;
    const double fy = spanY / GridHeight;
    if (fx == 0 || fy == 0)
        return;
    ForEachNode([fx, fy](TLnfData& n) {
        n.X = static_cast<float>(n.X / fx);
        n.Y = static_cast<float>(n.Y / fy);
        n.ViewX = static_cast<float>(static_cast<double>(n.X) * 10.0);
        n.ViewY = static_cast<float>(static_cast<double>(n.Y) * 10.0);
    });
}

// ---------------------------------------------------------------------------------------------
// Network addressing

std::vector<TLEDControl*> TLEDControlHelper::NetUnits() const
{
    std::vector<TLEDControl*> units;
    if (m_controls.empty())
        return units;
    TLEDControl* first = m_controls.front().get();
    // The first controller decides: code 19 stands for its own subs only, codes 21 to 23 for all
    // top-level controllers, anything else for no units. The pointers are borrowed and last only
    // as long as the controllers do.
    if (first->ModelCode == 19) {
        if (auto* m = dynamic_cast<TMasterControl*>(first))
            units.assign(m->Subs().begin(), m->Subs().end());
    } else if (first->ModelCode >= 21 && first->ModelCode <= 23) {
        for (const auto& c : m_controls)
            units.push_back(c.get());
    }
    return units;
}

namespace {

// Must name the same codes as NetUnits, which supplies the units for the address list.
bool AddressedModel(uint8_t code) { return code == 19 || (code >= 21 && code <= 23); }

}  // namespace

int32_t TLEDControlHelper::GetNetDeviceCount() const { return static_cast<int32_t>(NetUnits().size()); }

bool TLEDControlHelper::AllEnabled() const
{
    const auto units = NetUnits();
    // Also true when there are no network units.
    return std::all_of(units.begin(), units.end(), [](const TLEDControl* c) { return c->Enabled != 0; });
}

int32_t TLEDControlHelper::GetFirstEnabledIndex() const
{
    const auto units = NetUnits();
    for (size_t i = 0; i < units.size(); ++i)
        if (units[i]->Enabled)
            return static_cast<int32_t>(i);
    // The unit count, one past the last index, says that none is enabled.
    return static_cast<int32_t>(units.size());
}

std::unique_ptr<QStringList> TLEDControlHelper::GetIPList(const QString& baseIP) const
{
    if (m_controls.empty() || !AddressedModel(m_controls.front()->ModelCode))
        return nullptr;
    const auto units = NetUnits();
    // Disabled units still use up an address. Of three units with the middle one disabled, the
    // list holds the first address, an empty entry and the third, so an index in the list is also
    // the index of the unit.
    auto list = MakeIPList(baseIP, static_cast<int32_t>(units.size()));
    if (!list)
        return nullptr;
    bool any = false;
    for (size_t i = 0; i < units.size(); ++i) {
        if (!units[i]->Enabled)
            (*list)[static_cast<qsizetype>(i)].clear();
        any = any || !(*list)[static_cast<qsizetype>(i)].isEmpty();
    }
    if (!any)
        return nullptr;
    return list;
}

std::unique_ptr<QStringList> TLEDControlHelper::GetMasterAddressList() const
{
    if (m_controls.empty())
        return nullptr;
    // The list exists only when the first controller is a master that counts its subs from zero.
    // It has one entry per controller, empty for those that are not masters, so positions match
    // the controller indexes.
    auto* first = dynamic_cast<const TMasterControl*>(m_controls.front().get());
    if (!first || !first->SubsFromZero)
        return nullptr;
    auto list = std::make_unique<QStringList>();
    for (const auto& c : m_controls) {
        auto* m = dynamic_cast<const TMasterControl*>(c.get());
        list->append(m ? m->GetAddressText() : QString());
    }
    return list;
}

// ---------------------------------------------------------------------------------------------
// Records

void TLEDControlHelper::WriteHead(TStream& stream) const
{
    // The order of these writes is the record format and must match ReadHead step by step, height
    // before width included. A new field needs the same place in both.
    rec::TBlockWriter w;
    w.Put(CellWidth);
    w.Put(CellHeight);
    w.Put(GridHeight);
    w.Put(GridWidth);
    w.Put(Reserved);
    w.Put(ViewHeight);
    w.Put(ViewWidth);
    w.Put(DefaultColorOrder);
    w.PutWideString(m_channelPattern);
    w.Put(ChipAssigned);
    w.Put(Hdmi);
    // Text that is no address cannot be stored as one; the record then says there is none
    // rather than failing the whole save.
    int32_t address = 0;
    bool hasAddress = HasAddress != 0;
    if (hasAddress) {
        try {
            address = IPStrToInt(AddressText);
        } catch (const EConvertError&) {
            hasAddress = false;
        }
    }
    // The flag tells the reader whether four address bytes follow, so the two must agree; a flag
    // without its address would shift each field after it.
    w.Put(static_cast<uint8_t>(hasAddress ? HasAddress : 0));
    if (hasAddress)
        w.Put(address);
    w.Put(GammaR);
    w.Put(GammaG);
    w.Put(GammaB);
    w.Put(MaxR);
    w.Put(MaxG);
    w.Put(MaxB);
    w.Put(FloorR);
    w.Put(FloorG);
    w.Put(FloorB);
    w.Put(GainAll);
    RGBDatas.SaveToBlock(w);
    w.WriteSizedTo(stream);
}

void TLEDControlHelper::ReadHead(TStream& stream)
{
    int32_t size = 0;
    // With no head block the fields stay as they are.
    if (!rec::ReadValue(stream, size) || size <= 0)
        return;
    const std::vector<uint8_t> block = rec::ReadUpTo(stream, size);
    // Reading within a copy of the block keeps a short or long head from disturbing the controller
    // records behind it.
    rec::TBlockReader r(block);
    r.Get(CellWidth);
    r.Get(CellHeight);
    r.Get(GridHeight);
    r.Get(GridWidth);
    r.Get(Reserved);
    r.Get(ViewHeight);
    r.Get(ViewWidth);
    r.Get(DefaultColorOrder);
    QString pattern;
    if (!r.GetWideString(pattern))
        pattern.clear();
    // Set directly, not through SetChannelPattern, so a stored pattern that does not parse raises
    // nothing here.
    m_channelPattern = pattern;
    r.Get(ChipAssigned);
    r.Get(Hdmi);
    if (r.Get(HasAddress)) {
        int32_t address = 0;
        if (!HasAddress)
            AddressText.clear();
        else if (r.Get(address))
            AddressText = IntToIPStr(address);
    }
    r.Get(GammaR);
    r.Get(GammaG);
    r.Get(GammaB);
    r.Get(MaxR);
    r.Get(MaxG);
    r.Get(MaxB);
    r.Get(FloorR);
    r.Get(FloorG);
    r.Get(FloorB);
    // Set first, so a block that ends before this field means a gain of 1 and not the value held
    // before.
    GainAll = 1.0f;
    r.Get(GainAll);
    RGBDatas.LoadFromBlock(r);
}

void TLEDControlHelper::SaveToStream(TStream& stream) const
{
    WriteHead(stream);
    // The count goes ahead of the records because LoadFromStream uses it to know how many to
    // expect.
    rec::WriteValue(stream, GetControlCount());
    for (const auto& c : m_controls)
        c->SaveToStream(stream);
}

// Copies plain head values only; controllers, the flat list, the mappings and ChannelPatterns are
// left out. LoadFromStream uses it in both directions, so a head field missing here would be lost
// on loading.
void TLEDControlHelper::CopyHeadFrom(const TLEDControlHelper& o)
{
    CellWidth = o.CellWidth;
    CellHeight = o.CellHeight;
    GridWidth = o.GridWidth;
    GridHeight = o.GridHeight;
    Reserved = o.Reserved;
    ViewWidth = o.ViewWidth;
    ViewHeight = o.ViewHeight;
    DefaultColorOrder = o.DefaultColorOrder;
    ChipAssigned = o.ChipAssigned;
    Hdmi = o.Hdmi;
    HasAddress = o.HasAddress;
    AddressText = o.AddressText;
    GammaR = o.GammaR;
    GammaG = o.GammaG;
    GammaB = o.GammaB;
    MaxR = o.MaxR;
    MaxG = o.MaxG;
    MaxB = o.MaxB;
    FloorR = o.FloorR;
    FloorG = o.FloorG;
    FloorB = o.FloorB;
    GainAll = o.GainAll;
    m_channelPattern = o.m_channelPattern;
    m_pins = o.m_pins;
}

// An exception while reading leaves this document unchanged, because only the separate one has
// been filled by then.
void TLEDControlHelper::LoadFromStream(TStream& stream)
{
    // The head fields that a short head block does not cover keep this document's values.
    TLEDControlHelper fresh;
    fresh.CopyHeadFrom(*this);
    fresh.ChannelPatterns = ChannelPatterns;
    fresh.Clear();
    fresh.ReadHead(stream);
    int32_t count = 0;
    rec::ReadValue(stream, count);
    for (int32_t i = 1; i <= count; ++i) {
        uint8_t kind = 0;
        // A stream that ends before the promised count is no error; the controllers read so far
        // are kept.
        if (!rec::ReadValue(stream, kind))
            break;
        // A record of another kind has no length to skip by, so reading cannot go on after it.
        if (kind != ckOwnPorts && kind != ckMaster)
            throw EReadError(QStringLiteral("文件格式错误"));
        std::unique_ptr<TLEDControl> c = ReadControlRecord(stream, kind);
        if (!c)
            break;
        // Names follow the position in the file, counted from 1.
        c->Name = QStringLiteral("C%1").arg(i);
        // Added without AddControl, so no callback is left pointing at the temporary document.
        fresh.m_controls.push_back(std::move(c));
    }

    // Success: take the new contents; every controller now reports to this document.
    m_allComs.clear();
    // This frees the old controllers, which is why the flat list was emptied just before.
    m_controls = std::move(fresh.m_controls);
    fresh.m_allComs.clear();
    CopyHeadFrom(fresh);
    std::swap(RGBDatas, fresh.RGBDatas);
    for (const auto& c : m_controls)
        Hook(c.get());
    // Must come before the fitting, which reaches the nodes only through the flat list.
    RebuildComList();
    FitNodesIntoGrid();
}
