/*
 * Models LED controllers as a tree: controllers that hold their own ports, and masters that own
 * sub-controllers. A setting is stored at the controller it is applied to and handed on from
 * there, sub-controllers receiving it through their own setters so that it travels further down.
 * Records are a kind byte, a version and a sized body, followed by the ports or sub-controllers;
 * the kind has to be consumed before an object loads itself, since it decides which class to
 * create. A master's owning list is the source for its pointer view and its flat port list, which
 * have to be rebuilt in that order after a change. The helpers at the end do arithmetic on IPv4
 * addresses.
 */
#include "VrLEDChipControls.h"

#include <algorithm>

#include "ResourceStrings.h"
#include "VrLEDChipUnit.h"

using namespace glimora;

namespace {

// Shared empty lists that the base class returns by reference, so callers can loop over ports or
// sub-controllers without a null test.
const TComList kNoComs;
const std::vector<TSDFenControl*> kNoSubs;

// Codes 26, 27, 29 and 30 take one chip code whatever their size.
bool SingleBlockModel(uint8_t code) { return code == 26 || code == 27 || code == 29 || code == 30; }

}  // namespace

// Gives port count and pixels per port. Master codes and unlisted codes give {0, 0}, so a
// controller switched to one of them asks for no ports.
TModelLayout ModelLayout(uint8_t code)
{
    switch (code) {
    case 1: case 13: return {1, 2048};
    case 2: case 18: return {1, 1024};
    case 3: case 11: return {4, 512};
    case 4: case 12: return {2, 1024};
    case 5: case 16: return {4, 1024};
    case 6: case 17: case 22: case 27: return {8, 1024};
    case 7: return {12, 1024};
    case 14: case 15: case 20: case 21: case 26: case 29: return {8, 512};
    case 23: case 30: return {16, 512};
    default: return {0, 0};
    }
}

bool IsMasterModel(uint8_t code)
{
    return code == 8 || code == 9 || code == 10 || code == 19 || code == 25 || code == 28;
}

// Code 5 gives "GV-05 4x1024", while master codes get a name in place of the layout. Codes outside
// 1 to 30, and 24, give an empty text, on which UpdateDisplayName keeps the previous designation.
QString ModelDesignation(uint8_t code)
{
    if (code < 1 || code > 30 || code == 24)
        return QString();
    QString text = QStringLiteral("GV-%1").arg(code, 2, 10, QLatin1Char('0'));
    switch (code) {
    case 8: return text + QStringLiteral(" Alder");
    case 25: return text + QStringLiteral(" Aspen");
    case 28: return text + QStringLiteral(" Larch");
    case 9: case 10: case 19: return text + QStringLiteral(" Birch");
    default: break;
    }
    TModelLayout l = ModelLayout(code);
    text += QStringLiteral(" %1x%2").arg(l.PortCount).arg(l.PixelsPerPort);
    if (code == TSDSpruceControl::Model)
        text += QStringLiteral(" Spruce");
    return text;
}

// ---------------------------------------------------------------------------------------------
// TLEDControl

TLEDControl::TLEDControl() = default;
TLEDControl::~TLEDControl() = default;

void TLEDControl::SetModel(uint8_t code)
{
    ModelCode = code;
    UpdateDisplayName();
}

// Builds the text from left to right. Code 5 with no chip, order 2 and white mode 4 becomes "GV-05
// 4x1024", the letters of order 2, then "3".
void TLEDControl::UpdateDisplayName()
{
    QString designation = ModelDesignation(ModelCode);
    if (!designation.isEmpty())
        m_designation = designation;
    QString text = m_designation;
    if (ChipKey != 0 && ShowChipName) {
        QString chip;
        GetChipNameByKey(ChipKey, chip);
        text += QStringLiteral("  ") + chip;
    }
    if (ColorOrder >= 1 && ColorOrder <= 6)
        text += QLatin1Char(' ') + ColorOrderLetters(ColorOrder);
    // Widened before adding 1, so that an order read from a file as the largest int32 does not
    // overflow.
    if (WhiteMode == 4)
        text += QLatin1Char(' ') + QString::number(static_cast<int64_t>(ColorOrder) + 1);
    DisplayName = text;
}

