/*
 * Builds the tabbed test window and carries a run from start to stop. SetRunning hands the host an
 * output hook, which comes back through TimerTick to DoTick, and DoTick lets the page chosen by
 * m_mode draw into m_frame. The dialog and its pages share that one bitmap, and
 * ResizeFrameToPlayWindow fits it to the play window. SelectPage sets the mode a tab begins with,
 * and a stop closes the tick gate before it touches the output.
 */
#include "TestDlgUnit.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QColorDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "LEDView.h"
#include "MainFormServices.h"
#include "SendMode.h"
#include "TestDlgParts.h"
#include "UiText.h"
#include "VrLEDChipHelper.h"

TTestDlgFrm::TTestDlgFrm(ITestDlgHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setWindowTitle(testdlgui::TestText("测试"));
    AskColor = [this](const QColor& initial) -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(initial, this);
        if (!c.isValid())
            return std::nullopt;
        return c;
    };

    auto* root = new QVBoxLayout(this);
    auto* tabs = new QHBoxLayout;
    const char* captions[5] = {"花样", "灰度测试", "网格测试", "端口测试", "控制台"};
    for (int i = 0; i < 5; ++i) {
        Tabs[i] = new QPushButton(QString::fromUtf8(captions[i]));
        Tabs[i]->setFlat(true);
        Tabs[i]->setAutoFillBackground(true);
        connect(Tabs[i], &QPushButton::clicked, this, [this, i] { SelectPage(i); });
        tabs->addWidget(Tabs[i]);
    }
    tabs->addStretch();
    root->addLayout(tabs);
    Pages = new QStackedWidget;
    root->addWidget(Pages);
    // The pages are added in tab order, because SelectPage uses the tab's number as the stack
    // index and Page returns that index as the page number.
    Pages->addWidget(Pattern = new TTestPatternPage(*this));
    Pages->addWidget(Grey = new TTestGreyPage(*this));
    Pages->addWidget(Grid = new TTestGridPage(*this));
    Pages->addWidget(Ports = new TTestPortPage(*this));
    Pages->addWidget(Console = new TTestConsolePage(*this));

    // Ctrl and a press on the panels, pages, groups or the port list drag the dialog.
    for (QWidget* w : findChildren<QWidget*>())
        if (qobject_cast<QGroupBox*>(w) || qobject_cast<QStackedWidget*>(w) || w->parent() == Pages ||
            w == Ports->PortList->viewport())
            w->installEventFilter(this);
}

TTestDlgFrm::~TTestDlgFrm()
{
    // No tick may reach a dialog that is gone.
    m_tickGate->Close();
    if (m_running)
        SetRunning(false, 0, 0);
}

// ----- showing and language ----------------------------------------------------------------------

void TTestDlgFrm::PrepareShow()
{
    RefreshState();
    SelectPage(0);
    Pattern->OfflineButton->setVisible(TSendMode(SendMode()).OffersOfflineExport());
    if (IPlayForm* play = m_host.Main().PlayForm()) {
        const QSize size = m_host.OutputSize();
        // The play window gets its size first, since ResizeFrameToPlayWindow copies the client
        // size it finds there into m_frame.
        play->SetClientSize(size.width(), size.height());
        ResizeFrameToPlayWindow();
    }
}

void TTestDlgFrm::RefreshState()
{
    ApplyLanguage();
    m_settingsReady = false;
    Ports->LoadPorts();
    Console->LoadSettings(m_host.Settings());
    m_settingsReady = true;
}

void TTestDlgFrm::ApplyLanguage()
{
    setWindowTitle(testdlgui::TestText("测试"));
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        // The property holds the untranslated caption, which is looked up again here; the text on
        // the button may already be in another language and could not serve as the key.
        const QVariant builtIn = button->property(testdlgui::kRunCaption);
        if (builtIn.isValid())
            button->setText(glimora::UiText("TTestDlgFrm", builtIn.toString()));
    }
    Pattern->ApplyLanguage();
}

void TTestDlgFrm::SelectPage(int32_t tag)
{
    if (tag < 0 || tag > 4)
        return;
    for (int i = 0; i < 5; ++i) {
        QPalette pal = Tabs[i]->palette();
        pal.setColor(QPalette::Button, i == tag ? palette().color(QPalette::Button) : palette().color(QPalette::Dark));
        Tabs[i]->setPalette(pal);
        Tabs[i]->setFlat(i != tag);
    }
    switch (tag) {
    case 0: ApplyRate(Pattern->PatternRateSpin, 40); break;
    case 1: ApplyRate(Grey->GreyRateSpin, 0); break;
    case 2: ApplyRate(Grid->GridRateSpin, 0); break;
    case 3:
        RefreshState();
        ApplyRate(Ports->PointRateSpin, 0);
        break;
    default: break;
    }
    Pages->setCurrentIndex(tag);
    // Tags 0 to 3 equal the first four modes, but tag 4 would be tmPoint, so the console is mapped
    // by name. The port tab starts in tmPort, for which DoTick has no case, so ticks draw nothing
    // until another mode is set.
    m_mode = tag == 4 ? tmConsole : tag;
    m_playPos = {-1, -1};
    Pattern->SetPatternRunning(false);
    testdlgui::SetCaption(Pattern->PlayButton, "播放");
    testdlgui::SetCaption(Grey->GreyStartButton, "播放");
    testdlgui::SetCaption(Grid->GridStartButton, "播放");
    testdlgui::SetCaption(Ports->PortAutoButton, "端口自动测试");
    testdlgui::SetCaption(Ports->PointAutoButton, "自动测试");
}

