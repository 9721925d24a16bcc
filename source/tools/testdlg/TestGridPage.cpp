/*
 * Builds the controls for a moving line grid and draws one frame of it per tick. The four colour
 * buttons keep their colour in a "color32" property, and the tick reads the first three back as
 * the set the line colour moves through. The line colour, background and phase live in members, so
 * a tick starts from what the last one left. Starting and the rate go through the dialog, while a
 * spacing change draws a frame at once.
 */
#include "TestGridPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

#include "TestDlgParts.h"
#include "TestDlgUnit.h"

TTestGridPage::TTestGridPage(TTestDlgFrm& dialog) : m_dialog(dialog)
{
    auto* l = new QGridLayout(this);
    const TColor32 colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, clBlack32};
    const char* labels[4] = {"线条1", "线条2", "线条3", "背景"};
    for (int i = 0; i < 4; ++i) {
        GridPanels[i] = new QPushButton;
        GridPanels[i]->setFixedSize(40, 20);
        GridPanels[i]->setProperty("color32", QVariant::fromValue<uint>(colours[i]));
        testdlgui::SetButtonColor(GridPanels[i], testdlgui::ToQColor32(colours[i]));
        // Cancelling the colour dialog changes nothing. Choosing a colour on one of the first
        // three buttons also makes it the current line colour, from which the next tick goes on.
        connect(GridPanels[i], &QPushButton::clicked, this, [this, i] {
            const TColor32 old = GridPanels[i]->property("color32").toUInt();
            const std::optional<QColor> c = m_dialog.AskColor(testdlgui::ToQColor32(old));
            if (!c)
                return;
            const TColor32 chosen = Color32(c->red(), c->green(), c->blue());
            GridPanels[i]->setProperty("color32", QVariant::fromValue<uint>(chosen));
            testdlgui::SetButtonColor(GridPanels[i], *c);
            if (i == 3)
                m_gridBack = chosen;
            else
                m_gridLine = chosen;
        });
        l->addWidget(new QLabel(QString::fromUtf8(labels[i])), 0, i);
        l->addWidget(GridPanels[i], 1, i);
    }
    GridModeCombo = new QComboBox;
    GridModeCombo->addItems({QStringLiteral("不变换"), QStringLiteral("双色变换"), QStringLiteral("三色变换")});
    l->addWidget(new QLabel(QStringLiteral("颜色变换")), 2, 0);
    l->addWidget(GridModeCombo, 2, 1, 1, 2);
    GridRateSpin = testdlgui::Spin(1, 100, 5);
    connect(GridRateSpin, &QSpinBox::valueChanged, this, [this] { m_dialog.ApplyRate(GridRateSpin, 0); });
    GridSpacingSpin = testdlgui::Spin(1, 2000, 16);
    // TickGrid reads the kind boxes, which are created further down, so the spin must not change
    // its value between this connection and the end of the constructor.
    connect(GridSpacingSpin, &QSpinBox::valueChanged, this, [this] { TickGrid(); });
    l->addWidget(new QLabel(QStringLiteral("频率")), 3, 0);
    l->addWidget(GridRateSpin, 3, 1);
    l->addWidget(new QLabel(QStringLiteral("间距")), 4, 0);
    l->addWidget(GridSpacingSpin, 4, 1);
    const char* kinds[4] = {"横线", "竖线", "左斜线", "右斜线"};
    for (int i = 0; i < 4; ++i) {
        GridKindBoxes[i] = new QCheckBox(QString::fromUtf8(kinds[i]));
        l->addWidget(GridKindBoxes[i], 5, i);
    }
    GridKindBoxes[0]->setChecked(true);
    GridStartButton = new QPushButton(QStringLiteral("播放"));
    connect(GridStartButton, &QPushButton::clicked, this, [this] { m_dialog.StartClick(2); });
    l->addWidget(GridStartButton, 6, 0);
    l->setRowStretch(7, 1);
}

void TTestGridPage::TickGrid()
{
    const int32_t spacing = std::max(GridSpacingSpin->value(), 1);
    // The spacing may have shrunk since the last tick: at phase 12 a change from 16 to 5 starts
    // again at 0.
    if (m_gridPhase >= spacing)
        m_gridPhase = 0;
    m_dialog.ResizeFrameToPlayWindow();
    m_dialog.Frame().Clear(m_gridBack);
    std::array<TColor32, 3> panels{};
    for (int i = 0; i < 3; ++i)
        panels[i] = GridPanels[i]->property("color32").toUInt();
    // The result is kept and passed in again on the next tick, so the colour change runs on from
    // the line colour last drawn.
    m_gridLine = testdlg::NextGridColor(GridModeCombo->currentIndex(), m_gridLine, panels);
    // One bit per ticked box, in box order: the first and third give 1 | 4 = 5, and none ticked
    // gives 0.
    uint8_t kinds = 0;
    for (int i = 0; i < 4; ++i)
        if (GridKindBoxes[i]->isChecked())
            kinds |= 1 << i;
    testdlg::DrawGridLines(m_dialog.Frame(), spacing, m_gridPhase, kinds, m_gridLine);
    m_dialog.PaintFrame();
    ++m_gridPhase;
}
