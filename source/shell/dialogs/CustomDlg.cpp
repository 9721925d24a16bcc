/*
 * Lays out a frameless dialog as a 33-pixel title strip above an empty client area that takes the
 * rest of the height. Events of the strip pass through eventFilter to m_drag, which moves the
 * window. The close picture reaches close() through the virtual btpnl14Click, while Esc calls
 * close() directly, so an override of btpnl14Click does not run for Esc.
 */
#include "CustomDlg.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "BitPanels.h"
#include "ShellIcons.h"

TCustomDlgFrm::TCustomDlgFrm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("CustomDlgFrm"));
    resize(580, 378);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    pnl1 = NewTitleStrip(this, glimora::TitleStripColor(), 33);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    const QPalette strip = pnl1->palette();
    pnl1->installEventFilter(this);

    auto* row = new QHBoxLayout(pnl1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    lbl1 = new QLabel(windowTitle(), pnl1);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->setMinimumWidth(87);
    lbl1->setAlignment(Qt::AlignCenter);
    lbl1->setPalette(strip);
    // The strip moves the window also when the press lands on its caption.
    lbl1->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(lbl1);
    row->addStretch(1);

    btpnl14 = new TBitpanel(pnl1);
    btpnl14->setObjectName(QStringLiteral("btpnl14"));
    btpnl14->setFixedSize(41, 33);
    btpnl14->SetStretch(false);
    btpnl14->SetGlyph(glimora::CloseGlyph(QSize(41, 33), false));
    btpnl14->SetFoucsGlyph(glimora::CloseGlyph(QSize(41, 33), true));
    // Goes through the virtual method, so a descendant's override runs on the click.
    btpnl14->OnClick = [this] { btpnl14Click(); };
    row->addWidget(btpnl14);

    column->addWidget(pnl1);
    m_client = new QWidget(this);
    column->addWidget(m_client, 1);

    // Centres by the size set above: an available area of 1920 x 1040 at (0, 0) has its centre at
    // (959, 519), which puts the window at (669, 330). A later resize does not centre it again.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TCustomDlgFrm::SetCaption(const QString& caption)
{
    setWindowTitle(caption);
    lbl1->setText(caption);
}

void TCustomDlgFrm::btpnl14Click() { close(); }

void TCustomDlgFrm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TCustomDlgFrm::eventFilter(QObject* watched, QEvent* e)
{
    // True swallows an event that the drag has used up.
    if (watched == pnl1 && m_drag.Filter(*pnl1, e))
        return true;
    return QDialog::eventFilter(watched, e);
}
