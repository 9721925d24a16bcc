/*
 * Checks undo, redo and the periodic auto-save of the line editor. Push stores the document as it
 * is before an edit in the frame's FUndoList; Undo and Redo restore a stored state and put the
 * current one on the opposite list. Push also counts snapshots and, at every AutoSaveEvery-th one,
 * writes the configuration to AutoSavePath. The order is therefore fixed: push first, then change
 * the document.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "EditingFixture.h"
#include "TestSupport.h"

namespace {

// One edit as the editor makes it: a snapshot first, then the change.
void Edit(TEditingFixture& e, int32_t col, int32_t row)
{
    e.undo.Push();
    e.place.PlaceGridPoint(col, row);
}

// Serialises the whole document, so that two states can be compared byte for byte instead of field
// by field.
std::vector<uint8_t> RecordOf(const TLEDControlHelper& doc)
{
    TMemoryStream s;
    doc.SaveToStream(s);
    return s.Bytes();
}

TEST(LineUndo, FiftyOneEditsAllowFiftyUndos)
{
    TEditingFixture e(60, 2);
    for (int i = 0; i < 51; ++i)
        Edit(e, i, 0);
    // The list is capped at 50. The 51st push drops the oldest snapshot, the empty document, so
    // the furthest state that can be reached is the one before the second edit.
    EXPECT_EQ(e.frame.FUndoList.size(), 50u);
    int undos = 0;
    while (e.undo.CanUndo()) {
        e.undo.Undo();
        ++undos;
    }
    EXPECT_EQ(undos, 50);
    // The oldest snapshot went: the first point stays.
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(0)), QStringLiteral("(0,0)"));
    EXPECT_EQ(e.frame.FRedoList.size(), 50u);
    e.undo.Undo();  // disabled: nothing changes, nothing is pushed
    EXPECT_EQ(e.frame.FRedoList.size(), 50u);
}

TEST(LineUndo, UndoEditRedoKeepsBothStates)
{
    TEditingFixture e;
    Edit(e, 1, 1);
    Edit(e, 2, 1);
    e.undo.Undo();
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(0)), QStringLiteral("(1,1)"));
    // After this edit the undo list holds the empty state and (1,1), while the redo list still
    // holds (1,1) (2,1). Redo stores (1,1) (5,5) for undo before it restores, which is why the
    // last Undo brings that state back.
    Edit(e, 5, 5);  // a new edit keeps the redo list
    ASSERT_TRUE(e.undo.CanRedo());
    e.undo.Redo();
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(0)), QStringLiteral("(1,1) (2,1)"));
    e.undo.Undo();
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(0)), QStringLiteral("(1,1) (5,5)"));
    // The marked port is current again after every restore, and the occupancy follows.
    EXPECT_EQ(e.frame.FCurrentPort, e.Port(0));
    // 255 marks an occupied cell and 0 a free one. The point at (2,1) went with the undo, so its
    // cell must be free again.
    EXPECT_EQ(e.frame.FOccupancy.GetClippedValue(5, 5), 255);
    EXPECT_EQ(e.frame.FOccupancy.GetClippedValue(2, 1), 0);
}

TEST(LineUndo, UndoOfResizeRestoresSizeAndControllers)
{
    TEditingFixture e(8, 6);
    // The far corner of the 8 x 6 canvas, which lies outside the 4 x 3 one set below, so a restore
    // has to bring back a point that no longer fits.
    Edit(e, 7, 5);
    const std::vector<uint8_t> before = RecordOf(*e.frame.FDocument);
    int screenW = 0, screenH = 0;
    e.undo.OnScreenSize = [&](int32_t w, int32_t h) { screenW = w, screenH = h; };
    // One snapshot covers both the resize and the added controller, so a single Undo must revert
    // the two together.
    e.undo.Push();
    e.frame.SetCanvasSize(4, 3, false);
    e.place.AddDefaultController();
    e.undo.Undo();
    EXPECT_EQ(e.frame.FCanvasWidth, 8);
    EXPECT_EQ(e.frame.FCanvasHeight, 6);
    EXPECT_EQ(screenW, 8);
    EXPECT_EQ(screenH, 6);
    EXPECT_EQ(RecordOf(*e.frame.FDocument), before);
}

TEST(LineUndo, SnapshotKeepsTreeExpansion)
{
    TEditingFixture e;
    TLEDControl* c = e.frame.FDocument->GetControl(0);
    // Starts opposite to what the tree shows. If the callback ran after the snapshot was taken,
    // the undo would bring back 0.
    c->Expanded = 0;
    bool expandedInTree = true;
    // The tree writes what it shows into the controllers before every snapshot.
    e.undo.OnStoreTreeExpansion = [&] { e.frame.FDocument->GetControl(0)->Expanded = expandedInTree ? 1 : 0; };
    Edit(e, 1, 1);
    e.undo.Undo();
    EXPECT_EQ(e.frame.FDocument->GetControl(0)->Expanded, 1);
}

TEST(LineUndo, ThirtiethSnapshotSavesTheStateBeforeItsEdit)
{
    TempHome home;
    TEditingFixture e(40, 2);
    e.undo.AutoSavePath = home.File(QStringLiteral("Tessivox.cfg"));
    // Makes sure that a file found later was written by this test.
    QFile::remove(e.undo.AutoSavePath);
    for (int i = 0; i < 29; ++i)
        Edit(e, i, 0);
    EXPECT_FALSE(QFile::exists(e.undo.AutoSavePath));
    TMemoryStream expected;
    // Taken after 29 edits and before the 30th, this is the image the auto-save should write,
    // because Push saves before the new point is placed.
    e.frame.WriteConfig(*e.frame.FDocument->GetControl(0), expected);
    Edit(e, 29, 0);
    // The counter starts over after a save, so the next one is due a full round later.
    EXPECT_EQ(e.frame.FSnapshotCount, 0);
    QFile f(e.undo.AutoSavePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    EXPECT_EQ(saved, QByteArray(reinterpret_cast<const char*>(expected.Memory()), static_cast<qsizetype>(expected.Size())));
    // 29 points were in the document when the 30th edit was protected.
    TLEDControlHelper doc;
    TLineFrame reader;
    ASSERT_TRUE(reader.LoadConfigInto(e.undo.AutoSavePath, doc));
    EXPECT_EQ(doc.GetNodeCount(), 29);
}

TEST(LineUndo, AutoSaveKeepsThePreviousFileOnceAndSkipsAFileThatFailedToLoad)
{
    TempHome home;
    TEditingFixture e(40, 2);
    e.undo.AutoSavePath = home.File(QStringLiteral("Tessivox.cfg"));
    {
        QFile f(e.undo.AutoSavePath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("damaged");
    }
    // Serialises the document at the moment of the call, so each comparison uses the current
    // state.
    const auto image = [&] {
        TMemoryStream s;
        e.frame.WriteConfig(*e.frame.FDocument->GetControl(0), s);
        return QByteArray(reinterpret_cast<const char*>(s.Memory()), static_cast<qsizetype>(s.Size()));
    };
    const auto autoSave = [&] {
        // Puts the counter one short of the limit, so that the single Push below triggers a save.
        e.frame.FSnapshotCount = TLineUndo::AutoSaveEvery - 1;
        e.undo.Push();
    };
    // A file that cannot be opened reads as empty, which fails the comparisons below instead of
    // stopping the test.
    const auto read = [](const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The shell could not read the file; the document is still what loading left.
    TUserFile shared(e.undo.AutoSavePath);
    // Records the current image together with the failed load. While the document still equals
    // that image, the auto-save leaves the unreadable file alone.
    shared.Loaded(image(), true);
    e.frame.FWiringFile = &shared;
    autoSave();
    EXPECT_EQ(read(e.undo.AutoSavePath), QByteArray("damaged"));
    EXPECT_FALSE(QFile::exists(shared.BackupName()));

    // Now the document differs from the recorded image, so the save goes ahead and the old content
    // moves to the backup name first.
    e.place.PlaceGridPoint(3, 0);
    autoSave();
    EXPECT_EQ(read(e.undo.AutoSavePath), image());
    EXPECT_EQ(read(shared.BackupName()), QByteArray("damaged"));
    e.place.PlaceGridPoint(4, 0);
    autoSave();
    EXPECT_EQ(read(e.undo.AutoSavePath), image());
    EXPECT_EQ(read(shared.BackupName()), QByteArray("damaged"));  // kept once per run
}

TEST(LineUndo, EmptySnapshotLeavesTheDocument)
{
    TEditingFixture e;
    e.place.PlaceGridPoint(1, 1);
    // Bypasses Push to get a snapshot without any bytes. Undo must take it off the list without
    // loading it, or the point would be lost.
    e.frame.FUndoList.push_back(std::make_unique<TMemoryStream>());
    e.undo.Undo();
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(0)), QStringLiteral("(1,1)"));
    EXPECT_TRUE(e.frame.FUndoList.empty());
}

}  // namespace
