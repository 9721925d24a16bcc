/*
 * Keeps the list of programs shown on one screen, saves and loads it together with the screen's
 * properties, and answers questions about the whole tree. That tree has three levels: programs,
 * their windows, and the windows' contents; the media and resize methods walk it through shared
 * helpers. The Empty mark and the counter for new names are kept in step with the list, so items
 * should be added and removed through the methods here. Saving writes the draw type, the property
 * block, a count and then the programs, while loading begins at the property block, so the draw
 * type must have been read by then.
 */
#include "LEDView.h"

#include <algorithm>

#include "AppPaths.h"
#include "Numbers.h"
#include "ResourceStrings.h"

namespace {
// The current language's text: names follow a language switch.
const QString& kViewName() { return glimora::ResString(rs::SDisplay); }
const QString& kItemName() { return glimora::ResString(rs::SItemName); }
}  // namespace

// Peeks at the length in front of a block and puts the position back, so ReadBlock can follow.
// With 20 bytes left, 4 are the length itself: a stated 16 is complete, 17 is not. Fewer than 4
// bytes give false.
bool NextBlockComplete(TStream& stream)
{
    int64_t pos = stream.GetPosition();
    int32_t n = 0;
    int64_t got = stream.Read(&n, 4);
    stream.SetPosition(pos);
    if (got != 4)
        return false;
    return static_cast<int64_t>(n) <= stream.Remaining() - 4;
}

TLEDView::TLEDView() : m_items(std::make_shared<TLEDDrawList>())
{
    m_drawType.SetViewKind(1);
    m_lanes.MaxRows = 5;
    InitPlayer();
}

TLEDView::~TLEDView() = default;

// NewItem and LoadFromStream both add through here, which is what keeps Rec.Empty at 0 while there
// are programs.
void TLEDView::AddItem(ILEDDrawPtr item)
{
    m_items->Add(std::move(item));
    Rec.Empty = 0;
}

ILEDDrawPtr TLEDView::NewItem()
{
    auto item = std::make_shared<TLEDItem>();
    item->SetName(kItemName() + QString::number(m_itemCounter));
    // The counter does not go back when one program is removed: after 1, 2 and 3, removing 2 makes
    // the next one 4. It stops at the largest value because going past it would overflow, and
    // names then repeat.
    if (m_itemCounter < INT32_MAX)
        ++m_itemCounter;
    ILEDDrawPtr result = item;
    AddItem(result);
    return result;
}

void TLEDView::RemoveItem(const ILEDDrawPtr& item)
{
    m_items->Remove(item);
    if (m_items->GetCount() == 0) {
        Rec.Empty = 1;
        // Numbering starts afresh only once the last program has gone.
        m_itemCounter = 1;
    }
}

void TLEDView::ClearItems()
{
    m_items->Clear();
    m_itemCounter = 1;
    Rec.Empty = 1;
}

// The result is borrowed from the list and may be null, either for an index out of range or for an
// entry that is not a TLEDItem.
TLEDItem* TLEDView::GetItem(int32_t index)
{
    if (index < 0 || index >= m_items->GetCount())
        return nullptr;
    return NodeObject<TLEDItem>(m_items->Get(index));
}

void TLEDView::SetItemIndex(int32_t value)
{
    if (value == m_itemIndex)
        return;
    int32_t count = m_items->GetCount();
    // An index out of range falls back to the first program: with three programs, 3 and -1 both
    // give 0. The result is -1 only when the list is empty.
    if (count == 0)
        m_itemIndex = -1;
    else if (value >= count || value < 0)
        m_itemIndex = 0;
    else
        m_itemIndex = value;
}

// Accepts a node of any level and returns the program above it; a program is its own owner. Each
// program is searched fully, windows first and then their contents, before the next one is tried.
// Null means the node was not found.
ILEDDrawPtr TLEDView::FindOwnerItem(const ILEDDrawPtr& node)
{
    if (!node)
        return nullptr;
    for (const auto& item : m_items->Items()) {
        if (item == node)
            return item;
        auto program = Supports<ILEDItem>(item);
        if (!program)
            continue;
        auto windows = program->GetWindows();
        if (windows->IndexOf(node) >= 0)
            return item;
        for (int32_t i = 0; i < windows->GetCount(); ++i)
            if (auto w = Supports<ILEDWindow>(windows->Get(i)); w && w->GetContents()->IndexOf(node) >= 0)
                return item;
    }
    return nullptr;
}

int32_t TLEDView::IndexOfOwnerItem(const ILEDDrawPtr& node)
{
    ILEDDrawPtr owner = FindOwnerItem(node);
    // -1 covers both a null node and one that belongs to no program.
    return owner ? m_items->IndexOf(owner) : -1;
}

