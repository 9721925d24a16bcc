// Stop, another program, play again: the packets that reach a Birch controller on 127.0.0.1 after
// the restart never carry a frame of the program played before the stop. The program is chosen
// the ways an operator chooses it while stopped: a click on its tree node, or a "select" record.
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include "BirchPattern.h"
#include "BitPanels.h"
#include "LEDDisplay.h"
#include "Line.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MessageBoxes.h"
#include "OutputPipeline.h"
#include "ProgramTree.h"
#include "RemoteInputs.h"
#include "RemotePackets.h"
#include "ShellFixtures.h"
#include "ShellTestUtil.h"
#include "TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using glimora::remote::BuildCommandRecord;
using glimora::remote::ccStopOrSelect;

// One size serves the pictures, the wiring's canvas and the form's screen.
constexpr int kWidth = 64;
constexpr int kHeight = 32;

struct Rgb {
    int R, G, B;
};
// The two reds lie 190 apart, so with the tolerance of 8 in Near no pixel can count as both
// colours.
constexpr Rgb kColourA{200, 40, 10};
constexpr Rgb kColourB{10, 60, 220};


// Fills the whole picture with one colour, so it doesn't matter which pixel a packet starts with.
// Returns false when the file can't be written.
bool WritePlain(const QString& fileName, Rgb c)
{
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(QColor(c.R, c.G, c.B));
    return picture.save(fileName);
}

// Reads three bytes from rgb, so the caller must have checked the length. Each channel may be off
// by 8 either way: for a red of 200, 192 to 208 passes.
bool Near(const uint8_t* rgb, Rgb c)
{
    return std::abs(rgb[0] - c.R) <= 8 && std::abs(rgb[1] - c.G) <= 8 && std::abs(rgb[2] - c.B) <= 8;
}

// The first pixel of every first slice of a Birch frame that arrives within the time given, events
// running; stops early once `enough` frames of colour `until` came.
std::vector<std::array<uint8_t, 3>> FirstPixels(PortListener& rx, std::chrono::milliseconds within, Rgb until,
                                                int enough)
{
    // Kept in order of arrival, whatever the colour, so back() is the newest frame and an unwanted
    // one stays visible to the caller.
    std::vector<std::array<uint8_t, 3>> seen;
    int matches = 0;
    const auto started = Clock::now();
    while (Clock::now() - started < within && matches < enough) {
        // The form plays in this same thread, so its timers and events get their turn only here.
        QCoreApplication::processEvents();
        const PortListener::Datagram d = rx.Receive(5);
        // The size is tested first, so an empty or short datagram is dropped before its bytes are
        // indexed.
        if (d.Bytes.size() != birch::PacketSize || d.Bytes[0] != birch::DataCommand || d.Bytes[1] != 0 ||
            d.Bytes[2] != 0)
            continue;
        const uint8_t* p = d.Bytes.data() + birch::DataOffset;
        seen.push_back({p[0], p[1], p[2]});
        if (Near(p, until))
            ++matches;
    }
    return seen;
}

// Gives "(200,40,10) (10,60,220) " for two frames and an empty string for none; used in the
// failure messages.
std::string Describe(const std::vector<std::array<uint8_t, 3>>& pixels)
{
    std::string s;
    for (const auto& p : pixels)
        s += "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + ") ";
    return s;
}


enum class TChoose { TreeClick, SelectRecord };

class RestartFramesTest : public shelltest::TFrameAndBoxesTest {
protected:
    TempHome home;
};

