// The main window's life among its other windows, driven by mouse and keys as a user drives it:
// the layout window closed and reopened, the title bar clicked and dragged, mini mode and the
// invisible "minimised" state left again, clicks after each switch of windows.
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>

#include "About.h"
#include "BitPanels.h"
#include "Line.h"
#include "MainFrm.h"
#include "MainFrmTestUtil.h"
#include "MiniFrm.h"
#include "SculptFrm.h"
#include "WindowDrag.h"
#include "sysTool.h"

namespace {

// The pointer and the window manager of a desktop session, as under X: a move the program asks
// for reaches the manager a turn of the event loop later. When the button is still down by then,
// the manager moves the window until the button comes up; when it came up before, the window
// follows the pointer until the next click, which the manager takes for itself.
class TDesk {
public:
    TDesk() : m_saved(TWindowDrag::SystemMove())
    {
        TWindowDrag::SystemMove() = [this](QWindow& window) {
            Ask(window);
            return true;
        };
    }
    ~TDesk() { TWindowDrag::SystemMove() = m_saved; }

    void Press(QWidget* w, QPoint pos = QPoint(), Qt::MouseButton button = Qt::LeftButton)
    {
        pos = Place(w, pos);
        m_pointer = w->mapToGlobal(pos);
        if (m_moving) {
            // The manager holds the pointer: a press ends a move that no button holds.
            if (!m_endOnRelease) {
                m_moving = nullptr;
                m_takeRelease = true;
            }
            return;
        }
        m_held |= button;
        QTest::mousePress(w, button, Qt::NoModifier, pos);
    }

    void Release(QWidget* w, QPoint pos = QPoint(), Qt::MouseButton button = Qt::LeftButton)
    {
        pos = Place(w, pos);
        m_pointer = w->mapToGlobal(pos);
        const bool held = m_held & button;
        m_held &= ~button;
        if (m_takeRelease) {
            m_takeRelease = false;
            return;
        }
        if (m_moving && m_endOnRelease)
            m_moving = nullptr;
        // Qt hands the program the release of a move the manager ran, too.
        if (held)
            QTest::mouseRelease(w, button, Qt::NoModifier, pos);
    }

    void Click(QWidget* w, QPoint pos = QPoint())
    {
        Press(w, pos);
        Release(w, pos);
        Turn();
    }

    // The pointer goes to global over the widget under it, with the buttons held as they are.
    void MoveTo(QWidget* over, QPoint global)
    {
        if (m_moving) {
            m_moving->move(m_moving->pos() + global - m_pointer);
            m_pointer = global;
            return;
        }
        m_pointer = global;
        QTest::mouseMove(over, over->mapFromGlobal(global));
    }

    void Turn() { QCoreApplication::processEvents(); }
    bool Moving() const { return m_moving; }
    int Requests() const { return m_requests; }

private:
    static QPoint Place(QWidget* w, QPoint pos) { return pos.isNull() ? w->rect().center() : pos; }

    void Ask(QWindow& window)
    {
        ++m_requests;
        QWidget* target = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == &window)
                target = w;
        QMetaObject::invokeMethod(
            qApp,
            [this, target = QPointer<QWidget>(target)] {
                m_moving = target;
                m_endOnRelease = m_held & Qt::LeftButton;
            },
            Qt::QueuedConnection);
    }

    std::function<bool(QWindow&)> m_saved;
    QPointer<QWidget> m_moving;
    bool m_endOnRelease = false;
    bool m_takeRelease = false;
    Qt::MouseButtons m_held;
    QPoint m_pointer;
    int m_requests = 0;
};

// Counts the application's quit requests and keeps them from ending the loop.
class TQuitWatch : public QObject {
public:
    TQuitWatch() { qApp->installEventFilter(this); }
    ~TQuitWatch() override { qApp->removeEventFilter(this); }
    int Quits = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == qApp && e->type() == QEvent::Quit) {
            ++Quits;
            return true;
        }
        return false;
    }
};

