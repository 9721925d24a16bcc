/*
 * Holds the state of the layout editor apart from its window: the document of controllers and
 * ports, the grid, the edit mode and the wiring files. Changes are made here first and then
 * announced through m_view, which may be null. Loading runs a trial read, drops the pointers into
 * the old document, reads again into the real one and then derives canvas size and occupancy from
 * it; opening a file or the saved wiring also derives the model settings. FCurrentPort, the
 * selection and the labels point into the document, so they must be cleared before its ports are
 * freed.
 */
#include "Line.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "AppPaths.h"
#include "DebugUtils.h"
#include "Exceptions.h"
#include "Numbers.h"
#include "SafeFiles.h"
#include "ScuFile.h"

const QString TLineFrame::SWarning = QStringLiteral("警告");
const QString TLineFrame::SFileFormatError = QStringLiteral("文件格式错误");
const QString TLineFrame::SLDFLineFilter = QStringLiteral("线路文件(*.%s)|*.%s");
// The order matters: ExportFile picks the format by position, 1 for cfg, 2 for dxf and 3 for scu.
const QString TLineFrame::SConfigFilter =
    QStringLiteral("cfg file(*.cfg)|*.cfg|DXF file(*.dxf)|*.dxf|SCU file(*.scu)|*.scu");
const QString TLineFrame::SProjectName = QStringLiteral("Tessivox");

namespace {

constexpr uint8_t kMagic[4] = {'q', 'x', 'l', 0};
// Chip codes of the first controller go into a buffer of at least this many bytes.
constexpr int32_t kMinChipCodeBytes = 32;
// Largest distance per axis, in content pixels, at which a point still hits a grid node.
constexpr int32_t kHitTolerance = 3;

// Forwards reads and notes whether one of them came back short. The record readers take what a
// stream still holds and stop quietly, so a cut-off file would otherwise read as a smaller
// layout; a complete record never asks for a byte past its end.
class TShortReadGuard : public TStream {
public:
    explicit TShortReadGuard(TStream& inner) : m_inner(inner) {}

    int64_t Read(void* buffer, int64_t count) override
    {
        const int64_t n = m_inner.Read(buffer, count);
        if (n < count)
            Short = true;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return m_inner.Seek(offset, origin); }
    int64_t GetSize() override { return m_inner.GetSize(); }

    bool Short = false;

private:
    TStream& m_inner;
};

// Takes every byte written and keeps the first Capacity of them.
class TCappedSink : public TStream {
public:
    explicit TCappedSink(size_t capacity) { m_bytes.reserve(capacity); m_capacity = capacity; }

    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* buffer, int64_t count) override
    {
        if (count <= 0)
            return 0;
        const size_t room = m_capacity - m_bytes.size();
        // With a capacity of 32 and 30 bytes held, a write of 5 keeps 2. The size never exceeds
        // the capacity, so room cannot wrap below zero.
        const size_t take = std::min(room, static_cast<size_t>(count));
        const auto* p = static_cast<const uint8_t*>(buffer);
        m_bytes.insert(m_bytes.end(), p, p + take);
        // The full count is reported even when bytes were dropped, so that the writer does not
        // take the cut for a failed write.
        return count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return -1; }

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_capacity = 0;
};

