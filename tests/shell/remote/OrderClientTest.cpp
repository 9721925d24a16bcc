#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <map>

#include "DebugUtils.h"
#include "FakeRemoteHost.h"
#include "OrderClient.h"
#include "OrderData.h"
#include "RemoteInputs.h"
#include "RemoteTestUtil.h"
#include "TestHttpServer.h"
#include "TestSupport.h"

using namespace glimora::order;

namespace {

using remotetest::Hex;
using remotetest::Settle;
using remotetest::SpinUntil;

QByteArray Png(int w = 4, int h = 3)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const QString kKey = QStringLiteral("7d90a3c5f18b6e24907ac3d1b5e8f26a40c9d37b");

QByteArray OrderReply(const QByteArray& fields)
{
    return R"({"status":1,"data":{"order_id":"A17","goods_id":5,"goods_name":"花","mobile":"13800138000",)" +
           fields + "}}";
}

// Counts the order-ready events posted to it.
class Window : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == THttpData::WM_WEBORDER) {
            goods.push_back(static_cast<THttpData::TWebOrderEvent*>(e)->GoodsId);
            return true;
        }
        return QObject::event(e);
    }
    std::vector<int32_t> goods;
};

class OrderClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        client.SetWindow(&window);
        // Generous time-outs: the machine running the tests may be busy.
        client.OrderTimeoutMs = client.ReturnTimeoutMs = client.HeartBeatTimeoutMs = 5000;
        client.PictureTimeoutMs = 5000;
    }
    void Tick()
    {
        client.Tick();
        QCoreApplication::processEvents();
    }
    TestHttpServer server;
    THttpData client{server.Base(), kKey};
    Window window;
};

TEST(OrderData, RepliesTextsColoursAndFonts)
{
    const struct {
        QByteArray reply;
        bool accepted;
    } replies[] = {
        {OrderReply(R"("text_content":"hi")"), true},
        {R"({"status":1,"data":{"order_id":"","goods_name":"x"}})", false},
        {R"({"status":1,"data":{"goods_name":"x"}})", false},
        {R"({"status":1,"data":{"order_id":"9"}})", false},             // nothing to show
        {R"({"status":0,"data":{"order_id":"9","goods_name":"x"}})", false},
        {R"({"status":1,"data":[1]})", false},
        {R"({"status":"1","data":{"order_id":9,"goods_id":"3","goods_name":"x"}})", true},  // numbers as text
        // Goods id 0 means no order is held: such an order would never be announced.
        {R"({"status":1,"data":{"order_id":"9","goods_name":"x"}})", false},
        {R"({"status":1,"data":{"order_id":"9","goods_id":0,"goods_name":"x"}})", false},
        {R"({"status":1,"data":{"order_id":"9","goods_id":"abc","goods_name":"x"}})", false},
        {"not json", false},
    };
    for (const auto& r : replies)
        EXPECT_EQ(ReadOrderReply(r.reply).has_value(), r.accepted) << r.reply.toStdString();
    EXPECT_EQ(ReadOrderReply(R"({"status":1,"data":{"order_id":9,"goods_id":1,"goods_name":"x"}})")->order_id, "9");

    const struct {
        int32_t value;
        uint32_t color;
        int32_t size;
        const char* font;
    } table[] = {
        {0, 0x0000FF, 1, "黑体"},  {1, 0x0000FF, 1, "宋体"}, {2, 0x00FF00, 2, "楷体"}, {3, 0xFF00FF, 3, "黑体"},
        {4, 0x00FFFF, 1, "黑体"}, {5, 0xFFFFFF, 1, "黑体"}, {6, 0xFF0000, 1, "黑体"}, {7, 0x0000FF, 1, "黑体"},
        {9, 0x0000FF, 1, "黑体"},
    };
    for (const auto& t : table) {
        EXPECT_EQ(OrderColor(t.value), t.color) << t.value;
        EXPECT_EQ(OrderSizeClass(t.value), t.size) << t.value;
        EXPECT_EQ(OrderFontName(t.value), QString::fromUtf8(t.font)) << t.value;
    }
}

