#include <QFile>
#include <cstdlib>
#include <QMessageBox>
#include <gtest/gtest.h>

#include "BitPanels.h"
#include "FakeShell.h"
#include "IniFiles.h"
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
    Settle(300);
    EXPECT_TRUE(server.requests.empty());

    TProgramTree* tree = form.Shell()->Tree();
    tree->tv1->setCurrentItem(tree->tv1->topLevelItem(0));
    tree->NewFontItem();
    NodeObject<TLEDFont>(tree->SelectedNode)->Text = "订单";
    form.btspdpnl1->OnClick();
    ASSERT_TRUE(form.Playing);
    ASSERT_TRUE(SpinUntil([&] { return !server.requests.empty(); }, 5000));
    const auto fields = server.requests[0].Fields();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[1], (std::pair<QByteArray, QByteArray>{"r_id", "4"}));
    form.close();
    // Closing ends the polling.
    EXPECT_FALSE(remote->WeiXined());
}

// The running program listens from the start: the command, base-station and app ports are bound
// on their fixed numbers (confined to the loopback in test runs) and stay bound until the window
// closes, which lets go of the base-station port first.
TEST_F(MainFrmRemote, TheListenersAreBoundFromTheStart)
{
    ::setenv("GLIMORA_UDP_REDIRECT", "127.0.0.1", 1);
    TMainFrm form;
    form.SaveOnClose = false;
    ASSERT_NE(form.Remote(), nullptr);
    TRemoteListeners& listeners = form.Remote()->Listeners();
    EXPECT_EQ(listeners.CommandPort(), 51000);
    EXPECT_EQ(listeners.BaseStationPort(), 60001);
    EXPECT_EQ(listeners.AppPort(), 61000);
    form.close();
    EXPECT_EQ(listeners.BaseStationPort(), 0);
    EXPECT_EQ(listeners.CommandPort(), 51000);
}

}  // namespace

namespace {

// The order server's address and key and the allow-lists are set by the installer in the file;
// the program reads them and never copies the key into a settings file.
TEST(RemoteSettings, ReadFromTheFileNeverWritten)
{
    TempHome home;
    {
        TIniFile ini(glimora::SettingsFileName());
        TMainSettings s;
        TMainFrmSettings shared;
        s.Read(ini, shared, QPoint());
        EXPECT_TRUE(s.OrderBaseUrl.isEmpty());
        EXPECT_EQ(s.OrderSignKey, "7d90a3c5f18b6e24907ac3d1b5e8f26a40c9d37b");
        EXPECT_TRUE(s.CommandAllowList.isEmpty());
        EXPECT_TRUE(s.TimeAllowList.isEmpty());
        ASSERT_TRUE(s.Write(ini, shared, QPoint(), false));
    }
    QFile written(glimora::SettingsFileName());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_FALSE(text.contains("7d90a3c5")) << text.toStdString();
    EXPECT_FALSE(text.contains("OrderBaseUrl"));
    written.close();

    QFile own(glimora::SettingsFileName());
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("[Main]\norderbaseurl=http://10.0.0.2:81\nOrderSignKey=abc\n[Console]\nCommandAllowList=10.0.0.3\n"
              "TimeAllowList=10.0.0.4, 10.0.0.5\n");
    own.close();
    TIniFile ini(glimora::SettingsFileName());
    TMainSettings s;
    TMainFrmSettings shared;
    s.Read(ini, shared, QPoint());
    EXPECT_EQ(s.OrderBaseUrl, "http://10.0.0.2:81");
    EXPECT_EQ(s.OrderSignKey, "abc");
    EXPECT_EQ(s.CommandAllowList, "10.0.0.3");
    EXPECT_EQ(s.TimeAllowList, "10.0.0.4, 10.0.0.5");
}

}  // namespace

namespace {

// The operator plays with the order feature on while the order server hands out an order without
// its "goods_id", then one with goods_id 0, then a good one: the bad ones are not held, polling
// goes on, and the good order reaches the screen.
TEST_F(MainFrmRemote, ABadOrderDoesNotStopTheOrderClient)
{
    TMainFrm form;
    form.SaveOnClose = false;
    TRemoteInputs* remote = form.Remote();
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(remote->WeiXined());
    remote->OrderClient().OrderTimeoutMs = remote->OrderClient().ReturnTimeoutMs =
        remote->OrderClient().HeartBeatTimeoutMs = 5000;
    server.routes["/api/index/Returnorder"] = {200, "application/json", R"({"status":1})"};
    server.routes["/api/index/HeartBeat"] = {200, "application/json", R"({"status":1})"};
    server.routes["/api/index/order"] = {200, "application/json",
                                         R"({"status":1,"data":{"order_id":"B1","text_content":"坏"}})"};

    TProgramTree* tree = form.Shell()->Tree();
    tree->tv1->setCurrentItem(tree->tv1->topLevelItem(0));
    tree->NewFontItem();
    NodeObject<TLEDFont>(tree->SelectedNode)->Text = "节目";
    form.btspdpnl1->OnClick();
    ASSERT_TRUE(form.Playing);
    ASSERT_TRUE(SpinUntil([&] { return server.Count("/api/index/order") >= 1; }, 5000));
    server.routes["/api/index/order"] = {
        200, "application/json", R"({"status":1,"data":{"order_id":"B2","goods_id":0,"text_content":"坏"}})"};
    const int asked = server.Count("/api/index/order");
    ASSERT_TRUE(SpinUntil([&] { return server.Count("/api/index/order") > asked; }, 5000));
    server.routes["/api/index/order"] = {
        200, "application/json",
        R"({"status":1,"data":{"order_id":"A17","goods_id":5,"text_content":"你好","order_time":30}})"};
    ASSERT_TRUE(SpinUntil([&] { return form.CurrentView()->MessageActive(); }, 5000));
    EXPECT_TRUE(form.windowTitle().contains("A17")) << form.windowTitle().toStdString();
    EXPECT_EQ(remote->OrderClient().CurrentOrderId(), "A17");
    form.close();
}

}  // namespace
