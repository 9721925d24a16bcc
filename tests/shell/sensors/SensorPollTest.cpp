// The level sensor as the main form polls it: the level each value gives, and a sensor on a
// pseudo-terminal driving the screen's external file until it falls silent.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "../content/VideoFixtures.h"
#include "LEDView.h"
#include "MainSettings.h"
#include "PlayWindow.h"
#include "PtyPair.h"
#include "RegionDec.h"
#include "SensorPoll.h"
#include "TestSupport.h"

namespace {

TEST(SensorLevel, ValueDividedWithAFloorOfOne)
{
    struct Case {
        int32_t value, divisor, level;
    } cases[] = {
        {25, 10, 2}, {5, 10, 1}, {1, 10, 0}, {2, 10, 1}, {200, 10, 20}, {0, 10, -1}, {-1, 10, -1},
        {25, 0, 25},   // a divisor of 0 counts as 1
        {25, -4, 25},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SensorLevel(c.value, c.divisor), c.level) << c.value << " / " << c.divisor;
}

TEST(LevelSensor, LevelsFromTheLinePlayTheFileAndThreeSecondsOfSilenceEndIt)
{
    TempHome home;
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    const QString clip = home.File("level.avi");
    ASSERT_EQ(WriteTestVideo(TTestVideo{clip, "mpeg4", 64, 32, 10, 25, 0, 10}), "");

    int64_t now = 1000;
    TLevelSensorInput input([&] { return now; });
    TMainSettings s;
    s.SensorFileName = clip;
    s.SensorData = 10;
    s.SenSorMax = 150;
    s.SensorMaxFileName = QStringLiteral("max.avi");
    auto view = std::make_shared<TLEDView>();
    view->Rec.Width = 64;
    view->Rec.Height = 32;

    input.SetSensored(true, pty.SlavePath());
    EXPECT_TRUE(input.PollTimer().isActive());
    EXPECT_EQ(input.PollTimer().interval(), 100);
    ASSERT_TRUE(input.Sensor().GetActive());

    auto send = [&](uint8_t level) {
        const uint8_t frame[] = {'Q', 'X', 'J', 0, level, 0};
        pty.Write(frame);
        for (int i = 0; i < 200 && input.Sensor().GetValue() != level; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(input.Sensor().GetValue(), level);
        input.Poll(s, view.get(), nullptr);
    };
    send(5);
    ASSERT_TRUE(view->ExternalActive());
    auto* dec = dynamic_cast<TRegionDec*>(view->ExternalRegion().DecoderPlayer());
    ASSERT_NE(dec, nullptr);
    EXPECT_EQ(dec->FileName, clip);
    EXPECT_EQ(dec->Step, 1);
    // A rise is taken as it comes: no limit to a share above the level before.
    send(25);
    EXPECT_EQ(dec->Step, 2);
    EXPECT_EQ(dec->TriggerFile, "max.avi");
    EXPECT_EQ(dec->Threshold, 150);
    EXPECT_EQ(dec->Levels, (std::vector<int32_t>{25}));
    send(1);
    EXPECT_EQ(dec->Step, 0);
    EXPECT_TRUE(view->ExternalActive());

    now += 3001;
    input.Poll(s, view.get(), nullptr);
    EXPECT_FALSE(view->ExternalActive());

    input.SetSensored(false, QString());
    EXPECT_FALSE(input.PollTimer().isActive());
    EXPECT_FALSE(input.Sensor().GetActive());
}

TEST(LevelSensor, AClosedPortIsTriedAtMostOnceASecond)
{
    TempHome home;
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    int64_t now = 0;
    TLevelSensorInput input([&] { return now; });
    input.SetSensored(true, home.File("ttyGone"));
    EXPECT_TRUE(input.PollTimer().isActive()) << "the poll runs while the switch is on";
    TMainSettings s;
    std::vector<int64_t> opened;
    for (now = 100; now < 2500; now += 100) {
        if (now == 1500)
            input.Sensor().SetPortName(pty.SlavePath());  // the adapter is plugged in
        input.Poll(s, nullptr, nullptr);
        if (input.Sensor().GetActive())
            opened.push_back(now);
        input.Sensor().SetActive(false);
    }
    // Polls come every 100 ms; the port is tried at 1.0 s (still missing) and 2.0 s only.
    EXPECT_EQ(opened, (std::vector<int64_t>{2000}));
}

}  // namespace
