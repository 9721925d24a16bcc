/*
 * Turns editing commands into changes of the lists held by the host's current screen: programs
 * hold windows, and windows hold content items. The level of a node decides which list a command
 * works on, and ParentOf finds that list's owner by searching the screen, so a node from elsewhere
 * has no parent. New and pasted nodes are also told their owner where their type takes one, and
 * the window or program around them is then updated. Copied nodes travel through the memory stream
 * Clip, and movie lengths arrive later through the probe, after the item has joined its window.
 */
#include "ProgramEditor.h"

#include <algorithm>

#include "IniFiles.h"
#include "LEDDisplay.h"
#include "Numbers.h"
#include "VLCUtils.h"

TProgramEditor::TProgramEditor(IProgramEditorHost& host) : m_host(host)
{
    // The cancel flag is handed on by address, so a read already under way can see it being
    // raised.
    MediaProbe = [](const QString& fileName, float& fps, const std::atomic<bool>& cancel) {
        return GetMediaLength(fileName, fps, &cancel);
    };
}

QString TProgramEditor::ReadDefaultCameraPassword(const TIniFile& ini)
{
    return ini.ReadString(QStringLiteral("Main"), QStringLiteral("NetCameraPassword"),
                          QString::fromLatin1(kDefaultCameraPassword));
}

ILEDDrawPtr TProgramEditor::NewCamera() const
{
    auto camera = std::make_shared<TLEDHKNetCamera>();
    camera->Address = QStringLiteral("192.168.1.64");
    camera->UserName = QStringLiteral("admin");
    camera->Password = DefaultCameraPassword;
    return camera;
}

bool TProgramEditor::TakeMediaLength(TLEDVLCDisplayMovie& movie, const QString& fileName, int64_t ms, float fps,
                                     bool setEnd)
{
    // All refusals come before SetDisplayRec, so an answer that arrives too late leaves the
    // movie's record untouched.
    TDisplayMovieRec rec = movie.GetDisplayRec();
    // The user may have chosen another file, or the length came another way, meanwhile.
    if (ms <= 0 || rec.FileLength != 0 || rec.FileName != fileName)
        return false;
    // Part seconds are cut off: 61900 ms gives 61. The cap is applied in 64 bits before the cast,
    // so a huge length stops at INT32_MAX instead of wrapping.
    rec.FileLength = static_cast<int32_t>(std::min<int64_t>(ms / 1000, INT32_MAX));
    rec.FrameRate = static_cast<int32_t>(glimora::DelphiRound(fps));
    if (setEnd)
        rec.EndTime = rec.FileLength;
    movie.SetDisplayRec(rec);
    return true;
}

void TProgramEditor::RequestMediaLength(const QString& fileName, TMediaLengthProbe::TAnswer answer)
{
    m_lengths.Request(fileName, MediaProbe, std::move(answer));
}

TMediaKind TProgramEditor::MediaKindOf(const QString& fileName)
{
    const QString lower = fileName.toLower();
    // Picture markers are tested first, so "a.swf.jpg" is a picture. A name with none of the
    // markers here or below falls through to Movie.
    if (lower.contains(QStringLiteral(".jpg")) || lower.contains(QStringLiteral(".bmp")))
        return TMediaKind::Picture;
    if (lower.contains(QStringLiteral(".swf")))
        return TMediaKind::Flash;
    return TMediaKind::Movie;
}

ILEDDrawListPtr TProgramEditor::ChildList(const ILEDDrawPtr& parent)
{
    if (auto program = Supports<ILEDItem>(parent))
        return program->GetWindows();
    if (auto window = Supports<ILEDWindow>(parent))
        return window->GetContents();
    return nullptr;
}

ILEDDrawPtr TProgramEditor::ParentOf(const ILEDDrawPtr& node)
{
    TLEDView* view = m_host.CurrentView();
    if (!view || !node)
        return nullptr;
    // Searches by membership and not by a stored owner. The list of programs itself is not matched
    // against the node, which is why a program gets null.
    auto programs = view->GetItems();
    for (int32_t i = 0; i < programs->GetCount(); ++i) {
        ILEDDrawPtr program = programs->Get(i);
        auto windows = ChildList(program);
        if (!windows)
            continue;
        // The program's own windows are checked before their contents are searched.
        if (windows->IndexOf(node) >= 0)
            return program;
        for (int32_t j = 0; j < windows->GetCount(); ++j) {
            ILEDDrawPtr window = windows->Get(j);
            auto contents = ChildList(window);
            if (contents && contents->IndexOf(node) >= 0)
                return window;
        }
    }
    return nullptr;
}

ILEDDrawPtr TProgramEditor::NewProgram()
{
    if (!m_host.CurrentView())
        m_host.CreateDefaultScreen();
    // Asked again because CreateDefaultScreen may just have changed the answer from null.
    TLEDView* view = m_host.CurrentView();
    return view ? view->NewItem() : nullptr;
}