// Field order and widths are the stored format and must match ReadBody. A master puts its address
// fields directly behind these, so a field added at the end here would shift them in master
// records.
void TLEDControl::WriteBody(rec::TBlockWriter& w) const
{
    w.Put(static_cast<uint16_t>(ModelCode));
    w.Put(ColorOrder);
    w.Put(Invert);
    w.Put(ChipIndex);
    w.Put(HasPins);
    if (HasPins)
        w.PutIntArray(Pins);
    w.Put(ChipKey);
    w.Put(Expanded);
    w.Put(ShowChipName);
    w.Put(WhiteMode);
    w.Put(CopyMode);
    w.Put(Option);
}

// For a version other than 1 only the link state is reset and the fields keep their values. The
// stream stays aligned, because the caller has already taken the whole block from it.
void TLEDControl::ReadBody(rec::TBlockReader& r)
{
    LinkState = 0;
    if (Version != 1)
        return;
    uint16_t model = 0;
    if (r.Get(model))
        ModelCode = static_cast<uint8_t>(model);
    r.Get(ColorOrder);
    r.Get(Invert);
    r.Get(ChipIndex);
    if (r.Get(HasPins)) {
        // Reading into a local list means that a flag of 0, or a count the block cannot hold,
        // replaces the old pins with an empty list instead of leaving them.
        TPinofArray pins;
        if (HasPins && !r.GetIntArray(pins))
            pins.clear();
        Pins = std::move(pins);
    }
    r.Get(ChipKey);
    r.Get(Expanded);
    r.Get(ShowChipName);
    r.Get(WhiteMode);
    r.Get(CopyMode);
    r.Get(Option);
}

void TLEDControl::SetExpanded(uint8_t value) { Expanded = value; }

const TComList& TLEDControl::OwnComs() const { return kNoComs; }

const std::vector<TSDFenControl*>& TLEDControl::SubControls() const { return kNoSubs; }

template <typename T, typename V>
void TLEDControl::SetOnOwnComs(T TCom::*Field, V Value)
{
    // OwnComs rather than GetComs: a master's GetComs lists the ports of its sub-controllers, and
    // those get the value through the sub-controllers' setters.
    for (TCom* c : OwnComs())
        c->*Field = Value;
}

// Calls the setter of each sub-controller instead of writing its field, so the value reaches that
// one's ports as well. V is deduced from the setter alone; for SetPins it is a const reference,
// which the plain argument would contradict.
template <typename V>
void TLEDControl::PassToSubs(void (TLEDControl::*Setter)(V), std::type_identity_t<V> Value)
{
    for (TLEDControl* s : SubControls())
        (s->*Setter)(Value);
}

// Stores the value here, then in the ports held here, then passes it to the sub-controllers. A
// null Port means that ports do not take this setting from here; the type_identity wrapper is what
// allows a bare nullptr in that place.
template <typename T>
void TLEDControl::PassDown(T TLEDControl::*Own, std::type_identity_t<T TCom::*> Port, void (TLEDControl::*Setter)(T),
                           std::type_identity_t<T> Value)
{
    this->*Own = Value;
    if (Port)
        SetOnOwnComs(Port, Value);
    PassToSubs(Setter, Value);
}

// The base has no pixel data of its own, so the output is that of its sub-controllers, one after
// another in list order.
void TLEDControl::WriteFrame(const TFrameData& frame, TStream& stream)
{
    for (TSDFenControl* s : SubControls())
        s->WriteFrame(frame, stream);
}

void TLEDControl::WriteLayers(const TArrayofFrameData& frames, const TArrayofPixelRGBType& types, TStream& stream)
{
    for (TSDFenControl* s : SubControls())
        s->WriteLayers(frames, types, stream);
}

TCom* TLEDControl::GetSelectedCom() const { return nullptr; }

void TLEDControl::ClearComSelection()
{
    for (TSDFenControl* s : SubControls())
        s->ClearComSelection();
}

void TLEDControl::FreeBuffers()
{
    for (TSDFenControl* s : SubControls())
        s->FreeBuffers();
}

const TComList& TLEDControl::GetComs() const { return kNoComs; }

// Takes the whole claimed block off the stream, as far as it is there, however many of its fields
// ReadBody knows; the data after it is then found in the right place. A size of 0 or less leaves
// nothing pending, and LoadBase then skips ReadBody.
void TLEDControl::ReadPendingData(TStream& stream)
{
    FreePendingData();
    int32_t size = 0;
    if (!rec::ReadValue(stream, size) || size <= 0)
        return;
    m_pending = rec::ReadUpTo(stream, size);
    m_hasPending = true;
}

