/*
 * Lights whole ports or single pixels of a port in the dialog's frame, by hand or stepping on a
 * timer. Clicks set the test mode and start or stop the dialog, and the Tick methods draw one step
 * for it: resize, clear, light, then send and paint. The port list, m_portRows and the port spin
 * describe the same rows, the spin counting from 1. Code that moves one of these controls to match
 * another blocks its signals, since the handlers would change the selection or the mode.
 */
#include "TestPortPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "Injectables.h"
#include "TestDlgParts.h"
#include "TestDlgUnit.h"
#include "VrLEDChipPorts.h"

TTestPortPage::TTestPortPage(TTestDlgFrm& dialog) : m_dialog(dialog)
{
    auto* l = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    PortList = new QListWidget;
    PortList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(PortList, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_dialog.SettingsReady())
            SelectPorts();
    });
    left->addWidget(PortList);
    auto* colourRow = new QHBoxLayout;
    const char* names[3] = {"红", "绿", "蓝"};
    for (int i = 0; i < 3; ++i) {
        PortColorBoxes[i] = new QCheckBox(QString::fromUtf8(names[i]));
        PortColorBoxes[i]->setChecked(true);
        connect(PortColorBoxes[i], &QCheckBox::clicked, this, &TTestPortPage::SelectPorts);
        colourRow->addWidget(PortColorBoxes[i]);
    }
    left->addLayout(colourRow);
    PortFlashButton = new QPushButton(QStringLiteral("端口闪烁"));
    // Bound to pressed and released instead of clicked, so the ports are lit for as long as the
    // button is held.
    connect(PortFlashButton, &QPushButton::pressed, this, [this] { PortFlash(true); });
    connect(PortFlashButton, &QPushButton::released, this, [this] { PortFlash(false); });
    PortAutoButton = new QPushButton(QStringLiteral("端口自动测试"));
    connect(PortAutoButton, &QPushButton::clicked, this, &TTestPortPage::PortAutoClick);
    left->addWidget(PortFlashButton);
    left->addWidget(PortAutoButton);
    l->addLayout(left);

    auto* pixel = new QGroupBox(QStringLiteral("逐点测试"));
    auto* pl = new QGridLayout(pixel);
    PortSpin = testdlgui::Spin(1, 256, 1);
    PixelSpin = testdlgui::Spin(1, 1024, 1);
    IncrementSpin = testdlgui::Spin(1, 1024, 1);
    PointRateSpin = testdlgui::Spin(1, 100, 10);
    connect(PortSpin, &QSpinBox::valueChanged, this, &TTestPortPage::SelectPortNumber);
    connect(PixelSpin, &QSpinBox::valueChanged, this, &TTestPortPage::PixelChanged);
    connect(PointRateSpin, &QSpinBox::valueChanged, this, [this] { m_dialog.ApplyRate(PointRateSpin, 0); });
    const std::pair<const char*, QSpinBox*> spins[4] = {
        {"端口", PortSpin}, {"像素点", PixelSpin}, {"像素点增量", IncrementSpin}, {"频率", PointRateSpin}};
    for (int i = 0; i < 4; ++i) {
        pl->addWidget(new QLabel(QString::fromUtf8(spins[i].first)), i, 0);
        pl->addWidget(spins[i].second, i, 1);
    }
    PointFlashButton = new QPushButton(QStringLiteral("闪烁"));
    connect(PointFlashButton, &QPushButton::pressed, this, [this] { PointFlash(true); });
    connect(PointFlashButton, &QPushButton::released, this, [this] { PointFlash(false); });
    PointAutoButton = new QPushButton(QStringLiteral("自动测试"));
    connect(PointAutoButton, &QPushButton::clicked, this, &TTestPortPage::PointAutoClick);
    SweepButton = new QPushButton(QStringLiteral("btn15"));
    SweepButton->setObjectName(QStringLiteral("btn15"));
    SweepButton->hide();
    connect(SweepButton, &QPushButton::clicked, this, &TTestPortPage::SweepBarClick);
    pl->addWidget(PointFlashButton, 4, 0);
    pl->addWidget(PointAutoButton, 4, 1);
    pl->addWidget(SweepButton, 5, 0);
    pl->setRowStretch(6, 1);
    l->addWidget(pixel);
    SweepRandom = [] { return static_cast<int32_t>(glimora::Random().Next(6)); };
}