ILEDDrawPtr TProgramEditor::NewWindowIn(const ILEDDrawPtr& node)
{
    if (!node)
        return nullptr;
    // A window stands for the program that owns it, so the new window becomes its sibling. A
    // content item is not resolved this way and ends in null below.
    ILEDDrawPtr programNode = node;
    if (NodeLevel(node) == TLEDLevel::Window) {
        auto* win = NodeObject<TLEDWindow>(node);
        programNode = win ? win->OwnerItem() : nullptr;
    }
    auto program = Supports<ILEDItem>(programNode);
    if (!program || NodeLevel(programNode) != TLEDLevel::Item)
        return nullptr;
    ILEDDrawPtr window = program->NewWindow();
    if (auto* win = NodeObject<TLEDWindow>(window)) {
        TWindowRec rec = win->GetWindowRec();
        // The rectangle starts at the origin, so an output of 128 x 64 gives right 128 and bottom
        // 64.
        rec.Rect = TRect{0, 0, m_host.OutputWidth(), m_host.OutputHeight()};
        win->SetWindowRec(rec);
        win->Update();
    }
    return window;
}

ILEDDrawPtr TProgramEditor::AddMediaFile(const ILEDDrawPtr& windowNode, const QString& fileName, bool probeLength)
{
    auto window = Supports<ILEDWindow>(windowNode);
    if (!window || NodeLevel(windowNode) != TLEDLevel::Window)
        return nullptr;
    ILEDDrawPtr item;
    switch (MediaKindOf(fileName)) {
    case TMediaKind::Picture: {
        auto picture = std::make_shared<TLEDDisplayBitmap>();
        TDisplayBmpRec rec = picture->GetDisplayRec();
        rec.Width = m_host.OutputWidth();
        rec.Height = m_host.OutputHeight();
        picture->SetDisplayRec(rec);
        picture->SetOwnerWindow(window);
        picture->SetFileName(fileName);
        item = picture;
        break;
    }
    case TMediaKind::Flash: {
        auto flash = std::make_shared<TLEDDisplaySWF>();
        flash->SetOwnerWindow(window);
        flash->SetFileName(fileName);
        item = flash;
        break;
    }
    case TMediaKind::Movie: {
        auto video = std::make_shared<TLEDVLCDisplayMovie>();
        video->SetFileName(fileName);
        if (probeLength) {
            // The request holds the movie only weakly: an item deleted before the answer comes is
            // not kept alive by it, and the answer is then dropped.
            RequestMediaLength(fileName, [weak = std::weak_ptr<TLEDVLCDisplayMovie>(video), fileName](int64_t ms, float fps) {
                if (const std::shared_ptr<TLEDVLCDisplayMovie> movie = weak.lock())
                    TakeMediaLength(*movie, fileName, ms, fps, true);
            });
        }
        item = video;
        break;
    }
    }
    // The item joins without waiting for the probe, whose answer fills in the record later.
    window->AddContent(item);
    window->Update();
    return item;
}

ILEDDrawPtr TProgramEditor::AddMediaFileList(const ILEDDrawPtr& window, const QStringList& files)
{
    ILEDDrawPtr last;
    // A file that yields no item is passed over and does not end the loop. The result is null when
    // the list is empty or nothing was added.
    for (const QString& file : files)
        if (ILEDDrawPtr item = AddMediaFile(window, file, true))
            last = item;
    return last;
}

TContentPlace TProgramEditor::PlaceForContent(const ILEDDrawPtr& selected)
{
    // No selection counts as the screen being selected.
    const TLEDLevel level = selected ? NodeLevel(selected) : TLEDLevel::View;
    switch (level) {
    case TLEDLevel::View: {
        ILEDDrawPtr program = NewProgram();
        // Without a screen NewProgram gives null, NewWindowIn passes that null on, and both places
        // stay empty.
        return {NewWindowIn(program), program};
    }
    case TLEDLevel::Item:
        return {NewWindowIn(selected), nullptr};
    case TLEDLevel::Window:
        return {selected, nullptr};
    case TLEDLevel::Display:
        return {ParentOf(selected), nullptr};
    default:
        return {};
    }
}

bool TProgramEditor::AddContent(const ILEDDrawPtr& windowNode, const ILEDDrawPtr& item)
{
    auto window = Supports<ILEDWindow>(windowNode);
    if (!window)
        return false;
    // An item that is no ICustomDisplay still joins the window, only without being told its owner.
    if (auto display = Supports<ICustomDisplay>(item))
        display->SetOwnerWindow(window);
    window->AddContent(item);
    window->Update();
    return true;
}