TEST(OrderData, PicturesStayOnTheOrderServer)
{
    const QString base = "http://10.1.2.3:8080";
    const struct {
        const char* base;
        const char* path;
        const char* url;
    } cases[] = {
        {"http://10.1.2.3:8080", "/up/a.jpg", "http://10.1.2.3:8080/up/a.jpg"},
        {"http://10.1.2.3:8080", "up/a.jpg", "http://10.1.2.3:8080/up/a.jpg"},
        {"http://10.1.2.3:8080/", "/up/a.jpg", "http://10.1.2.3:8080/up/a.jpg"},
        {"https://orders.example:4443/shop", "/up/a.png", "https://orders.example:4443/shop/up/a.png"},
        {"http://10.1.2.3:8080", "@evil.example/a.jpg", nullptr},
        {"http://10.1.2.3:8080", "//evil.example/a.jpg", nullptr},
        {"http://10.1.2.3:8080", "/x//evil.example/a.jpg", nullptr},
        {"http://10.1.2.3:8080", "\\\\evil\\a.jpg", nullptr},
        {"http://10.1.2.3:8080", "/a b.jpg", nullptr},
        {"http://10.1.2.3:8080", "", nullptr},
        {"http://10.1.2.3", ".evil.example/a.jpg", "http://10.1.2.3/.evil.example/a.jpg"},
        {"ftp://10.1.2.3", "/a.jpg", nullptr},
        {"", "/a.jpg", nullptr},
    };
    for (const auto& c : cases) {
        const auto url = ResolvePictureUrl(QString::fromUtf8(c.base), QString::fromUtf8(c.path));
        if (c.url) {
            ASSERT_TRUE(url) << c.base << c.path;
            EXPECT_EQ(url->toString(), QString::fromUtf8(c.url));
        } else {
            EXPECT_FALSE(url) << c.base << " + " << c.path << " -> " << url->toString().toStdString();
        }
    }
}

TEST_F(OrderClient, NothingIsRequestedBeforeTheFirstPlay)
{
    server.routes["/api/index/order"] = {200, "application/json", OrderReply(R"("text_content":"hi")")};
    for (int i = 0; i < 12; ++i)
        Tick();
    EXPECT_TRUE(server.requests.empty());
    // Without a base address there is no server to ask.
    THttpData none(QString(), kKey);
    none.SetPlaying(true);
    none.Tick();
    EXPECT_TRUE(server.requests.empty());
}