void TLEDView::SetState(int32_t value)
{
    for (const auto& item : m_items->Items())
        if (item)
            item->SetState(value);
}

void TLEDView::SetActive(bool value)
{
    for (const auto& item : m_items->Items())
        if (item)
            item->SetActive(value);
    // The programs receive the new value before the player does.
    ActivatePlayer(value);
}

void TLEDView::RenumberNames()
{
    Rec.Name = kViewName();
    int32_t i = 0;
    for (const auto& item : m_items->Items()) {
        // Counts every entry, even one that gets no name here, so the number is the position in
        // the list plus one.
        ++i;
        if (auto* program = NodeObject<TLEDItem>(item))
            program->SetName(QStringLiteral("%1%2").arg(kItemName()).arg(i));
    }
    // A second pass over the same list lets each entry renew the names it looks after itself, once
    // all programs have their numbers.
    for (const auto& item : m_items->Items())
        if (item)
            item->RenumberNames();
}

void TLEDView::WritePropertyBlock(TStream& stream)
{
    TMemoryStream block;
    {
        // The inner scope ends the writer before the block is copied out, so nothing it might
        // still hold can be missed.
        TGlimStream s(&block, false);
        s.WriteString(Rec.Name);
        s.WriteInteger(Rec.Left);
        s.WriteInteger(Rec.Top);
        s.WriteInteger(Rec.Width);
        s.WriteInteger(Rec.Height);
        s.WriteString(Rec.BackgroundFile);
        s.WriteInteger(Rec.BackgroundFit);
        s.WriteColor(Rec.BackgroundColor);
        s.WriteInteger(Rec.Reserved1);
        s.WriteByte(Rec.Reserved2);
        s.WriteByte(Rec.Reserved3);
        s.WriteByte(Rec.Reserved4);
        s.WriteByte(Rec.Selected);
        s.WriteSingle(Rec.CropLeft);
        s.WriteSingle(Rec.CropTop);
        s.WriteSingle(Rec.CropRight);
        s.WriteSingle(Rec.CropBottom);
    }
    WriteBlock(stream, block);
}

void TLEDView::ReadPropertyBlock(TStream& stream)
{
    auto block = ReadBlock(stream);
    TGlimStream s(block.get(), false);
    s.ReadString(Rec.Name);
    s.ReadInteger(Rec.Left);
    s.ReadInteger(Rec.Top);
    // The size goes through local variables, so a rejected one never reaches Rec. They start from
    // the current size, which is kept if the block ends before them. Name, Left and Top have
    // already been replaced when the exception is thrown.
    int32_t width = Rec.Width, height = Rec.Height;
    s.ReadInteger(width);
    s.ReadInteger(height);
    if (width < 0 || height < 0 || width > MaxScreenSide || height > MaxScreenSide)
        throw EReadError(QStringLiteral("Screen size %1 x %2 is not valid").arg(width).arg(height));
    Rec.Width = width;
    Rec.Height = height;
    s.ReadString(Rec.BackgroundFile);
    s.ReadInteger(Rec.BackgroundFit);
    s.ReadColor(Rec.BackgroundColor);
    s.ReadInteger(Rec.Reserved1);
    s.ReadByte(Rec.Reserved2);
    s.ReadByte(Rec.Reserved3);
    s.ReadByte(Rec.Reserved4);
    s.ReadByte(Rec.Selected);
    // Blocks written before the crop existed show the whole picture.
    Rec.CropLeft = 0;
    // The crop is reset rather than carried over, so the values of a screen loaded earlier cannot
    // show through in an old block.
    Rec.CropTop = 0;
    Rec.CropRight = 1;
    Rec.CropBottom = 1;
    s.ReadSingle(Rec.CropLeft);
    s.ReadSingle(Rec.CropTop);
    s.ReadSingle(Rec.CropRight);
    s.ReadSingle(Rec.CropBottom);
}

void TLEDView::SaveToStream(TStream& stream)
{
    m_drawType.WriteToStream(stream);
    WritePropertyBlock(stream);
    const auto& items = m_items->Items();
    int32_t count = 0;
    // The count uses the same test as the loop that writes, because the reader trusts it to match
    // the number of entries that follow.
    for (const auto& item : items)
        if (Supports<IStreamPersist>(item))
            ++count;
    stream.WriteBuffer(&count, 4);
    for (const auto& item : items)
        if (auto p = Supports<IStreamPersist>(item))
            p->SaveToStream(stream);
}