void TProgramEditor::Remove(const ILEDDrawPtr& node)
{
    TLEDView* view = m_host.CurrentView();
    if (!view || !node)
        return;
    // Looked up while the node is still in its list; after the removal the search would find
    // nothing.
    ILEDDrawPtr parent = ParentOf(node);
    switch (NodeLevel(node)) {
    case TLEDLevel::Item:
        view->SetState(0);
        view->RemoveItem(node);
        break;
    case TLEDLevel::Window:
        view->SetState(0);
        if (auto program = Supports<ILEDItem>(parent)) {
            program->RemoveWindow(node);
            program->Update();
        }
        break;
    case TLEDLevel::Display:
        // The screen's state is not touched for a content item, unlike the two cases above.
        if (auto window = Supports<ILEDWindow>(parent))
            window->RemoveContent(node);
        break;
    default:
        break;
    }
}

bool TProgramEditor::Exchange(const ILEDDrawPtr& a, const ILEDDrawPtr& b)
{
    TLEDView* view = m_host.CurrentView();
    if (!view || !a || !b)
        return false;
    // A null parent means either a program or a node that is not on this screen. Both go on with
    // the screen's programs, where the second kind is refused because IndexOf does not find it.
    ILEDDrawPtr parent = ParentOf(a);
    ILEDDrawListPtr list = parent ? ChildList(parent) : view->GetItems();
    if (!list)
        return false;
    int32_t ia = list->IndexOf(a);
    int32_t ib = list->IndexOf(b);
    if (ia < 0 || ib < 0)
        return false;
    list->Exchange(ia, ib);
    if (auto program = Supports<ILEDItem>(parent))
        program->Update();
    else if (auto window = Supports<ILEDWindow>(parent))
        window->Update();
    return true;
}

void TProgramEditor::Copy(const ILEDDrawPtr& node)
{
    // Cleared before any check, so a refused copy also drops what was copied earlier.
    Clip.Clear();
    if (!m_host.CurrentView() || !node || NodeLevel(node) == TLEDLevel::View)
        return;
    auto persist = Supports<IStreamPersist>(node);
    if (!persist)
        return;
    const uint8_t level = node->GetLevel();
    Clip.WriteBuffer(&level, 1);
    persist->SaveToStream(Clip);
}

bool TProgramEditor::CanPaste(const ILEDDrawPtr& selected)
{
    if (!selected || Clip.GetSize() == 0)
        return false;
    uint8_t level = 0;
    // Reading moves the stream position, so this method and Paste each rewind before they read.
    Clip.SetPosition(0);
    Clip.ReadBuffer(&level, 1);
    return level == selected->GetLevel();
}

bool TProgramEditor::Paste(const ILEDDrawPtr& selected)
{
    // Needs a record put there by Copy; CanPaste is the check for that and for the matching level.
    Clip.SetPosition(0);
    uint8_t level = 0;
    Clip.ReadBuffer(&level, 1);
    // The type tag leads the record. Reading it here leaves the stream just behind it, where
    // LoadFromStream goes on, and its display kind picks the class of a pasted content item.
    TLEDDrawType tag;
    tag.ReadFromStream(Clip);
    TLEDView* view = m_host.CurrentView();
    if (!view)
        return false;
    ILEDDrawPtr parent = ParentOf(selected);
    switch (static_cast<TLEDLevel>(level)) {
    case TLEDLevel::Item: {
        auto program = std::make_shared<TLEDItem>();
        program->LoadFromStream(Clip);
        auto programs = view->GetItems();
        // With the second program selected (index 1) the new one goes in at 2. A selection that is
        // not in the list puts it at the end.
        int32_t index = programs->IndexOf(selected);
        if (index < 0)
            programs->Add(program);
        else
            programs->Insert(index + 1, program);
        view->Rec.Empty = 0;
        break;
    }
    case TLEDLevel::Window: {
        auto program = Supports<ILEDItem>(parent);
        if (!program)
            return false;
        auto window = std::make_shared<TLEDWindow>();
        window->LoadFromStream(Clip);
        auto windows = program->GetWindows();
        // Inserting at the selected window's own index moves that window back by one: at index 2
        // the new one takes 2 and the selected one becomes 3.
        int32_t index = std::max(0, windows->IndexOf(selected));
        windows->Insert(index, window);
        // NewWindowIn finds a window's program through this owner, so a pasted window needs it as
        // much as a new one.
        window->SetOwnerItem(parent);
        program->Update();
        break;
    }
    case TLEDLevel::Display: {
        auto window = Supports<ILEDWindow>(parent);
        ILEDDrawPtr item = CreateDisplayByKind(tag.GetDisplayKind());
        auto persist = Supports<IStreamPersist>(item);
        // Checked before loading and inserting, so a kind that cannot be created or read leaves
        // the window as it was.
        if (!window || !persist)
            return false;
        persist->LoadFromStream(Clip);
        auto contents = window->GetContents();
        int32_t index = std::max(0, contents->IndexOf(selected));
        contents->Insert(index, item);
        if (auto display = Supports<ICustomDisplay>(item))
            display->SetOwnerWindow(window);
        window->Update();
        break;
    }
    default:
        break;
    }
    return true;
}
