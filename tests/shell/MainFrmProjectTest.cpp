/*
 * Saves, packs, backs up and reopens whole projects through the main form, and checks both the
 * files on disk and the tree in memory. The media files start in a temporary folder outside the
 * program's home, so a path below home proves that a restore unpacked its own copy. Where a test
 * needs a second run it destroys the form and releases the shared line frame before building the
 * next one, so that the new form loads from disk. Two tests also look at raw package bytes and
 * therefore depend on the exact layout of the header and the entries.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "BitPanels.h"
#include "LEDControl.h"
#include "LEDDisplay.h"
#include "Line.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MessageBoxes.h"
#include "ProjectPackage.h"
#include "MainFrmTestUtil.h"
#include "TestSupport.h"

namespace {

using namespace mainfrmtest;


class MainFrmProjectTest : public TMainFrmFixture {
protected:
    void SetUp() override
    {
        TMainFrmFixture::SetUp();
        // Sends backups to a temporary folder instead of the user's own. The base set-up has
        // already run, and the forms are created later, inside the tests.
        qputenv("GLIMORA_BACKUP_ROOT", backupRoot.path().toUtf8());
    }
    void TearDown() override
    {
        // The variable belongs to the whole process; left set, it would point later tests at a
        // folder that is deleted with this fixture.
        qunsetenv("GLIMORA_BACKUP_ROOT");
        TMainFrmFixture::TearDown();
    }
    // A window in the first program holding a libVLC video, a Flash movie and a picture whose
    // files lie in media elsewhere.
    void AddMedia(TMainFrm& form)
    {
        // Needs a form whose current screen already has a program, as the default tree has.
        auto* program = NodeObject<TLEDItem>(form.CurrentView()->GetItems()->Get(0));
        auto* window = NodeObject<TLEDWindow>(program->NewWindow());
        auto video = std::make_shared<TLEDVLCDisplayMovie>();
        // The record is a local copy, so the new file name takes effect only once it is handed
        // back with SetDisplayRec.
        TDisplayMovieRec v = video->GetDisplayRec();
        v.FileName = media.filePath("clips/intro.mp4");
        video->SetDisplayRec(v);
        auto flash = std::make_shared<TLEDDisplaySWF>();
        TDisplaySWFRec f = flash->GetDisplayRec();
        f.FileName = media.filePath("anim.swf");
        flash->SetDisplayRec(f);
        auto picture = std::make_shared<TLEDDisplayBitmap>();
        TDisplayBmpRec b = picture->GetDisplayRec();
        b.FileName = media.filePath("pics/a.bmp");
        picture->SetDisplayRec(b);
        window->AddContent(video);
        window->AddContent(flash);
        window->AddContent(picture);
        // The files must really exist, because packing fails on a missing one. Their contents only
        // have to be recognisable after a restore.
        WriteFile(v.FileName, QByteArray(50000, 'v'));
        WriteFile(f.FileName, "FWS");
        WriteFile(b.FileName, "BM");
    }
    QStringList MediaPaths(TMainFrm& form)
    {
        QStringList out;
        for (const TFileInfo& info : form.CurrentView()->GetMediaFiles())
            out << info.Path;
        return out;
    }

    QTemporaryDir backupRoot;
    QTemporaryDir media;
};

}  // namespace

TEST_F(MainFrmProjectTest, AProjectWithoutMediaPacksIntoThreeEntries)
{
    TMainFrm form;
    ASSERT_TRUE(form.SaveAll());
    TMemoryStream stream;
    form.WritePackage(stream);
    const QByteArray bytes(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
    // The header is 24 bytes: the magic in the first four, zeros up to offset 20, then the entry
    // count as a little-endian 32-bit number, here 3.
    EXPECT_EQ(bytes.left(24).toHex(' '), QByteArray::fromHex("515850470000000000000000000000000000000003000000").toHex(' '));
    EXPECT_EQ(bytes.right(256), QByteArray(256, '\0'));
    // Writing leaves the position behind the last byte, so the stream has to be rewound before it
    // can be read.
    stream.SetPosition(0);
    QStringList names;
    glimora::ReadPackage(stream, [&](glimora::TPackageEntry& e) {
        EXPECT_EQ(e.Kind, 0);
        names << e.Name;
        return true;
    });
    EXPECT_EQ(names, (QStringList{"Tessivox.gmv", "Tessivox.cfg", "Tessivox.ini"}));
    form.SaveOnClose = false;
}

TEST_F(MainFrmProjectTest, BackupAndRestoreBringTheMediaBesideTheProgram)
{
    const QString backup = backupRoot.filePath("GlimVedio/Tessivox.pck");
    {
        TMainFrm form;
        AddMedia(form);
        // True makes the backup; false, further down, restores it.
        ASSERT_TRUE(form.BackupOrRestore(true));
        ASSERT_TRUE(QFile::exists(backup));
        EXPECT_TRUE(OwnerOnly(backup));
        form.SaveOnClose = false;
    }
    // The project changes after the backup; restoring brings back the backed-up tree.
    glimora::ReleaseLineFrame();
    {
        TMainFrm form;
        // Gives the tree a second program that the backup doesn't have, so a count of 1 after
        // restoring shows that the tree was replaced and not merged.
        form.CurrentView()->NewItem();
        EXPECT_EQ(form.CurrentView()->GetItemCount(), 2);
        ASSERT_TRUE(form.BackupOrRestore(false));
        ASSERT_EQ(form.CurrentView()->GetItemCount(), 1);
        const QString root = home.Path();
        // Each kind of media gets its own folder under home and keeps only its base name:
        // clips/intro.mp4 becomes AVI/intro.mp4. The tree must name the unpacked files, not the
        // originals, which still exist in the media folder.
        EXPECT_EQ(MediaPaths(form), (QStringList{root + "/AVI/intro.mp4", root + "/SWF/anim.swf", root + "/BMP/a.bmp"}));
        EXPECT_EQ(ReadFile(home.File("AVI/intro.mp4")), QByteArray(50000, 'v'));
        EXPECT_EQ(ReadFile(home.File("SWF/anim.swf")), "FWS");
        EXPECT_EQ(ReadFile(home.File("BMP/a.bmp")), "BM");
        // The tree shows the restored screen and follows its changes again.
        EXPECT_EQ(form.Shell()->Tree()->tv1->topLevelItemCount(), 1);
        EXPECT_TRUE(form.CurrentView()->OnContentChange);
        form.close();
    }
    for (const char* name : {"Tessivox.gmv", "Tessivox.ini"})
        Age(home.File(name));
    glimora::ReleaseLineFrame();
    {
        TMainFrm form;
        form.close();
    }
    EXPECT_FALSE(Rewritten(home.File("Tessivox.gmv"))) << "closing again without edits keeps the file";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainFrmProjectTest, OpeningWhilePlayingStopsFirst)
{
    TMainFrm form;
    AddMedia(form);
    ASSERT_TRUE(form.SaveAll());
    const QString package = media.filePath("p.pck");
    ASSERT_TRUE(form.SavePackage(package));

    // The package is saved before this item is added. The item makes sure there is something to
    // play, since play does nothing on an empty program.
    AddFontItem(form);
    form.btspdpnl1->OnClick();
    ASSERT_TRUE(form.Playing);
    form.OpenFileCommand(package);
    EXPECT_FALSE(form.Playing);
    EXPECT_EQ(form.CurrentView()->GetItemCount(), 1);
    EXPECT_TRUE(boxes.empty());
    form.SaveOnClose = false;
}

TEST_F(MainFrmProjectTest, ADamagedPackageIsReportedAndChangesNothing)
{
    TMainFrm form;
    ASSERT_TRUE(form.SaveAll());
    const QByteArray program = ReadFile(home.File("Tessivox.gmv"));
    TMemoryStream stream;
    form.WritePackage(stream);
    QByteArray bytes(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
    // The second entry's kind becomes 7.
    const int second = 24 + 18 + 4 + 2 * 12 + static_cast<int>(program.size());
    // Guards the sum above: if the layout changes, the test stops here instead of damaging some
    // other byte.
    ASSERT_EQ(bytes[second], 0);
    bytes[second] = 7;
    const QString package = media.filePath("bad.pck");
    WriteFile(package, bytes);
    // This program is not saved, so memory holds two programs and the file one. The checks below
    // can then tell a kept tree from a reloaded one.
    form.CurrentView()->NewItem();

    EXPECT_FALSE(form.OpenPackage(package));
    EXPECT_EQ(boxes, (std::vector<QString>{"警告: 文件格式错误"}));
    EXPECT_EQ(form.CurrentView()->GetItemCount(), 2);
    EXPECT_EQ(ReadFile(home.File("Tessivox.gmv")), program);

    // Another magic is not a package: ignored without a message.
    bytes[0] = 'X';
    WriteFile(package, bytes);
    EXPECT_FALSE(form.OpenPackage(package));
    // Still the one box from the damaged package, so the second refusal was silent.
    EXPECT_EQ(boxes.size(), 1u);
    form.SaveOnClose = false;
}

TEST_F(MainFrmProjectTest, AMissingMediaFileFailsTheSaveByName)
{
    TMainFrm form;
    AddMedia(form);
    ASSERT_TRUE(form.SaveAll());
    // Removed only after the project was saved, so the failure comes from packing the media and
    // not from saving the tree.
    QFile::remove(media.filePath("anim.swf"));
    const QString package = media.filePath("p.pck");
    EXPECT_FALSE(form.SavePackage(package));
    // A failed save must not leave a partial package that could later be taken for a good one.
    EXPECT_FALSE(QFile::exists(package));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains("anim.swf")) << boxes[0].toStdString();
    form.SaveOnClose = false;
}

TEST_F(MainFrmProjectTest, TheFileMenuHoldsItsCommands)
{
    TMainFrm form;
    ASSERT_NE(form.pm2, nullptr);
    QStringList texts;
    for (QAction* a : form.pm2->actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_EQ(texts, (QStringList{"打开文件", "保存文件", "另存为...", "备份", "恢复", "保存脱机文件", "退出"}));

    // "保存文件" with the program filter writes the tree whatever the file held.
    const QString other = media.filePath("other.gmv");
    // The file doesn't exist yet; loading it into a separate set of screens shows that it is a
    // complete program file.
    form.SaveFileCommand(other, 1);
    TLEDViews back;
    ASSERT_TRUE(back.LoadFromFile(other));
    // Opening a program file elsewhere keeps the project's own name.
    form.OpenFileCommand(other);
    // If the name followed the opened file, later saves would go to that file instead of the
    // project in home.
    EXPECT_EQ(form.State().ProgramFileName, home.File("Tessivox.gmv"));
    form.SaveOnClose = false;
}
