#include <QPushButton>
#include <QShortcut>
#include <cstdlib>
#include <gtest/gtest.h>

#include "Line.h"
#include "LineDetectBinding.h"
#include "LineForm.h"
#include "LineModelBar.h"
#include "MainFrm.h"
#include "SculptFrm.h"
#include "ShellFixtures.h"
#include "TestSupport.h"

namespace {

class SculptFrmDetect : public shelltest::TFrameAndBoxesTest {
protected:
    TempHome home;
};

// The layout window the main window opens carries the detection: its "检测" button runs the
// exchange of the layout's family (here the Art-Net poll, which the test run keeps on the loopback).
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

    w->Frame().FModelFamily = 2;
    QPushButton* detect = w->LineForm->ModelBar->btn7;
    EXPECT_EQ(detect->text(), QStringLiteral("检测"));
    ASSERT_TRUE(detect->isVisibleTo(w));
    ASSERT_TRUE(detect->isEnabled());
    detect->click();
    EXPECT_EQ(detector.Exchange(), TLineDetector::TExchange::ArtNet);
    EXPECT_EQ(w->LineForm->Detection->Udp().LocalPort(), 6454);
    detector.Cancel();
    w->close();
    main.close();
}

}  // namespace
