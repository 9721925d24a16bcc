#include <QApplication>
#include <QEventLoop>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "AppEntry.h"
#include "BitPanels.h"
#include "FakeShell.h"
#include "HCCamera.h"
#include "IniFiles.h"
#include "LEDViews.h"
#include "Line.h"
#include "LEDDisplay.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MainFrmTestUtil.h"
#include "MessageBoxes.h"
#include "ShellFixtures.h"
#include "ShellTestUtil.h"
#include "PtyPair.h"
#include "SingleInstance.h"
#include "TestSupport.h"
#include "VrLEDChipControls.h"

namespace {

using namespace mainfrmtest;

class MainFrmTest : public mainfrmtest::TMainFrmFixture {
protected:
    QString File(const char* name) const { return home.File(QString::fromUtf8(name)); }

    // A case of a table run as if it were a test of its own: a home of its own, which lasts as
    // long as the object returned, no layout frame and no message of the case before.
    std::unique_ptr<TempHome> StartCase()
    {
        auto fresh = std::make_unique<TempHome>();
        glimora::ReleaseLineFrame();
        boxes.clear();
        return fresh;
    }
};

// A wiring with one plain controller on a 320 x 160 canvas.
void WriteWiring(const QString& fileName)
{
    TLineFrame frame;
    auto c = std::make_unique<TSDControl>();
    c->SetModel(3);
    TCom* port = c->Coms().Get(0);
    auto node = TLnfData::Create();
    node->Column = 1;
    node->Row = 2;
    port->Add(node);
    frame.FDocument->AddControl(std::move(c));
    frame.SetCanvasSize(320, 160, false);
    frame.SaveConfig(fileName);
}

}  // namespace

TEST(InstanceLock, ASecondHolderIsRefused)
{
    const QString name = QStringLiteral("GlimoraVideoTest-%1").arg(QCoreApplication::applicationPid());
    {
        TInstanceLock first;
        ASSERT_TRUE(first.TryLock(name));
        TInstanceLock second;
        EXPECT_FALSE(second.TryLock(name));

        // The program block of a second copy ends at once, before any window exists.
        const auto before = QApplication::topLevelWidgets().size();
        char arg0[] = "GlimoraVideo";
        char* argv[] = {arg0, nullptr};
        EXPECT_EQ(RunGlimoraVideo(1, argv, name), 0);
        EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
    }
    TInstanceLock again;
    EXPECT_TRUE(again.TryLock(name)) << "the lock goes with its holder";
}

TEST_F(MainFrmTest, EmptyFolderStartsWithTheDefaultTreeAndCloseWritesIt)
{
    {
        TMainFrm form;
        EXPECT_EQ(form.width(), 665);
        ASSERT_EQ(form.State().Views->GetCount(), 1);
        TLEDView* view = form.State().Views->Get(0);
        EXPECT_EQ(view->Rec.Name, "播放窗");
        EXPECT_EQ(view->Rec.Width, 200);
        EXPECT_EQ(view->Rec.Height, 200);
        ASSERT_EQ(view->GetItemCount(), 1);
        EXPECT_EQ(view->GetItem(0)->GetName(), "节目1");
        EXPECT_EQ(form.CurrentView(), view);
        ASSERT_TRUE(form.CurrentItem());
        EXPECT_EQ(form.CurrentItem()->GetName(), "节目1");
        ASSERT_NE(form.Shell(), nullptr);
        TProgramTree* tree = form.Shell()->Tree();
        EXPECT_EQ(tree->lbl1->text(), "播放窗");
        ASSERT_EQ(tree->tv1->topLevelItemCount(), 1);
        EXPECT_EQ(tree->tv1->topLevelItem(0)->text(0), "节目1");
        EXPECT_TRUE(form.Jvshow->isAncestorOf(tree)) << "the tree sits on the page";
        EXPECT_TRUE(form.ShowOnStart);
        EXPECT_TRUE(form.State().MainSettings.ItemTimed);
        EXPECT_TRUE(form.Settings().SendDataed);
        form.close();
    }
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(QFile::exists(File("Tessivox.gmv")));
    EXPECT_TRUE(QFile::exists(File("Tessivox.ini")));
    EXPECT_FALSE(QFile::exists(File("Tessivox.cfg"))) << "no controller, nothing to write";

    TLEDViews back;
    ASSERT_TRUE(back.LoadFromFile(File("Tessivox.gmv")));
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_EQ(back.Get(0)->Rec.Name, "播放窗");
    ASSERT_EQ(back.Get(0)->GetItemCount(), 1);
    EXPECT_EQ(back.Get(0)->GetItem(0)->GetName(), "节目1");
}

