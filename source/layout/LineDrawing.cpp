// The layout editor's drawing import (CAD drawings, SCU files, wiring files) and its drawing and
// picture exports.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "DxfReader.h"
#include "DxfWriter.h"
#include "Line.h"
#include "LineGrid.h"
#include "LineUndo.h"
#include "Numbers.h"
#include "ResourceStrings.h"
#include "ScuFile.h"
#include "TextCodec.h"
#include "UserFile.h"

// In the filter, a bar separates the shown text from the patterns, and semicolons separate the
// patterns. ImportDrawing tests the file name for the same three extensions, so a new format has
// to be added in both places.
const QString TLineFrame::SImportFilter =
    QStringLiteral("dxf文件(*.dxf);scu file(*.scu);cfg file(*.cfg)|*.dxf;*.scu;*.cfg");
const QString TLineFrame::SPictureFilter = QStringLiteral("bmp File (*.bmp)|*.bmp");

namespace {

const QString SMasterPortCount = QStringLiteral("主控带的分控的端口数要小于8");
const QString SSinglePortCount = QStringLiteral("单机的端口数要小于8");
// Problems the import reports instead of stopping half way.
const QString SNoPitch = QStringLiteral("无法确定LED的间距");
const QString SCanvasTooLarge = QStringLiteral("造型大小太大(%1 x %2)");
const QString SPortZero = QStringLiteral("%1的端口号不能为0");
const QString SNoSuchPort = QStringLiteral("%1没有端口P%2");
const QString SNoWiringFor = QStringLiteral("%1-P%2没有接线");
const QString SCannotWrite = QStringLiteral("无法写入文件%1");

}  // namespace

// Returns the message texts that have values filled in. Of the texts defined above, those with a
// %1 placeholder are listed and the fixed ones are left out, so a new text with a placeholder
// belongs here too.
const std::vector<const QString*>& TLineFrame::MessagePatterns()
{
    // Holds addresses rather than copies, so the strings that live in other source files need not
    // be constructed yet when the list is built on the first call.
    static const std::vector<const QString*> patterns{
        &SCanvasTooLarge, &SPortZero, &SNoSuchPort, &SNoWiringFor, &SCannotWrite,
        &TLinePlacement::SPointsOverPortPixels, &TLinePlacement::SPointsOverPortLimit, &TLinePlacement::SNoPortForPoints,
        &TDXF::SCannotOpen, &TDXF::STooLarge, &TDXF::SNoCoordinates, &TDXF::SNoVertex, &TDXF::SBadNumber};
    return patterns;
}

