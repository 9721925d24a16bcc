/*
 * Runs the shutdown, play, stop and restart schedules and the timed programs through a real main
 * form instead of a fake host. Each test writes an ini file into a temporary home, then builds the
 * form, which arms its schedule thread and timer from those settings. Power commands go to a
 * recording object, so nothing is really shut down. Closing the form has to end the thread, the
 * timer and playback.
 */
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include "IniFiles.h"
#include "Injectables.h"
#include "LEDDisplay.h"
#include "Line.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MessageBoxes.h"
#include "ShellSchedules.h"
#include "TestSupport.h"
#include "sysTool.h"

namespace {

class ShellSchedulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        glimora::ReleaseLineFrame();
        glimora::SetMessageBoxHook([](const QString&, const QString&) { return QMessageBox::Ok; });
        // Set before the form starts its schedule thread and left alone until the form is gone.
        glimora::SetWallClock(std::make_shared<glimora::FixedClock>(QDateTime(QDate(2026, 3, 2), QTime(12, 0, 20))));
    }
    void TearDown() override
    {
        glimora::SetWallClock(nullptr);
        glimora::SetMessageBoxHook(nullptr);
        glimora::ReleaseLineFrame();
    }
    // Call this before building the form, which takes its schedules from the file. A failed open
    // leaves only this helper, so the test body would still go on.
    void WriteIni(const QByteArray& text)
    {
        QFile f(home.File(QStringLiteral("Tessivox.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Spins short event loops of about 20 ms, because the schedule thread hands its actions to the
    // main thread and a plain sleep would block them. A timeout returns silently, so the caller
    // must check the condition again.
    template <typename Done>
    static void WaitFor(Done done, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms) {
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }

    TempHome home;
    std::shared_ptr<TRecordingSystemActions> actions = std::make_shared<TRecordingSystemActions>();
};

TEST_F(ShellSchedulesTest, StoredSchedulesAreArmedAtStartUpAndPlayThroughTheForm)
{
    // Shutdown and play due now; the program has just come back inside the shutdown's minute.
    WriteIni("[Main]\nShutdown=1\nShutdownTime=12:00:00\nschPlayed=1\nschPlayTime=12:00:00\nschStoped=1\n"
             "schStopTime=00:00:00\nTimeListed=0\n");
    TMainFrm form{nullptr, actions};
    ASSERT_NE(form.Schedules(), nullptr);
    TClosePCThread* thread = form.Schedules()->Schedules().ScheduleThread();
    ASSERT_NE(thread, nullptr);
    // The stop time of midnight is armed like any other, but at the fixed 12:00:20 only the
    // 12:00:00 schedules are inside their minute.
    EXPECT_EQ(thread->EnabledChecks(), (std::vector<int32_t>{schShutdown, schPlay, schStop}));
    EXPECT_TRUE(form.ScheduleWritesEnabled);
    EXPECT_TRUE(form.Schedules()->Timing().TimerEnabled());  // ItemTimed

    TProgramTree* tree = form.Shell()->Tree();
    tree->tv1->setCurrentItem(tree->tv1->topLevelItem(0));
    tree->NewFontItem();
    NodeObject<TLEDFont>(tree->SelectedNode)->Text = "定时";

    WaitFor([&] { return form.Playing; }, 5000);
    EXPECT_TRUE(form.Playing);
    EXPECT_TRUE(form.SaveOnClose);
    EXPECT_TRUE(actions->Calls.empty());  // no shutdown loop

    // The dialog's setters go through the form: they store and write the settings.
    form.Schedules()->Schedules().SetRestartAppSchedule(true, 0.25);
    EXPECT_TRUE(form.State().MainSettings.schReStartsofted);
    // 0.25 of a day is 6 hours, hence 06:00:00.
    EXPECT_EQ(TIniFile(glimora::SettingsFileName()).ReadString(QStringLiteral("Main"), QStringLiteral("schSoftTime"), {}),
              QStringLiteral("06:00:00"));

    form.close();
    EXPECT_FALSE(thread->Running());
    EXPECT_FALSE(form.Schedules()->Timing().TimerEnabled());
    EXPECT_FALSE(form.Playing);
}

TEST_F(ShellSchedulesTest, TimeListSwitchAndTimingListReachTheTimer)
{
    WriteIni("[Main]\nItemTimed=0\n");
    TMainFrm form{nullptr, actions};
    TTimedPrograms& timing = form.Schedules()->Timing();
    EXPECT_FALSE(timing.TimerEnabled());
    form.SetTimeListed(true);
    EXPECT_TRUE(form.State().MainSettings.TimeListed);
    EXPECT_TRUE(timing.TimerEnabled());
    // No event loop has run since the timer was enabled, so no tick has chosen a step.
    EXPECT_EQ(timing.CurrentSlot, -1);
    // Must come before the rebuild: with the time list on, an empty timing list would leave the
    // timer running.
    form.SetTimeListed(false);
    form.BuildTimingList();  // the default program plays on no date: nothing to time
    EXPECT_FALSE(timing.TimerEnabled());
    form.close();
}

}  // namespace