void TTestPortPage::LoadPorts()
{
    BuildPortList();
    // Lowering the maximum can change the spin's value, which would select a port and start a test
    // while the list is only being loaded. With no ports the maximum stays 1, so the range is
    // never turned round.
    const QSignalBlocker block(PortSpin);
    // The spin numbers the list's rows, which keep their ports.
    PortSpin->setMaximum(std::max<int32_t>(1, static_cast<int32_t>(m_portRows.size())));
}

void TTestPortPage::BuildPortList()
{
    // Clearing a list with a selection signals a change, and the handler would light ports while
    // the list and m_portRows disagree. Both are filled in the same order, because PortAt uses a
    // list row as the index into m_portRows.
    const QSignalBlocker block(PortList);
    PortList->clear();
    TLEDControlHelper* doc = m_dialog.Host().Document();
    m_portRows = doc ? testdlg::BuildPortRows(*doc) : std::vector<testdlg::TPortRow>();
    for (const testdlg::TPortRow& row : m_portRows)
        PortList->addItem(row.Caption);
}

TCom* TTestPortPage::PortAt(int32_t row) const
{
    return row >= 0 && row < static_cast<int32_t>(m_portRows.size()) ? m_portRows[row].Port : nullptr;
}

// The spin counts from 1 and the rows from 0, so spin 1 is row 0. With no ports loaded this gives
// null.
TCom* TTestPortPage::PortOfSpin() const { return PortAt(PortSpin->value() - 1); }

TColor32 TTestPortPage::PortLevelColor(int32_t level) const
{
    // The level goes to the ticked colours only: 255 with red and blue ticked gives (255, 0, 255),
    // and level 0 gives black whatever is ticked.
    const auto v = static_cast<uint8_t>(std::clamp(level, 0, 255));
    return Color32(PortColorBoxes[0]->isChecked() ? v : 0, PortColorBoxes[1]->isChecked() ? v : 0,
                   PortColorBoxes[2]->isChecked() ? v : 0);
}

void TTestPortPage::LightSelectedPorts(int32_t level)
{
    m_dialog.ResizeFrameToPlayWindow();
    m_dialog.Frame().Clear(clBlack32);
    const TColor32 colour = PortLevelColor(level);
    int32_t last = -1;
    for (int32_t row = 0; row < PortList->count(); ++row)
        if (PortList->item(row)->isSelected()) {
            if (TCom* port = PortAt(row))
                testdlg::LightPoints(m_dialog.Frame(), port, 0, port->Count(), colour);
            last = row;
        }
    if (last >= 0) {
        // The spin follows the last selected row: rows 1 and 3 selected show 4. Unblocked, the
        // change would run SelectPortNumber, which clears the list and would cut a multiple
        // selection down to that one row.
        const QSignalBlocker block(PortSpin);
        PortSpin->setValue(last + 1);
    }
    // Sent even when no row is selected, so that dropping the selection turns the lights off.
    m_dialog.SendFrame();
    m_dialog.PaintFrame();
}

void TTestPortPage::SelectPorts()
{
    LightSelectedPorts(255);
    m_dialog.SetTestMode(TTestDlgFrm::tmPort);
    m_dialog.KeepRunning();
}

void TTestPortPage::SelectPortNumber(int32_t number)
{
    if (!m_dialog.SettingsReady() || number < 1 || number > PortList->count())
        return;
    {
        // Clearing and selecting would each run SelectPorts; blocked, the port is lit once by the
        // call below.
        const QSignalBlocker block(PortList);
        PortList->clearSelection();
        PortList->item(number - 1)->setSelected(true);
    }
    SelectPorts();
}

// Letting go draws the same ports at level 0, which sends black and keeps the selection for the
// next press.
void TTestPortPage::PortFlash(bool pressed) { LightSelectedPorts(pressed ? 255 : 0); }

void TTestPortPage::PortAutoClick()
{
    m_dialog.SetTestMode(TTestDlgFrm::tmPortAuto);
    m_portAutoIndex = 0;
    // Read before StartOrStop changes the state, and used again for the caption. A rate of 10
    // gives an interval of 1000 / 10 = 100.
    const bool run = !m_dialog.Running();
    m_dialog.StartOrStop(run, 1000 / std::max(PointRateSpin->value(), 1));
    testdlgui::SetCaption(PortAutoButton, run ? "停止" : "端口自动测试");
}

