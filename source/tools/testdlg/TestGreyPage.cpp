/*
 * Fills the play window with one colour and steps its level on each tick. The value spin is the
 * only store of the level, and its change signal runs PaintColorTest, so a tick and a user's edit
 * paint in the same way. Picking a channel goes back to full level and starts a run if none is
 * active.
 */
#include "TestGreyPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>

#include "TestDlgParts.h"
#include "TestDlgUnit.h"

TTestGreyPage::TTestGreyPage(TTestDlgFrm& dialog) : m_dialog(dialog)
{
    auto* l = new QGridLayout(this);
    const char* names[4] = {"红色", "绿色", "蓝色", "白色"};
    const QColor colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::white};
    for (int i = 0; i < 4; ++i) {
        GreyRadios[i] = new QRadioButton(QString::fromUtf8(names[i]));
        auto* swatch = new QPushButton;
        swatch->setFixedSize(24, 16);
        testdlgui::SetButtonColor(swatch, colours[i]);
        connect(GreyRadios[i], &QRadioButton::clicked, this, [this, i] { SelectGreyChannel(i); });
        connect(swatch, &QPushButton::clicked, this, [this, i] {
            // Checking a radio button from code does not raise clicked, so the channel has to be
            // selected by a call of its own.
            GreyRadios[i]->setChecked(true);
            SelectGreyChannel(i);
        });
        l->addWidget(GreyRadios[i], i, 0);
        l->addWidget(swatch, i, 1);
    }
    GreyRadios[0]->setChecked(true);
    GreyValueSpin = testdlgui::Spin(0, 255, 0);
    connect(GreyValueSpin, &QSpinBox::valueChanged, this, &TTestGreyPage::PaintColorTest);
    GreyStillBox = new QCheckBox(QStringLiteral("颜色静止"));
    GreyRateSpin = testdlgui::Spin(1, 100, 25);
    connect(GreyRateSpin, &QSpinBox::valueChanged, this, [this] { m_dialog.ApplyRate(GreyRateSpin, 0); });
    GreyStartButton = new QPushButton(QStringLiteral("播放"));
    connect(GreyStartButton, &QPushButton::clicked, this, [this] { m_dialog.StartClick(1); });
    l->addWidget(new QLabel(QStringLiteral("颜色值")), 4, 0);
    l->addWidget(GreyValueSpin, 4, 1);
    l->addWidget(GreyStillBox, 5, 0);
    l->addWidget(new QLabel(QStringLiteral("频率")), 6, 0);
    l->addWidget(GreyRateSpin, 6, 1);
    l->addWidget(GreyStartButton, 7, 0);
    l->setRowStretch(8, 1);
}

void TTestGreyPage::SelectGreyChannel(int32_t channel)
{
    GreyRadios[std::clamp(channel, 0, 3)]->setChecked(true);
    {
        // The signal is held back so that the colour is painted once, at the end, after any start;
        // that call also covers a spin already at 255, which would raise no signal.
        const QSignalBlocker block(GreyValueSpin);
        GreyValueSpin->setValue(255);
    }
    if (!m_dialog.Running()) {
        m_dialog.SetTestMode(TTestDlgFrm::tmGrey);
        m_dialog.StartOrStop(true, 1000 / std::max(GreyRateSpin->value(), 1));
        testdlgui::SetCaption(GreyStartButton, "停止");
    }
    PaintColorTest();
}

void TTestGreyPage::PaintColorTest()
{
    const auto v = static_cast<uint8_t>(GreyValueSpin->value());
    int channel = 0;
    for (int i = 0; i < 4; ++i)
        if (GreyRadios[i]->isChecked())
            channel = i;
    const TColor32 colours[4] = {Color32(v, 0, 0), Color32(0, v, 0), Color32(0, 0, v), Color32(v, v, v)};
    m_dialog.ResizeFrameToPlayWindow();
    m_dialog.Frame().Clear(colours[channel]);
    m_dialog.PaintFrame();
}

void TTestGreyPage::TickGrey()
{
    if (GreyStillBox->isChecked())
        return;
    const int32_t v = GreyValueSpin->value();
    // After 0 the level wraps to 255, so a full cycle takes 256 ticks, about 10 seconds at 25 a
    // second. The new value always differs from the old one, so the signal that paints is sure to
    // fire.
    GreyValueSpin->setValue(v == 0 ? 255 : v - 1);  // paints
}