TEST_F(MainFrmTest, FirstStartPlaysInAWindowOfTheDefaultScreensPlaceAndSize)
{
    TMainFrm form;
    form.SaveOnClose = false;
    ASSERT_TRUE(form.btspdpnl1->OnClick);

    // The default program holds nothing yet: play changes nothing and shows no window.
    form.btspdpnl1->OnClick();
    EXPECT_FALSE(form.Playing);
    EXPECT_TRUE(!form.PlayForm() || !form.PlayForm()->isVisible());

    AddFontItem(form);
    form.btspdpnl1->OnClick();
    ASSERT_TRUE(form.Playing);
    TplayFrm* play = form.PlayForm();
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->isVisible());
    // The default screen's place (it leaves the menu button free, see the journeys).
    const TLEDViewRec& rec = form.CurrentView()->Rec;
    EXPECT_EQ(play->geometry(), QRect(rec.Left, rec.Top, 200, 200));
    EXPECT_EQ(play->ClientWidth(), 200);
    EXPECT_EQ(play->ClientHeight(), 200);
    EXPECT_EQ(form.CurrentView()->PlayForm(), play);

    // The characters scroll in from the window's edge.
    for (int tick = 0; tick < 400 && SurfaceBlack(*play); ++tick)
        form.CurrentView()->FrameTick();
    EXPECT_EQ(play->Surface().size(), QSize(200, 200));
    EXPECT_FALSE(SurfaceBlack(*play)) << "the program's characters are on the window";
    form.close();
}

TEST_F(MainFrmTest, ExistingProgramAndWiringAreLoaded)
{
    {
        TLEDViews views;
        auto view = std::make_shared<TLEDView>();
        view->Rec.Name = "大屏";
        view->Rec.Left = 30;
        view->Rec.Top = 40;
        view->Rec.Width = 320;
        view->Rec.Height = 160;
        view->NewItem();
        view->NewItem();
        views.Add(view);
        views.SaveToFile(File("Tessivox.gmv"));
    }
    WriteWiring(File("Tessivox.cfg"));

    TMainFrm form;
    ASSERT_EQ(form.State().Views->GetCount(), 1);
    EXPECT_EQ(form.State().Views->Get(0)->Rec.Name, "大屏");
    EXPECT_EQ(form.State().Views->Get(0)->GetItemCount(), 2);
    EXPECT_EQ(form.OutputWidth, 320);
    EXPECT_EQ(form.OutputHeight, 160);
    ASSERT_TRUE(form.CurrentItem());
    EXPECT_EQ(form.CurrentItem()->GetName(), "节目1");
    ASSERT_NE(form.PlayForm(), nullptr) << "a loaded screen places the play window";
    EXPECT_EQ(form.PlayForm()->pos(), QPoint(30, 40));
    EXPECT_EQ(form.PlayForm()->ClientWidth(), 320);
    ASSERT_NE(glimora::LineFrame(), nullptr);
    EXPECT_EQ(glimora::LineFrame()->FDocument->GetControlCount(), 1);
    EXPECT_EQ(form.SendMode, 1);
    form.close();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainFrmTest, AutoPlayArmsTheStartTimer)
{
    WriteIni("[Main]\nAutoPlay=1\ndelayedTime=1234\n");
    TMainFrm form;
    EXPECT_FALSE(form.ShowOnStart);
    EXPECT_TRUE(form.tmr1.isActive());
    EXPECT_TRUE(form.tmr1.isSingleShot());
    EXPECT_EQ(form.tmr1.interval(), 1234);
    EXPECT_FALSE(form.Playing);
    AddFontItem(form);

    // Fired (early, to keep the test short): shows the form and plays, once per run.
    form.tmr1.start(1);
    Wait(30);
    EXPECT_TRUE(form.Playing);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.AutoPlayDone);
    ASSERT_NE(form.PlayForm(), nullptr);
    EXPECT_TRUE(form.PlayForm()->isVisible());
    EXPECT_EQ(form.CurrentView()->PlayForm(), form.PlayForm());
    EXPECT_EQ(static_cast<IMainForm&>(form).PlayForm(), form.PlayForm()) << "the output captures the same window";
    form.StopAndHidePlayWindow();
    EXPECT_FALSE(form.Playing);
    EXPECT_FALSE(form.PlayForm()->isVisible());
    form.close();
}