int32_t TTestDlgFrm::Page() const { return Pages->currentIndex(); }

void TTestDlgFrm::ApplyRate(QSpinBox* spin, int32_t minimum)
{
    // Rates are per second and periods in milliseconds: 30 gives 1000 / 30 = 33, which a minimum
    // of 40 raises to 40. The floor of 1 keeps a zero rate from dividing by zero.
    const int32_t rate = std::max(spin->value(), 1);
    m_host.SetOutputPeriod(std::max(1000 / rate, minimum));
}

int32_t TTestDlgFrm::SendMode()
{
    TLEDControlHelper* doc = m_host.Document();
    return doc ? doc->GetOutputMode() : 0;
}

int32_t TTestDlgFrm::FullBrightness() { return testdlg::FamilyBrightness(SendMode(), 100); }

// ----- run and tick --------------------------------------------------------------------------------

void TTestDlgFrm::SetViewPhase(bool on)
{
    if (TLEDView* view = m_host.Main().CurrentView())
        view->SetDutyContentPhase(on);
}

void TTestDlgFrm::SetRunning(bool run, int32_t period, int32_t brightness)
{
    if (run) {
        if (IPlayForm* play = m_host.Main().PlayForm()) {
            const QPoint pos(play->Left(), play->Top());
            if (pos != m_playPos)
                m_playPos = pos;
        }
        // The alternation starts with its on phase whenever it is switched on: the flag that
        // gates the ticks also arms the first phase.
        const TTestDlgSettings s = m_host.Settings();
        if (s.schTestPlayed) {
            m_schedule.Start(testdlg::TTestSchedule::Clock::now(), s.schTestPlayLen, s.schTestStopLen);
            SetViewPhase(true);
        }
        // Each run ticks through a gate of its own. A tick the last stop overtook (begun, but not
        // yet at its gate) may reach it only after this start; reopening that gate would let the
        // old run's tick in, and it would hold the output thread for this run's first cycle.
        if (!m_tickGate->IsOpen())
            m_tickGate = std::make_shared<TSyncGate>();
        m_host.SetOutputWithHook(
            true, period, [this, gate = m_tickGate](TQvThread* thread) { TimerTick(thread, *gate); }, brightness);
        m_host.SetBlueToothActive(true);
    } else {
        m_playPos = {-1, -1};
        // A tick handed to the main thread but not begun is dropped first, so the stop never
        // waits for one and none runs after it.
        m_tickGate->Close();
        m_host.SetQuickStop(true);
        m_host.SetOutputWithHook(false, period, {}, brightness);
        m_host.SetQuickStop(false);
        m_host.SetBlueToothActive(false);
    }
    m_host.SetExpandActive(run);
    m_running = run;
}

void TTestDlgFrm::ForgetRun()
{
    // The gate is closed as in a normal stop, and clearing m_running keeps the destructor and
    // closeEvent from stopping an output the host has already ended.
    m_tickGate->Close();
    m_running = false;
}

void TTestDlgFrm::StartOrStop(bool run, int32_t period)
{
    m_host.SetQuickStop(true);
    if (run != m_running)
        SetRunning(run, period, FullBrightness());
    m_host.SetQuickStop(false);
}

void TTestDlgFrm::KeepRunning()
{
    if (!m_running)
        SetRunning(true, 40, FullBrightness());
}

void TTestDlgFrm::TimerTick(TQvThread*, TSyncGate& gate)
{
    // The gate is the one the hook captured, not m_tickGate, which may by now belong to a later
    // run and is replaced on the main thread.
    TQvThread::Synchronize([this] { DoTick(); }, gate);
}

