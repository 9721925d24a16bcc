#include <QPushButton>
#include <QStatusBar>
#include <QNetworkDatagram>
#include <QShortcut>
#include <QUdpSocket>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

#include "ArtNet.h"
#include "Line.h"
#include "LineDetectBinding.h"
#include "LineForm.h"
#include "LineModelBar.h"
#include "MainFrm.h"
#include "RemoteTestUtil.h"
#include "ResourceStrings.h"
#include "SculptFrm.h"
#include "ShellFixtures.h"
#include "TestSupport.h"

namespace {

class SculptFrmDetect : public shelltest::TFrameAndBoxesTest {
protected:
    void TearDown() override
    {
        if (TSculptFrm* w = SculptForm())
            w->close();
        if (main)
            main->close();
        main.reset();
        TFrameAndBoxesTest::TearDown();
    }

    // The layout window opened from the main window by Ctrl+Y, set to the Art-Net family; its
    // poll goes to a socket of the test's own, not to the port other runs' nodes listen on.
    TSculptFrm* OpenLayoutWindowWithOwnNode()
    {
        ::setenv("GLIMORA_UDP_REDIRECT", "127.0.0.1", 1);
        main = std::make_unique<TMainFrm>();
        main->SaveOnClose = false;
        TSculptFrm* w = shelltest::OpenLayoutWindowByKey(*main);
        if (!w || !w->LineForm || !w->LineForm->Detection) {
            ADD_FAILURE() << "no layout window with a detection";
            return nullptr;
        }
        if (!node.bind(QHostAddress::LocalHost, 0)) {
            ADD_FAILURE() << "no socket for the node";
            return nullptr;
        }
        TLineDetector& detector = w->LineForm->Detection->Detector();
        detector.ArtNetPort = node.localPort();
        detector.ArtNetListenPort = 0;
        w->Frame().FModelFamily = 2;
        return w;
    }

    TempHome home;
    QUdpSocket node;
    std::unique_ptr<TMainFrm> main;
};

// The layout window the main window opens carries the detection: its "检测" button runs the
// exchange of the layout's family (here the Art-Net poll).
TEST_F(SculptFrmDetect, TheLayoutWindowsDetectButtonAsksTheNetwork)
{
    TSculptFrm* w = OpenLayoutWindowWithOwnNode();
    ASSERT_NE(w, nullptr);
    TLineDetector& detector = w->LineForm->Detection->Detector();

    QPushButton* detect = w->LineForm->ModelBar->btn7;
    EXPECT_EQ(detect->text(), QStringLiteral("检测"));
    ASSERT_TRUE(detect->isVisibleTo(w));
    ASSERT_TRUE(detect->isEnabled());
    detect->click();
    EXPECT_EQ(detector.Exchange(), TLineDetector::TExchange::ArtNet);
    ASSERT_TRUE(remotetest::SpinUntil([&] { return node.hasPendingDatagrams(); }));
    const auto poll = BuildArtPoll();
    EXPECT_EQ(node.receiveDatagram().data(), QByteArray(reinterpret_cast<const char*>(poll.data()), poll.size()));
    detector.Cancel();
}

// Nobody answers the poll: when it ends the status bar says that none was found.
TEST_F(SculptFrmDetect, ADetectionNobodyAnswersSaysSoInTheStatusBar)
{
    TSculptFrm* w = OpenLayoutWindowWithOwnNode();
    ASSERT_NE(w, nullptr);
    TLineDetector& detector = w->LineForm->Detection->Detector();
    EXPECT_TRUE(w->LineForm->StatusBar1->currentMessage().isEmpty());
    w->LineForm->ModelBar->btn7->click();
    ASSERT_TRUE(remotetest::SpinUntil([&] { return !detector.Busy(); }));
    EXPECT_EQ(w->LineForm->StatusBar1->currentMessage(), glimora::ResString(rs::SDetectFound).arg(0));

    // A probe without the first controller's address has nothing to ask: said too.
    w->LineForm->StatusBar1->clearMessage();
    w->Frame().FModelFamily = 0;
    detector.BaseAddress = [] { return QString(); };
    w->LineForm->ModelBar->btn7->click();
    EXPECT_EQ(w->LineForm->StatusBar1->currentMessage(), glimora::ResString(rs::SDetectNone));
}

}  // namespace