void TLEDControl::FreePendingData()
{
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(m_pending);
    m_hasPending = false;
}

// Starts at the version, since the kind byte was needed earlier to choose the class. Only a
// missing version is a failure; a missing or short body leaves the uncovered fields at their
// values.
bool TLEDControl::LoadBase(TStream& stream)
{
    if (!rec::ReadValue(stream, Version))
        return false;
    ReadPendingData(stream);
    if (m_hasPending) {
        rec::TBlockReader r(m_pending);
        ReadBody(r);
        FreePendingData();
    }
    UpdateDisplayName();
    return true;
}

void TLEDControl::SaveBase(TStream& stream) const
{
    rec::WriteValue(stream, Kind);
    rec::WriteValue(stream, Version);
    rec::TBlockWriter body;
    WriteBody(body);
    body.WriteSizedTo(stream);
}

bool TLEDControl::LoadFromStream(TStream& stream) { return LoadBase(stream); }

void TLEDControl::SaveToStream(TStream& stream) const { SaveBase(stream); }

// Writes one byte per block, each the low 8 bits of the same chip code. For example, 8 ports of
// 1024 pixels are 8192 pixels, so a model without the single-block rule writes 4 bytes.
void TLEDControl::WriteChipCodes(TStream& stream) const
{
    const int32_t blocks = GetBlockCount();
    const std::vector<uint8_t> bytes(static_cast<size_t>(blocks), static_cast<uint8_t>(GetChipCode()));
    stream.WriteBuffer(bytes.data(), blocks);
}

// A setting goes to the controller, the ports it holds and its sub-controllers (PassDown).
void TLEDControl::SetColorOrder(int32_t value)
{
    PassDown(&TLEDControl::ColorOrder, &TCom::ColorOrder, &TLEDControl::SetColorOrder, value);
    UpdateDisplayName();
}

void TLEDControl::SetInvert(uint8_t value) { PassDown(&TLEDControl::Invert, &TCom::Invert, &TLEDControl::SetInvert, value); }
void TLEDControl::SetGamma(uint8_t value) { PassDown(&TLEDControl::Gamma, &TCom::Gamma, &TLEDControl::SetGamma, value); }
void TLEDControl::SetCopyMode(uint8_t value) { PassDown(&TLEDControl::CopyMode, &TCom::CopyMode, &TLEDControl::SetCopyMode, value); }
void TLEDControl::SetWhiteMode(uint8_t value) { PassDown(&TLEDControl::WhiteMode, &TCom::WhiteMode, &TLEDControl::SetWhiteMode, value); }
void TLEDControl::SetOption(uint8_t value) { PassDown(&TLEDControl::Option, &TCom::Option, &TLEDControl::SetOption, value); }

// A stand-alone controller's ports keep their own chip; a sub-controller hands it to them.
void TLEDControl::SetChipIndex(int32_t value) { PassDown(&TLEDControl::ChipIndex, nullptr, &TLEDControl::SetChipIndex, value); }

void TLEDControl::SetChipKey(int64_t key)
{
    PassDown(&TLEDControl::ChipKey, nullptr, &TLEDControl::SetChipKey, key);
    UpdateDisplayName();
}

// Ports have no chip-name flag, and keep their own Enabled.
void TLEDControl::SetShowChipName(uint8_t value) { PassDown(&TLEDControl::ShowChipName, nullptr, &TLEDControl::SetShowChipName, value); }
void TLEDControl::SetEnabled(uint8_t value) { PassDown(&TLEDControl::Enabled, nullptr, &TLEDControl::SetEnabled, value); }

// Ports take pins through a method and the flag has to follow the list, so PassDown does not fit.
// An empty list clears HasPins, and WriteBody then stores no array.
void TLEDControl::SetPins(const TPinofArray& pins)
{
    Pins = pins;
    HasPins = pins.empty() ? 0 : 1;
    for (TCom* c : OwnComs())
        c->SetPins(pins);
    PassToSubs(&TLEDControl::SetPins, pins);
}

void TLEDControl::SetPixelsPerPort(int32_t n) { PassToSubs(&TLEDControl::SetPixelsPerPort, n); }

bool TLEDControl::HasChip() const { return ChipKey != 0; }
bool TLEDControl::HasColorOrder() const { return ColorOrder != 0; }