TEST_F(OrderClient, FetchesWithTheExactFormAndAnnouncesTheOrder)
{
    server.routes["/api/index/order"] = {
        200, "application/json",
        OrderReply(R"("text_content":"生日快乐","font_color":7,"font_size":0,"font_type":9,"text_roll":2,)"
                   R"("scene":3,"order_time":12,"img":"/up/a.png")")};
    server.routes["/up/a.png"] = {200, "image/png", Png()};
    client.SetRegionId("7");
    client.SetPlaying(true);
    Tick();
    ASSERT_EQ(server.requests.size(), 2u);
    const auto& fetch = server.requests[0];
    EXPECT_EQ(fetch.method, "POST");
    EXPECT_EQ(fetch.path, "/api/index/order");
    EXPECT_TRUE(fetch.contentType.startsWith("multipart/form-data")) << fetch.contentType.toStdString();
    using Fields = std::vector<std::pair<QByteArray, QByteArray>>;
    EXPECT_EQ(fetch.Fields(), (Fields{{"sign", kKey.toUtf8()}, {"r_id", "7"}}));
    EXPECT_EQ(server.requests[1].method, "GET");
    EXPECT_EQ(server.requests[1].path, "/up/a.png");

    EXPECT_EQ(client.CurrentOrderId(), "A17");
    EXPECT_EQ(client.GetOrderCaption(), "A17");
    EXPECT_EQ(client.Picture().size(), QSize(4, 3));
    EXPECT_EQ(client.OrderTime(), 12);
    TTextDataRec rec;
    client.GetTextData(rec);
    EXPECT_EQ(rec.Text, "生日快乐");
    EXPECT_EQ(rec.Color, 0x0000FFu);
    EXPECT_EQ(rec.SizeClass, 1);
    EXPECT_EQ(rec.FontName, "黑体");
    EXPECT_EQ(rec.Roll, 2);
    EXPECT_EQ(rec.Scene, 3);

    // Held but not shown: announced at every tick, nothing more fetched, the heartbeat goes on.
    for (int i = 0; i < 9; ++i)
        Tick();
    EXPECT_EQ(window.goods, std::vector<int32_t>(9, 5));
    EXPECT_EQ(server.Count("/api/index/order"), 1);
    ASSERT_EQ(server.Count("/api/index/HeartBeat"), 1);
    EXPECT_EQ(server.requests.back().Fields(), (Fields{{"sign", kKey.toUtf8()}, {"id", "7"}}));

    // Shown and ended: one return with the order's id, then the next fetch a tick later.
    client.OrderPlayed();
    Tick();
    Tick();
    ASSERT_EQ(server.Count("/api/index/Returnorder"), 1);
    const auto it = std::find_if(server.requests.begin(), server.requests.end(),
                                 [](const auto& r) { return r.path == "/api/index/Returnorder"; });
    EXPECT_EQ(it->Fields(), (Fields{{"sign", kKey.toUtf8()}, {"id", "A17"}}));
    EXPECT_EQ(server.Count("/api/index/order"), 2);
    EXPECT_EQ(server.requests.back().path, "/up/a.png");
}

TEST_F(OrderClient, AnOrderWithoutItsPictureGoesBackAtOnce)
{
    const struct {
        const char* img;
        int status;
        QByteArray body;
        bool fetched;
    } cases[] = {
        {"/up/gone.png", 404, "", true},
        {"/up/big.png", 200, Png(200, 200), true},  // over the cap below
        {"/up/bad.jpg", 200, "not a picture", true},
        {"@evil.example/x.png", 200, Png(), false},
    };
    client.MaxPictureBytes = 600;
    client.SetPlaying(true);
    for (const auto& c : cases) {
        server.requests.clear();
        server.routes.clear();
        server.routes["/api/index/order"] = {200, "application/json",
                                             OrderReply(R"("img":")" + QByteArray(c.img) + "\"")};
        server.routes[QByteArray(c.img)] = {c.status, "image/png", c.body};
        server.routes["/api/index/Returnorder"] = {200, "application/json", R"({"status":1})"};
        Tick();
        EXPECT_EQ(server.Count(c.img), c.fetched ? 1 : 0) << c.img;
        EXPECT_EQ(server.Count("/api/index/Returnorder"), 1) << c.img;
        EXPECT_TRUE(client.CurrentOrderId().isEmpty()) << c.img;
        EXPECT_EQ(client.GoodsId(), 0) << c.img;
    }
}

TEST_F(OrderClient, IncompleteRepliesFetchNothing)
{
    server.routes["/api/index/order"] = {200, "application/json", R"({"status":1,"data":{"goods_name":"x"}})"};
    client.SetPlaying(true);
    Tick();
    Tick();
    EXPECT_EQ(server.Count("/api/index/order"), 2);
    EXPECT_TRUE(client.CurrentOrderId().isEmpty());
    EXPECT_TRUE(window.goods.empty());
}

TEST_F(OrderClient, NeitherTheKeyNorPhoneNumbersAreLogged)
{
    TempHome home;
    const QString log = home.File("debug.log");
    XwLogger().SetTarget(TXwCodeSiteLogger::Target::File, log);
    server.routes["/api/index/order"] = {200, "application/json",
                                         OrderReply(R"("text_content":"x","img":"/up/a.png")")};
    server.routes["/up/a.png"] = {200, "image/png", Png()};
    client.SetPlaying(true);
    Tick();
    client.OrderPlayed();
    Tick();
    XwLogger().SetTarget(TXwCodeSiteLogger::Target::Off);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("A17"));  // the log does get the order's id
    EXPECT_FALSE(text.contains(kKey.toUtf8()));
    EXPECT_FALSE(text.contains("13800138000"));
}