TEST_F(RestartFramesTest, NoFrameOfTheProgramBeforeTheStopLeavesAfterTheRestart)
{
    if (qgetenv("GLIMORA_UDP_REDIRECT") != "127.0.0.1")
        GTEST_SKIP() << "sends only with GLIMORA_UDP_REDIRECT=127.0.0.1";
    // One listener serves both cases. Frames of colour B left over from the first can't upset the
    // second, whose first wait only asks that the last frame seen be A.
    PortListener rx(birch::Port);
    if (!rx.Bound())
        GTEST_SKIP() << "port " << birch::Port << " is held by another program";
    {
        // The wiring is saved and its frame gone before the first main form is made.
        TLineFrame wiring;
        wiring.SetCanvasSize(kWidth, kHeight, false);
        AddMaster(*wiring.FDocument, 9, 2, 1024, 64, 64);
        wiring.SaveConfig(home.File("Tessivox.cfg"));
    }
    const QString pictureA = home.File("a.bmp");
    const QString pictureB = home.File("b.bmp");
    ASSERT_TRUE(WritePlain(pictureA, kColourA));
    ASSERT_TRUE(WritePlain(pictureB, kColourB));

    struct Case {
        TChoose choose;
        bool entry;  // program 2's picture comes in with a transition, else at once
    };
    // The two ways of choosing are paired with the two ways of appearing, so two passes cover all
    // four values, though not every combination.
    for (const Case c : {Case{TChoose::TreeClick, false}, Case{TChoose::SelectRecord, true}}) {
        const TChoose choose = c.choose;
        SCOPED_TRACE(choose == TChoose::TreeClick ? "chosen in the tree" : "chosen by a select record");
        TMainFrm form;
        form.SaveOnClose = false;  // every case starts from the default program
        form.show();
        TMainFrmShell& shell = *form.Shell();
        TProgramTree* tree = shell.Tree();
        form.SetScreenSize(kWidth, kHeight);

        // Program 1 shows A; "新建节目" makes program 2, which shows B.
        ASSERT_EQ(tree->tv1->topLevelItemCount(), 1);
        tree->tv1->setCurrentItem(tree->tv1->topLevelItem(0));
        // Answers in place of a file window. The paths are captured by reference and outlive the
        // form.
        tree->ChooseFiles = [&](const QString&) { return QStringList{pictureA}; };
        tree->AddMediaFilesCommand(2);
        shelltest::Click(tree->btcptnpnl13);
        ASSERT_EQ(tree->tv1->topLevelItemCount(), 2);
        tree->tv1->setCurrentItem(tree->tv1->topLevelItem(1));
        tree->ChooseFiles = [&](const QString&) { return QStringList{pictureB}; };
        tree->AddMediaFilesCommand(2);
        for (int p = 0; p < 2; ++p) {
            QTreeWidgetItem* program = tree->tv1->topLevelItem(p);
            ASSERT_EQ(program->childCount(), 1);
            // The tree nests program, window, item: the program's one child is the window, and its
            // first child is the picture.
            const ILEDDrawPtr item = TProgramTree::NodeData(program->child(0)->child(0));
            birchpattern::HoldStill(item);
            if (p == 1 && c.entry) {
                auto picture = Supports<IBitmapDisplay>(item);
                TDisplayBmpRec rec = picture->GetDisplayRec();
                rec.EnterEffect = 40;  // "矩形收缩": the old picture stays outside the rectangle
                rec.EnterBeats = 25;
                // rec is a local copy, so the transition counts only once it is handed back.
                picture->SetDisplayRec(rec);
            }
        }

        // Building program 2 left it current, so program 1 has to be chosen again before the play.
        shelltest::ClickNode(*tree->tv1, tree->tv1->topLevelItem(0));
        shelltest::Click(form.btspdpnl1);
        ASSERT_TRUE(form.Playing);
        ASSERT_TRUE(shell.Output().Running()) << shell.Output().LastError().toStdString();
        // Proves that program 1 really reached the port; without that, its absence after the
        // restart would mean nothing.
        const auto before = FirstPixels(rx, std::chrono::seconds(10), kColourA, 3);
        ASSERT_TRUE(!before.empty() && Near(before.back().data(), kColourA)) << Describe(before);

        shelltest::Click(form.btpnl7);
        ASSERT_FALSE(form.Playing);
        ASSERT_FALSE(shell.Output().Running());
        // A frame of A still queued here would be read after the restart and counted as a failure.
        rx.Drain(100);  // what the stop sent

        if (choose == TChoose::TreeClick) {
            shelltest::ClickNode(*tree->tv1, tree->tv1->topLevelItem(1));
        } else {
            const uint16_t port = form.Remote()->Listeners().CommandPort();
            if (port == 0) {
                ADD_FAILURE() << "the command port is held by another program";
                // Leaves only this case: the failure is recorded, the form is destroyed and the
                // next case still runs.
                continue;
            }
            QUdpSocket sender;
            // The record counts programs from 1, so 2 means topLevelItem(1).
            sender.writeDatagram(BuildCommandRecord(ccStopOrSelect, 2), QHostAddress(QHostAddress::LocalHost), port);
            const auto sent = Clock::now();
            // The record arrives through the event loop, so events run until the tree has followed
            // it or five seconds are over; the check below decides which it was.
            while (tree->CurrentItem != TProgramTree::NodeData(tree->tv1->topLevelItem(1)) &&
                   Clock::now() - sent < std::chrono::seconds(5))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        ASSERT_EQ(tree->CurrentItem, TProgramTree::NodeData(tree->tv1->topLevelItem(1)));
        shelltest::Click(form.btspdpnl1);
        ASSERT_TRUE(form.Playing);
        ASSERT_TRUE(shell.Output().Running()) << shell.Output().LastError().toStdString();

        // Reading goes on until the third B, so a stray frame before it is caught: A, B, B, B
        // passes the check of the last frame but fails the loop over all of them. A frame in
        // neither colour is let through, as a transition may produce one.
        const auto after = FirstPixels(rx, std::chrono::seconds(10), kColourB, 3);
        ASSERT_FALSE(after.empty());
        EXPECT_TRUE(Near(after.back().data(), kColourB)) << "program 2 never reached the controller: " << Describe(after);
        for (const auto& p : after)
            EXPECT_FALSE(Near(p.data(), kColourA)) << "a frame of program 1 after the restart: " << Describe(after);

        shelltest::Click(form.btpnl7);
        form.close();
    }
    // Looked at once for both cases: a message box recorded in either fails the test.
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes.front().toStdString());
}

}  // namespace