namespace {

// An imported drawing larger than this is taken for a wrong pitch rather than an installation.
constexpr int32_t kMaxImportSide = 8192;
// This is 16,777,216 cells, which is stricter than the side limit alone: 4096 x 4096 just passes,
// while 8192 x 8192 has four times too many cells although each side is allowed.
constexpr int64_t kMaxImportCells = int64_t{1} << 24;
// Points one port takes in the normal case. A chain longer than this makes
// BuildControllersFromChains switch to the large limit.
constexpr int32_t kPortLimit = 512;
constexpr int32_t kLargePortLimit = 1024;
constexpr int32_t kPictureStep = 10;

// Turns a point given in cell units into a layout node. The rounded column and row place it on the
// grid, while X and Y keep the fraction. The view position has 10 units per cell and a margin of
// 10: X = 2.9 gives column 3 and ViewX 40.
TLnfDataPtr ImportedNode(const TFloatPoint& p)
{
    auto node = TLnfData::Create();
    node->Column = int32_t(glimora::DelphiRound(p.X));
    node->Row = int32_t(glimora::DelphiRound(p.Y));
    node->X = p.X;
    node->Y = p.Y;
    node->ViewX = float(node->Column * 10 + 10);
    node->ViewY = float(node->Row * 10 + 10);
    return node;
}

// Copies the document record by record: the head (cell size, channels, colour tables) and every
// controller.
void CopyDocument(TLEDControlHelper& from, TLEDControlHelper& to)
{
    TMemoryStream image;
    from.SaveToStream(image);
    // Writing leaves the stream at its end, so it must be rewound before the second document can
    // read the image.
    image.SetPosition(0);
    to.LoadFromStream(image);
}

// The names the import gave controllers, sub-controllers and ports, which the record does not
// carry, onto the copy of the same document.
void CopyNames(const TLEDControlHelper& from, TLEDControlHelper& to)
{
    // Controllers, sub-controllers and ports are paired by index, which is right only while both
    // documents hold the same units in the same order. The smaller count ends each loop, so a
    // difference in size never reads past a list.
    for (int32_t i = 0; i < std::min(from.GetControlCount(), to.GetControlCount()); ++i) {
        TLEDControl* a = from.GetControl(i);
        TLEDControl* b = to.GetControl(i);
        b->Name = a->Name;
        // The cast gives null for a controller that is not a master, and the loop below then ends
        // before its first pass.
        auto* ma = dynamic_cast<TMasterControl*>(a);
        auto* mb = dynamic_cast<TMasterControl*>(b);
        for (int32_t s = 0; ma && mb && s < std::min(ma->SubCount(), mb->SubCount()); ++s)
            mb->Sub(s)->Name = ma->Sub(s)->Name;
    }
    const TComList& pa = from.GetComs();
    const TComList& pb = to.GetComs();
    for (size_t i = 0; i < std::min(pa.size(), pb.size()); ++i)
        pb[i]->Name = pa[i]->Name;
}

// The position (0, 0) stands for "no position": RebuildDrawing gives it to ports without points,
// and DrawingEntities passes over such labels. The comparison is exact because the value is
// assigned, not calculated.
bool IsOrigin(const TFloatPoint& p) { return p.X == 0 && p.Y == 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Controllers from the labels

void TLineFrame::BuildControllersFromChains(const std::vector<TFloatPointList>& chains, const TDataManager& manager,
                                            TLEDControlHelper& document, QStringList& warnings) const
{
    // One long chain decides for the whole import: if a single chain has more than 512 points, the
    // limit is 1024 for the units of every record.
    const bool large = std::any_of(chains.begin(), chains.end(),
                                   [](const TFloatPointList& c) { return c.size() > size_t(kPortLimit); });
    const int32_t limit = large ? kLargePortLimit : kPortLimit;
    const int32_t portCount = manager.GetPortCount();
    // Index of the next unused chain, shared by all records. Chains are handed out purely by
    // counting port entries, so they must already be in label order when this method is called.
    size_t next = 0;

    // One list per port entry, also for an entry that names no port, so that the lists after it
    // stay with their labels.
    auto fill = [&](TCustomSDControl* unit, const QString& unitName, int32_t port, size_t maxPoints) {
        // Null once there are more port entries than chains. The port is still checked and named,
        // and then reported as having no wiring.
        const TFloatPointList* list = next < chains.size() ? &chains[next] : nullptr;
        ++next;
        if (port <= 0) {
            warnings << SPortZero.arg(unitName);
            return;
        }
        // An entry whose unit does not exist gets an empty port list, so it ends in the "no such
        // port" warning and needs no check of its own.
        const TComList& coms = unit ? unit->GetComs() : TComList{};
        if (size_t(port) > coms.size()) {
            warnings << SNoSuchPort.arg(unitName).arg(port);
            return;
        }
        // Port numbers in the labels count from 1, the list from 0: P3 is element 2.
        TCom* com = coms[size_t(port - 1)];
        com->Name = QStringLiteral("P%1").arg(port);
        if (!list) {
            warnings << SNoWiringFor.arg(unitName).arg(port);
            return;
        }
        // Points beyond maxPoints are not added. SIZE_MAX means the whole list is taken.
        for (size_t i = 0; i < std::min(list->size(), maxPoints); ++i)
            com->Add(ImportedNode((*list)[i]));
    };

    for (const TDataManager::TRecord& record : manager.Records) {
        const QString name = QStringLiteral("C%1").arg(record.Data.Number);
        if (!record.IsMaster) {
            auto unit = std::make_unique<TSDControl>();
            unit->Name = name;
            // Eight ports are set up through a model number that also follows the point limit, 21
            // for 512 and 22 for 1024. Any other port count is set up directly from the count and
            // the limit.
            if (portCount != 8)
                unit->SetLayout(portCount, limit, false);
            else
                unit->SetModel(limit == kPortLimit ? 21 : 22);
            for (int32_t port : record.Data.Ports)
                fill(unit.get(), name, port, SIZE_MAX);
            document.AddControl(std::move(unit));
            continue;
        }

        auto master = std::make_unique<TMasterControl>();
        master->Name = name;
        if (FModelFamily == 5) {
            master->SetModel(19);
            master->SubsFromZero = 0;
        } else {
            master->SetModel(8);
        }
        // The highest sub-controller number in the labels, not their count: subs 1 and 4 give 4,
        // so places for 2 and 3 are created as well.
        int32_t lastSub = 0;
        for (const TCustomData& sub : record.Data.Subs)
            lastSub = std::max(lastSub, sub.Number);
        // Looks ahead at up to four chains, beginning with the one the master's first port entry
        // will receive, without using them up. With next = 6 and 8 chains, only chains 6 and 7 are
        // tested.
        bool longLists = false;
        for (size_t i = next; i < std::min(next + 4, chains.size()); ++i)
            longLists = longLists || chains[i].size() > size_t(kPortLimit);
        // Sub-controllers get at least four ports, even when the labels use fewer: a port count of
        // 2 gives 4, a count of 6 stays 6.
        const int32_t subPorts = std::max(portCount, 4);
        // Plain pointers in order of creation, used to find a sub-controller by its place. The
        // master owns the objects, so the list is of use only while this record is handled.
        std::vector<TSDFenControl*> places;
        int32_t created = 0;
        auto addSub = [&](auto configure) {
            auto* sub = new TSDFenControl;
            configure(*sub);
            sub->Name = QString::number(++created);
            sub->SetMaster(master.get());  // the master owns it from here
            places.push_back(sub);
        };
        // The three branches below create different rows of sub-controllers, and shift maps a
        // label's number onto them. With number 3 as the highest, the first branch makes places 0
        // to 2 and puts 3 at place 2. The second makes 0 to 3 and puts it at 3. The third makes 0
        // to 4 and puts it at 4.
        int32_t shift = 0;  // record number n goes to place n + shift
        if (!longLists && FModelFamily == 5) {
            for (int32_t p = 1; p <= lastSub; ++p)
                addSub([&](TSDFenControl& s) { s.SetModel(limit == kPortLimit ? 21 : 22); });
            shift = -1;
        } else if (!longLists) {
            addSub([](TSDFenControl& s) { s.SetLayout(4, kPortLimit, false); });
            for (int32_t p = 1; p <= lastSub; ++p)
                addSub([&](TSDFenControl& s) { s.SetLayout(subPorts, limit, true); });
        } else {
            addSub([](TSDFenControl& s) { s.SetLayout(4, kPortLimit, false); });
            created = 0;
            for (int32_t p = 1; p <= lastSub + 1; ++p)
                addSub([&](TSDFenControl& s) { s.SetLayout(subPorts, kLargePortLimit, true); });
            shift = 1;
        }
        for (const TCustomData& sub : record.Data.Subs) {
            const int32_t place = sub.Number + shift;
            const QString subName = QStringLiteral("%1-%2").arg(name).arg(sub.Number);
            // A number outside the created places gives null. The loop below still runs for it, so
            // its ports are reported and its chains are used up, which keeps the later chains with
            // their own labels.
            TSDFenControl* unit = place >= 0 && size_t(place) < places.size() ? places[size_t(place)] : nullptr;
            if (unit)
                unit->Name = QString::number(sub.Number);
            // Place 0 takes at most 512 points per port, the other places the whole list: from a
            // chain of 600 points, place 0 keeps the first 512.
            const size_t maxPoints = place == 0 ? size_t(kPortLimit) : SIZE_MAX;
            for (int32_t port : sub.Ports)
                fill(unit, subName, port, maxPoints);
        }
        master->RebuildComList();
        document.AddControl(std::move(master));
    }
    document.RebuildComList();
}

// ---------------------------------------------------------------------------------------------
// Import

bool TLineFrame::ImportDxf(const QString& fileName, TQvMovie& drawing, bool keepDuplicatePoints,
                           bool keepDuplicateSegments, bool minimumSpacing, bool keepChains, bool throughCentres,
                           QStringList& warnings, QString& error)
{
    using glimora::ResString;
    // The drawing is emptied before the file is read, so an import that fails early leaves nothing
    // of a previous one in it.
    TPlayData& play = drawing.PlayData();
    play.Clear();
    drawing.KeptChains.reset();
    drawing.Clear();

    TDXF dxf;
    std::vector<TDxfEntityPoints> entities;
    if (!dxf.LoadFromFile(fileName, error) || !dxf.ExtractEntityPoints(entities, error))
        return false;
    TDXFExtractData data;
    data.KeepDuplicatePoints = keepDuplicatePoints;
    data.KeepDuplicateSegments = keepDuplicateSegments;
    dxf.Classify(entities, data);

    // Findings about the labels only warn, and the import goes on. At most one warning comes from
    // here: missing chains, missing LEDs and unequal counts are looked at only if the labels
    // themselves raised neither of the first two cases.
    switch (TDXF::ValidateLabels(data.Labels)) {
    case 1: warnings << ResString(rs::SNotControlPort); break;
    case 2: warnings << ResString(rs::SControlNameFormat); break;
    default:
        if (data.Chains.empty())
            warnings << ResString(rs::SNoLine);
        else if (data.Leds.empty())
            warnings << ResString(rs::SNoCircle);
        else if (data.Labels.size() != data.Chains.size())
            warnings << ResString(rs::SNoEqualControlProtCount);
        break;
    }
    // This order matters: the labels and their positions are sorted, the chains are aligned to the
    // sorted positions, and the records are then built from the labels. BuildControllersFromChains
    // relies on it when it deals out chains by counting.
    const TFloatPointList sortedPositions = TDXF::MStringsSort(data.Labels, data.LabelPositions);
    TDXF::AlignChains(data.Chains, sortedPositions);
    const TDataManager manager = TDXF::BuildDataManager(data.Labels);
    for (const TDataManager::TRecord& r : manager.Records)
        if (r.GetPortCount() > 8) {
            // The first record with too many ports decides between the two texts, and the loop
            // stops there, so the user sees one message instead of one per controller.
            warnings << (r.IsMaster ? SMasterPortCount : SSinglePortCount);
            break;
        }

    // Without a single LED there is nothing to build: the layout stays as it was.
    if (data.Leds.empty()) {
        // The label check above may already have added this warning, and it should not be shown
        // twice. No error text is set on this path, so ImportDrawing shows the warnings alone.
        if (!warnings.contains(ResString(rs::SNoCircle)))
            warnings << ResString(rs::SNoCircle);
        return false;
    }
    const float pitch = TDXF::ComputeGridPitch(data.Leds, minimumSpacing, data.Radius);
    // Written as a negated comparison so that NaN is refused too, which "pitch <= 0" would let
    // through. The second test catches infinity.
    if (!(pitch > 0) || !std::isfinite(pitch)) {
        error = SNoPitch;
        return false;
    }
    play.MeanRadius = data.Radius;
    play.SetLeds(&data.Leds);
    // The labels arrive as GBK bytes and are kept as Unicode. DrawingEntities converts them back
    // when a drawing is written.
    for (const std::string& l : data.Labels)
        play.Labels << glimora::GbkToUnicode(QByteArray::fromStdString(l));
    play.LabelPositions = data.LabelPositions;
    for (const std::string& t : data.Texts)
        play.Texts << glimora::GbkToUnicode(QByteArray::fromStdString(t));
    play.TextPositions = data.TextPositions;
    play.LabelHeight = data.LabelHeight;
    play.Scale = float(1 / dxf.DownScale());
    play.PitchX = play.PitchY = pitch;
    // The pitch has to be set before this call. The size it yields is checked straight away,
    // before any controller is built.
    play.ComputeCanvasSize();
    if (play.Columns > kMaxImportSide || play.Rows > kMaxImportSide ||
        int64_t{play.Columns} * play.Rows > kMaxImportCells) {
        // The message is put together before Clear, while the columns and rows it reports are
        // still there. For example, 5000 x 5000 passes the side limit but is refused for its
        // 25,000,000 cells.
        error = SCanvasTooLarge.arg(play.Columns).arg(play.Rows);
        play.Clear();
        return false;
    }
    play.SetChains(&data.Chains);

    const TFloatRect b = Bounds(data.Leds);
    // Works on copies, so the lists in data keep their original coordinates. Chains are shifted by
    // the bounds of the LEDs, not by their own, or the two would no longer lie on top of each
    // other: with Left = 100, an LED at 130 moves to 30 and a chain point at 95 to -5.
    TFloatPointList leds = data.Leds;
    std::vector<TFloatPointList> chains = data.Chains;
    for (TFloatPoint& p : leds)
        p = {p.X - b.Left, p.Y - b.Top};
    for (TFloatPointList& c : chains)
        for (TFloatPoint& p : c)
            p = {p.X - b.Left, p.Y - b.Top};
    dxf.ThroughCentres = throughCentres;
    // ThroughCentres has to be set before this call. ImportedNode reads the points of the returned
    // lists as columns and rows.
    std::vector<TFloatPointList> ordered = dxf.OrderLeds(chains, leds, data.Radius, pitch, pitch);

    // The caller must have set Document. The cell size and grid size are written even if no chain
    // came back, in which case no controller is added.
    TLEDControlHelper& document = *drawing.Document;
    document.SetCellSize(pitch, pitch);
    if (!ordered.empty())
        BuildControllersFromChains(ordered, manager, document, warnings);
    document.SetGridSize(play.Columns, play.Rows, false);
    document.Reserved = 0;
    // Chains are kept only if the labels could not name any controller, so that ImportDrawing can
    // assign them to ports afterwards. The lists are moved out here, so ordered must not be used
    // after this.
    if (keepChains && (data.LabelPositions.empty() || manager.Empty()))
        drawing.KeptChains = std::make_unique<std::vector<TFloatPointList>>(std::move(ordered));
    return true;
}

// Returns true once the layout has been replaced. An unknown file type returns false without a
// message, and a failed import leaves the layout and its undo history as they were.
bool TLineFrame::ImportDrawing(const QString& fileName)
{
    const QString lower = fileName.toLower();
    // The extension may stand anywhere in the name, and the order of the tests decides:
    // "plan.dxf.cfg" is read as a DXF drawing.
    const bool isDxf = lower.contains(QStringLiteral(".dxf"));
    const bool isScu = !isDxf && lower.contains(QStringLiteral(".scu"));
    const bool isCfg = !isDxf && !isScu && lower.contains(QStringLiteral(".cfg"));
    if (!isDxf && !isScu && !isCfg)
        return false;

    // The file goes into a fresh document that starts with the layout's head (cell size,
    // channels, colour tables) and no controller; the layout is replaced only when that worked.
    TLEDControlHelper trial;
    CopyDocument(*FDocument, trial);
    trial.Clear();
    TQvMovie drawing;
    drawing.Document = &trial;
    QStringList warnings;
    QString error;
    bool imported = false;
    if (isDxf) {
        imported = ImportDxf(fileName, drawing, FKeepDuplicatePoints, FKeepDuplicateSegments, FMinimumSpacing, true,
                             FThroughCentres, warnings, error);
    } else if (isScu) {
        imported = LoadScuFile(fileName, trial, float(FGridPitch));
        if (!imported)
            error = SFileFormatError;
    } else {
        // The wiring file's image is read the way the wiring file itself is (a layout image, else
        // an SCU image), but into the trial document.
        QByteArray bytes;
        // The image starts after the configuration block, so a file no longer than that block has
        // none and is reported as a format error.
        if (glimora::ReadWholeFile(fileName, bytes) && bytes.size() > ConfigBlockSize) {
            TMemoryStream image;
            image.WriteBuffer(bytes.constData(), bytes.size());
            image.SetPosition(ConfigBlockSize);
            // Only data that is not a layout image at all gets a second try as an SCU image. A
            // damaged layout image is not tried again and ends in the format error.
            switch (ReadLayoutImage(image, trial)) {
            case TImageResult::Loaded: imported = true; break;
            case TImageResult::NotLayout:
                imported = ReadScu(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()) + ConfigBlockSize,
                                             size_t(bytes.size() - ConfigBlockSize)),
                                   trial, float(FGridPitch));
                break;
            case TImageResult::Damaged: break;
            }
        }
        if (!imported)
            error = SFileFormatError;
    }
    // Shown before the outcome is looked at, so warnings reach the user for failed imports too,
    // where they may be the only explanation.
    for (const QString& w : warnings)
        if (m_view)
            m_view->ShowError(SWarning, w);
    if (!imported) {
        if (!error.isEmpty() && m_view)
            m_view->ShowError(SWarning, error);
        // The drawing only borrows trial, a local of this method, so the pointer is taken back on
        // both ways out.
        drawing.Document = nullptr;
        return false;
    }