void TTestDlgFrm::DoTick()
{
    const TTestDlgSettings s = m_host.Settings();
    // In the off phase the page's tick is skipped altogether, so an animation pauses and goes on
    // from the same step; the grey level, for one, stays where it was.
    if (!s.schTestPlayed || m_schedule.OnPhase()) {
        switch (m_mode) {
        case tmPattern: Pattern->TickPattern(); break;
        case tmGrey: Grey->TickGrey(); break;
        case tmGrid: Grid->TickGrid(); break;
        case tmPoint: Ports->TickPoint(); break;
        case tmPointAuto: Ports->TickPointAuto(); break;
        case tmPortAuto: Ports->TickPortAuto(); break;
        case tmSweepBar: Ports->TickSweepBar(); break;
        case tmConsole: Console->TickConsole(); break;
        default: break;
        }
        if (m_mode == tmPattern || m_mode == tmGrey || m_mode == tmGrid)
            SendFrame();
    }
    if (s.schTestPlayed) {
        // The phase moves on after the drawing, so this tick still belonged to the old phase. A
        // positive change means the on phase begins, a negative one that it ends, and 0 that
        // nothing switches.
        const int32_t change = m_schedule.Advance(testdlg::TTestSchedule::Clock::now());
        if (change != 0)
            SetViewPhase(change > 0);
        if (change < 0) {
            // No page draws during the off phase, so the last picture would stay up unless it is
            // blacked out once here.
            m_frame.Clear(clBlack32);
            PaintFrame();
        }
    }
}

void TTestDlgFrm::SendFrame()
{
    if (m_host.Settings().Expanded)
        m_host.DrawExpand(m_frame);
}

void TTestDlgFrm::ForwardFrame()
{
    // The host draws into m_frame itself, so this has to come before PaintFrame for the cells to
    // appear in the play window.
    if (m_host.Settings().BlueToothed)
        m_host.DrawBlueTooth(m_frame);
}

void TTestDlgFrm::PaintFrame()
{
    if (!m_host.PlayWindowVisible())
        m_host.ShowPlayWindow(false);
    if (IPlayForm* play = m_host.Main().PlayForm())
        play->PaintFrame(m_frame, m_frame.BoundsRect(), 0, 0);
}

void TTestDlgFrm::ResizeFrameToPlayWindow()
{
    if (IPlayForm* play = m_host.Main().PlayForm())
        if (m_frame.Width() != play->ClientWidth() || m_frame.Height() != play->ClientHeight())
            m_frame.SetSize(play->ClientWidth(), play->ClientHeight());
}

void TTestDlgFrm::StartClick(int32_t page)
{
    // The state at the click is kept, because the steps below change m_running while the caption
    // and the blackout depend on what the click set out to do.
    const bool wasRunning = m_running;
    if (!wasRunning) {
        m_host.ShowPlayWindow(true);
        if (page == 0)
            Pattern->ApplyPattern(false);
    }
    QPushButton* button = nullptr;
    switch (page) {
    case 0:
        button = Pattern->PlayButton;
        // The start reads m_running afresh: if ApplyPattern has begun the run already, it is not
        // begun a second time.
        if (wasRunning)
            Pattern->SetPatternRunning(false);
        else if (!m_running)
            Pattern->SetPatternRunning(true);
        break;
    case 1:
        button = Grey->GreyStartButton;
        StartOrStop(!wasRunning, 1000 / std::max(Grey->GreyRateSpin->value(), 1));
        break;
    case 2:
        button = Grid->GridStartButton;
        StartOrStop(!wasRunning, 1000 / std::max(Grid->GridRateSpin->value(), 1));
        break;
    case 4:
        button = Console->ConsoleStartButton;
        // The mode is set before the output starts, so the first tick already draws the console;
        // 50 ms makes 20 ticks a second.
        m_mode = tmConsole;
        StartOrStop(!wasRunning, 50);
        break;
    // The port page has no button here, and returning keeps the null button away from the caption
    // code.
    default: return;
    }
    if (wasRunning) {
        testdlgui::SetCaption(button, "播放");
        ResizeFrameToPlayWindow();
        m_frame.Clear(clBlack32);
        // Painted directly, because PaintFrame would open the play window if it is hidden.
        if (IPlayForm* play = m_host.Main().PlayForm())
            play->PaintFrame(m_frame, m_frame.BoundsRect(), 0, 0);
    } else {
        testdlgui::SetCaption(button, "停止");
    }
}

// ----- window ------------------------------------------------------------------------------------

void TTestDlgFrm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        // Esc leaves like the close button (the console is stored on the way), and the output
        // the dialog started stops with it.
        m_host.StopAndHidePlayWindow();
        e->accept();
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TTestDlgFrm::closeEvent(QCloseEvent* e)
{
    Pattern->SetPatternRunning(false);
    if (m_running)
        SetRunning(false, 0, 0);
    // The window is hidden only after the run has ended, since a tick's PaintFrame would open it
    // again.
    m_host.HidePlayWindow();
    Console->StoreSettings();
    QDialog::closeEvent(e);
}

bool TTestDlgFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->modifiers() & Qt::ControlModifier) {
            m_dragging = true;
            // The offset is measured from the outer frame because move() places the frame too: a
            // press at (500, 300) on a window at (420, 260) stores (80, 40), and a pointer at
            // (510, 300) then moves the window to (430, 260).
            m_dragOffset = me->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        }
    } else if (event->type() == QEvent::MouseMove && m_dragging) {
        move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragOffset);
        return true;
    } else if (event->type() == QEvent::MouseButtonRelease && m_dragging) {
        m_dragging = false;
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