void TLEDControl::SnapNodes(float stepX, float stepY)
{
    for (TCom* c : OwnComs())
        c->SnapNodes(stepX, stepY);
    for (TSDFenControl* s : SubControls())
        s->SnapNodes(stepX, stepY);
}

void TLEDControl::RenumberComs()
{
    for (TSDFenControl* s : SubControls())
        s->RenumberComs();
}

void TLEDControl::DoChange()
{
    if (OnChange)
        OnChange(this);
}

QString TLEDControl::GetCaptionText() const
{
    if (WhiteMode == 4)
        // One arg call: a chained one would read a "%1" in a chip name as a placeholder.
        return QStringLiteral("%1 (D %2)").arg(DisplayName, QString::number((ColorOrder & 15) + 1));
    return DisplayName;
}

// Counts full blocks of 2048 pixels, rounded down but at least 1: 12 ports of 1024 give 6, and
// 3000 pixels give 1.
int32_t TLEDControl::GetBlockCount() const
{
    if (SingleBlockModel(ModelCode))
        return 1;
    int64_t pixels = 0;
    for (const TCom* c : GetComs())
        pixels += c->PixelCount;
    // Pixel counts come from files; a negative sum must not turn into a negative byte count.
    int64_t blocks = pixels / 2048;
    return blocks < 1 ? 1 : static_cast<int32_t>(std::min<int64_t>(blocks, INT32_MAX));
}

int32_t TLEDControl::GetDefaultChipCode() const { return ::GetDefaultChipCode(ChipIndex); }

int32_t TLEDControl::GetChipCode() const { return ::GetChipCode(ChipKey, ChipIndex); }

// ---------------------------------------------------------------------------------------------
// TCustomSDControl

TCustomSDControl::TCustomSDControl() : m_coms(std::make_unique<TComs>()) { Kind = ckOwnPorts; }

// Each call goes on to build the ports for the code's layout, even when the code is unchanged.
// Code that only relabels the model, such as SetPixelsPerPort, assigns ModelCode directly instead.
void TCustomSDControl::SetModel(uint8_t code)
{
    TLEDControl::SetModel(code);
    TModelLayout l = ModelLayout(code);
    m_coms->Build(l.PortCount, l.PixelsPerPort, this);
}

// Samples all ports before the first byte is written. The trailer must follow the bytes of the
// last port, as it does in WriteLayers, which samples and writes port by port.
void TCustomSDControl::WriteFrame(const TFrameData& frame, TStream& stream)
{
    m_coms->SampleFrame(frame);
    m_coms->WriteBytes(stream);
    WriteTrailer(stream);
}

void TCustomSDControl::WriteLayers(const TArrayofFrameData& frames, const TArrayofPixelRGBType& types,
                                   TStream& stream)
{
    ForEachCom([&](TCom& c) {
        c.SampleLayers(frames, types);
        c.WriteBytes(stream);
    });
    WriteTrailer(stream);
}

TCom* TCustomSDControl::GetSelectedCom() const
{
    for (TCom* c : m_coms->Items())
        if (c->Selected)
            return c;
    return nullptr;
}

void TCustomSDControl::ClearComSelection() { m_coms->ClearSelection(); }

void TCustomSDControl::FreeBuffers() { m_coms->FreeBuffers(); }

const TComList& TCustomSDControl::GetComs() const { return m_coms->Items(); }

const TComList& TCustomSDControl::OwnComs() const { return m_coms->Items(); }

// Ports are appended to the list, not exchanged for it, so this expects a freshly made object. The
// stored PortCount and the number of port records are separate values; either stays 0 when the
// stream ends before it, and the load still succeeds. Captions and owners are set from the
// position here.
bool TCustomSDControl::LoadFromStream(TStream& stream)
{
    if (!LoadBase(stream))
        return false;
    int32_t portCount = 0;
    rec::ReadValue(stream, portCount);
    m_coms->PortCount = portCount;
    int32_t ports = 0;
    rec::ReadValue(stream, ports);
    // Ports are taken while the stream still holds them, whatever the count claims.
    for (int32_t i = 1; i <= ports; ++i) {
        auto com = TCom::Create();
        if (!com->LoadFromStream(stream))
            break;
        com->Caption = glimora::ResString(rs::SPort) + QString::number(i);
        com->Owner = this;
        m_coms->Add(std::move(com));
    }
    return true;
}