TEST_F(MainFrmTest, ClosingTwiceWithoutChangesRewritesOnlyTheSettings)
{
    WriteWiring(File("Tessivox.cfg"));
    {
        TMainFrm form;
        form.close();
    }
    for (const char* name : {"Tessivox.gmv", "Tessivox.cfg", "Tessivox.ini"})
        Age(File(name));
    glimora::ReleaseLineFrame();
    {
        TMainFrm form;
        form.close();
    }
    EXPECT_FALSE(Rewritten(File("Tessivox.gmv")));
    EXPECT_FALSE(Rewritten(File("Tessivox.cfg")));
    // The settings are written on every close; the ini layer leaves the file alone when no
    // value differs from what it holds.

    // A change reaches the file on the next close.
    glimora::ReleaseLineFrame();
    {
        TMainFrm form;
        form.CurrentView()->NewItem();
        form.State().MainSettings.FontSize = 30;
        form.close();
    }
    EXPECT_TRUE(Rewritten(File("Tessivox.gmv")));
    EXPECT_FALSE(Rewritten(File("Tessivox.cfg")));
    EXPECT_EQ(TIniFile(File("Tessivox.ini")).ReadInteger("Main", "FontSize", 0), 30);
    TLEDViews back;
    back.LoadFromFile(File("Tessivox.gmv"));
    EXPECT_EQ(back.Get(0)->GetItemCount(), 2);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainFrmTest, NothingIsSavedAfterAScheduledShutdown)
{
    WriteWiring(File("Tessivox.cfg"));
    {
        TMainFrm form;
        // The start-up itself stores the Bluetooth send count; closing must add nothing.
        Age(File("Tessivox.ini"));
        Age(File("Tessivox.cfg"));
        form.SaveOnClose = false;
        form.CurrentView()->NewItem();
        form.close();
    }
    EXPECT_FALSE(QFile::exists(File("Tessivox.gmv")));
    EXPECT_FALSE(Rewritten(File("Tessivox.ini")));
    EXPECT_FALSE(Rewritten(File("Tessivox.cfg")));
}

TEST_F(MainFrmTest, AFailedSaveIsReported)
{
    // A folder in the program file's place can be neither read nor replaced.
    ASSERT_TRUE(QDir().mkpath(File("Tessivox.gmv")));
    TMainFrm form;
    EXPECT_TRUE(form.SaveAll()) << "what could not be read and was not changed is left alone";
    // Once the operator has made a program, the save is tried and its failure reported.
    form.CreateDefaultScreen();
    EXPECT_FALSE(form.SaveAll());
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(boxes.back().startsWith("警告: 文件保存失败")) << boxes.back().toStdString();
    EXPECT_TRUE(boxes.back().contains("Tessivox.gmv"));
    EXPECT_FALSE(QFile::exists(File("Tessivox.gmv.bak")));
    form.SaveOnClose = false;
}