void TLEDView::LoadFromStream(TStream& stream)
{
    ClearItems();
    ReadPropertyBlock(stream);
    int32_t count = 0;
    stream.Read(&count, 4);
    if (count <= 0)
        return;
    // Set after ClearItems, which puts the counter back to 1. It follows the stated count, not the
    // entries really loaded: with a count of 3 the next new program is number 4, even if one was
    // skipped.
    m_itemCounter = count < INT32_MAX ? count + 1 : INT32_MAX;
    // Every program entry is a tag and a block; a count larger than the data stops at its end,
    // and an entry cut short by the end of the file is left out rather than loaded half.
    for (int32_t i = 0; i < count && stream.Remaining() >= 4; ++i) {
        int32_t tag = 0;
        stream.Read(&tag, 4);
        if (!NextBlockComplete(stream))
            break;
        // The third byte of the tag tells the entry type: 0x00010000 gives 1 and is loaded,
        // 0x00020000 gives 2 and is not. The unsigned cast keeps the sign bit out of the shift.
        if (((static_cast<uint32_t>(tag) >> 16) & 0xFF) != 1) {
            // The block is read and dropped, which moves the stream on to the next tag.
            ReadBlock(stream);
            continue;
        }
        auto item = std::make_shared<TLEDItem>();
        // Loading comes before adding, so an exception cannot leave a half-read program in the
        // list.
        item->LoadFromStream(stream);
        AddItem(item);
    }
}

// Media files and schedules ----------------------------------------------------------------------

namespace {

constexpr uint8_t kVLCMovieKind = 5;

// Calls f(window node) for every window of every program, in tree order.
template <typename F>
void ForEachWindow(TLEDDrawList& programs, F f)
{
    for (const auto& item : programs.Items()) {
        auto program = Supports<ILEDItem>(item);
        ILEDDrawListPtr windows = program ? program->GetWindows() : nullptr;
        // The number of windows is taken once, so f may change a window but must not add or remove
        // any.
        const int32_t n = windows ? windows->GetCount() : 0;
        for (int32_t i = 0; i < n; ++i)
            if (ILEDDrawPtr window = windows->Get(i))
                f(window);
    }
}

// The media kind of an item (1 libVLC video, 2 Flash, 3 picture) and its file; 0 for other items.
uint8_t MediaFileOf(const ILEDDrawPtr& item, QString& path)
{
    // A movie of any other kind number is not reported as libVLC video; it goes on to the tests
    // below and ends as 0 if none fits.
    if (auto movie = Supports<IMovieDisplay>(item); movie && movie->GetKind() == kVLCMovieKind) {
        path = movie->GetDisplayRec().FileName;
        return 1;
    }
    if (auto swf = Supports<ISWFDisplay>(item)) {
        path = swf->GetDisplayRec().FileName;
        return 2;
    }
    if (auto bmp = Supports<IBitmapDisplay>(item)) {
        path = bmp->GetDisplayRec().FileName;
        return 3;
    }
    return 0;
}

// Returns a separate vector, so callers can change records while they walk it. Empty places are
// left out, so an index here may differ from the one in the window's list. Anything that is not a
// window gives an empty result.
std::vector<ILEDDrawPtr> ContentsOf(const ILEDDrawPtr& window)
{
    auto w = Supports<ILEDWindow>(window);
    ILEDDrawListPtr contents = w ? w->GetContents() : nullptr;
    std::vector<ILEDDrawPtr> items;
    const int32_t n = contents ? contents->GetCount() : 0;
    for (int32_t i = 0; i < n; ++i)
        if (ILEDDrawPtr item = contents->Get(i))
            items.push_back(std::move(item));
    return items;
}

}  // namespace

void TLEDView::SetScreenSize(int32_t width, int32_t height)
{
    // A size the program file could not read back is never given (a serial canvas may be larger).
    width = std::clamp(width, 0, MaxScreenSide);
    height = std::clamp(height, 0, MaxScreenSide);
    Rec.Width = width;
    Rec.Height = height;
    // Every window keeps its top left corner and takes the full screen size, whatever size it had.
    // At 192 x 64, a window at 10, 5 ends at 202, 69.
    ForEachWindow(*m_items, [&](const ILEDDrawPtr& window) {
        if (auto w = Supports<ILEDWindowRec>(window)) {
            TWindowRec rec = w->GetWindowRec();
            // Stored sides may lie anywhere in the 32-bit range; the far sides wrap like them.
            rec.Rect = {rec.Rect.Left, rec.Rect.Top, 
                        TRect::Add(rec.Rect.Left, width), TRect::Add(rec.Rect.Top, height)};
            // rec is a copy, so the change has no effect until it is stored back.
            w->StoreWindowRec(rec);
        }
    });
}

void TLEDView::GetMediaFolder(const QString& path, uint8_t kind, QString& folder)
{
    // Folders on this system take '/'; stored paths with '\' still resolve by their bare names.
    static const char* const kFolders[] = {"", "AVI/", "SWF/", "BMP/"};
    // No separator is put in between, so path must already end with one: "show/" with kind 2 gives
    // "show/SWF/". Kind 0 gives the path itself. A higher kind would run past the table and leaves
    // folder as it was.
    if (kind <= 3)
        folder = path + QLatin1String(kFolders[kind]);
}