void TCustomSDControl::SaveToStream(TStream& stream) const
{
    SaveBase(stream);
    rec::WriteValue(stream, m_coms->PortCount);
    rec::WriteValue(stream, m_coms->Count());
    for (TCom* c : m_coms->Items())
        c->SaveToStream(stream);
}

// Models come in pairs with equal port counts that differ in pixels per port. With 800 pixels,
// code 3 (4x512) becomes 5 (4x1024); with 512, code 16 goes back to 11. Codes outside the pairs
// stay as they are. The code is assigned without SetModel, which would build the ports anew
// instead of resizing them.
void TCustomSDControl::SetPixelsPerPort(int32_t n)
{
    m_coms->PixelsPerPort = n;
    static constexpr std::pair<uint8_t, uint8_t> kGrow[] = {{3, 5}, {11, 16}, {14, 6}, {15, 17}};
    for (auto [small, large] : kGrow) {
        if (n > 512 && ModelCode == small) {
            ModelCode = large;
            break;
        }
        if (n <= 512 && ModelCode == large) {
            ModelCode = small;
            break;
        }
    }
    UpdateDisplayName();
    ForEachCom([&](TCom& c) { c.SetPixelCount(n); });
}

void TCustomSDControl::RenumberComs()
{
    int32_t i = 0;
    ForEachCom([&](TCom& c) { c.Caption = glimora::ResString(rs::SPort) + QString::number(++i); });
}

// Rounds a request up to a layout that can be built: 3 ports of 700 pixels become 4 ports of 1024,
// which is code 5, or 16 with alt. Requests outside 1 to 8 ports or 1 to 1024 pixels change
// nothing.
void TCustomSDControl::SetLayout(int32_t portCount, int32_t pixelsPerPort, bool alt)
{
    int32_t portSlots = 0;
    if (portCount == 1)
        portSlots = 1;
    else if (portCount >= 2 && portCount <= 4)
        portSlots = 4;
    else if (portCount >= 5 && portCount <= 8)
        portSlots = 8;
    int32_t size = 0;
    if (pixelsPerPort >= 1 && pixelsPerPort <= 512)
        size = 512;
    else if (pixelsPerPort >= 513 && pixelsPerPort <= 1024)
        size = 1024;
    if (!portSlots || !size)
        return;
    // One port of 512 has no model code: the code stays, the port is still built.
    if (size == 512 && portSlots == 4)
        ModelCode = 11;
    else if (size == 512 && portSlots == 8)
        ModelCode = 15;
    else if (size == 1024 && portSlots == 1)
        ModelCode = 2;
    else if (size == 1024 && portSlots == 4)
        ModelCode = alt ? 16 : 5;
    else if (size == 1024 && portSlots == 8)
        ModelCode = 6;
    UpdateDisplayName();
    m_coms->Build(portSlots, size, this);
}

// ---------------------------------------------------------------------------------------------
// TSDSpruceControl, TSDFenControl

TSDSpruceControl::TSDSpruceControl() : m_trailer(TrailerSize, 0) {}

// The ports move over with the base, but their Owner still points at the object they were read
// into, which may be destroyed right afterwards, so each is pointed at this one.
TSDSpruceControl::TSDSpruceControl(TSDControl&& read) : TSDControl(std::move(read)), m_trailer(TrailerSize, 0)
{
    for (TCom* c : GetComs())
        c->Owner = this;
}

void TSDSpruceControl::WriteTrailer(TStream& stream) const
{
    stream.WriteBuffer(m_trailer.data(), static_cast<int64_t>(m_trailer.size()));
}

// The base setter hands the chip to no ports, so the sub-controller writes it into its own
// afterwards; SetChipKey does the same.
void TSDFenControl::SetChipIndex(int32_t value)
{
    TCustomSDControl::SetChipIndex(value);
    SetOnOwnComs(&TCom::ChipIndex, value);
}

void TSDFenControl::SetChipKey(int64_t key)
{
    TCustomSDControl::SetChipKey(key);
    SetOnOwnComs(&TCom::ChipKey, key);
}

// Moves ownership between masters: the old one lets go without deleting, and the new one takes the
// pointer into its owning list. The early return matters, because appending to the same master
// again would give one object two owners. After a null master, nobody in the tree owns the object
// and the caller has to.
void TSDFenControl::SetMaster(TMasterControl* master)
{
    if (master == Master)
        return;
    TMasterControl* old = Master;
    Master = master;
    if (old)
        old->ReleaseSub(this);
    if (master)
        master->AppendSub(this);
}