namespace {

// Program and wiring files that the start-up could not read: each case spoils a good file.
struct UnreadFile {
    const char* what;
    const char* name;
    QByteArray (*spoil)(QByteArray good);
};

QByteArray GoodProgram()
{
    TLEDViews views;
    auto view = std::make_shared<TLEDView>();
    view->Rec.Name = "大屏";
    view->Rec.Width = 320;
    view->Rec.Height = 160;
    view->NewItem();
    views.Add(view);
    TMemoryStream image;
    views.SaveToStream(image);
    return QByteArray(reinterpret_cast<const char*>(image.Memory()), static_cast<qsizetype>(image.GetSize()));
}

const UnreadFile kUnreadFiles[] = {
    {"program cut short in its header", "Tessivox.gmv", [](QByteArray good) { return good.left(12); }},
    {"program of a newer version", "Tessivox.gmv",
     [](QByteArray good) {
         good[4] = static_cast<char>(TLEDViews::kVersion + 1);
         return good;
     }},
    {"wiring cut short in its record", "Tessivox.cfg",
     [](QByteArray good) { return good.left(TLineFrame::ConfigBlockSize + TLayoutHeader::Size + 8); }},
    {"wiring of a newer version", "Tessivox.cfg",
     [](QByteArray good) {
         good[TLineFrame::ConfigBlockSize + TLayoutHeader::Version] = 2;
         return good;
     }},
};

// The file as a case spoils it, beside the program.
QByteArray PlaceUnreadFile(const UnreadFile& c, const TempHome& home)
{
    const QString file = home.File(QString::fromUtf8(c.name));
    if (QByteArray(c.name).endsWith(".gmv")) {
        WriteFile(file, c.spoil(GoodProgram()));
    } else {
        WriteWiring(file);
        WriteFile(file, c.spoil(ReadFile(file)));
    }
    return ReadFile(file);
}

}  // namespace

TEST_F(MainFrmTest, AFileThatCouldNotBeReadIsKeptUntilTheOperatorChangesItsDocument)
{
    for (const UnreadFile& c : kUnreadFiles) {
        SCOPED_TRACE(c.what);
        TempHome fresh;
        glimora::ReleaseLineFrame();
        const QString file = fresh.File(c.name);
        const bool program = file.endsWith(".gmv");
        const QByteArray spoiled = PlaceUnreadFile(c, fresh);
        {
            TMainFrm form;
            EXPECT_EQ(glimora::LineFrame()->FDocument->GetControlCount(), 0);
            form.close();
        }
        EXPECT_EQ(ReadFile(file), spoiled);
        EXPECT_FALSE(QFile::exists(file + ".bak"));

        glimora::ReleaseLineFrame();
        {
            TMainFrm form;
            // The operator starts over: a new program, or a controller in the layout.
            if (program) {
                form.Shell()->Tree()->btcptnpnl13Click();
            } else {
                auto controller = std::make_unique<TSDControl>();
                controller->SetModel(3);
                glimora::LineFrame()->FDocument->AddControl(std::move(controller));
            }
            form.close();
        }
        EXPECT_EQ(ReadFile(file + ".bak"), spoiled);
        glimora::ReleaseLineFrame();
        TMainFrm again;
        again.SaveOnClose = false;
        if (program)
            EXPECT_EQ(again.State().Views->GetCount(), 1);
        else
            EXPECT_EQ(glimora::LineFrame()->FDocument->GetControlCount(), 1);
    }
}

