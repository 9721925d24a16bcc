// Which controllers the editor builds: the family, port format and port size mode of the frame
// turn into model codes, masters and their addresses; new layouts, whole-document conversions and
// the add, insert and delete commands of the controller tree.
#include <QTimer>
#include <algorithm>

#include "Line.h"
#include "ResourceStrings.h"

namespace {

// MasterCodeOf returns these codes, and they do more than fill SetModel: later comparisons against
// them choose the port layout, the addressing and the block limit of a master.
constexpr uint8_t kAlderMaster = 8;
constexpr uint8_t kCedarMaster = 19;
constexpr uint8_t kAspenMaster = 25;
constexpr uint8_t kLarchMaster = 28;
// Every Alder master that AddController opens starts with a unit of this code, whatever code the
// size mode and port format asked for.
constexpr uint8_t kAlderFirstSub = 11;
// A master of the Alder family addresses at most this many 2048-pixel blocks.
constexpr int32_t kAlderMaxBlocks = 33;
// WaitForReply checks for a reply once per slice and rounds its timeout up to whole slices.
constexpr int32_t kReplySliceMs = 20;

const QString SConversionShort = QStringLiteral("新控制器的端口不够，转换已取消");

// Families that put their units into a master of this code; 0 for the stand-alone ones.
uint8_t MasterCodeOf(int32_t family)
{
    switch (family) {
    case 1: case 2: return kAlderMaster;
    case 5: case 6: return kCedarMaster;
    case 8: return kAspenMaster;
    case 9: case 10: return kLarchMaster;
    default: return 0;
    }
}

// Families that always start a fresh master instead of filling the current one.
bool AlwaysFreshMaster(int32_t family) { return family == 1 || family == 6 || family == 10; }

// The family the add button uses: a fresh master where the family fills the current one.
int32_t FreshMasterFamily(int32_t family)
{
    // Each pair shares its rows in UnitModelCode, so 2 and 1 build the same units; only
    // AlwaysFreshMaster tells them apart.
    switch (family) {
    case 2: return 1;
    case 5: return 6;
    case 9: return 10;
    default: return family;
    }
}

// Ports of the masters' sub-controllers, by family, format and size mode.
void SubLayoutOf(int32_t family, int32_t portFormat, int32_t sizeMode, int32_t& ports, int32_t& pixels)
{
    // Alder masters have no case below and keep this 4 x 512 layout in every size mode.
    ports = 4;
    pixels = 512;
    switch (MasterCodeOf(family)) {
    case kCedarMaster:
        // Mode 0 gives 8 x 512, mode 1 gives 8 x 1024 and mode 2 gives 16 x 512, so more ports and
        // more pixels never come together.
        ports = sizeMode == 2 ? 16 : 8;
        pixels = sizeMode == 1 ? 1024 : 512;
        break;
    case kAspenMaster:
        ports = 8;
        pixels = sizeMode == 1 ? 1024 : 512;
        break;
    case kLarchMaster:
        // Only the format counts here; the size mode is ignored, just as the rows for families 9
        // and 10 repeat one code for all three modes.
        ports = portFormat == 2 ? 16 : 8;
        break;
    default: break;
    }
}

// The unit's place in messages: "控制器c-端口p" or "主控c-分控s-端口p".
QString PortPlace(int32_t controller, const TMasterControl* master, int32_t sub, int32_t port)
{
    // The controller and port arrive counted from one, but sub is an index from zero. Index 0
    // therefore reads as 0 on a master numbered from zero and as 1 on the others. Without a
    // master, sub is unused.
    if (!master)
        return glimora::ResString(rs::SPortPlace).arg(controller).arg(port);
    return glimora::ResString(rs::SMasterPortPlace).arg(controller).arg(sub + (master->SubsFromZero ? 0 : 1)).arg(port);
}

// The first port of the document that holds more than 512 points, named as the messages name it;
// empty when there is none.
QString FirstPortOver512(const TLEDControlHelper& doc)
{
    // The walk goes by controller and unit instead of the document's flat port list, because the
    // message needs those numbers. An empty result is also how ChangeControllerModel learns that
    // no port is too full.
    for (int32_t ci = 0; ci < doc.GetControlCount(); ++ci) {
        TLEDControl* control = doc.GetControl(ci);
        auto* master = dynamic_cast<TMasterControl*>(control);
        const int32_t units = master ? master->SubCount() : 1;
        for (int32_t s = 0; s < units; ++s) {
            const TLEDControl* unit = master ? master->Sub(s) : control;
            const TComList& ports = unit->GetComs();
            for (size_t p = 0; p < ports.size(); ++p)
                if (ports[p]->Count() > 512)
                    return PortPlace(ci + 1, master, s, static_cast<int32_t>(p) + 1);
        }
    }
    return QString();
}

// Points per port of a new unit: the limit the conversion checks against.
bool HoldsOnly512(int32_t sizeMode) { return sizeMode != 1; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Model codes and new units

uint8_t TLineFrame::UnitModelCode(int32_t sizeMode, int32_t portFormat, int32_t family)
{
    // Model codes of the units by port size mode 0, 1 and 2; 0 where the pair builds nothing.
    struct TCodeRow {
        // A row serves two families; a row for a single family names it twice.
        int32_t FamilyA, FamilyB, Format;
        uint8_t Codes[3];
    };
    // Family 5 with format 1 in size mode 2 finds {21, 22, 23} and gives 23. A zero inside a row
    // means the same as having no row: AddController then builds nothing.
    static constexpr TCodeRow kRows[] = {
        {0, 0, 0, {3, 5, 0}},      {0, 0, 1, {14, 6, 0}},     {1, 2, 0, {11, 16, 0}},
        {1, 2, 1, {15, 17, 0}},    {5, 6, 0, {11, 16, 0}},    {5, 6, 1, {21, 22, 23}},
        // A loaded Cedar master of 16-port units gives this pair; such units are 16 x 512.
        {5, 6, 2, {23, 23, 23}},   {7, 7, 0, {3, 5, 0}},      {7, 7, 1, {21, 22, 23}},
        {8, 8, 1, {26, 27, 0}},    {9, 10, 1, {29, 29, 29}},  {9, 10, 2, {30, 30, 30}},
    };
    // This must precede the lookup, since the mode is used unchecked as an index into Codes. It
    // also makes family 3 answer 0 for a mode outside 0 to 2.
    if (sizeMode < 0 || sizeMode > 2)
        return 0;
    // One model covers this family, so the format and the size mode make no difference.
    if (family == 3)
        return TSDSpruceControl::Model;
    for (const TCodeRow& row : kRows)
        if ((family == row.FamilyA || family == row.FamilyB) && portFormat == row.Format)
            return row.Codes[sizeMode];
    return 0;
}

// The caller owns the result and has to add it to the document. The address is worked out from the
// document's last controller, so the call must come before the new master is added.
TMasterControl* TLineFrame::NewMaster(uint8_t code, int32_t subPorts, int32_t subPixels, bool numberedFromZero)
{
    auto* master = new TMasterControl;
    master->SetModel(code);
    master->SetSubLayout(subPorts, subPixels);
    master->SubsFromZero = numberedFromZero ? 1 : 0;
    if (code == kAlderMaster && FDocument->GetControlCount() > 0) {
        // Masters on one network take consecutive addresses.
        auto* last = dynamic_cast<TMasterControl*>(FDocument->GetControl(FDocument->GetControlCount() - 1));
        // Only the very last controller is looked at. If it is not a master, or has no address,
        // the new master gets none from here.
        if (last && last->HasAddress && last->Address != 0) {
            const uint32_t a = static_cast<uint32_t>(last->Address);
            // The last octet sits in the top byte. It alone counts up: 10 becomes 11, and 255
            // wraps to 0 without carrying into the lower three bytes, so the network part stays as
            // it was.
            const uint32_t next = (a & 0x00FFFFFFu) | ((((a >> 24) + 1) & 0xFFu) << 24);
            master->SetAddress(static_cast<int32_t>(next));
        }
    }
    return master;
}

// Returns false, with nothing changed, when the model code is 0. Otherwise the current port moves
// to the new unit's first port, and that is what lets the next call for a filling family find the
// same master through GetCurrentController.
bool TLineFrame::AddController(int32_t sizeMode, int32_t portFormat, int32_t family)
{
    const uint8_t masterCode = MasterCodeOf(family);
    uint8_t code = UnitModelCode(sizeMode, portFormat, family);
    if (code == 0)
        return false;

    if (masterCode == 0) {
        std::unique_ptr<TLEDControl> unit;
        if (family == 3)
            unit = std::make_unique<TSDSpruceControl>();
        else
            unit = std::make_unique<TSDControl>();
        unit->SetModel(code);
        // The port belongs to the unit, not to the unique_ptr, so this pointer stays good after
        // the unit has moved into the document.
        TCom* first = unit->GetComs().empty() ? nullptr : unit->GetComs().front();
        FDocument->AddControl(std::move(unit));
        SetCurrentPort(first);
        return true;
    }

    // Null leads to a new master. That happens for the families that always want one, and also
    // when there is no current port or it lies in a stand-alone controller.
    TMasterControl* master = AlwaysFreshMaster(family) ? nullptr : GetCurrentController();
    // Owns a new master until the document takes it, and being set tells the end of the function
    // that there is a master to add.
    std::unique_ptr<TMasterControl> created;
    if (!master) {
        int32_t ports = 0, pixels = 0;
        SubLayoutOf(family, portFormat, sizeMode, ports, pixels);
        created.reset(NewMaster(masterCode, ports, pixels, masterCode == kAlderMaster));
        master = created.get();
        // Family 2 in size mode 1 with format 0 asks for code 16, but as the opening unit of a new
        // master it still becomes code 11.
        if (masterCode == kAlderMaster)
            code = kAlderFirstSub;
    }

    auto sub = std::make_unique<TSDFenControl>();
    sub->SetModel(code);
    if (masterCode == kAlderMaster) {
        auto applyChip = [this](TLEDControl& unit) {
            // A key of 0 means no chip has been chosen, so the unit keeps its own; the colour
            // order is applied either way.
            if (FChipKey != 0) {
                unit.SetChipKey(FChipKey);
                unit.SetShowChipName(1);
            }
            unit.SetColorOrder(FColorOrder);
        };
        applyChip(*sub);
        // The unit is counted with its chip settings already applied. A master at 30 blocks takes
        // a unit of 3, since 33 is still allowed, but not one of 4. The refused unit is thrown
        // away and made again, because the opening unit of a master needs its own code.
        if (sub->GetBlockCount() + master->GetBlockCount() > kAlderMaxBlocks) {
            // The master is full: the unit goes into a new master of its own.
            created.reset(NewMaster(kAlderMaster, 4, 512, true));
            master = created.get();
            sub = std::make_unique<TSDFenControl>();
            sub->SetModel(kAlderFirstSub);
            applyChip(*sub);
        }
    }
    // The unique_ptr lets go before the master takes the unit, so this function cannot free a unit
    // that a master lists.
    TSDFenControl* unit = sub.release();
    unit->SetMaster(master);
    // The order matters: the master's port list is renewed first, then the master joins the
    // document, then the document's list is renewed, and only then is the new port made current.
    master->RebuildComList();
    if (created)
        FDocument->AddControl(std::move(created));
    FDocument->RebuildComList();
    SetCurrentPort(unit->GetComs().empty() ? nullptr : unit->GetComs().front());
    return true;
}

// Works from the frame's own three settings, so code that changes the model has to store the new
// values before calling this.
void TLineFrame::AddDefaultController() { AddController(FPortSizeMode, FPortFormat, FModelFamily); }

// Builds a unit without touching the document, the current port or any existing master; the caller
// owns it and places it. Null means the combination builds nothing, and families above 4 always
// give null.
std::unique_ptr<TLEDControl> TLineFrame::NewController(int32_t sizeMode, int32_t portFormat, int32_t family)
{
    std::unique_ptr<TLEDControl> unit;
    switch (family) {
    case 0:
    case 1: {
        // The lookup uses family 0 even when 1 was asked for, so the result is a stand-alone unit:
        // format 0 in mode 0 gives code 3 here, where family 1 itself would give 11.
        const uint8_t code = UnitModelCode(sizeMode, portFormat, 0);
        if (code == 0)
            return nullptr;
        unit = std::make_unique<TSDControl>();
        unit->SetModel(code);
        break;
    }
    case 2: {
        const uint8_t code = UnitModelCode(sizeMode, portFormat, 2);
        if (code == 0)
            return nullptr;
        // The sub-controller comes back without a master; InsertControllerCommand attaches it.
        unit = std::make_unique<TSDFenControl>();
        unit->SetModel(code);
        break;
    }
    case 3:
        unit = std::make_unique<TSDSpruceControl>();
        unit->SetModel(TSDSpruceControl::Model);
        break;
    // Here 4 asks for a complete master with its opening unit inside. The size mode and the format
    // are ignored.
    case 4: {
        auto master = std::make_unique<TMasterControl>();
        master->SetModel(kAlderMaster);
        master->SetSubLayout(4, 512);
        auto* sub = new TSDFenControl;
        sub->SetModel(kAlderFirstSub);
        sub->SetMaster(master.get());
        master->RebuildComList();
        unit = std::move(master);
        break;
    }
    default: return nullptr;
    }
    unit->RenumberComs();
    // A new unit marks its first port; the inserted one must not take the current mark away
    // from the port the operator works on.
    unit->ClearComSelection();
    return unit;
}

// Looks for the master whose port list holds the current port. The port pointer is only compared,
// never followed. Null covers both no current port and a port of a stand-alone controller.
TMasterControl* TLineFrame::GetCurrentController() const
{
    if (!FCurrentPort)
        return nullptr;
    for (int32_t i = 0; i < FDocument->GetControlCount(); ++i) {
        auto* master = dynamic_cast<TMasterControl*>(FDocument->GetControl(i));
        if (!master)
            continue;
        const TComList& ports = master->AllComs();
        if (std::find(ports.begin(), ports.end(), FCurrentPort) != ports.end())
            return master;
    }
    return nullptr;
}

int32_t TLineFrame::GetPortCapacity() const { return FModelFamily == 2 && FPortSizeMode == 0 ? 512 : 1024; }

void TLineFrame::UpdateModelButtons()
{
    // Set before the view is told, so that the view reads the new value when it refreshes its
    // buttons.
    FIPButtonShown = FModelFamily == 2;
    if (m_view)
        m_view->ModelButtonsChanged();
}

void TLineFrame::ModelSnapshot()
{
    // Callers run this before their first change, so the handler still sees the old document.
    if (OnSnapshot)
        OnSnapshot();
}

// ---------------------------------------------------------------------------------------------
// New layouts and conversions

void TLineFrame::NewLayout(int32_t width, int32_t height, int32_t controlType, int32_t portFormat)
{
    // Type and Format are matched against the arguments; the other three are the frame settings
    // that result.
    struct TChoice {
        int32_t Type, Format, Family, PortFormat, SizeMode;
    };
    // A PortFormat of -1 stands for every format, the size mode then following it.
    static constexpr TChoice kChoices[] = {
        {0, -1, 5, 1, -1}, {1, -1, 7, 1, -1}, {3, 0, 2, 0, 0}, {3, 1, 2, 1, 0}, {3, 2, 2, 0, 1},
        {5, 1, 8, 1, 0},   {5, 2, 8, 1, 1},   {7, 1, 9, 1, 0}, {7, 2, 9, 2, 0},
    };
    // For types 0 and 1 the portFormat argument really picks the size mode: type 0 with 2 gives
    // family 5, format 1, mode 2. Type 3 with 2 gives family 2, format 0, mode 1. A pair without a
    // row leaves the previous model in place, and the layout is still emptied.
    for (const TChoice& c : kChoices) {
        if (c.Type != controlType)
            continue;
        if (c.Format == -1 && portFormat >= 0 && portFormat <= 2) {
            FModelFamily = c.Family;
            FPortFormat = c.PortFormat;
            SetPortSizeMode(portFormat);
            break;
        }
        if (c.Format == portFormat) {
            FModelFamily = c.Family;
            FPortFormat = c.PortFormat;
            SetPortSizeMode(c.SizeMode);
            break;
        }
    }

    if (m_view)
        m_view->ResetZoom();

    // References into the document are dropped before Clear frees what they point to, and tree
    // events stay off so that no handler runs against a half-emptied document.
    FTreeEvents = false;
    ForgetDocumentReferences();
    FDocument->Clear();
    FChipKey = 0;
    FColorOrder = 0;
    FTreeEvents = true;

    // The selection and both undo lists belong to the old document and go with it.
    FSelection.Clear();
    FUndoList.clear();
    FRedoList.clear();
    ResetMarkers();
    if (m_view)
        m_view->UndoActionsChanged();

    SetCanvasSize(width, height, true);
    if (m_view)
        m_view->CanvasSizeChanged(width, height);

    if (m_view) {
        m_view->RebuildTree();
        m_view->ExpandTree(true);
        m_view->UpdatePortLabels();
    }
    // Comes after SetCanvasSize, so that the map is built for the new canvas.
    RebuildOccupancyMap();
    RepaintView();
    UpdateModelButtons();
    if (OnScreenSize)
        OnScreenSize(width, height);
}

// Ports are carried over by their position in the document's flat list: copy them all, rebuild the
// controllers in the new model, copy the points back. False means either that nothing was to
// change, that the conversion was refused beforehand, or that it was rolled back.
bool TLineFrame::ChangeControllerModel(int32_t sizeMode, int32_t portFormat, int32_t family)
{
    if (sizeMode == FPortSizeMode && portFormat == FPortFormat && family == FModelFamily)
        return false;

    // Ports of 512 points cannot take a port that holds more; the operator is told which one.
    const QString over = FirstPortOver512(*FDocument);
    // Both refusals come before the snapshot and before any setting changes, so a refused
    // conversion leaves no undo step.
    if (!over.isEmpty() && HoldsOnly512(sizeMode)) {
        if (m_view)
            m_view->ShowError(SWarning, over);
        return false;
    }
    // The first unit of every Alder master has 512-point ports.
    if (family == 2 && sizeMode == 1) {
        // The first four ports will land on the opening unit of the first master. With 600 points
        // on port 3 the conversion stops here; with 600 on port 5 this check lets it pass.
        const TComList& ports = FDocument->GetComs();
        for (size_t i = 0; i < ports.size() && i < 4; ++i)
            if (ports[i]->Count() > 512)
                return false;
    }

    const int32_t oldSizeMode = FPortSizeMode, oldFormat = FPortFormat, oldFamily = FModelFamily;
    // The new model must be in the frame before the loop below, because AddDefaultController reads
    // it from there.
    SetPortSizeMode(sizeMode);
    FPortFormat = portFormat;
    FModelFamily = family;

    std::vector<std::unique_ptr<TLnfDataList>> copies;
    for (TCom* port : FDocument->GetComs())
        copies.push_back(port->Clone());
    // Only empty ports at the end are dropped. With 16 ports of which the tenth is the last one
    // used, 10 remain; empty ports in between stay, so the later ones keep their numbers.
    while (!copies.empty() && copies.back()->IsEmpty())
        copies.pop_back();

    ModelSnapshot();
    // The document as it was, to go back to when the new units cannot take every port's points.
    TMemoryStream previous;
    FDocument->SaveToStream(previous);
    ForgetDocumentReferences();
    FDocument->Clear();

    int32_t perUnit = 8;
    switch (family) {
    case 0:
    case 2: perUnit = portFormat == 0 ? 4 : 8; break;
    case 3: perUnit = 1; break;
    case 5:
    case 7:
    case 9: perUnit = portFormat == 2 ? 16 : 8; break;
    default: perUnit = 8; break;
    }
    const int32_t kept = static_cast<int32_t>(copies.size());
    // Ten ports at eight per unit need 10 / 8 = 1 unit plus one for the remainder. Family 2 with
    // format 1 always gets one more, because its master opens with a smaller unit than the eight
    // ports counted here.
    int32_t units = kept / perUnit;
    if (kept % perUnit != 0 || (family == 2 && portFormat == 1))
        ++units;

    FTreeEvents = false;
    FTreeRebuild = false;
    // At least one unit is built, even when every port was empty.
    for (int32_t i = 0; i < std::max(units, 1); ++i)
        AddDefaultController();
    // One more try for family 2 when the units came out short; whether that was enough is decided
    // by the test below.
    if (family == 2 && static_cast<int32_t>(FDocument->GetComs().size()) < kept)
        AddDefaultController();
    FTreeRebuild = true;

    const TComList& ports = FDocument->GetComs();
    const bool fits = static_cast<int32_t>(ports.size()) >= kept;
    if (fits) {
        for (int32_t i = 0; i < kept; ++i)
            ports[static_cast<size_t>(i)]->CopyFrom(copies[static_cast<size_t>(i)].get());
    } else {
        // Dropping the points of every port would lose the operator's work: the old document
        // and model come back and the operator is told.
        ForgetDocumentReferences();
        FDocument->Clear();
        // Saving left the position at the end of the stream, so it has to be rewound before
        // loading.
        previous.SetPosition(0);
        FDocument->LoadFromStream(previous);
        SetPortSizeMode(oldSizeMode);
        FPortFormat = oldFormat;
        FModelFamily = oldFamily;
    }
    copies.clear();
    FTreeEvents = true;
    if (m_view) {
        m_view->RebuildTree();
        m_view->UpdatePortLabels();
    }
    // The ports were replaced in both outcomes, so play data, map and view are renewed after a
    // rollback as well.
    if (FMovie)
        FMovie->PlayData().Clear();
    RebuildOccupancyMap();
    RepaintView();
    UpdateModelButtons();
    if (!fits && m_view)
        m_view->ShowError(SWarning, SConversionShort);
    return fits;
}

// A limit typed by the operator can switch the size mode, for families above 2 only. Family 5 in
// mode 0 with 600 entered converts to mode 1; with 300 entered in mode 1 it stays there, since
// only families 3 and 4 convert back down. Mode 2 is left alone.
int32_t TLineFrame::PortLimitEntered(int32_t n)
{
    if (FModelFamily > 2 && FPortSizeMode == 1 && n <= 512) {
        if (FModelFamily == 3 || FModelFamily == 4) {
            ChangeControllerModel(0, FPortFormat, FModelFamily);
            return n <= 0 ? 1024 : n;
        }
        return n;
    }
    if (FModelFamily > 2 && FPortSizeMode == 0 && n > 512)
        ChangeControllerModel(1, FPortFormat, FModelFamily);
    return n;
}

// ---------------------------------------------------------------------------------------------
// Commands of the controller tree

void TLineFrame::AddControllerCommand()
{
    // The mapped family is passed as an argument and not stored, so the frame keeps its own family
    // and later sub-controllers fill the master opened here.
    ModelSnapshot();
    AddController(FPortSizeMode, FPortFormat, FreshMasterFamily(FModelFamily));
    if (m_view) {
        m_view->RebuildTree();
        m_view->UpdatePortLabels();
    }
    RebuildOccupancyMap();
    RepaintView();
}

void TLineFrame::AddSubControllerCommand()
{
    ModelSnapshot();
    AddDefaultController();
    if (m_view) {
        m_view->RebuildTree();
        m_view->UpdatePortLabels();
    }
    RepaintView();
}

// Acts only on a selected controller. A selected sub-controller gets a new one within its master;
// otherwise the new controller takes the selected one's index in the document.
void TLineFrame::InsertControllerCommand(const TLayoutObject& selected)
{
    const auto* picked = std::get_if<TLEDControl*>(&selected);
    if (!picked || !*picked)
        return;
    TLEDControl* control = *picked;
    if (auto* sub = dynamic_cast<TSDFenControl*>(control)) {
        // Nothing may be inserted at a master's opening unit, which has to stay first.
        if (!sub->Master || sub->Master->IsFirstSubControl(sub))
            return;
        ModelSnapshot();
        std::unique_ptr<TLEDControl> unit = NewController(FPortSizeMode, FPortFormat, FModelFamily);
        if (auto* newSub = dynamic_cast<TSDFenControl*>(unit.get())) {
            // Ownership passes only if the master accepts the unit; otherwise the unique_ptr frees
            // it, as it does when the family gave some other kind of unit.
            if (sub->Master->InsertSubControl(sub, newSub))
                unit.release();
        }
    } else {
        const int32_t index = FDocument->IndexOfControl(control);
        if (index < 0)
            return;
        ModelSnapshot();
        // Next to a master goes a complete master, which is what 4 asks NewController for,
        // whatever the frame's family.
        const bool master = dynamic_cast<TMasterControl*>(control) != nullptr;
        std::unique_ptr<TLEDControl> unit = NewController(FPortSizeMode, FPortFormat, master ? 4 : FModelFamily);
        // A sub-controller cannot stand in the document without a master, so family 2 inserts
        // nothing beside a stand-alone controller.
        if (unit && !dynamic_cast<TSDFenControl*>(unit.get()))
            FDocument->InsertControl(index, std::move(unit));
    }
    FDocument->RebuildComList();
    if (m_view) {
        m_view->RebuildTree();
        m_view->UpdatePortLabels();
    }
    RepaintView();
}

// The selection is keyed by plain pointers, so this has to run while the points still exist.
void TLineFrame::UnselectPointsOf(const TCom& port)
{
    for (const TLnfDataPtr& node : port)
        FSelection.Remove(node.get());
}

void TLineFrame::UnselectPointsOf(const TLEDControl& unit)
{
    for (const TCom* port : unit.GetComs())
        UnselectPointsOf(*port);
}

void TLineFrame::DeleteCommand(const TLayoutObject& selected)
{
    // A null port or controller counts as no selection, which lets the branches below use the
    // pointer unchecked.
    const bool none = std::holds_alternative<std::monostate>(selected) ||
                      (std::holds_alternative<TCom*>(selected) && !std::get<TCom*>(selected)) ||
                      (std::holds_alternative<TLEDControl*>(selected) && !std::get<TLEDControl*>(selected));
    if (none) {
        SetCurrentPort(nullptr);
        return;
    }
    ModelSnapshot();
    auto lastPortOf = [](const TComList& ports) { return ports.empty() ? nullptr : ports.back(); };

    if (TCom* const* portRef = std::get_if<TCom*>(&selected)) {
        TCom* port = *portRef;
        UnselectPointsOf(*port);
        // The port is emptied but stays in its unit, so the ports after it keep their numbers.
        port->Clear();
        if (TTextPos* label = FindLabelOfPort(port))
            label->Port = nullptr;
    } else {
        TLEDControl* control = std::get<TLEDControl*>(selected);
        if (auto* sub = dynamic_cast<TSDFenControl*>(control)) {
            TMasterControl* master = sub->Master;
            // The opening unit can go only when it is the last one left, and then its master is
            // removed too.
            const bool alone = master && master->SubCount() == 1;
            if (master && (!master->IsFirstSubControl(sub) || alone)) {
                UnselectPointsOf(*sub);
                // The current mark may sit on a port that is about to be freed.
                SetCurrentPort(nullptr);
                // Labels hold plain port pointers, so they are dropped before the ports are freed.
                FLabels.clear();
                master->RemoveSubControl(sub);
                master->RebuildComList();
                FDocument->RebuildComList();
                // Marking the master's last port keeps this master current, so the next added
                // sub-controller goes into it.
                SetCurrentPort(lastPortOf(master->AllComs()));
                if (master->SubCount() == 0) {
                    SetCurrentPort(nullptr);
                    FDocument->RemoveControl(master);
                }
            }
        } else if (FDocument->IndexOfControl(control) >= 0) {
            FTreeEvents = false;
            UnselectPointsOf(*control);
            SetCurrentPort(nullptr);
            FLabels.clear();
            FDocument->RemoveControl(control);
            SetCurrentPort(lastPortOf(FDocument->GetComs()));
            FTreeEvents = true;
        }
    }
    if (m_view) {
        m_view->RebuildTree();
        m_view->UpdatePortLabels();
    }
    RebuildOccupancyMap();
    RepaintView();
}

// ---------------------------------------------------------------------------------------------
// Master addresses, chip settings and controller replies

void TLineFrame::SetMasterIP(TMasterControl* master, const QString& ip)
{
    // Four parts are required, otherwise the old address stays. A part that is no number counts as
    // 0 and larger values keep their low byte, so 300 becomes 44. The first part goes into the
    // lowest byte, the order NewMaster relies on.
    if (!master || ip.isEmpty())
        return;
    QStringList parts;
    for (const QString& part : ip.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        qsizetype start = 0;
        while (start < part.size() && part[start].isSpace())
            ++start;
        parts << part.mid(start);
    }
    if (parts.size() != 4)
        return;
    uint32_t address = 0;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int value = parts[i].toInt(&ok);
        address |= (static_cast<uint32_t>(ok ? value : 0) & 0xFFu) << (8 * i);
    }
    master->SetAddress(static_cast<int32_t>(address));
}

// The selection may be a port, a sub-controller or the master itself, and each leads to the same
// master. False means that no master stands behind it.
bool TLineFrame::SetSelectedMasterIP(const TLayoutObject& selected, int32_t a, int32_t b, int32_t c, int32_t d)
{
    TMasterControl* master = nullptr;
    if (TCom* const* port = std::get_if<TCom*>(&selected); port && *port) {
        if (auto* sub = dynamic_cast<TSDFenControl*>((*port)->Owner))
            master = sub->Master;
    } else if (TLEDControl* const* unit = std::get_if<TLEDControl*>(&selected); unit && *unit) {
        master = dynamic_cast<TMasterControl*>(*unit);
        if (auto* sub = dynamic_cast<TSDFenControl*>(*unit))
            master = sub->Master;
    }
    if (!master)
        return false;
    const uint32_t address = (static_cast<uint32_t>(a) & 0xFFu) | ((static_cast<uint32_t>(b) & 0xFFu) << 8) |
                             ((static_cast<uint32_t>(c) & 0xFFu) << 16) | ((static_cast<uint32_t>(d) & 0xFFu) << 24);
    master->SetAddress(static_cast<int32_t>(address));
    if (m_view)
        m_view->RebuildTree();
    return true;
}

void TLineFrame::ApplyChipSettings(const QString& ip, int32_t colorOrder, int64_t chipKey)
{
    // The three values are kept as well as applied, because AddController reads the chip key and
    // colour order for units added later.
    FMasterIP = ip;
    FColorOrder = colorOrder;
    FChipKey = chipKey;
    FDocument->ApplySettingsToAll(0, colorOrder, chipKey, 0);
    for (int32_t i = 0; i < FDocument->GetControlCount(); ++i)
        if (auto* master = dynamic_cast<TMasterControl*>(FDocument->GetControl(i)); master && master->SubsFromZero)
            SetMasterIP(master, ip);
    if (m_view)
        m_view->RebuildTree();
}

void TLineFrame::SetReplyEvent(bool signalled)
{
    if (signalled)
        FReplyEvent.SetEvent();
    else
        FReplyEvent.ResetEvent();
}

// Returns at once, and done is called later from the main loop with true for a reply or false for
// a timeout. With a timeout of zero or less, done runs inside this call. The event is only read
// here, so the caller resets it before a new exchange.
void TLineFrame::WaitForReply(int32_t timeoutMs, std::function<void(bool)> done)
{
    // Rounds up: 50 ms gives (50 + 19) / 20 = 3 slices, so the wait lasts about 60 ms.
    const int32_t slices = timeoutMs <= 0 ? 0 : (timeoutMs + kReplySliceMs - 1) / kReplySliceMs;
    if (slices == 0) {
        if (done)
            done(false);
        return;
    }
    // Each slice is a timer of its own on the main loop: replies, timers and input run in
    // between, and no nested loop runs while the operator edits.
    struct TWait {
        std::weak_ptr<bool> Alive;
        TQvEvent* Event;
        int32_t Left;
        std::function<void(bool)> Done;
    };
    auto wait = std::make_shared<TWait>(TWait{m_alive, &FReplyEvent, slices, std::move(done)});
    // The function holds only a weak reference to itself, since a strong one would form a cycle
    // and never be freed. The pending timer keeps it alive between slices.
    auto slice = std::make_shared<std::function<void()>>();
    *slice = [wait, weakSlice = std::weak_ptr<std::function<void()>>(slice)] {
        // Checked before Event is touched, because the event is a member of the frame and dies
        // with it. In that case done is never called.
        if (wait->Alive.expired())
            return;
        const bool seen = wait->Event->IsSet();
        // The event is read before the count goes down, so a reply that arrives during the last
        // slice still counts.
        if (seen || --wait->Left == 0) {
            if (wait->Done)
                wait->Done(seen);
            return;
        }
        if (auto next = weakSlice.lock())
            QTimer::singleShot(kReplySliceMs, [next] { (*next)(); });
    };
    QTimer::singleShot(kReplySliceMs, [slice] { (*slice)(); });
}