// Zero-based position in the master's list, or -1 when there is no master or the list does not
// hold this object.
int32_t TSDFenControl::GetIndex() const
{
    if (!Master)
        return -1;
    const auto& subs = Master->Subs();
    auto it = std::find(subs.begin(), subs.end(), this);
    return it == subs.end() ? -1 : static_cast<int32_t>(it - subs.begin());
}

// ---------------------------------------------------------------------------------------------
// TMasterControl

TMasterControl::TMasterControl()
{
    Kind = ckMaster;
    Version = 1;
    Enabled = 0;
    Expanded = 0;
}

TMasterControl::~TMasterControl()
{
    // The subs go first, without telling anyone: the document may already be half gone.
    OnChange = nullptr;
    m_subView.clear();
    m_allComs.clear();
    m_subs.clear();
}

TSDFenControl* TMasterControl::Sub(int32_t index) const
{
    if (index < 0 || index >= SubCount())
        return nullptr;
    return m_subView[static_cast<size_t>(index)];
}

// m_subs owns the objects, and m_subView repeats them as plain pointers in the same order. Run
// this after every change to m_subs and before RebuildComList, which walks the view.
void TMasterControl::SyncSubView()
{
    m_subView.clear();
    for (auto& s : m_subs)
        m_subView.push_back(s.get());
}

// Takes ownership of sub but does not set its Master; SetMaster has done that before calling.
void TMasterControl::AppendSub(TSDFenControl* sub)
{
    m_subs.emplace_back(sub);
    SyncSubView();
    RebuildComList();
}

TSDFenControl* TMasterControl::ReleaseSub(TSDFenControl* sub)
{
    for (auto it = m_subs.begin(); it != m_subs.end(); ++it) {
        if (it->get() == sub) {
            // Gives up ownership first, since erasing the entry would otherwise delete the object
            // that is about to be returned.
            it->release();
            m_subs.erase(it);
            SyncSubView();
            RebuildComList();
            return sub;
        }
    }
    return nullptr;
}

void TMasterControl::RemoveSubControl(TSDFenControl* sub)
{
    // Deletes only what was in this master's list, so a sub-controller that belongs elsewhere is
    // left alone.
    if (ReleaseSub(sub))
        delete sub;
}

void TMasterControl::SetModel(uint8_t code)
{
    TLEDControl::SetModel(code);
    if (code == 8)
        Number = 33;
    else if (code == 9 || code == 10)
        Number = 20;
}

void TMasterControl::UpdateDisplayName()
{
    TLEDControl::UpdateDisplayName();
    if (HasAddress)
        DisplayName = QStringLiteral("%1 [%2]").arg(DisplayName, IntToIPStr(Address));
}

void TMasterControl::WriteBody(rec::TBlockWriter& w) const
{
    TLEDControl::WriteBody(w);
    w.Put(HasAddress);
    w.Put(Address);
}

void TMasterControl::ReadBody(rec::TBlockReader& r)
{
    TLEDControl::ReadBody(r);
    if (Version != 1)
        return;
    r.Get(HasAddress);
    r.Get(Address);
}

void TMasterControl::SetExpanded(uint8_t value)
{
    if (value == Expanded)
        return;
    Expanded = value;
    for (TSDFenControl* s : m_subView)
        s->SetExpanded(value);
}

const TComList& TMasterControl::GetComs() const { return m_allComs; }

bool TMasterControl::LoadFromStream(TStream& stream)
{
    if (!LoadBase(stream))
        return false;
    // Derived from the model just read, as it is not part of the stored record.
    SubsFromZero = ModelCode == 8 ? 1 : 0;
    rec::ReadValue(stream, Number);
    int32_t count = 0;
    rec::ReadValue(stream, count);
    for (int32_t i = 1; i <= count; ++i) {
        uint8_t kind = 0;
        // SaveBase puts a kind byte in front of each sub-controller. It must be consumed here
        // because loading starts at the version, but its value selects nothing.
        if (!rec::ReadValue(stream, kind))
            break;
        auto sub = std::make_unique<TSDFenControl>();
        sub->Name = QString::number(i);
        if (!sub->LoadFromStream(stream))
            break;
        // Assigned directly, because SetMaster would append the object to the owning list a second
        // time. If a sub-controller fails to load, the loop ends, that one is discarded and the
        // earlier ones stay.
        sub->Master = this;
        m_subs.push_back(std::move(sub));
    }
    SyncSubView();
    RebuildComList();
    return true;
}