TEST_F(MainFrmTest, DamagedFilesOfABadInputRunStillStart)
{
    // The minimised files of a run that started damaged program folders.
    QByteArray binary(2048, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    const auto i32 = [](int32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    QByteArray screen = i32(1) + QByteArray("s\0", 2) + i32(0) + i32(0) + i32(0x7FFFFFFF) + i32(0x7FFFFFFF);
    const QByteArray hugeScreen = QByteArray::fromHex("676D7600 01000000 00000000 00000000 00000000 00000000") +
                                  i32(1) + i32(0x01000000) + i32(static_cast<int32_t>(screen.size())) + screen + i32(0);
    const struct {
        const char* what;
        const char* name;
        QByteArray bytes;
        bool reported;
    } cases[] = {
        {"settings that are no text", "Tessivox.ini", binary, false},
        {"screen of 2^31-1 a side", "Tessivox.gmv", hugeScreen, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<TempHome> fresh = StartCase();
        const QString file = fresh->File(c.name);
        WriteFile(file, c.bytes);
        {
            TMainFrm form;
            form.State().MainSettings.FontSize = 31;  // a change, so that the settings are rewritten
            form.close();
        }
        EXPECT_EQ(boxes.size(), c.reported ? 1u : 0u);
        // What the run found stays: as it was, or in the copy kept before its first rewrite.
        if (ReadFile(file) != c.bytes) {
            EXPECT_EQ(ReadFile(file + ".bak"), c.bytes);
        }
    }
    // The settings were rewritten from the defaults; the binary file is kept beside them.
    TempHome fresh;
    glimora::ReleaseLineFrame();
    WriteFile(fresh.File("Tessivox.ini"), binary);
    {
        TMainFrm form;
        form.close();
    }
    EXPECT_EQ(ReadFile(fresh.File("Tessivox.ini.bak")), binary);
    EXPECT_TRUE(TIniFile(fresh.File("Tessivox.ini")).SectionExists("Main"));
}

TEST_F(MainFrmTest, AWiringFileThatCannotBeOpenedLeavesTheLayoutEmpty)
{
    ASSERT_TRUE(QDir().mkpath(File("Tessivox.cfg")));
    {
        TMainFrm form;
        EXPECT_EQ(glimora::LineFrame()->FDocument->GetControlCount(), 0);
        form.close();
    }
    EXPECT_TRUE(QFileInfo(File("Tessivox.cfg")).isDir());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainFrmTest, TheFirstRewriteInARunKeepsTheFileAsTheRunFoundIt)
{
    const QString program = File("Tessivox.gmv");
    const QString wiring = File("Tessivox.cfg");
    WriteFile(program, GoodProgram());
    // Owner-only, as the program writes it: the file may hold a camera password.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    ASSERT_TRUE(QFile::setPermissions(program, ownerOnly));
    WriteWiring(wiring);
    const QByteArray firstProgram = ReadFile(program);
    const QByteArray firstWiring = ReadFile(wiring);
    {
        TMainFrm form;
        form.close();
    }
    EXPECT_FALSE(QFile::exists(program + ".bak")) << "nothing changed, nothing rewritten";
    EXPECT_FALSE(QFile::exists(wiring + ".bak"));

    glimora::ReleaseLineFrame();
    {
        TMainFrm form;
        form.CurrentView()->NewItem();
        ASSERT_TRUE(form.SaveProgramFile());
        EXPECT_EQ(ReadFile(program + ".bak"), firstProgram);
        form.CurrentView()->NewItem();
        auto* controller = dynamic_cast<TSDControl*>(glimora::LineFrame()->FDocument->GetControl(0));
        ASSERT_NE(controller, nullptr);
        controller->Coms().Get(0)->Add(TLnfData::Create());
        form.close();
    }
    EXPECT_EQ(ReadFile(program + ".bak"), firstProgram) << "later saves of the run keep the first copy";
    EXPECT_EQ(ReadFile(wiring + ".bak"), firstWiring);
    EXPECT_EQ(QFileInfo(program + ".bak").permissions(), ownerOnly) << "the copy is as private as the file";
    const QByteArray secondProgram = ReadFile(program);
    EXPECT_NE(secondProgram, firstProgram);

    glimora::ReleaseLineFrame();
    {
        TMainFrm form;
        form.CurrentView()->NewItem();
        form.close();
    }
    EXPECT_EQ(ReadFile(program + ".bak"), secondProgram) << "the next run keeps what it found";
    EXPECT_TRUE(TLEDViews().LoadFromFile(program));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainFrmTest, DestructionWithoutCloseStopsPlaybackFirst)
{
    auto form = std::make_unique<TMainFrm>();
    AddFontItem(*form);
    form->Shell()->PlayPauseClick();
    ASSERT_TRUE(form->Playing);
    ASSERT_TRUE(form->CurrentView()->FrameTimerActive());
    form.reset();  // the sanitizers catch a screen that outlives its play window or the tree
}

TEST_F(MainFrmTest, AutoCloseMessageBoxClosesTheBoxItOpened)
{
    glimora::SetMessageBoxHook(nullptr);
    TMainFrm form;
    form.SaveOnClose = false;
    QWidget other;
    other.setWindowTitle("警告");
    other.show();

    form.AutoCloseMessageBox("警告", 20);
    QMessageBox box(QMessageBox::Warning, "警告", "串口打开失败", QMessageBox::Ok);
    box.exec();  // returns only when the timer closes it
    EXPECT_FALSE(box.isVisible());
    EXPECT_TRUE(other.isVisible()) << "an older window with the same caption stays";
    EXPECT_FALSE(form.tmr3.isActive());

    // No box of that caption: nothing is closed.
    form.AutoCloseMessageBox("信息", 1);
    Wait(20);
    EXPECT_TRUE(other.isVisible());
}

TEST_F(MainFrmTest, SettersWriteAtOnce)
{
    TMainFrm form;
    form.SaveOnClose = false;
    form.SetAutoPlay(true);
    form.SetMaskFile(File("mask.bmp"));
    {
        TIniFile ini(File("Tessivox.ini"));
        EXPECT_TRUE(ini.ReadBool("Main", "AutoPlay", false));
        EXPECT_EQ(ini.ReadString("Main", "MaskFile", ""), File("mask.bmp"));
        EXPECT_EQ(ini.ReadInteger("Main", "BlueToothSendCount", 0), 5) << "start-up writes it back";
    }
    form.Settings().Masked = true;
    form.SetMaskFile(QString());
    TIniFile ini(File("Tessivox.ini"));
    EXPECT_EQ(ini.ReadString("Main", "Masked", ""), "0");
    EXPECT_FALSE(form.Settings().Masked);
    EXPECT_EQ(form.GetLanguageID(), 1);
    form.SetLanguageID(2);
    EXPECT_EQ(form.GetLanguageID(), 2);
}


TEST_F(MainFrmTest, InSerialOutputTheCardFollowsThePlayWindow)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    TMainFrm form;
    form.SaveOnClose = false;
    form.Settings().COMName = pty.SlavePath();
    ASSERT_NE(form.CurrentView(), nullptr);

    form.SendMode = 2;  // network output: the card is none of its business
    form.RefreshCommWindow(true);
    EXPECT_TRUE(pty.TakeAtLeast(1, 50).empty());

    form.SendMode = 1;
    form.RefreshCommWindow(false);
    const std::vector<uint8_t> frame = pty.TakeAtLeast(20);
    ASSERT_EQ(frame.size(), 20u);
    EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 6), HexBytes("71 78 6A 03 00 0D"));

    // No port: the box says so when asked for.
    form.Settings().COMName = home.File("ttyUSB5");
    form.RefreshCommWindow(true);
    EXPECT_EQ(boxes, std::vector<QString>{"警告: 没有串口"});
    form.close();
}

