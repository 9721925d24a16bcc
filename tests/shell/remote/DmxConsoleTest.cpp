/*
 * Checks how packets from a DMX desk choose programs, first on TDMXConsole alone and then through
 * TRemoteInputs acting on a fake host. A packet carries a level and one value per channel, and
 * channel n stands for program n, counted from 0. The console compares each packet with what it
 * already plays and reports only changes. The fixture replaces the clock, because whether a
 * program's end follows the desk or the normal order depends on the time since the last packet.
 */
#include <QStringList>
#include <gtest/gtest.h>

#include "DmxConsole.h"
#include "FakeRemoteHost.h"
#include "RemoteInputs.h"

namespace {

// Desk data: level, an unused byte, then one value per channel (pressed channels at 200).
QByteArray Desk(uint8_t level, std::initializer_list<int> pressed, int channels = 8, uint8_t low = 127)
{
    // Channel n sits at byte n + 2, so each pressed channel must be below the channel count. The
    // others get 127, which is high but must not count as pressed: Desk(10, {2}) is 10 bytes with
    // 200 at byte 4.
    QByteArray d(2 + channels, static_cast<char>(low));
    d[0] = static_cast<char>(level);
    d[1] = 0;
    for (int ch : pressed)
        d[2 + ch] = static_cast<char>(200);
    return d;
}

struct Recorder {
    // The handlers keep a pointer to this recorder, so it must stay in place for as long as
    // packets are processed.
    explicit Recorder(TDMXConsole& c)
    {
        c.OnNone = [this](TDMXConsole&) { events << "none"; };
        c.OnSelect = [this](TDMXConsole& s) { events << QStringLiteral("select %1").arg(s.GetCurrentProgram()); };
        c.OnLevel = [this](TDMXConsole& s) { events << QStringLiteral("level %1").arg(s.Level); };
    }
    // Hands over the events and empties the list, so each step sees only its own.
    QStringList Take()
    {
        QStringList e = events;
        events.clear();
        return e;
    }
    QStringList events;
};

TEST(DMXConsole, PressedChannelsChooseTheProgram)
{
    // The steps share one console, and each depends on the program and level left by the one
    // before. In the third, 2 is released and 5 takes over, with no level event because 10 is
    // unchanged. Level 30 is held back while nothing is pressed and reported together with the
    // next selection.
    const struct {
        QByteArray data;
        QStringList events;
    } steps[] = {
        {Desk(10, {2, 5}), {"select 2", "level 10"}},  // the lowest pressed plays
        {Desk(10, {2, 5}), {}},                        // nothing changed
        {Desk(10, {5}), {"select 5"}},                 // releasing the current moves on
        {Desk(10, {1, 5}), {}},                        // an earlier one joins: 5 goes on
        {Desk(10, {1}), {"select 1"}},
        {Desk(10, {1, 3, 4}), {}},
        {Desk(30, {}), {"none"}},                      // nothing pressed: stop, level untouched
        {Desk(30, {7}, 8), {"select 7", "level 30"}},  // the new level comes with a press
        {QByteArray("\x05", 1), {"none"}},             // too short: nothing pressed
    };
    TDMXConsole console;
    console.ProgramCount = 8;
    Recorder rec(console);
    for (const auto& s : steps) {
        console.ProcessPacket(s.data);
        EXPECT_EQ(rec.Take(), s.events) << s.data.toHex().toStdString();
    }
}

TEST(DMXConsole, OnlyTheScreensProgramsCount)
{
    TDMXConsole console;
    console.ProgramCount = 5;
    Recorder rec(console);
    console.ProcessPacket(Desk(10, {2}));
    rec.Take();
    // Channel 7 is in the packet but beyond the five programs, so it does not count; with 2
    // released, nothing is left to play.
    console.ProcessPacket(Desk(10, {7}));
    EXPECT_EQ(rec.Take(), QStringList{"none"});
    EXPECT_EQ(console.GetCurrentProgram(), -1);
    // Fewer channels in the packet than programs: the packet's channels are all there is.
    console.ProcessPacket(Desk(10, {1}, 2));
    EXPECT_EQ(rec.Take(), QStringList{"select 1"});
}

TEST(DMXConsole, NextPressedWrapsAround)
{
    TDMXConsole console;
    // Before any packet there is nothing to move to, and the call says so.
    EXPECT_FALSE(console.NextPressed());
    console.ProgramCount = 8;
    console.ProcessPacket(Desk(0, {1, 3}));
    EXPECT_EQ(console.GetCurrentProgram(), 1);
    EXPECT_TRUE(console.NextPressed());
    EXPECT_EQ(console.GetCurrentProgram(), 3);
    EXPECT_TRUE(console.NextPressed());
    EXPECT_EQ(console.GetCurrentProgram(), 1);
}

class DMXDesk : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"P0", "P1", "P2", "P3", "P4"})
            host.AddProgram(name);
        host.Select(0);
        TRemotePorts none;
        none.Address = QHostAddress(QHostAddress::LocalHost);
        inputs = std::make_unique<TRemoteInputs>(host, none);
        // Time moves only when a test changes now, so the 500 ms limit can be tested to the
        // millisecond.
        inputs->SetTickSource([this] { return now; });
        inputs->AttachView(host.CurrentView());
    }
    FakeRemoteHost host;
    std::unique_ptr<TRemoteInputs> inputs;
    int64_t now = 100000;
};