void TMasterControl::SaveToStream(TStream& stream) const
{
    SaveBase(stream);
    rec::WriteValue(stream, Number);
    rec::WriteValue(stream, SubCount());
    for (TSDFenControl* s : m_subView)
        s->SaveToStream(stream);
}

void TMasterControl::WriteChipCodes(TStream& stream) const
{
    for (TSDFenControl* s : m_subView)
        s->WriteChipCodes(stream);
}

// Asks the sub-controllers and ignores the master's own key. all_of is true for an empty list, so
// a master without sub-controllers counts as having a chip; HasColorOrder behaves alike.
bool TMasterControl::HasChip() const
{
    return std::all_of(m_subView.begin(), m_subView.end(), [](const TSDFenControl* s) { return s->HasChip(); });
}

bool TMasterControl::HasColorOrder() const
{
    return std::all_of(m_subView.begin(), m_subView.end(),
                       [](const TSDFenControl* s) { return s->HasColorOrder(); });
}

// Only remembers the two numbers; existing sub-controllers keep their layout.
void TMasterControl::SetSubLayout(int32_t portCount, int32_t pixelsPerPort)
{
    SubPortCount = portCount;
    SubPixelsPerPort = pixelsPerPort;
}

// Address 0 stands for "no address": it clears the flag and takes the bracketed address off the
// display name.
void TMasterControl::SetAddress(int32_t addr)
{
    Address = addr;
    HasAddress = addr != 0 ? 1 : 0;
    UpdateDisplayName();
}

QString TMasterControl::GetAddressText() const { return HasAddress ? IntToIPStr(Address) : QString(); }

// Takes ownership of newSub and puts it in front of before. It returns false, with nothing
// changed, when either pointer is null, both are the same, or before is not in this master's list.
bool TMasterControl::InsertSubControl(TSDFenControl* before, TSDFenControl* newSub)
{
    if (!before || !newSub || newSub == before)
        return false;
    auto it = std::find(m_subView.begin(), m_subView.end(), before);
    if (it == m_subView.end())
        return false;
    size_t index = static_cast<size_t>(it - m_subView.begin());
    if (newSub->Master && newSub->Master != this) {
        // The other master has to release the object first, or two owning lists would hold it. The
        // index found above stays valid, since this list has not changed.
        newSub->Master->ReleaseSub(newSub);
    } else if (newSub->Master == this) {
        // Moving within this master: take it out first, then find Before again.
        ReleaseSub(newSub);
        // With A, B, C and A moving before C, C stood at 2 and stands at 1 once A is out.
        // Inserting at 1 gives B, A, C, while the old index would put A behind C.
        index = static_cast<size_t>(std::find(m_subView.begin(), m_subView.end(), before) - m_subView.begin());
    }
    newSub->Master = this;
    m_subs.insert(m_subs.begin() + static_cast<std::ptrdiff_t>(index), std::unique_ptr<TSDFenControl>(newSub));
    SyncSubView();
    RebuildComList();
    return true;
}

void TMasterControl::ExchangeSubControls(TSDFenControl* a, TSDFenControl* b)
{
    auto ia = std::find(m_subView.begin(), m_subView.end(), a);
    auto ib = std::find(m_subView.begin(), m_subView.end(), b);
    if (a && b && ia != m_subView.end() && ib != m_subView.end()) {
        // Swaps the owning pointers between their slots, so no object changes owner or address.
        std::swap(m_subs[static_cast<size_t>(ia - m_subView.begin())], m_subs[static_cast<size_t>(ib - m_subView.begin())]);
        SyncSubView();
    }
    // Runs even when nothing was swapped, so OnChange fires in that case too.
    RebuildComList();
}

bool TMasterControl::IsFirstSubControl(const TSDFenControl* sub) const
{
    return !m_subView.empty() && m_subView.front() == sub;
}

// Joins the ports of all sub-controllers in list order. It ends with DoChange, so adding,
// releasing, moving or loading sub-controllers notifies the listener without a separate call.
void TMasterControl::RebuildComList()
{
    m_allComs.clear();
    for (TSDFenControl* s : m_subView)
        AppendComs(m_allComs, s->GetComs());
    DoChange();
}