TEST_F(MainFrmTest, AFullDiskAtCloseLeavesEveryFileAsItWasAndTheUserIsToldOnce)
{
    // The room left on the disk when the window is closed: none, a little, 8 and 16 KB, plenty.
    for (const int64_t room : {int64_t(0), int64_t(64), int64_t(8192), int64_t(16384), int64_t(1) << 30}) {
        SCOPED_TRACE(testing::Message() << "room for " << room << " bytes");
        const std::unique_ptr<TempHome> fresh = StartCase();
        const QString program = fresh->File("Tessivox.gmv");
        const QString wiring = fresh->File("Tessivox.cfg");
        const QString settings = fresh->File("Tessivox.ini");
        WriteFile(program, GoodProgram());
        WriteWiring(wiring);
        {
            TMainFrm form;
            form.close();
        }
        ASSERT_TRUE(QFile::exists(settings));
        ASSERT_TRUE(boxes.empty());
        // The files as this run finds them, and as they are when the close begins (the settings
        // are stored as they change).
        const QByteArray found[] = {ReadFile(program), ReadFile(wiring), ReadFile(settings)};
        QByteArray before[3];

        glimora::ReleaseLineFrame();
        {
            TMainFrm form;
            form.show();
            // The user adds a program, the wiring gains a light, the window is moved; then the
            // window is closed on a full disk.
            shelltest::Click(form.Shell()->Tree()->btcptnpnl13);
            auto* controller = dynamic_cast<TSDControl*>(glimora::LineFrame()->FDocument->GetControl(0));
            ASSERT_NE(controller, nullptr);
            controller->Coms().Get(0)->Add(TLnfData::Create());
            form.move(form.pos() + QPoint(40, 30));
            ASSERT_TRUE(boxes.empty());
            before[0] = ReadFile(program);
            before[1] = ReadFile(wiring);
            before[2] = ReadFile(settings);
            {
                FileSizeLimit full(room);
                shelltest::Click(form.btpnl14);
            }
            EXPECT_TRUE(form.Closed());
        }
        const QString names[] = {program, wiring, settings};
        const bool told = !boxes.empty();
        ASSERT_LE(boxes.size(), 1u) << "one message for the close";
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(names[i].toStdString());
            // A file the message names is as it was; any other holds the change.
            const bool named = told && boxes[0].contains(QFileInfo(names[i]).fileName());
            if (named)
                EXPECT_EQ(ReadFile(names[i]), before[i]);
            else
                EXPECT_NE(ReadFile(names[i]), before[i]);
            // A backup, where the run made one, is the file as the run found it, whole.
            if (QFile::exists(names[i] + ".bak"))
                EXPECT_EQ(ReadFile(names[i] + ".bak"), found[i]);
        }
        if (room <= 64) {
            ASSERT_TRUE(told);
            for (const char* name : {"Tessivox.gmv", "Tessivox.cfg", "Tessivox.ini"})
                EXPECT_TRUE(boxes[0].contains(name)) << name;
        }
        if (told) {
            // In the language of the interface: a fresh start is in English.
            EXPECT_TRUE(boxes[0].startsWith("Warning: The file could not be saved")) << boxes[0].toStdString();
        }
        if (room == int64_t(1) << 30)
            EXPECT_FALSE(told) << "with room, every file is saved";
        TLEDViews views;
        EXPECT_TRUE(views.LoadFromFile(program));
        EXPECT_TRUE(TLineFrame().LoadConfig(wiring));
    }
}

