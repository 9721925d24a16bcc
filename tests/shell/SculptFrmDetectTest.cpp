#include <QPushButton>
#include <QStatusBar>
#include <QNetworkDatagram>
#include <QShortcut>
#include <QUdpSocket>
#include <cstdlib>
#include <gtest/gtest.h>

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
    TempHome home;
};

// The layout window the main window opens carries the detection: its "检测" button runs the
// exchange of the layout's family (here the Art-Net poll).
TEST_F(SculptFrmDetect, TheLayoutWindowsDetectButtonAsksTheNetwork)
{
    ::setenv("GLIMORA_UDP_REDIRECT", "127.0.0.1", 1);
    TMainFrm main;
    main.SaveOnClose = false;
    QShortcut* ctrlY = nullptr;
    for (QShortcut* s : main.findChildren<QShortcut*>())
        if (s->key() == QKeySequence(Qt::CTRL | Qt::Key_Y))
            ctrlY = s;
    ASSERT_NE(ctrlY, nullptr);
    emit ctrlY->activated();
    TSculptFrm* w = SculptForm();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->LineForm, nullptr);
    ASSERT_NE(w->LineForm->Detection, nullptr);
    TLineDetector& detector = w->LineForm->Detection->Detector();

    // The poll goes to a socket of the test's own, not to the port other runs' nodes listen on.
    QUdpSocket node;
    ASSERT_TRUE(node.bind(QHostAddress::LocalHost, 0));
    detector.ArtNetPort = node.localPort();
    detector.ArtNetListenPort = 0;

    w->Frame().FModelFamily = 2;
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
    w->close();
    main.close();
}

// Nobody answers the poll: when it ends the status bar says that none was found.
TEST_F(SculptFrmDetect, ADetectionNobodyAnswersSaysSoInTheStatusBar)
{
    ::setenv("GLIMORA_UDP_REDIRECT", "127.0.0.1", 1);
    TMainFrm main;
    main.SaveOnClose = false;
    QShortcut* ctrlY = nullptr;
    for (QShortcut* s : main.findChildren<QShortcut*>())
        if (s->key() == QKeySequence(Qt::CTRL | Qt::Key_Y))
            ctrlY = s;
    ASSERT_NE(ctrlY, nullptr);
    emit ctrlY->activated();
    TSculptFrm* w = SculptForm();
    ASSERT_NE(w, nullptr);
    TLineDetector& detector = w->LineForm->Detection->Detector();
    QUdpSocket node;
    ASSERT_TRUE(node.bind(QHostAddress::LocalHost, 0));
    detector.ArtNetPort = node.localPort();
    detector.ArtNetListenPort = 0;
    w->Frame().FModelFamily = 2;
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
    w->close();
    main.close();
}

}  // namespace
