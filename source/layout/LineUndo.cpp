/*
 * Keeps undo and redo as stacks of compressed images of the whole document, held in the frame with
 * the newest at the back. Undo and Redo first store the present document on the opposite stack,
 * then load the newest image from their own, so each step can be reversed. Pushes to either stack
 * advance one shared counter, and the push that brings it to AutoSaveEvery also writes the
 * auto-save file.
 */
#include "LineUndo.h"

#include <algorithm>
#include <exception>

#include "DebugUtils.h"
#include "CompressStream.h"

TLineUndo::TLineUndo(TLineFrame& frame) : AutoSavePath(TLineFrame::AutoSavedConfigName()), m_frame(frame) {}

void TLineUndo::PushSnapshot(TSnapshotList& list)
{
    // Makes room before the push: a list of 50 loses 50 - 50 + 1 = 1 entry, its oldest, and ends
    // at 50 again.
    if (list.size() >= MaxSnapshots)
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - MaxSnapshots + 1));
    ++m_frame.FSnapshotCount;

    auto snapshot = std::make_unique<TMemoryStream>();
    {
        TCompressStream packed(snapshot.get(), false);
        // Must run before SaveToStream, because the expansion is kept in the controllers and goes
        // into the image with them.
        if (OnStoreTreeExpansion)
            OnStoreTreeExpansion();
        m_frame.FDocument->SaveToStream(packed);
        packed.Finish(0);
    }
    // The file holds the document as it was before the edit this snapshot protects.
    if (m_frame.FSnapshotCount >= AutoSaveEvery) {
        AutoSave();
        m_frame.FSnapshotCount = 0;
    }
    snapshot->Bytes().shrink_to_fit();
    snapshot->SetPosition(0);
    list.push_back(std::move(snapshot));
    UpdateUndoActions();
}

void TLineUndo::AutoSave()
{
    TLineFrame& f = m_frame;
    if (f.FDocument->GetControlCount() == 0 || AutoSavePath.isEmpty())
        return;
    try {
        TMemoryStream image;
        f.WriteConfig(*f.FDocument->GetControl(0), image);
        const QByteArray bytes(reinterpret_cast<const char*>(image.Memory()), static_cast<qsizetype>(image.Size()));
        // When the frame's record names the same path it is used in place of m_ownFile, so that
        // one file does not get two records.
        TUserFile* shared = f.FWiringFile && f.FWiringFile->FileName() == AutoSavePath ? f.FWiringFile : nullptr;
        if (!shared && m_ownFile.FileName() != AutoSavePath)
            m_ownFile = TUserFile(AutoSavePath);
        TUserFile& file = shared ? *shared : m_ownFile;
        // Crash protection only: a failure is logged and editing goes on.
        if (!file.NeedsWrite(bytes) || !file.KeepPrevious())
            return;
        if (!glimora::WriteWholeFile(AutoSavePath, bytes))
            XwLogger().Send(QStringLiteral("AutoSave"), QStringLiteral("cannot write %1").arg(AutoSavePath));
    } catch (const std::exception& e) {
        XwLogger().Send(QStringLiteral("AutoSave"), QString::fromLocal8Bit(e.what()));
    }
}

void TLineUndo::RestoreSnapshot(TSnapshotList& list)
{
    if (list.empty()) {
        UpdateUndoActions();
        return;
    }
    TLineFrame& f = m_frame;
    // Only a reference: the list owns the stream, so the entry must not be popped before the load
    // is done.
    TMemoryStream& s = *list.back();
    if (s.Size() > 0) {
        // The old ports are freed by the load; nothing may point into them afterwards.
        f.FCurrentPort = nullptr;
        f.FSelection.Clear();
        f.FLabels.clear();
        s.SetPosition(0);
        f.FDocument->Clear();
        TCompressStream packed(&s, false);
        f.FDocument->LoadFromStream(packed);
    }
    if (f.FDocument->GridWidth != f.FCanvasWidth || f.FDocument->GridHeight != f.FCanvasHeight) {
        const int32_t w = f.FDocument->GridWidth, h = f.FDocument->GridHeight;
        f.SetCanvasSize(w, h, false);
        if (OnScreenSize && w > 0 && h > 0)
            OnScreenSize(w, h);
    }
    f.FSelection.Clear();
    f.RebuildOccupancyMap();
    // The limit box follows the restored ports without acting on the change.
    f.FPortLimit = std::min(f.FDocument->AllPortsWithin512() ? 512 : 1024, f.FPortLimitMax);
    if (ILineFrameView* v = f.View())
        v->PortLimitChanged();
    list.pop_back();
    UpdateUndoActions();
}

void TLineUndo::AdoptMarkedPort()
{
    // The ports are new objects after a restore, so the current one is found by its mark; the
    // first marked port wins, and without a mark it stays null.
    m_frame.FCurrentPort = nullptr;
    for (TCom* port : m_frame.FDocument->GetComs())
        if (port->Selected) {
            m_frame.FCurrentPort = port;
            return;
        }
}

void TLineUndo::Undo()
{
    // The action is disabled then; a call from elsewhere must not push the document as a redo.
    if (!CanUndo())
        return;
    // Has to come before the restore, which replaces the very document that is stored here for
    // Redo.
    PushSnapshot(m_frame.FRedoList);
    RestoreSnapshot(m_frame.FUndoList);
    AdoptMarkedPort();
    m_frame.UpdatePortLabels();
    if (ILineFrameView* v = m_frame.View())
        v->RebuildTree();
    m_frame.RepaintView();
}

void TLineUndo::Redo()
{
    if (!CanRedo())
        return;
    PushSnapshot(m_frame.FUndoList);
    RestoreSnapshot(m_frame.FRedoList);
    AdoptMarkedPort();
    if (ILineFrameView* v = m_frame.View())
        v->RebuildTree();
    m_frame.UpdatePortLabels();
    m_frame.RepaintView();
}

void TLineUndo::Clear()
{
    // FSnapshotCount is left as it is, so the count towards the next auto-save carries on.
    m_frame.FUndoList.clear();
    m_frame.FRedoList.clear();
    UpdateUndoActions();
}

void TLineUndo::UpdateUndoActions()
{
    if (ILineFrameView* v = m_frame.View())
        v->UndoActionsChanged();
}