TEST_F(DMXDesk, PacketsSelectPlayStopAndDim)
{
    inputs->ApplyDMXPacket(Desk(40, {2, 4}));
    EXPECT_EQ(host.CurrentIndex(), 2);
    EXPECT_TRUE(host.Playing());
    EXPECT_TRUE(host.Log.contains("brightness 40"));
    // Program 2 is released while 4 is still held, so play passes to 4 without stopping.
    inputs->ApplyDMXPacket(Desk(40, {4}));
    EXPECT_EQ(host.CurrentIndex(), 4);
    EXPECT_TRUE(host.Playing());
    host.Log.clear();
    inputs->ApplyDMXPacket(Desk(90, {}));
    EXPECT_FALSE(host.Playing());
    // The stop is the only entry: level 90 came with no channel pressed and does not change the
    // brightness.
    EXPECT_EQ(host.Log, QStringList{"switch stop"});
}

TEST_F(DMXDesk, ProgramEndsFollowTheDeskWhileItSends)
{
    inputs->ApplyDMXPacket(Desk(0, {1, 3}));
    ASSERT_EQ(host.CurrentIndex(), 1);
    // Packets keep coming within 500 ms: the ends alternate between the pressed programs.
    for (int expected : {3, 1, 3}) {
        // Each end comes 99 ms after the latest packet, but the last one is 1497 ms after the
        // first. It still follows the desk only because an unchanged packet renews the time as
        // well.
        now += 400;
        inputs->ApplyDMXPacket(Desk(0, {1, 3}));
        now += 99;
        host.CurrentView()->OnItemEnd(host.CurrentView());
        EXPECT_EQ(host.CurrentIndex(), expected);
    }
}

TEST_F(DMXDesk, WithoutTheDeskProgramEndsMoveOnAndWrap)
{
    host.Select(3);
    host.Log.clear();
    // Calls the view's handler directly, as if the current program had just finished.
    auto end = [&] { host.CurrentView()->OnItemEnd(host.CurrentView()); };
    end();
    EXPECT_EQ(host.CurrentIndex(), 4);
    EXPECT_EQ(host.Log, QStringList{"select 4"});
    // After the last program the first follows.
    end();
    EXPECT_EQ(host.CurrentIndex(), 0);
    // A desk packet 500 ms ago no longer counts.
    inputs->ApplyDMXPacket(Desk(0, {2}));
    // Exactly 500 ms is already too late. The desk holds only 2, so following it would not lead to
    // 3; the normal order does.
    now += 500;
    end();
    EXPECT_EQ(host.CurrentIndex(), 3);
}

TEST_F(DMXDesk, AProgramSetToStayIsNotLeft)
{
    TLEDItem* program = host.CurrentView()->GetItem(0);
    // This is a copy of the program's record, so the flag takes effect only once it is set back.
    TLEDItemRec rec = program->GetItemRec();
    rec.SinglePlay = true;
    program->SetItemRec(rec);
    // No desk packet has come, so without the flag this end would move on to program 1.
    host.CurrentView()->OnItemEnd(host.CurrentView());
    EXPECT_EQ(host.CurrentIndex(), 0);
    EXPECT_TRUE(host.Log.isEmpty());
}

}  // namespace