// ---------------------------------------------------------------------------------------------

bool IsNetworkMaster(const TLEDControl* control)
{
    if (!control)
        return false;
    return control->ModelCode == 8 || control->ModelCode == 25 || control->ModelCode == 28;
}

std::unique_ptr<TLEDControl> ReadControlRecord(TStream& stream, uint8_t kind)
{
    if (kind == ckMaster) {
        auto master = std::make_unique<TMasterControl>();
        if (!master->LoadFromStream(stream))
            return nullptr;
        return master;
    }
    if (kind != ckOwnPorts)
        return nullptr;
    // Both kinds of stand-alone controller share one kind byte, and the model is known only after
    // the body is read. The record is therefore loaded into a plain object, whose contents move
    // into the special class when the code asks for it.
    auto sd = std::make_unique<TSDControl>();
    if (!sd->LoadFromStream(stream))
        return nullptr;
    if (sd->ModelCode == TSDSpruceControl::Model)
        return std::make_unique<TSDSpruceControl>(std::move(*sd));
    return sd;
}

namespace {

// The four parts of a dotted address, blanks dropped; false unless there are exactly four.
bool SplitAddress(const QString& text, int32_t parts[4])
{
    // Empty parts are kept by split: "1.2.3" has three parts and returns false, whereas "1..2.3"
    // has four and throws on the empty one.
    QStringList list = text.split(QLatin1Char('.'));
    if (list.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        QString part = list[i];
        part.remove(QLatin1Char(' '));
        part.remove(QLatin1Char('\t'));
        bool ok = false;
        int value = part.toInt(&ok, 10);
        // An out-of-range part is refused rather than cut to 8 bits: "-1" would otherwise
        // become 255 and a typing error the broadcast address.
        if (!ok || value < 0 || value > 255)
            throw EConvertError(QStringLiteral("'%1' is not a valid address part").arg(list[i]));
        parts[i] = value;
    }
    return true;
}

// Converts between the stored form, with the first address part in the low byte, and a plain
// number in which the last part counts lowest.
uint32_t SwapBytes(uint32_t v) { return ((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24); }

}  // namespace

int32_t IPStrToInt(const QString& text)
{
    int32_t p[4];
    if (!SplitAddress(text, p))
        return 0;
    uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
                 (static_cast<uint32_t>(p[3]) << 24);
    return static_cast<int32_t>(v);
}

QString IntToIPStr(int32_t value)
{
    // Unsigned, because shifting a negative value right would give a negative last part for
    // addresses ending above 127.
    uint32_t v = static_cast<uint32_t>(value);
    return QStringLiteral("%1.%2.%3.%4").arg(v & 0xFF).arg((v >> 8) & 0xFF).arg((v >> 16) & 0xFF).arg(v >> 24);
}

QString IncIPStr(const QString& text, int32_t offset)
{
    uint32_t host = SwapBytes(static_cast<uint32_t>(IPStrToInt(text)));
    host += static_cast<uint32_t>(offset);
    return IntToIPStr(static_cast<int32_t>(SwapBytes(host)));
}

// Lists count consecutive addresses from baseIP upwards. Unlike IPStrToInt, it turns any unusable
// base into a null result instead of an exception; a count of 0 or less gives an empty list.
std::unique_ptr<QStringList> MakeIPList(const QString& baseIP, int32_t count)
{
    int32_t p[4];
    try {
        if (!SplitAddress(baseIP, p))
            return nullptr;
    } catch (const EConvertError&) {
        return nullptr;
    }
    auto list = std::make_unique<QStringList>();
    // Kept in 64 bits, so that a sum past the last address shows up as larger than 32 bits instead
    // of wrapping to 0.0.0.0.
    const uint64_t first = (static_cast<uint64_t>(p[0]) << 24) | (static_cast<uint64_t>(p[1]) << 16) |
                           (static_cast<uint64_t>(p[2]) << 8) | static_cast<uint64_t>(p[3]);
    for (int32_t i = 0; i < count; ++i) {
        uint64_t a = first + static_cast<uint64_t>(i);
        // Past 255.255.255.255 there is no address to give.
        if (a > 0xFFFFFFFFull) {
            // The empty entry keeps the list at count items, so entry i still belongs to offset i.
            list->append(QString());
            continue;
        }
        list->append(QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xFF).arg((a >> 8) & 0xFF).arg(a & 0xFF));
    }
    return list;
}