// The order server hands out an order without "goods_id", one with goods_id 0, then good orders
// again: the bad ones are not held, and polling goes on to the good one.
TEST_F(OrderClient, AnOrderWithoutGoodsIdIsNotHeldAndPollingGoesOn)
{
    server.routes["/api/index/Returnorder"] = {200, "application/json", R"({"status":1})"};
    server.routes["/api/index/HeartBeat"] = {200, "application/json", R"({"status":1})"};
    client.SetPlaying(true);
    const QByteArray bad[] = {
        R"({"status":1,"data":{"order_id":"B1","goods_name":"x","text_content":"hi"}})",
        R"({"status":1,"data":{"order_id":"B2","goods_id":0,"goods_name":"x","text_content":"hi"}})",
    };
    for (const QByteArray& reply : bad) {
        server.routes["/api/index/order"] = {200, "application/json", reply};
        Tick();
        EXPECT_TRUE(client.CurrentOrderId().isEmpty()) << reply.toStdString();
    }
    server.routes["/api/index/order"] = {200, "application/json", OrderReply(R"("text_content":"hi")")};
    Tick();
    Tick();
    EXPECT_EQ(server.Count("/api/index/order"), 3);
    EXPECT_EQ(client.CurrentOrderId(), "A17");
    EXPECT_EQ(window.goods, std::vector<int32_t>{5});
    // Nothing was held, so nothing goes back.
    EXPECT_EQ(server.Count("/api/index/Returnorder"), 0);
}

// The 623-byte PNG whose iTXt chunk claims 1.9 GB, as an order's picture: refused by the same
// check as a picture item's, without the allocation.
TEST(OrderPicture, ADamagedPngIsRefusedBeforeTheDecoderAllocates)
{
    const QByteArray hostile = PngWithOverlongChunk();
    ASSERT_FALSE(THttpData::LoadPicture("/up/a.png", Png()).isNull());  // loads the image plug-ins
    for (const char* url : {"/up/a.png", "/up/a.jpg", "/up/a"}) {
        EXPECT_TRUE(THttpData::LoadPicture(url, hostile).isNull()) << url;
        const int64_t grewMB = PeakMemoryGrowthMB([&] { THttpData::LoadPicture(url, hostile); });
        ASSERT_GE(grewMB, 0);
        EXPECT_LT(grewMB, 64) << url;
    }
    // A picture under a name of another format still decodes; one wider than any screen does not.
    EXPECT_EQ(THttpData::LoadPicture("/up/a.jpg", Png()).size(), QSize(4, 3));
    EXPECT_TRUE(THttpData::LoadPicture("/up/a.png", Png(16385, 1)).isNull());
}

// A picture server that declares a huge body, or stops sending, costs the client seconds at most:
// the order goes back and polling goes on.
TEST_F(OrderClient, AStalledOrOversizedPictureDownloadIsGivenUpWithinSeconds)
{
    EXPECT_EQ(THttpData::kPictureStallMs, 10000);
    EXPECT_EQ(client.PictureStallMs, THttpData::kPictureStallMs);
    // Long enough that waiting for it fails the test; the stall is given up long before.
    client.PictureTimeoutMs = 20000;
    client.PictureStallMs = 300;
    const struct {
        const char* name;
        QByteArray body;
        QByteArray declared;
    } cases[] = {
        {"2^40 bytes declared, 12.5 MB sent", QByteArray(12500000, 'x'), "1099511627776"},
        {"1000 bytes declared, 100 sent", QByteArray(100, 'x'), "1000"},
    };
    client.SetPlaying(true);
    server.routes["/api/index/Returnorder"] = {200, "application/json", R"({"status":1})"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.requests.clear();
        server.routes["/api/index/order"] = {200, "application/json", OrderReply(R"("img":"/up/p.png")")};
        TestHttpServer::Response picture{200, "image/png", c.body};
        picture.declaredLength = c.declared;
        picture.stall = true;
        server.routes["/up/p.png"] = picture;
        QElapsedTimer timer;
        timer.start();
        Tick();
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_EQ(server.Count("/up/p.png"), 1);
        EXPECT_EQ(server.Count("/api/index/Returnorder"), 1);
        EXPECT_TRUE(client.CurrentOrderId().isEmpty());
    }
}

