#pragma once
// Undo and redo of the layout editor by whole-document snapshots, and the auto-save that rides
// on them: every 30th snapshot also writes the wiring file beside the program, so that a crash
// loses at most the last few edits.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "Line.h"
#include "UserFile.h"

using TSnapshotList = std::vector<std::unique_ptr<TMemoryStream>>;

class TLineUndo {
public:
    static constexpr size_t MaxSnapshots = 50;
    static constexpr int32_t AutoSaveEvery = 30;

    explicit TLineUndo(TLineFrame& frame);

    // Stores the document as it stands into list; editing commands call Push() before they
    // change anything.
    void PushSnapshot(TSnapshotList& list);
    void Push() { PushSnapshot(m_frame.FUndoList); }
    // Replaces the document by the newest snapshot of list and drops that snapshot.
    void RestoreSnapshot(TSnapshotList& list);
    void Undo();
    void Redo();
    // A new layout or a file opened: nothing before it can be undone.
    void Clear();
    bool CanUndo() const { return !m_frame.FUndoList.empty(); }
    bool CanRedo() const { return !m_frame.FRedoList.empty(); }
    void UpdateUndoActions();

    // Where the auto-save writes; the wiring file beside the program unless a test says otherwise.
    QString AutoSavePath;
    // The tree writes its expansion into the controllers, so that a snapshot keeps it.
    std::function<void()> OnStoreTreeExpansion;
    // The canvas size changed with a restored snapshot; the main form follows it.
    std::function<void(int32_t width, int32_t height)> OnScreenSize;

private:
    void AutoSave();
    // The port that carries the current mark becomes current again, as a tree rebuild does.
    void AdoptMarkedPort();

    TLineFrame& m_frame;
    // Used when the frame is not given the shell's record of the wiring file.
    TUserFile m_ownFile;
};
