// The distance sensors: frames read out of whatever pieces the line delivers, a sequence of
// pictures played once per visit to the band, and a port that fails opened again a second later.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <chrono>
#include <gtest/gtest.h>

#include "PtyPair.h"
#include "TestSupport.h"
#include "UltrasonicUnit.h"

namespace {

// "QXJ" and ten big-endian values, the first two the readings.
QByteArray Frame(int a, int b)
{
    QByteArray f("QXJ");
    for (int v : {a, b, 7, 7, 7, 7, 7, 7, 7, 7}) {
        f.append(static_cast<char>(v >> 8));
        f.append(static_cast<char>(v & 0xFF));
    }
    return f;
}

TEST(UltrasonicReader, JoinsPiecesAndSkipsWhatComesBeforeAFrame)
{
    const QByteArray f = Frame(0x0102, 0x0304);
    struct Case {
        const char* what;
        std::vector<QByteArray> pieces;
        std::optional<TUltrasonicReadings> last;
    };
    const Case cases[] = {
        {"one frame", {f}, TUltrasonicReadings{0x0102, 0x0304}},
        {"behind a garbage byte", {QByteArray("\x55") + f}, TUltrasonicReadings{0x0102, 0x0304}},
        {"split 3 + 20", {f.left(3), f.mid(3)}, TUltrasonicReadings{0x0102, 0x0304}},
        {"split 1 + 22", {f.left(1), f.mid(1)}, TUltrasonicReadings{0x0102, 0x0304}},
        {"two in one piece: the newer", {Frame(1, 2) + Frame(60000, 9)}, TUltrasonicReadings{60000, 9}},
        {"cut short by the next", {f.left(10) + Frame(5, 6)}, TUltrasonicReadings{5, 6}},
        {"not yet whole", {f.left(22)}, std::nullopt},
        {"no marker", {QByteArray(40, 'x')}, std::nullopt},
    };
    for (const Case& c : cases) {
        TUltrasonicReader reader;
        std::optional<TUltrasonicReadings> last;
        for (const QByteArray& p : c.pieces)
            if (const auto r = reader.Feed(p))
                last = r;
        EXPECT_EQ(last, c.last) << c.what;
    }
}

class UltrasonicPictures : public ::testing::Test {
protected:
    // Five pictures whose colour tells their number: red 10, 20, ... 50.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(home.File("pics")));
        for (int i = 0; i < 5; ++i) {
            QImage image(4, 4, QImage::Format_ARGB32);
            image.fill(QColor(10 * (i + 1), 0, 0));
            ASSERT_TRUE(image.save(home.File(QStringLiteral("pics/%1.png").arg(i)), "PNG"));
        }
        sensor.SetFolder(home.File("pics/0.png"));
        ASSERT_EQ(sensor.PictureCount(), 5);
        sensor.SetAreas({QRect(0, 0, 10, 10), QRect(20, 0, 10, 10)});
        sensor.SetBounds(100, 200);
    }
    // The red of each area after one drawn frame; -1 where nothing was drawn.
    std::pair<int, int> DrawOnce()
    {
        TBitmap32 frame(40, 10);
        frame.Clear(0xFF0000FF);
        sensor.Draw(frame);
        auto red = [&](int x) { return frame.Pixel(x, 5) == 0xFF0000FF ? -1 : int(RedComponent(frame.Pixel(x, 5))); };
        return {red(5), red(25)};
    }
    TempHome home;
    TUltrasonic sensor;
};

TEST_F(UltrasonicPictures, AReadingInsideTheBandPlaysTheSequenceOnce)
{
    EXPECT_EQ(sensor.Position(0), -1) << "both areas start idle";
    EXPECT_EQ(sensor.Position(1), -1);
    EXPECT_EQ(DrawOnce(), std::make_pair(-1, -1)) << "no reading yet";

    // The bounds themselves start nothing.
    sensor.ReceiveData(Frame(100, 200));
    EXPECT_EQ(DrawOnce(), std::make_pair(-1, -1));

    // Sensor 1 one inside the band; while area 1 plays, sensor 2 starts nothing.
    sensor.ReceiveData(Frame(101, 150));
    std::vector<std::pair<int, int>> drawn;
    for (int f = 0; f < 7; ++f)
        drawn.push_back(DrawOnce());
    const std::vector<std::pair<int, int>> expected{{10, -1}, {20, -1}, {30, -1}, {40, -1}, {50, -1},
                                                    {-1, -1},   // the sixth frame ends it
                                                    {-1, 10}};  // and now sensor 2 starts area 2
    EXPECT_EQ(drawn, expected);
    ASSERT_TRUE(sensor.Readings());
    EXPECT_EQ((*sensor.Readings())[0], 0) << "ended with its reading reset";
    EXPECT_EQ(sensor.Position(0), -1);

    // Only a new reading in the band plays it again, beside area 2's sequence.
    sensor.ReceiveData(Frame(199, 0));
    EXPECT_EQ(DrawOnce(), std::make_pair(10, 20));
    EXPECT_EQ(sensor.PreviousReadings(), (TUltrasonicReadings{0, 150}));
}

TEST(Ultrasonic, ReadsFramesFromTheLineAndReopensALostPortASecondLater)
{
    auto pty = std::make_unique<PtyPair>();
    ASSERT_TRUE(pty->Ok());
    TUltrasonic sensor;
    EXPECT_EQ(sensor.PortName(), "com3");
    EXPECT_EQ(sensor.ReopenTimer().interval(), 1000);
    sensor.SetPortName(pty->SlavePath());
    sensor.SetActive(true);
    ASSERT_TRUE(sensor.PortOpen());

    auto waitFor = [&](auto done) {
        for (int i = 0; i < 200 && !done(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return done();
    };
    const QByteArray f = Frame(300, 400);
    pty->Write(std::span(reinterpret_cast<const uint8_t*>("\x01"), 1));
    pty->Write(std::span(reinterpret_cast<const uint8_t*>(f.constData()), 3));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    pty->Write(std::span(reinterpret_cast<const uint8_t*>(f.constData()) + 3, 20));
    EXPECT_TRUE(waitFor([&] { return sensor.Readings() == TUltrasonicReadings{300, 400}; }));

    // The other end goes away: the port is closed and tried again only after a second.
    pty.reset();
    EXPECT_TRUE(waitFor([&] { return !sensor.PortOpen(); }));
    EXPECT_TRUE(sensor.ReopenTimer().isActive());
    // A reopen that fails waits another second.
    const auto failed = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - failed < std::chrono::milliseconds(1150))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(sensor.PortOpen());
    EXPECT_TRUE(sensor.ReopenTimer().isActive());
    sensor.SetActive(false);
    EXPECT_FALSE(sensor.ReopenTimer().isActive());
}

}  // namespace