class MainWindowLifeTest : public mainfrmtest::TRecordedActionsFixture {
protected:
    void SetUp() override
    {
        TRecordedActionsFixture::SetUp();
        main = std::make_unique<TMainFrm>(nullptr, actions);
        main->SaveOnClose = false;
        main->show();
        main->move(Inside());
        Activate(main.get());
    }
    void TearDown() override
    {
        if (!main->Closed())
            main->close();
        main.reset();
        TRecordedActionsFixture::TearDown();
    }

    static void Activate(QWidget* w)
    {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }

    // Ctrl+Y on the active main window.
    TSculptFrm* CtrlY()
    {
        Activate(main.get());
        QTest::keyClick(main.get(), Qt::Key_Y, Qt::ControlModifier);
        return SculptForm();
    }

    // Both buttons inside the glyph of "高级设置", the left one first.
    TSculptFrm* BothButtonsOnAdvanced()
    {
        Activate(main.get());
        const QPoint glyph = main->btcptnpnl6->GlyphRect().center();
        QTest::mousePress(main->btcptnpnl6, Qt::LeftButton, Qt::NoModifier, glyph);
        QTest::mousePress(main->btcptnpnl6, Qt::RightButton, Qt::NoModifier, glyph);
        QTest::mouseRelease(main->btcptnpnl6, Qt::RightButton, Qt::NoModifier, glyph);
        QTest::mouseRelease(main->btcptnpnl6, Qt::LeftButton, Qt::NoModifier, glyph);
        return SculptForm();
    }

    QRect Available() const
    {
        QScreen* screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
        return screen->availableGeometry();
    }

    // A place where the whole main window fits, or its left edge at the screen's where it is
    // wider than the screen.
    QPoint Inside() const
    {
        const QRect area = Available();
        return {area.left() + std::clamp(area.width() - main->frameGeometry().width(), 0, 60), area.top() + 20};
    }

    std::unique_ptr<TMainFrm> main;
    TDesk desk;
};

}  // namespace

TEST_F(MainWindowLifeTest, ClosingTheLayoutWindowSavesTheWiringAndTheProgramRunsOn)
{
    TSculptFrm* layout = CtrlY();
    ASSERT_NE(layout, nullptr);
    ASSERT_TRUE(layout->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(layout));
    layout->Frame().AddControllerCommand();
    const QString wiring = home.File(QStringLiteral("Tessivox.cfg"));
    QFile::remove(wiring);

    // The close button in the application's own loop, where the last window closing would end it.
    TQuitWatch watch;
    constexpr int kRanOn = 42;
    QTimer::singleShot(0, qApp, [&] {
        desk.Click(layout->btpnl14);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(kRanOn); });
    });
    EXPECT_EQ(QCoreApplication::exec(), kRanOn);
    EXPECT_EQ(watch.Quits, 0) << "closing the layout window asked the program to quit";
    EXPECT_TRUE(QFile::exists(wiring));
    EXPECT_FALSE(layout->isVisible());
    EXPECT_EQ(SculptForm(), layout) << "closing does not free the window";
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
    EXPECT_FALSE(main->Closed());

    // A maximise by the window system hides the main window; closing the layout window shows it
    // again, and the program runs on.
    EXPECT_EQ(CtrlY(), layout);
    const QPoint strip(layout->pnl1->width() / 2, layout->pnl1->height() / 2);
    QTest::mouseDClick(layout->pnl1, Qt::LeftButton, Qt::NoModifier, strip);
    ASSERT_FALSE(layout->isMaximized());
    // The window system's own maximise: the widget hears of it from the window system.
    layout->windowHandle()->setWindowStates(Qt::WindowMaximized);
    desk.Turn();
    ASSERT_TRUE(layout->isMaximized());
    EXPECT_FALSE(main->isVisible());
    QTimer::singleShot(0, qApp, [&] {
        desk.Click(layout->btpnl14);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(kRanOn); });
    });
    EXPECT_EQ(QCoreApplication::exec(), kRanOn);
    EXPECT_EQ(watch.Quits, 0) << "closing the layout window asked the program to quit";
    EXPECT_TRUE(main->isVisible());

    // The main window's own close is what ends the run.
    QTimer::singleShot(0, qApp, [&] {
        desk.Click(main->btpnl14);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(kRanOn); });
    });
    QCoreApplication::exec();
    EXPECT_GE(watch.Quits, 1);
    EXPECT_TRUE(main->Closed());
}