// The order feature in the main form's remote inputs, with the polling thread running.
class OrderFeature : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.AddProgram("A");
        host.Select(0);
        host.shell.Settings.OrderBaseUrl = server.Base();
        host.shell.Settings.RegionID = "12";
        TRemotePorts ports;
        ports.Address = QHostAddress(QHostAddress::LocalHost);
        ports.Command = ports.BaseStation = ports.App = 0;
        inputs = std::make_unique<TRemoteInputs>(host, ports);
        THttpData& c = inputs->OrderClient();
        c.OrderTimeoutMs = c.ReturnTimeoutMs = c.HeartBeatTimeoutMs = c.PictureTimeoutMs = 5000;
        server.routes["/api/index/order"] = {200, "application/json",
                                             OrderReply(R"("text_content":"你好","order_time":30)")};
        server.routes["/api/index/Returnorder"] = {200, "application/json", R"({"status":1})"};
        server.routes["/api/index/HeartBeat"] = {200, "application/json", R"({"status":1})"};
    }
    void TearDown() override { inputs.reset(); }

    FakeRemoteHost host;
    TestHttpServer server;
    std::unique_ptr<TRemoteInputs> inputs;
};

TEST_F(OrderFeature, AnOrderIsShownOnceAndReturnedOnceAfterItsOverlay)
{
    inputs->SetWeiXined(true);
    // Switched on before playback ever started: nothing is asked yet.
    Settle(400);
    EXPECT_TRUE(server.requests.empty());
    // The end of an app's text is no end of an order.
    TLEDView* view = host.CurrentView();
    ASSERT_TRUE(view->OnMessageEnd);
    view->OnMessageEnd(view);

    host.shell.playback.SetPlaying(true, false, true);
    inputs->SetOrderClientPlaying();
    ASSERT_TRUE(SpinUntil([&] { return view->MessageActive(); }, 5000));
    EXPECT_EQ(host.Caption, "A17");
    const auto& fields = server.requests[0].Fields();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[1].second, "12");

    // The announcements that keep coming while it is on screen change nothing.
    Settle(300);
    EXPECT_EQ(server.Count("/api/index/order"), 1);

    // The overlay ends: exactly one return, then the next order is fetched.
    server.routes["/api/index/order"] = {200, "application/json", R"({"status":0})"};
    view->OnMessageEnd(view);
    ASSERT_TRUE(SpinUntil([&] { return server.Count("/api/index/order") >= 2; }, 5000));
    Settle(300);
    EXPECT_EQ(server.Count("/api/index/Returnorder"), 1);
    inputs->SetWeiXined(false);
    // A request sent just before may still reach the server.
    Settle(200);
    const size_t after = server.requests.size();
    Settle(300);
    EXPECT_EQ(server.requests.size(), after);
}

}  // namespace

namespace {

// An order with only a goods name puts nothing on screen: it counts as shown and goes back, so
// the client is free for the next one.
TEST_F(OrderFeature, AnOrderWithNothingToShowIsGivenBack)
{
    server.routes["/api/index/order"] = {200, "application/json", OrderReply(R"("order_time":5)")};
    inputs->SetWeiXined(true);
    host.shell.playback.SetPlaying(true, false, true);
    inputs->SetOrderClientPlaying();
    ASSERT_TRUE(SpinUntil([&] { return server.Count("/api/index/Returnorder") == 1; }, 5000));
    EXPECT_FALSE(host.CurrentView()->MessageActive());
    inputs->SetWeiXined(false);
}

}  // namespace