    // The import replaces the layout, its drawing and everything pointing into it.
    ForgetDocumentReferences();
    CopyDocument(trial, *FDocument);
    CopyNames(trial, *FDocument);
    drawing.Document = nullptr;
    // Only a DXF import brings a drawing with it. After an SCU or wiring file the movie keeps the
    // one it had.
    if (FMovie && isDxf) {
        FMovie->PlayData() = drawing.PlayData();
        FMovie->KeptChains = std::move(drawing.KeptChains);
    }
    // The recorded steps belong to the layout that was just replaced and could not be applied to
    // the new one.
    FUndoList.clear();
    FRedoList.clear();
    if (m_view)
        m_view->UndoActionsChanged();
    ResetMarkers();
    SetCurrentPort(nullptr);
    // These are the chains ImportDxf could not tie to labels. The placement works on the live
    // layout, so this has to follow the copy above, and the chains are dropped once they are
    // assigned.
    if (isDxf && FMovie && FMovie->KeptChains) {
        TLineUndo undo(*this);
        TLinePlacement place(*this, undo);
        std::vector<std::vector<TFloatPoint>> chains(FMovie->KeptChains->begin(), FMovie->KeptChains->end());
        place.AssignChainsToPorts(chains);
        FMovie->KeptChains.reset();
    }
    // The model, document size, tree and view are brought up to date only now, because assigning
    // the chains may still have changed the layout.
    UpdateModelFromLayout();
    ApplyDocumentSize();
    if (m_view)
        m_view->RebuildTree();
    if (OnScreenSize)
        OnScreenSize(FDocument->GridWidth, FDocument->GridHeight);
    RepaintView();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Export

namespace {

// The drawing of the layout: every port's points fitted into the 1024 x 768 frame, one chain a
// port with points, the port names as labels. False for a layout without any point.
bool RebuildDrawing(const TLEDControlHelper& document, TPlayData& play)
{
    const TComList& ports = document.GetComs();
    bool any = false;
    int32_t minC = 0, minR = 0, maxC = 0, maxR = 0;
    for (const TCom* port : ports)
        for (const TLnfDataPtr& n : *port) {
            // The first point sets the bounds. Starting from the zeros above would stretch them to
            // column and row 0 even if the points begin at column 40.
            if (!any) {
                minC = n->Column, minR = n->Row, maxC = n->Column + 1, maxR = n->Row + 1;
                any = true;
            }
            // The upper bounds lie one past the last cell, so a single point still spans 1 x 1 and
            // the scale below never divides by zero.
            minC = std::min(minC, n->Column);
            minR = std::min(minR, n->Row);
            maxC = std::max(maxC, n->Column + 1);
            maxR = std::max(maxR, n->Row + 1);
        }
    if (!any)
        return false;
    play.Clear();
    const float w = float(maxC - minC), h = float(maxR - minR);
    // The tighter side decides, so cells stay square: 20 x 10 cells allow 51.2 across and 76.8
    // down, and s becomes 51.2. That gives a width of 1024, a height of 512, and origins of 0 and
    // 128.
    const float s = std::min(1024 / w, 768 / h);
    play.MeanRadius = 0.2f * s;
    play.Width = w * s;
    play.Height = h * s;
    play.PitchX = play.PitchY = s;
    play.OriginX = (1024 - play.Width) / 2;
    play.OriginY = (768 - play.Height) / 2;
    play.Rows = document.GridHeight;
    play.Columns = document.GridWidth;
    TFloatPointList labelPositions;
    for (const TCom* port : ports) {
        TFloatPointList chain;
        for (const TLnfDataPtr& n : *port) {
            const TFloatPoint p{n->X * s + play.OriginX, n->Y * s + play.OriginY};
            play.Leds.push_back(p);
            chain.push_back(p);
        }
        TFloatPoint label{0, 0};
        // A lone point carries its label itself. Otherwise the label moves left and up from the
        // first point by half the distance to the second, whichever way the chain runs: points
        // (100, 50) and (120, 50) put it at (90, 50).
        if (chain.size() == 1)
            label = chain[0];
        else if (chain.size() > 1)
            label = {chain[0].X - std::fabs(chain[0].X - chain[1].X) / 2,
                     chain[0].Y - std::fabs(chain[0].Y - chain[1].Y) / 2};
        // Every port adds a label position, but only ports with points add a chain. The two lists
        // can therefore differ in length, which DrawingEntities evens out by skipping positions at
        // the origin.
        labelPositions.push_back(label);
        if (!chain.empty())
            play.Chains.push_back(std::move(chain));
    }
    const std::unique_ptr<QStringList> names = document.GetPortNames();
    // Names are used only if there is exactly one per port. Otherwise both labels and positions
    // stay empty, and the chains are drawn without a label point.
    if (names && names->size() == qsizetype(ports.size())) {
        play.Labels = *names;
        play.LabelPositions = labelPositions;
        play.LabelHeight = 2 * play.MeanRadius;
    }
    return true;
}

void Append(TDxfLines& out, const TDxfLines& lines) { out.insert(out.end(), lines.begin(), lines.end()); }

// The entity lines of the drawing; handle is the next free handle afterwards.
TDxfLines DrawingEntities(const TPlayData& play, int& handle)
{
    TDxfLines out;
    const float height = play.Height;
    // DXF has its Y axis pointing up, the layout down. LEDs, chains and texts all have to pass
    // through this to stay together: with a height of 512, y = 100 becomes 412.
    auto flip = [&](const TFloatPoint& p) { return TFloatPoint{p.X, height - p.Y}; };
    for (const TFloatPoint& led : play.Leds) {
        const TFloatPoint c = flip(led);
        Append(out, TCreateDxfData::AddCircle(handle++, 1, false, play.MeanRadius, c.Y, c.X));
    }
    static const int kColours[4] = {1, 2, 3, 5};
    size_t l = 0;
    for (const TFloatPointList& chain : play.Chains) {
        TFloatPointList points;
        int colour = 0;
        // Moves past the labels of ports without points, so each chain meets its own label. With
        // label 1 at the origin, the first chain takes label 0 and the second takes label 2.
        while (l < play.LabelPositions.size() && IsOrigin(play.LabelPositions[l]))
            ++l;
        if (l < play.LabelPositions.size()) {
            // The colour follows the label's index, not the chain's, and the label position
            // becomes the first point of the line. Once the labels run out, the chain keeps colour
            // 0 and starts at its first LED.
            colour = kColours[l % 4];
            points.push_back(flip(play.LabelPositions[l]));
        }
        ++l;
        for (const TFloatPoint& p : chain)
            points.push_back(flip(p));
        Append(out, TCreateDxfData::AddPolyline(handle++, points, colour));
    }
    auto texts = [&](const QStringList& labels, const TFloatPointList& positions, int colour, float textHeight) {
        // Stops at the shorter of the two lists, so a label without a position is left out.
        for (qsizetype i = 0; i < labels.size() && size_t(i) < positions.size(); ++i)
            if (!IsOrigin(positions[size_t(i)]))
                Append(out, TCreateDxfData::AddText(handle++, flip(positions[size_t(i)]), false, colour, textHeight,
                                                    glimora::UnicodeToGbk(labels[i]).toStdString()));
    };
    texts(play.Labels, play.LabelPositions, 1, 2 * play.MeanRadius);
    texts(play.Texts, play.TextPositions, 0, 2 * play.MeanRadius);
    return out;
}

}  // namespace

bool TLineFrame::ExportDxf(const QString& fileName)
{
    // A layout without points writes an empty drawing: the drawing of an earlier import is not
    // the layout being exported.
    TPlayData play;
    // The movie takes over the rebuilt drawing only if the layout has points. For an empty layout
    // it keeps what it had, while the file is written from the empty play.
    if (RebuildDrawing(*FDocument, play) && FMovie)
        FMovie->PlayData() = play;
    TDxfLines head, tail;
    TCreateDxfData::SplitTemplate(LoadDxfTemplate(), head, tail);
    TCreateDxfData::SetExtents(head, 0, 0, play.Width, play.Height);
    // Every entity takes the next handle, and the seed in the head must be the first free one, so
    // the entities are made before the seed is set. Ten circles and two lines without texts use
    // 0x25 to 0x30 and leave 0x31.
    int handle = 0x25;
    const TDxfLines entities = DrawingEntities(play, handle);
    TCreateDxfData::SetHandSeed(head, handle);
    TAnsiStringList all;
    for (const TDxfLines* part : std::initializer_list<const TDxfLines*>{&head, &entities, &tail})
        all.Lines.insert(all.Lines.end(), part->begin(), part->end());
    if (!glimora::WriteWholeFile(fileName, QByteArray::fromStdString(all.Text()))) {
        ReportCannotWrite(fileName);
        return false;
    }
    return true;
}

void TLineFrame::ReportCannotWrite(const QString& fileName)
{
    if (m_view)
        m_view->ShowError(SWarning, SCannotWrite.arg(fileName));
}

bool TLineFrame::ExportPicture(const QString& fileName)
{
    // Calculated in 64 bits so that a huge grid is recognised by the range check below instead of
    // overflowing.
    const int64_t w = int64_t{FDocument->GridWidth} * kPictureStep, h = int64_t{FDocument->GridHeight} * kPictureStep;
    QImage image;
    // An empty or oversized grid leaves the image null. The byte array then stays empty, and the
    // method ends in the same message as a failed write.
    if (w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX)
        image = QImage(int(w), int(h), QImage::Format_RGB32);
    QByteArray bytes;
    if (!image.isNull()) {
        image.fill(Qt::white);
        QPainter painter(&image);
        // VCL's colour names: clRed, clGreen, clBlue, clYellow.
        static const QColor kColours[4] = {QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255),
                                           QColor(255, 255, 0)};
        const TComList& ports = FDocument->GetComs();
        for (size_t i = 0; i < ports.size(); ++i) {
            // Four colours are repeated by port index, so port 4 looks like port 0 again. Ports
            // without points use up a colour too.
            const QColor colour = kColours[i % 4];
            painter.setPen(colour);
            painter.setBrush(colour);
            QPoint previous;
            bool first = true;
            for (const TLnfDataPtr& n : *ports[i]) {
                const int x = kPictureStep * n->Column, y = kPictureStep * n->Row;
                const QPoint centre(x + 5, y + 5);
                // A filled square marks the first point of a port and circles mark the rest, which
                // shows where the wiring starts. In column 3 the cell begins at x = 30 and its
                // centre is at 35.
                if (first)
                    painter.fillRect(QRect(x + 3, y + 3, 5, 5), colour);
                else
                    painter.drawEllipse(QRect(x + 3, y + 3, 4, 4));
                // The flag starts afresh for each port, so no line runs from the end of one port
                // to the start of the next.
                if (!first)
                    painter.drawLine(previous, centre);
                previous = centre;
                first = false;
            }
        }
        // Painting has to be finished before the image is encoded. The BMP is built in memory
        // first, so the file is touched only when there is something to write.
        painter.end();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
    }
    if (bytes.isEmpty() || !glimora::WriteWholeFile(fileName, bytes)) {
        if (m_view)
            m_view->ShowError(SWarning, SCannotWrite.arg(fileName));
        return false;
    }
    return true;
}