void TTestPortPage::TickPortAuto()
{
    const int32_t count = PortList->count();
    if (count == 0)
        return;
    // Steps on before lighting and wraps at the end: starting from 0 with 3 ports, the rows lit
    // are 1, 2, 0.
    m_portAutoIndex = m_portAutoIndex + 1 >= count ? 0 : m_portAutoIndex + 1;
    {
        // Either signal would end in SelectPorts, which sets the mode to tmPort and so would break
        // off the automatic run at its first step.
        const QSignalBlocker list(PortList);
        const QSignalBlocker spin(PortSpin);
        PortList->clearSelection();
        PortList->item(m_portAutoIndex)->setSelected(true);
        PortSpin->setValue(m_portAutoIndex + 1);
    }
    LightSelectedPorts(255);
}

void TTestPortPage::TickPoint()
{
    m_dialog.ResizeFrameToPlayWindow();
    m_dialog.Frame().Clear(clBlack32);
    // All three channels get the level, so points are white or black and the colour boxes have no
    // effect on them.
    const auto v = static_cast<uint8_t>(m_level);
    testdlg::LightPoints(m_dialog.Frame(), PortOfSpin(), m_pixelIndex, std::max(IncrementSpin->value(), 1),
                         Color32(v, v, v));
    m_dialog.SendFrame();
    m_dialog.PaintFrame();
    m_dialog.KeepRunning();
}

void TTestPortPage::PixelChanged(int32_t value)
{
    // Releasing the flash button leaves the level at 0, so it is raised again or the newly chosen
    // pixel would stay dark. The spin counts from 1, m_pixelIndex from 0: pixel 11 is index 10.
    m_level = 255;
    m_dialog.SetTestMode(TTestDlgFrm::tmPoint);
    m_pixelIndex = value - 1;
    TickPoint();
}

void TTestPortPage::PointFlash(bool pressed)
{
    m_level = pressed ? 255 : 0;
    m_dialog.SetTestMode(TTestDlgFrm::tmPoint);
    TickPoint();
}

void TTestPortPage::PointAutoClick()
{
    m_dialog.SetTestMode(TTestDlgFrm::tmPointAuto);
    m_pixelIndex = 0;
    const bool run = !m_dialog.Running();
    m_dialog.StartOrStop(run, 1000 / std::max(PointRateSpin->value(), 1));
    if (run) {
        m_level = 255;
        testdlgui::SetCaption(PointAutoButton, "停止");
    } else {
        // Stopping sends one black frame, because otherwise the last lit pixels would remain in
        // the frame. The level stays 0 until a pixel change, a flash or the next start raises it.
        m_level = 0;
        m_dialog.ResizeFrameToPlayWindow();
        m_dialog.Frame().Clear(clBlack32);
        m_dialog.SendFrame();
        m_dialog.PaintFrame();
        testdlgui::SetCaption(PointAutoButton, "自动测试");
    }
}

void TTestPortPage::TickPointAuto()
{
    const TCom* port = PortOfSpin();
    // The run ends at the port's last pixel or at the highest number the spin can show: 300 pixels
    // give 300, 2000 give 1024, and no port gives 0.
    const int32_t n = std::min(port ? port->Count() : 0, PixelSpin->maximum());
    m_pixelIndex = testdlg::NextAutoPixel(m_pixelIndex, IncrementSpin->value(), n);
    {
        // PixelChanged would switch the mode to tmPoint and stop the automatic stepping, so the
        // spin is moved silently and TickPoint draws the pixel.
        const QSignalBlocker block(PixelSpin);
        PixelSpin->setValue(m_pixelIndex + 1);
    }
    TickPoint();
}

void TTestPortPage::SweepBarClick()
{
    m_dialog.SetTestMode(TTestDlgFrm::tmSweepBar);
    // Passes a fixed 40 where the other modes pass 1000 / rate, which equals a rate of 25;
    // PointRateSpin is not read.
    m_dialog.StartOrStop(!m_dialog.Running(), 40);
}

void TTestPortPage::TickSweepBar()
{
    m_dialog.ResizeFrameToPlayWindow();
    // m_sweep carries the state from tick to tick. SweepBarClick does not reset it, so a restart
    // goes on from what the last tick left.
    m_sweep.Tick(m_dialog.Frame(), SweepRandom);
    m_dialog.PaintFrame();
    m_dialog.SendFrame();
}