TEST_F(MainWindowLifeTest, TheLayoutWindowComesBackAfterBackToTheMainWindow)
{
    struct Way {
        const char* name;
        std::function<TSculptFrm*()> open;
    };
    const Way ways[] = {{"Ctrl+Y", [this] { return CtrlY(); }},
                        {"both buttons on 高级设置", [this] { return BothButtonsOnAdvanced(); }}};
    ASSERT_NE(CtrlY(), nullptr);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        TSculptFrm* layout = SculptForm();
        desk.Click(layout->btpnl12);
        ASSERT_TRUE(layout->isMinimized());
        ASSERT_TRUE(main->isVisible());
        EXPECT_TRUE(main->isActiveWindow() || QTest::qWaitForWindowActive(main.get()));

        ASSERT_EQ(way.open(), layout);
        EXPECT_TRUE(layout->isVisible());
        EXPECT_FALSE(layout->isMinimized());
        EXPECT_TRUE(layout->isMaximized());
        EXPECT_TRUE(QTest::qWaitForWindowActive(layout));
    }
}

TEST_F(MainWindowLifeTest, AClickOnTheTitleBarLeavesTheWindowWhereItIs)
{
    struct Target {
        const char* name;
        QWidget* widget;
        std::function<void()> after;  // what the user does next, by one click each
    };
    TMiniFrm* mini = nullptr;
    const Target targets[] = {
        {"the empty title bar", main->pnl1, [] {}},
        {"?", main->btpnl5, [] {}},
        {"About", main->btpnl6, [] {}},
        {"mini", main->btpnl12,
         [&] {
             mini = main->MiniForm();
             ASSERT_NE(mini, nullptr);
             ASSERT_TRUE(mini->isVisible());
             desk.Click(mini->btpnl12);
             EXPECT_FALSE(mini->isVisible()) << "back from mini mode in one click";
             EXPECT_FALSE(main->Translucent());
         }},
        {"minimise", main->btpnl13,
         [&] {
             ASSERT_TRUE(main->Translucent());
             main->WMSysCommand(0xF020);  // the task bar's turn
             EXPECT_FALSE(main->Translucent());
         }},
    };
    bool aboutOpen = false;
    int aboutClicks = 0;
    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        const QPoint place = main->pos();
        // The empty title bar: left of the language button.
        const QPoint at = t.widget == main->pnl1 ? QPoint(main->btpnl4->x() - 40, main->pnl1->height() / 2)
                                                 : t.widget->rect().center();
        if (t.widget == main->btpnl6) {
            // The About box is modal: "确定" is clicked while it shows, as often as it takes.
            QTimer::singleShot(0, qApp, [&] {
                auto* box = qobject_cast<TAboutFrm*>(QApplication::activeModalWidget());
                aboutOpen = box != nullptr;
                while (box && box->isVisible() && aboutClicks < 3) {
                    ++aboutClicks;
                    desk.Click(box->btnOK);
                }
                if (box && box->isVisible())
                    box->reject();  // counted as failed above; the run goes on
            });
        }
        desk.Click(t.widget, at);
        // The pointer travels with no button held.
        const QPoint from = main->mapToGlobal(QPoint(300, 200));
        desk.MoveTo(main.get(), from);
        desk.MoveTo(main.get(), from + QPoint(120, 90));
        desk.Turn();
        EXPECT_EQ(main->pos(), place);
        EXPECT_FALSE(desk.Moving());
        t.after();
        EXPECT_EQ(main->pos(), place);
    }
    EXPECT_TRUE(aboutOpen);
    EXPECT_EQ(aboutClicks, 1) << "\"确定\" took more than one click";
    // A hand that shakes a little while clicking a button still only clicks it.
    const QPoint place = main->pos();
    const QPoint centre = main->btpnl5->rect().center();
    desk.Press(main->btpnl5, centre);
    desk.Turn();
    desk.MoveTo(main->btpnl5, main->btpnl5->mapToGlobal(centre + QPoint(2, 1)));
    desk.Turn();
    desk.Release(main->btpnl5, centre + QPoint(2, 1));
    desk.Turn();
    EXPECT_EQ(main->pos(), place);
    EXPECT_EQ(desk.Requests(), 0);

    // A drag by the title bar still moves the window, with the manager's help.
    const QPoint grip(main->btpnl4->x() - 40, main->pnl1->height() / 2);
    desk.Press(main->pnl1, grip);
    desk.Turn();
    const QPoint start = main->pnl1->mapToGlobal(grip);
    desk.MoveTo(main->pnl1, start + QPoint(5, 5));
    desk.Turn();
    desk.MoveTo(main->pnl1, start + QPoint(45, 35));
    desk.Release(main->pnl1, main->pnl1->mapFromGlobal(start + QPoint(45, 35)));
    desk.Turn();
    EXPECT_EQ(desk.Requests(), 1);
    EXPECT_EQ(main->pos(), place + QPoint(45, 35)) << "the window went with the pointer";
    EXPECT_FALSE(desk.Moving());
}