TEST_F(MainFrmTest, HugeFilesAreRefusedAtStartAndNeverWrittenBack)
{
    const struct {
        const char* what;
        const char* name;
        QByteArray start;  // the first bytes; the rest of 2 GB is a hole of zeros
    } cases[] = {
        {"settings", "Tessivox.ini", QByteArray()},
        {"program behind a good header", "Tessivox.gmv", GoodProgram().left(TLEDViews::kHeaderSize)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<TempHome> fresh = StartCase();
        const QString file = fresh->File(c.name);
        testfiles::WriteSparseFile(file, c.start, 2ll << 30);
        {
            TMainFrm form;
            ASSERT_EQ(boxes.size(), 1u) << "the failed-load message";
            EXPECT_EQ(boxes[0], TLineFrame::SWarning + ": " + TLineFrame::SFileFormatError);
            form.move(form.pos() + QPoint(40, 30));
            form.close();
        }
        EXPECT_EQ(boxes.size(), 1u) << "not reported again at close: it was not to be written";
        EXPECT_EQ(QFileInfo(file).size(), 2ll << 30);
        EXPECT_FALSE(QFile::exists(file + ".bak"));
    }
}

TEST_F(MainFrmTest, TheCameraAddressPatternComesFromTheSettingsTheWindowReads)
{
    WriteIni("[Main]\nCameraUrl=rtsp://{address}/live{channel}\n");
    {
        TMainFrm form;
        EXPECT_EQ(CameraUrlPattern(), "rtsp://{address}/live{channel}");
        form.close();
    }
    WriteIni("[Main]\n");
    {
        TMainFrm form;
        EXPECT_EQ(CameraUrlPattern(), DefaultCameraUrlPattern) << "unset: the built-in pattern";
        form.close();
    }
}
