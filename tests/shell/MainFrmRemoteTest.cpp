/*
 * Runs the main form with the order feature switched on and a local test server in place of the
 * order service. The fixture writes the server's address and the region into the settings before a
 * form exists, because the form reads them as it starts. The test then follows one run: silence
 * after start-up, a request once playback begins, and the end of polling when the form closes.
 */
#include <QFile>
#include <QMessageBox>
#include <gtest/gtest.h>

#include "BitPanels.h"
#include "FakeShell.h"
#include "LEDDisplay.h"
#include "Line.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MessageBoxes.h"
#include "RemoteInputs.h"
#include "RemoteTestUtil.h"
#include "TestHttpServer.h"
#include "TestSupport.h"

namespace {

using remotetest::Settle;
using remotetest::SpinUntil;

class MainFrmRemote : public ::testing::Test {
protected:
    void SetUp() override
    {
        glimora::ReleaseLineFrame();
        glimora::SetMessageBoxHook([](const QString&, const QString&) { return QMessageBox::Ok; });
        server.routes["/api/index/order"] = {200, "application/json", R"({"status":0})"};
        QFile ini(home.File("Tessivox.ini"));
        // A failed assertion here ends the set-up, so no test runs with the default address in
        // place of the local server's.
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Main]\nWeiXined=1\nRegionID=4\nOrderBaseUrl=" + server.Base().toUtf8() + "\n");
    }
    void TearDown() override
    {
        glimora::SetMessageBoxHook(nullptr);
        glimora::ReleaseLineFrame();
    }

    TempHome home;
    TestHttpServer server;
};

TEST_F(MainFrmRemote, TheFormWiresItsRemoteInputs)
{
    TMainFrm form;
    form.SaveOnClose = false;
    TRemoteInputs* remote = form.Remote();
    ASSERT_NE(remote, nullptr);
    // The program ends go to the remote inputs, which move on or follow the DMX desk.
    ASSERT_TRUE(form.CurrentView()->OnItemEnd);
    EXPECT_EQ(form.Shell()->Playback().RequestedProgram, 0);
    EXPECT_FALSE(form.Shell()->ConsoleConnected());

    // The order feature was on: polling waits for the first play.
    ASSERT_TRUE(remote->WeiXined());
    remote->OrderClient().OrderTimeoutMs = 5000;
    // Keeps the event loop turning for a while, so that a request sent too early would have time
    // to arrive and be counted.
    Settle(300);
    EXPECT_TRUE(server.requests.empty());

    TProgramTree* tree = form.Shell()->Tree();
    tree->tv1->setCurrentItem(tree->tv1->topLevelItem(0));
    // The default program is empty and would not play, and without playback the polling would
    // never begin.
    tree->NewFontItem();
    NodeObject<TLEDFont>(tree->SelectedNode)->Text = "订单";
    form.btspdpnl1->OnClick();
    ASSERT_TRUE(form.Playing);
    ASSERT_TRUE(SpinUntil([&] { return !server.requests.empty(); }, 5000));
    const auto fields = server.requests[0].Fields();
    ASSERT_EQ(fields.size(), 2u);
    // The 4 is the RegionID from the settings file, which shows that the stored value travels all
    // the way into the request.
    EXPECT_EQ(fields[1], (std::pair<QByteArray, QByteArray>{"r_id", "4"}));
    form.close();
    // Closing ends the polling.
    EXPECT_FALSE(remote->WeiXined());
}

}  // namespace