TEST_F(MainWindowLifeTest, ARestoredWindowComesBackInsideTheScreen)
{
    // Wherever the unseen window went meanwhile, it comes back inside the available area.
    struct Case {
        const char* name;
        QPoint away;
        std::function<void()> leave, back;
    };
    const Case cases[] = {
        {"mini mode", {-511, 284}, [&] { desk.Click(main->btpnl12); }, [&] { desk.Click(main->MiniForm()->btpnl12); }},
        {"minimise", {-611, 40}, [&] { desk.Click(main->btpnl13); }, [&] { main->WMSysCommand(0xF020); }},
        {"the task bar", {-172, 284}, [&] { main->showMinimized(); }, [&] { main->showNormal(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main->move(Inside());
        c.leave();
        main->move(c.away);
        c.back();
        desk.Turn();
        const QRect area = Available();
        EXPECT_TRUE(area.contains(main->frameGeometry().topLeft())) << main->x() << "," << main->y();
        EXPECT_LE(main->frameGeometry().right(), area.right() + std::max(0, main->width() - area.width()));
        EXPECT_LE(main->frameGeometry().bottom(), area.bottom() + std::max(0, main->height() - area.height()));
        // A place inside stays as it is.
        main->move(Inside());
        c.leave();
        c.back();
        desk.Turn();
        EXPECT_EQ(main->pos(), Inside());
    }
}

TEST_F(MainWindowLifeTest, OneClickIsOneActionAfterEverySwitchOfWindows)
{
    TSculptFrm* layout = CtrlY();
    ASSERT_NE(layout, nullptr);
    TBitCaptionpanel* drag = layout->Buttons[QStringLiteral("拖动")];

    // Back to the main window: the language menu opens on the first press.
    desk.Click(layout->btpnl12);
    ASSERT_TRUE(main->isVisible());
    desk.Click(main->btpnl4);
    EXPECT_TRUE(main->pm4->isVisible());
    main->pm4->hide();

    // Into the layout window again: one click on "拖动" is one toggle.
    ASSERT_EQ(CtrlY(), layout);
    bool was = drag->Checked();
    desk.Click(drag);
    EXPECT_NE(drag->Checked(), was);

    // Closed, then reopened: the same.
    desk.Click(layout->btpnl14);
    ASSERT_TRUE(main->isVisible());
    int settings = 0;
    main->OnSystemSettings = [&settings] { ++settings; };
    desk.Click(main->btcptnpnl5);
    EXPECT_EQ(settings, 1);
    ASSERT_EQ(CtrlY(), layout);
    was = drag->Checked();
    desk.Click(drag);
    EXPECT_NE(drag->Checked(), was);
    EXPECT_EQ(desk.Requests(), 0);
}
