/*
 * Shows a small frameless bar that stays on top and controls playback in place of the main form.
 * It keeps no playing state: its buttons read Playing and Paused from the main form and call back
 * into it, so the main form has to outlive the bar. The background label covers the bar and serves
 * as its drag handle through an event filter, and each new place goes into the main settings.
 * Closing the bar hides it, while its close button quits the program.
 */
#include "MiniFrm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "BitPanels.h"
#include "MainFrm.h"
#include "ShellIcons.h"

namespace {

constexpr int kWidth = 388;
constexpr int kHeight = 52;

QPixmap Background()
{
    QPixmap pm(kWidth, kHeight);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, kHeight);
    g.setColorAt(0, QColor(0, 190, 220));
    g.setColorAt(1, QColor(0, 140, 170));
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(15);
    p.setFont(f);
    p.drawText(QRect(12, 0, 150, kHeight), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("GlimoraVideo"));
    return pm;
}

// A white "back to the window" picture: a frame with an arrow out of it.
QPixmap RestoreGlyph(QSize size, bool hover)
{
    QPixmap pm(size);
    pm.fill(hover ? QColor(255, 255, 255, 60) : Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    const QRectF r(size.width() * 0.25, size.height() * 0.3, size.width() * 0.5, size.height() * 0.42);
    p.drawRect(r);
    p.drawLine(r.topLeft() + QPointF(0, 5), r.topRight() + QPointF(0, 5));
    return pm;
}

// Centres a 40 pixel button in the bar's height: (52 - 40) / 2 puts its top at 6. The parent owns
// the returned panel.
TBitpanel* Picture(QWidget* parent, const char* name, int x, const QPixmap& glyph, const QPixmap& focus)
{
    auto* b = new TBitpanel(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, (kHeight - 40) / 2, 40, 40);
    b->BevelOuter = TPanelBevel::None;
    b->SetStretch(false);
    b->SetGlyph(glyph);
    b->SetFoucsGlyph(focus);
    return b;
}

}  // namespace

TMiniFrm::TMiniFrm(TMainFrm& main) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
                                     m_main(main)
{
    setObjectName(QStringLiteral("TMiniFrm"));
    setWindowTitle(QStringLiteral("GlimoraVideo"));
    setFixedSize(kWidth, kHeight);
    // Created before the buttons, so they lie above it and receive their own clicks. The label
    // takes the mouse everywhere else, which is why dragging needs the event filter and not the
    // bar's own mouse handlers.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, kWidth, kHeight);
    Image1->setPixmap(Background());
    Image1->installEventFilter(this);

    const QSize round(40, 40);
    btpnl2 = Picture(this, "btpnl2", 160, QPixmap(), QPixmap());
    btspdpnl1 = new TBitSpeedpanel(this);
    btspdpnl1->setObjectName(QStringLiteral("btspdpnl1"));
    btspdpnl1->setGeometry(200, (kHeight - 40) / 2, 40, 40);
    btspdpnl1->BevelOuter = TPanelBevel::None;
    glimora::DressPlayToggle(*btspdpnl1, round);
    btpnl7 = Picture(this, "btpnl7", 244, glimora::StopGlyph(round, false), glimora::StopGlyph(round, true));
    btpnl8 = Picture(this, "btpnl8", 288, QPixmap(), QPixmap());
    // Stays hidden; at 288 to 328 it would overlap btpnl12, which starts at 300.
    btpnl8->hide();
    btpnl12 = Picture(this, "btpnl12", 300, RestoreGlyph(round, false), RestoreGlyph(round, true));
    btpnl14 = Picture(this, "btpnl14", 344, glimora::CloseGlyph(round, false), glimora::CloseGlyph(round, true));
    btpnl2->hide();

    btspdpnl1->OnClick = [this] { btspdpnl1Click(); };
    btpnl7->OnClick = [this] { btpnl7Click(); };
    btpnl12->OnClick = [this] { btpnl12Click(); };
    btpnl14->OnClick = [this] { btpnl14Click(); };
}

// Follows the main form's convention: 1 is the start look and 0 the running look, so checked means
// not running.
void TMiniFrm::SetPlayButtonState(int32_t state) { btspdpnl1->SetChecked(state != 0); }

void TMiniFrm::ShowMainForm()
{
    if (!m_main.isVisible())
        m_main.show();
}

void TMiniFrm::btspdpnl1Click()
{
    ShowMainForm();
    if (m_main.Playing)
        m_main.SetPaused(!m_main.Paused, true);
    else
        m_main.SetPlaying(true, true, true, false);
}

void TMiniFrm::btpnl7Click()
{
    ShowMainForm();
    m_main.SetPlaying(false, true, true, false);
    // Set after the stop, because TPlaybackControl sends state 0 for the small button on a stop as
    // well as on a start. In the other order the start look could be overwritten.
    SetPlayButtonState(1);
}

void TMiniFrm::btpnl12Click()
{
    hide();
    m_main.LeaveMiniMode();
    // Paused playback counts as not running here, so with Playing and Paused both true this button
    // gets the start look.
    const bool running = m_main.Playing && !m_main.Paused;
    SetPlayButtonState(running ? 0 : 1);
    m_main.SetPlayButtonState(m_main.Playing ? 0 : 1);
}

void TMiniFrm::btpnl14Click() { m_main.QuitApplication(); }

void TMiniFrm::StorePosition()
{
    m_main.State().MainSettings.MiniX = x();
    m_main.State().MainSettings.MiniY = y();
}

// Returning true keeps an event from the label; returning false passes it on. Presses of other
// buttons, and moves that are not part of a drag, take the second way and store no position.
bool TMiniFrm::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched != Image1 ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (type) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The window manager moves the bar where it can; its new place is taken when it moved.
        return m_drag.Begin(mouse->globalPosition().toPoint());
    case QEvent::MouseMove:
        if (!(mouse->buttons() & Qt::LeftButton) || !m_drag.Follow(mouse->globalPosition().toPoint()))
            return false;
        StorePosition();
        return true;
    case QEvent::MouseButtonRelease:
        if (!m_drag.End())
            return false;
        StorePosition();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void TMiniFrm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    FormShow();
}

void TMiniFrm::FormShow()
{
    if (!m_main.State().MainSettings.AutoPlay || m_main.AutoPlayDone)
        return;
    // Set before anything else runs: processEvents below can deliver events that lead back to this
    // method, and the flag then stops a second start. It also limits automatic play to the first
    // showing.
    m_main.AutoPlayDone = true;
    if (!m_main.isVisible()) {
        ShowMainForm();
        // Lets the main form handle its pending show and paint events before playback begins.
        QApplication::processEvents();
    }
    m_main.SetPlaying(true, true, true, false);
}

// Moves while the bar is hidden are not stored, so placing it before it is shown leaves the saved
// position alone.
void TMiniFrm::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    // A move by the window manager after a press on the picture ends here too.
    if (isVisible())
        StorePosition();
}

void TMiniFrm::closeEvent(QCloseEvent* e)
{
    // The bar lives for the whole run; closing hides it.
    e->ignore();
    hide();
}