int32_t ContentExtent(int32_t cells, int32_t pitch)
{
    // One extra pitch leaves a margin beyond the last node: 10 cells at pitch 10 give 110, with
    // nodes at 10 to 100. The product is formed in 64 bits and capped, since a large grid would
    // overflow 32.
    return static_cast<int32_t>(std::min<int64_t>((int64_t{cells} + 1) * pitch, INT32_MAX));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TLayoutHeader

uint16_t TLayoutHeader::Word(int offset) const
{
    uint16_t v;
    // Copied bytewise because the offset need not be aligned for the type; the value is in the
    // machine's byte order.
    std::memcpy(&v, Bytes.data() + offset, sizeof v);
    return v;
}

void TLayoutHeader::SetWord(int offset, uint16_t value) { std::memcpy(Bytes.data() + offset, &value, sizeof value); }

int32_t TLayoutHeader::Int(int offset) const
{
    int32_t v;
    std::memcpy(&v, Bytes.data() + offset, sizeof v);
    return v;
}

void TLayoutHeader::SetInt(int offset, int32_t value) { std::memcpy(Bytes.data() + offset, &value, sizeof value); }

bool TLayoutHeader::IsValid() const
{
    // Both the magic and the exact version must match; an image of another version counts as no
    // layout at all.
    return std::memcmp(Bytes.data() + Magic, kMagic, sizeof kMagic) == 0 && Word(Version) == CurrentVersion;
}

void TLayoutHeader::SetMagic() { std::memcpy(Bytes.data() + Magic, kMagic, sizeof kMagic); }

// ---------------------------------------------------------------------------------------------
// TLineFrame: state

TLineFrame::TLineFrame() : FDocument(std::make_unique<TLEDControlHelper>())
{
    // The first frame of the run is the one the output reads the layout from.
    if (!glimora::LayoutProvider())
        glimora::SetLayoutProvider(this);
}

TLineFrame::~TLineFrame()
{
    if (glimora::LayoutProvider() == this)
        glimora::SetLayoutProvider(nullptr);
    // Labels and selection point into the document's ports; let them go first.
    ForgetDocumentReferences();
}

void TLineFrame::ApplyLanguage()
{
    FDocument->RenumberAll();
    if (m_view)
        m_view->RebuildTree();
}

void TLineFrame::SetCanvasSize(int32_t width, int32_t height, bool addController)
{
    // A size that is not positive leaves the present canvas untouched.
    if (width <= 0 || height <= 0)
        return;
    // The pitch goes back to 10 before the content extents below are computed from it.
    FGridPitch = 10;
    FCanvasWidth = width;
    FCanvasHeight = height;
    FDocument->SetCellSize(10.0f, 10.0f);
    FDocument->SetGridSize(width, height, false);
    FOccupancy.SetSize(width, height);
    FContentWidth = ContentExtent(width, FGridPitch);
    FContentHeight = ContentExtent(height, FGridPitch);
    // Set before the view hears of the new size: it shows the status text as it stands then.
    FStatusText = QString::asprintf("W:%d,H:%d", width, height);
    if (m_view)
        m_view->ContentSizeChanged(FContentWidth, FContentHeight);
    // Done ahead of the rebuild so that the tree already includes the new controller.
    if (addController)
        AddDefaultController();
    if (m_view)
        m_view->RebuildTree();
    FEditsEnabled = false;
    FWidthText = QString::number(width);
    FHeightText = QString::number(height);
    FEditsEnabled = true;
}

bool TLineFrame::HitGridNode(const QPoint& p, int32_t& row, int32_t& col) const
{
    if (p.x() < 0 || p.y() < 0 || p.x() > FContentWidth || p.y() > FContentHeight)
        return false;
    // At pitch 10, x = 32 rounds to column 3 and lies 2 away, a hit; x = 34 also rounds to 3 but
    // lies 4 away, a miss. row and col are overwritten even when the result is false, so callers
    // must look at the result first.
    row = static_cast<int32_t>(glimora::DelphiRound(static_cast<double>(p.y()) / FGridPitch));
    col = static_cast<int32_t>(glimora::DelphiRound(static_cast<double>(p.x()) / FGridPitch));
    if (std::abs(p.x() - col * FGridPitch) > kHitTolerance || std::abs(p.y() - row * FGridPitch) > kHitTolerance)
        return false;
    // The margin of one pitch around the nodes is part of the content but holds no node.
    return col >= 1 && col <= FCanvasWidth && row >= 1 && row <= FCanvasHeight;
}

void TLineFrame::SetCurrentPort(TCom* port)
{
    if (port == FCurrentPort)
        return;
    // Writes to the old port, which must therefore still exist. Code that has already replaced the
    // controllers sets FCurrentPort to null directly instead.
    if (FCurrentPort)
        FCurrentPort->Selected = 0;
    FCurrentPort = port;
    if (FCurrentPort)
        FCurrentPort->Selected = 1;
}

void TLineFrame::SetEditMode(uint8_t mode)
{
    // Comes before the test for an unchanged mode, so asking for emDelete while in it also ends a
    // temporary delete.
    if (FEditMode == emDelete)
        FTempDelete = false;
    if (mode == FEditMode)
        return;
    FEditMode = mode;
    TLineCursor cursor = FCursor;
    switch (mode) {
    case emAdd: cursor = TLineCursor::Cross; break;
    case emSelect: cursor = TLineCursor::Arrow; break;
    case emReverse: cursor = TLineCursor::ArrowDown; break;
    case emLink: cursor = TLineCursor::HandPoint; break;
    case emDelete: cursor = TLineCursor::CrossOut; break;
    case emArraySelect: cursor = TLineCursor::StackedFrames; break;
    // An unknown mode has been stored by now, but the cursor stays as it was and the view is not
    // told.
    default: return;
    }
    FCursor = cursor;
    if (m_view)
        m_view->CursorChanged(cursor);
}

void TLineFrame::SetPaintEnabled(bool enabled) { FPaintEnabled = enabled; }

void TLineFrame::SetPortSizeMode(int32_t mode)
{
    if (mode == FPortSizeMode)
        return;
    FPortSizeMode = mode;
    // Mode 0 allows 512 points per port and mode 1 allows 1024; the current limit is raised or
    // lowered to that maximum. Any other mode is stored without touching the limits.
    if (mode == 0 || mode == 1) {
        FPortLimitMax = mode == 0 ? 512 : 1024;
        FPortLimit = FPortLimitMax;
        if (m_view)
            m_view->PortLimitChanged();
    }
}

void TLineFrame::SetUniquePoints(bool value)
{
    if (value == FUniquePoints)
        return;
    FUniquePoints = value;
    // The rebuild does nothing while the option is off, so the map may be out of date and is made
    // afresh when it is switched on.
    if (value)
        RebuildOccupancyMap();
}

void TLineFrame::RebuildOccupancyMap()
{
    if (!FUniquePoints)
        return;
    FOccupancy.Clear(0);
    for (TCom* com : FDocument->GetComs())
        for (const TLnfDataPtr& node : *com)
            FOccupancy.SetClippedValue(node->Column, node->Row, 255);
}

void TLineFrame::ResetMarkers()
{
    FMarkerA = -1;
    FMarkerB = -1;
}

void TLineFrame::RepaintView()
{
    if (m_view)
        m_view->Repaint();
}

bool TLineFrame::isCom(const TLayoutObject& a, const TLayoutObject& b)
{
    const auto* pa = std::get_if<TCom*>(&a);
    const auto* pb = std::get_if<TCom*>(&b);
    return pa && pb && CanSwapPorts(*pa, *pb);
}

bool TLineFrame::CanSwapPorts(const TCom* a, const TCom* b)
{
    // Each port must have room for the other's nodes. A port of 512 pixels with 300 nodes and one
    // of 256 with 200 cannot swap: the first could take 200, but the second cannot take 300.
    return a && b && a->PixelCount >= b->Count() && b->PixelCount >= a->Count();
}

bool TLineFrame::isLEDControlOrCom(const TLayoutObject& x)
{
    if (const auto* c = std::get_if<TLEDControl*>(&x))
        return *c != nullptr;
    if (const auto* p = std::get_if<TCom*>(&x))
        return *p != nullptr;
    return false;
}

bool TLineFrame::isOneTypeControlOrCom(const TLayoutObject& a, const TLayoutObject& b)
{
    if (!isLEDControlOrCom(a) || !isLEDControlOrCom(b))
        return false;
    // The same index means the same kind of object in both variants; empty variants and null
    // pointers were turned away above.
    return a.index() == b.index();
}

// True for two sub-controllers of the same master when neither is its first. The same
// sub-controller given twice passes too.
bool TLineFrame::isMasterControl(const TLayoutObject& a, const TLayoutObject& b)
{
    const auto* ca = std::get_if<TLEDControl*>(&a);
    const auto* cb = std::get_if<TLEDControl*>(&b);
    if (!ca || !cb)
        return false;
    auto* sa = dynamic_cast<TSDFenControl*>(*ca);
    auto* sb = dynamic_cast<TSDFenControl*>(*cb);
    if (!sa || !sb || !sa->Master || sa->Master != sb->Master)
        return false;
    return !sa->Master->IsFirstSubControl(sa) && !sa->Master->IsFirstSubControl(sb);
}

bool TLineFrame::IsUniformDocument() const
{
    // A lone controller counts as uniform only if it is a TSDControl, several only if all share
    // the first one's model code. An empty document is not uniform.
    const int32_t count = FDocument->GetControlCount();
    if (count == 1)
        return dynamic_cast<TSDControl*>(FDocument->GetControl(0)) != nullptr;
    if (count < 2)
        return false;
    const uint8_t code = FDocument->GetControl(0)->ModelCode;
    for (int32_t i = 1; i < count; ++i)
        if (FDocument->GetControl(i)->ModelCode != code)
            return false;
    return true;
}

void TLineFrame::UpdateModelFromLayout()
{
    if (FDocument->GetControlCount() == 0)
        return;
    // The first controller alone decides the family and port format; later ones matter only for
    // the port size, through AllPortsWithin512.
    TLEDControl* first = FDocument->GetControl(0);
    if (auto* master = dynamic_cast<TMasterControl*>(first)) {
        switch (master->ModelCode) {
        case 8: FModelFamily = 2; break;
        case 19: FModelFamily = 5; break;
        case 25: FModelFamily = 8; break;
        case 28: FModelFamily = 9; break;
        default: break;
        }
        // For code 8 the second sub-controller decides: more than 4 ports give format 1, otherwise
        // 0. For other masters it is the first one: 16 ports give format 2, 8 give format 1.
        // Without any sub-controller those keep the old format.
        if (master->ModelCode == 8) {
            FPortFormat = 0;
            if (master->SubCount() > 1 && master->Sub(1)->Coms().Count() > 4)
                FPortFormat = 1;
        } else if (master->SubCount() >= 1) {
            FPortFormat = master->Sub(0)->Coms().Count() > 8 ? 2 : 1;
        }
        SetPortSizeMode(FDocument->AllPortsWithin512() ? 0 : 1);
    } else {
        // These controllers have no master; their code fixes family, format and size mode
        // together. An unlisted code leaves all three as they were.
        switch (first->ModelCode) {
        case 5: FModelFamily = 0; SetPortSizeMode(1); FPortFormat = 0; break;
        case 6: FModelFamily = 0; SetPortSizeMode(1); FPortFormat = 1; break;
        case 18: FModelFamily = 3; SetPortSizeMode(1); FPortFormat = 0; break;
        case 21: FModelFamily = 7; FPortFormat = 1; SetPortSizeMode(0); break;
        case 22: FModelFamily = 7; FPortFormat = 1; SetPortSizeMode(1); break;
        default: break;
        }
    }
    if (m_view)
        m_view->ModelButtonsChanged();
}

// ---------------------------------------------------------------------------------------------
// TLineFrame: layout image and wiring files

void TLineFrame::WriteLayout(TStream& stream, const TLEDControlHelper& document)
{
    // The header is kept from the last successful load, so fields not set here are written back as
    // they were read. Without a current port that includes the port pixels.
    FLayoutHeader.SetMagic();
    FLayoutHeader.SetWord(TLayoutHeader::One, 1);
    FLayoutHeader.SetInt(TLayoutHeader::Columns, FCanvasWidth);
    FLayoutHeader.SetInt(TLayoutHeader::Rows, FCanvasHeight);
    if (FCurrentPort)
        FLayoutHeader.SetInt(TLayoutHeader::PortPixels, FCurrentPort->PixelCount);
    FLayoutHeader.SetWord(TLayoutHeader::Version, TLayoutHeader::CurrentVersion);
    stream.WriteBuffer(FLayoutHeader.Bytes.data(), TLayoutHeader::Size);
    document.SaveToStream(stream);
}

void TLineFrame::WriteConfig(const TLEDControl& controller, TStream& stream)
{
    std::vector<uint8_t> block(ConfigBlockSize, 0);
    // Only the low byte of the count is kept, as it has a single byte in the block.
    const uint8_t blocks = static_cast<uint8_t>(controller.GetBlockCount() & 0xFF);
    block[0] = 1;
    block[1] = blocks;
    block[2] = 0;
    // A count of 10 reserves the minimum of 32 bytes and a count of 200 reserves 200. Since the
    // count is at most 255 and the codes start at byte 3, ConfigBlockSize must not be less than
    // 258.
    TCappedSink codes(static_cast<size_t>(std::max<int32_t>(blocks, kMinChipCodeBytes)));
    controller.WriteChipCodes(codes);
    std::copy(codes.Bytes().begin(), codes.Bytes().end(), block.begin() + 3);
    stream.WriteBuffer(block.data(), ConfigBlockSize);
    WriteLayout(stream, *FDocument);
}

void TLineFrame::SaveConfigOf(const QString& fileName, const TLEDControlHelper& document)
{
    // With no controller there is nothing to describe, so no file is written and an existing one
    // stays.
    if (document.GetControlCount() == 0)
        return;
    TMemoryStream image;
    WriteConfig(*document.GetControl(0), image);
    // Written to a temporary file and renamed over the old one: the wiring file is read at every
    // start, and a crash half way must leave the previous one intact.
    image.SaveToFile(fileName);
}

void TLineFrame::SaveConfig(const QString& fileName) { SaveConfigOf(fileName, *FDocument); }

TLineFrame::TImageResult TLineFrame::ReadLayoutImage(TStream& stream, TLEDControlHelper& document)
{
    // Read into a local header, so that FLayoutHeader still describes the old layout if anything
    // below fails.
    TLayoutHeader header;
    if (stream.Remaining() < TLayoutHeader::Size)
        return TImageResult::NotLayout;
    stream.ReadBuffer(header.Bytes.data(), TLayoutHeader::Size);
    if (!header.IsValid())
        return TImageResult::NotLayout;

    const int64_t recordStart = stream.GetPosition();
    {
        // A trial read first: the document is touched only once the whole record is known good.
        TShortReadGuard guard(stream);
        TLEDControlHelper trial;
        try {
            trial.LoadFromStream(guard);
        } catch (const Exception&) {
            return TImageResult::Damaged;
        }
        // A short read raises no exception, so the guard's flag is the only sign of a record that
        // was cut off.
        if (guard.Short || !TLEDControlHelper::PlausibleGridSize(trial.GridWidth, trial.GridHeight))
            return TImageResult::Damaged;
    }

    // Must happen before the real load frees the old ports. Another document's ports are not
    // referenced here, so its load leaves the selection alone.
    if (&document == FDocument.get())
        ForgetDocumentReferences();
    // The trial read has moved the stream past the record; the second read must start at the same
    // place.
    stream.SetPosition(recordStart);
    document.LoadFromStream(stream);
    FLayoutHeader = header;
    return TImageResult::Loaded;
}

void TLineFrame::ForgetDocumentReferences()
{
    // The ports are about to be freed: their marks need no clearing, the pointers must go.
    FCurrentPort = nullptr;
    FSelection.Clear();
    FHotPoint.reset();
    FLabels.clear();
}

void TLineFrame::ReportFormatError()
{
    if (m_view)
        m_view->ShowError(SWarning, SFileFormatError);
}

bool TLineFrame::ReadConfig(TStream& stream, TLEDControlHelper& document)
{
    // The block of chip codes comes first and is skipped; a stream no longer than that holds no
    // layout.
    if (stream.GetSize() <= ConfigBlockSize)
        return false;
    stream.SetPosition(ConfigBlockSize);
    switch (ReadLayoutImage(stream, document)) {
    case TImageResult::Damaged:
        // Only a damaged layout image shows a message here; a stream that is too short or
        // unrecognised just gives false.
        ReportFormatError();
        return false;
    case TImageResult::NotLayout: {
        // An SCU image may stand here instead of a layout image.
        std::vector<uint8_t> rest(size_t(stream.GetSize() - ConfigBlockSize));
        // The failed attempt may have consumed a header's worth of bytes, so reading starts again
        // right after the block.
        stream.SetPosition(ConfigBlockSize);
        const bool read = stream.Read(rest.data(), int64_t(rest.size())) == int64_t(rest.size());
        if (!read || !ReadScu(rest, document, float(FGridPitch))) {
            stream.SetPosition(ConfigBlockSize);
            return false;
        }
        break;
    }
    case TImageResult::Loaded:
        break;
    }
    // The frame's own document has lost its current port by now if a layout image was read. When
    // another document was filled, this unmarks the port that was still current.
    SetCurrentPort(nullptr);
    ApplyDocumentSize();
    return true;
}

// Gives false for a file that is too large or not understood, but throws when it cannot be read.
// Callers need to handle both, as LoadAutoSavedConfig does.
bool TLineFrame::LoadConfigInto(const QString& fileName, TLEDControlHelper& document)
{
    QByteArray bytes;
    switch (glimora::ReadFileBounded(fileName, bytes, glimora::kMaxSettingsFileSize)) {
    case glimora::TReadResult::Read: break;
    // No wiring is that large: it is refused as a damaged one is, not read.
    case glimora::TReadResult::TooLarge: return false;
    case glimora::TReadResult::Unreadable: throw EFOpenError(QStringLiteral("Cannot open file \"%1\"").arg(fileName));
    }
    TMemoryStream image;
    image.Write(bytes.constData(), bytes.size());
    image.SetPosition(0);
    return ReadConfig(image, document);
}

bool TLineFrame::LoadConfig(const QString& fileName) { return LoadConfigInto(fileName, *FDocument); }

QString TLineFrame::AutoSavedConfigName() { return glimora::BesideProgram(QStringLiteral("%1.cfg").arg(SProjectName)); }

void TLineFrame::LoadAutoSavedConfig()
{
    if (FLoaded)
        return;
    // Set before the attempt, so that a missing or bad file is not tried again on a later call.
    FLoaded = true;
    const QString name = AutoSavedConfigName();
    if (!QFile::exists(name))
        return;
    // The destructor turns both flags on again however the function is left. It runs at the very
    // end, so UpdateModelFromLayout below still works with them off.
    struct TTreeQuiet {
        TLineFrame& f;
        explicit TTreeQuiet(TLineFrame& frame) : f(frame) { f.FTreeEvents = f.FTreeRebuild = false; }
        ~TTreeQuiet() { f.FTreeEvents = f.FTreeRebuild = true; }
    } quiet(*this);
    try {
        FAutoSavedFailed = !LoadConfig(name);
    } catch (const std::exception& e) {
        // An unreadable file leaves the layout empty, as a damaged one does.
        XwLogger().Send(QStringLiteral("LoadAutoSavedConfig"), QString::fromLocal8Bit(e.what()));
        FAutoSavedFailed = true;
    }
    // Also reached after a failed load; with no controllers in the document it returns at once.
    UpdateModelFromLayout();
}

bool TLineFrame::LoadLayoutFile(const QString& fileName)
{
    TMemoryStream image;
    image.LoadFromFile(fileName);
    image.SetPosition(0);
    if (ReadLayoutImage(image, *FDocument) != TImageResult::Loaded) {
        ReportFormatError();
        return false;
    }
    // The file brings its own controllers: none is added for the editor's previous family, which
    // is derived from the file instead. The current port was one of the old controllers' and is
    // gone with them, so it is dropped before the tree is built again.
    FCurrentPort = nullptr;
    SetCanvasSize(FDocument->GridWidth, FDocument->GridHeight, false);
    UpdateModelFromLayout();
    if (m_view)
        m_view->RebuildTree();
    return true;
}

bool TLineFrame::OpenLayoutFile(const QString& fileName)
{
    // Lower case makes ".VNT" and ".vnt" equal.
    const QString lower = fileName.toLower();
    bool loaded = false;
    if (lower.contains(QStringLiteral(".vnt")))
        loaded = LoadLayoutFile(fileName);
    else if (lower.contains(QStringLiteral(".scu")))
        loaded = LoadScuFile(fileName, *FDocument, float(FGridPitch));
    // Other names load nothing.
    if (!loaded)
        return false;
    // The loaded file replaced the controllers, and the current port with them.
    FCurrentPort = nullptr;

    ApplyDocumentSize();
    // The recorded steps belong to the layout that was just replaced and cannot be applied to the
    // new one.
    FUndoList.clear();
    FRedoList.clear();
    if (m_view)
        m_view->UndoActionsChanged();
    ResetMarkers();
    FLayoutKind = static_cast<uint8_t>(FLayoutHeader.Word(TLayoutHeader::KindWord) & 0xFF);
    if (m_view)
        m_view->RebuildTree();
    FSpacingXText = QString::asprintf("%.2f", static_cast<double>(FDocument->CellWidth));
    FSpacingYText = QString::asprintf("%.2f", static_cast<double>(FDocument->CellHeight));
    RepaintView();
    return true;
}

void TLineFrame::ApplyDocumentSize()
{
    // This gives the occupancy map its new size, so the map is filled only afterwards, and the
    // view is told last, once size and map agree.
    SetCanvasSize(FDocument->GridWidth, FDocument->GridHeight, false);
    RebuildOccupancyMap();
    if (m_view) {
        m_view->UpdatePortLabels();
        m_view->ResetZoom();
        m_view->CanvasSizeChanged(FCanvasWidth, FCanvasHeight);
    }
}

bool TLineFrame::ExportFile(const QString& fileName, int32_t filterIndex)
{
    // These header fields must be set before SaveConfig, which writes the header out through
    // WriteLayout.
    FLayoutHeader.SetWord(TLayoutHeader::FileKind, FLayoutKind);
    FLayoutHeader.Bytes[TLayoutHeader::Placement] = 0;
    bool written = true;
    if (filterIndex == 1) {
        // The wiring writer throws on a failed write; it must not leave through the menu's
        // event handler.
        try {
            SaveConfig(fileName);
        } catch (const Exception&) {
            written = false;
        }
    } else if (filterIndex == 2) {
        return ExportDxf(fileName);  // says its own failure
    } else if (filterIndex == 3) {
        written = SaveScuFile(fileName, *FDocument);
    }
    if (!written)
        ReportCannotWrite(fileName);
    // An index other than 1, 2 or 3 writes nothing and still returns true.
    return written;
}