// Rewrites the stored paths alone; no file is copied or moved. With "show/" as the folder, the
// video "old/clip.avi" becomes "show/AVI/clip.avi". Items without a media file are left as they
// are.
void TLEDView::RelocateMediaFiles(const QString& programFolder)
{
    ForEachWindow(*m_items, [&](const ILEDDrawPtr& window) {
        for (const auto& item : ContentsOf(window)) {
            QString path;
            const uint8_t kind = MediaFileOf(item, path);
            if (kind == 0)
                continue;
            QString folder;
            GetMediaFolder(programFolder, kind, folder);
            const QString moved = folder + glimora::ExtractFileName(path);
            // Each kind's record setter keeps its other file-name field in step.
            if (auto movie = Supports<IMovieDisplay>(item); kind == 1 && movie) {
                TDisplayMovieRec rec = movie->GetDisplayRec();
                rec.FileName = moved;
                movie->SetDisplayRec(rec);
            } else if (auto swf = Supports<ISWFDisplay>(item); kind == 2 && swf) {
                TDisplaySWFRec rec = swf->GetDisplayRec();
                rec.FileName = moved;
                swf->SetDisplayRec(rec);
            } else if (auto bmp = Supports<IBitmapDisplay>(item); kind == 3 && bmp) {
                TDisplayBmpRec rec = bmp->GetDisplayRec();
                rec.FileName = moved;
                bmp->SetDisplayRec(rec);
            }
        }
    });
}

// Lists each path once, in tree order, with the kind of the item that named it first. Paths are
// compared exactly, so "a.bmp" and "A.bmp" count as two files.
std::vector<TFileInfo> TLEDView::GetMediaFiles()
{
    std::vector<TFileInfo> files;
    ForEachWindow(*m_items, [&](const ILEDDrawPtr& window) {
        for (const auto& item : ContentsOf(window)) {
            TFileInfo info;
            info.Kind = MediaFileOf(item, info.Path);
            if (info.Kind == 0)
                continue;
            const bool known = std::any_of(files.begin(), files.end(),
                                           [&](const TFileInfo& f) { return f.Path == info.Path; });
            if (!known)
                files.push_back(std::move(info));
        }
    });
    return files;
}

QStringList TLEDView::GetVideoFileNames()
{
    QStringList names;
    ForEachWindow(*m_items, [&](const ILEDDrawPtr& window) {
        const auto items = ContentsOf(window);
        QString path;
        // Looks at the first item of each window and no further, so a video behind a picture is
        // not listed. Names are not made unique: the same video in two windows appears twice.
        if (!items.empty() && MediaFileOf(items.front(), path) == 1)
            names.append(glimora::ExtractFileName(path));
    });
    return names;
}

// Joins the durations of all programs into one flat list. GetItemStepCounts goes through the same
// programs in the same order and skips the same entries, so its numbers belong to the programs in
// the order used here.
std::vector<int32_t> TLEDView::GetStepDurations()
{
    std::vector<int32_t> durations;
    for (const auto& item : m_items->Items())
        if (auto* program = NodeObject<TLEDItem>(item)) {
            const auto d = program->GetStepDurations();
            durations.insert(durations.end(), d.begin(), d.end());
        }
    return durations;
}

std::vector<int32_t> TLEDView::GetItemStepCounts()
{
    std::vector<int32_t> counts;
    for (const auto& item : m_items->Items())
        if (auto* program = NodeObject<TLEDItem>(item))
            counts.push_back(program->GetStepCount());
    return counts;
}

std::unique_ptr<std::vector<TTimingRec>> TLEDView::BuildTimingList()
{
    // Null means there are no programs at all; programs without a schedule give an empty list
    // instead, so callers must allow for both.
    if (m_items->GetCount() == 0)
        return nullptr;
    auto list = std::make_unique<std::vector<TTimingRec>>();
    for (const auto& item : m_items->Items()) {
        auto program = Supports<ILEDItem>(item);
        if (!program)
            continue;
        const TLEDItemRec rec = program->GetItemRec();
        // A program tied to neither dates nor weekdays has no start time to watch and is left out.
        if (!rec.PlayOnDate && !rec.PlayOnWeekdays)
            continue;
        int h = 0, m = 0, s = 0, ms = 0;
        glimora::DecodeTime(rec.StartTime, h, m, s, ms);
        // The milliseconds are dropped, so 08:30:15.700 is listed as 08:30:15. Entries stay in
        // program order and are not sorted by time.
        list->push_back({glimora::EncodeTime(h, m, s, 0), item});
    }
    return list;
}
