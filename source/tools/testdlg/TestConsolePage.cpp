/*
 * Turns five faders into channel levels and fills the test frame with them. Slider positions run
 * opposite to values, so FaderValue and SetFaderValue convert between the two, and SetFaderValue
 * also keeps the number and its colour in step with the slider. ConsoleLevels collects the levels
 * of the ticked channels for both the preview and the tick. The conversion needs m_faderMax and
 * the slider's maximum to agree, so a change of scale sets both before it writes a value.
 */
#include "TestConsolePage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <algorithm>

#include "TestDlgParts.h"
#include "TestDlgUnit.h"

TTestConsolePage::TTestConsolePage(TTestDlgFrm& dialog) : m_dialog(dialog)
{
    auto* l = new QGridLayout(this);
    const char* colours[5] = {"red", "lime", "blue", "white", "yellow"};
    for (int i = 0; i < 5; ++i) {
        Faders[i] = new QSlider(Qt::Vertical);
        Faders[i]->setRange(0, 100);
        Faders[i]->setInvertedAppearance(true);  // the position counts from the top
        // Position 0 is the top and stands for the full value, which matches the 100 put in the
        // edit below.
        Faders[i]->setValue(0);
        FaderEdits[i] = new QLineEdit(QStringLiteral("100"));
        FaderEdits[i]->setValidator(new QIntValidator(0, 99999, FaderEdits[i]));
        FaderEdits[i]->setFixedWidth(48);
        FaderEdits[i]->setStyleSheet(QStringLiteral("background-color: %1;").arg(QString::fromLatin1(colours[i])));
        FaderBoxes[i] = new QCheckBox;
        connect(Faders[i], &QSlider::valueChanged, this, [this, i] { FaderMoved(i); });
        // The edits and boxes use textEdited and clicked, which only user input raises, so setText
        // and setChecked in this class do not call the handlers back.
        connect(FaderEdits[i], &QLineEdit::textEdited, this, [this, i] { ConsoleEdited(i); });
        connect(FaderBoxes[i], &QCheckBox::clicked, this, [this, i] { ConsoleBoxClicked(i); });
        l->addWidget(new QLabel(QString::number(i + 1)), 0, i, Qt::AlignHCenter);
        l->addWidget(Faders[i], 1, i, Qt::AlignHCenter);
        l->addWidget(FaderEdits[i], 2, i, Qt::AlignHCenter);
        l->addWidget(FaderBoxes[i], 3, i, Qt::AlignHCenter);
    }
    ScaleBox = new QCheckBox(QStringLiteral("255"));
    connect(ScaleBox, &QCheckBox::clicked, this, &TTestConsolePage::ConsoleScaleClicked);
    l->addWidget(ScaleBox, 4, 0);
    for (int i = 0; i < 3; ++i) {
        PreviewLabels[i] = new QLabel;
        PreviewLabels[i]->setFixedSize(60, 40);
        PreviewLabels[i]->setAutoFillBackground(true);
        l->addWidget(PreviewLabels[i], 5, i);
    }
    ConsoleStartButton = new QPushButton(QStringLiteral("开始"));
    connect(ConsoleStartButton, &QPushButton::clicked, this, [this] { m_dialog.StartClick(4); });
    l->addWidget(ConsoleStartButton, 6, 0, 1, 2);
    RefreshConsoleVisibility();
}

void TTestConsolePage::LoadSettings(const TTestDlgSettings& s)
{
    // ChannelIndex is the last ticked channel: 2 ticks the first three boxes, and -1 ticks none.
    for (int i = 0; i < 5; ++i)
        FaderBoxes[i]->setChecked(i <= s.ChannelIndex);
    ScaleBox->setChecked(s.ChannelMaxed);
    m_faderMax = s.ChannelMaxed ? 255 : 100;
    for (int i = 0; i < 5; ++i) {
        // Lowering the maximum can move the slider and raise valueChanged. The blocker inside
        // SetFaderValue restores the state it found, so signals stay blocked until this one ends.
        const QSignalBlocker block(Faders[i]);
        Faders[i]->setMaximum(m_faderMax);
        const int32_t v = i < static_cast<int>(s.ChannelDatas.size()) ? std::clamp(s.ChannelDatas[i], 0, m_faderMax) : 0;
        SetFaderValue(i, v);
    }
    RefreshConsoleVisibility();
    RedrawPreview();
}

void TTestConsolePage::StoreSettings()
{
    int32_t index = -1;
    // The last ticked box is enough to describe them all, because ConsoleBoxClicked keeps the
    // ticks in one unbroken run from the first.
    for (int i = 0; i < 5; ++i)
        if (FaderBoxes[i]->isChecked())
            index = i;
    std::vector<int32_t> values;
    for (int i = 0; i < 5; ++i)
        values.push_back(FaderValue(i));
    m_dialog.Host().StoreConsole(ScaleBox->isChecked(), index, values);
}

// On the 255 scale, position 55 is the value 200.
int32_t TTestConsolePage::FaderValue(int32_t index) const { return m_faderMax - Faders[index]->value(); }

void TTestConsolePage::SetFaderValue(int32_t index, int32_t value)
{
    const int32_t v = std::clamp(value, 0, m_faderMax);
    {
        // Without the blocker, setValue would call FaderMoved, which calls this method again.
        const QSignalBlocker block(Faders[index]);
        Faders[index]->setValue(m_faderMax - v);
    }
    FaderEdits[index]->setText(QString::number(v));
    const QColor colour = testdlgui::ToQColor(testdlg::ChannelColor(index, testdlg::FaderLevel(v, m_faderMax)));
    FaderEdits[index]->setStyleSheet(QStringLiteral("background-color: %1; color: gray;").arg(colour.name()));
}

std::vector<uint8_t> TTestConsolePage::ConsoleLevels() const
{
    std::vector<uint8_t> levels;
    // Collection stops at the first empty box, so the length of the result is also the number of
    // channels in use. The clamp comes before the cast, which would otherwise wrap values above
    // 255.
    for (int i = 0; i < 5 && FaderBoxes[i]->isChecked(); ++i)
        levels.push_back(static_cast<uint8_t>(std::clamp(testdlg::FaderLevel(FaderValue(i), m_faderMax), 0, 255)));
    return levels;
}

void TTestConsolePage::RefreshConsoleVisibility()
{
    bool leading = true;
    for (int i = 0; i < 5; ++i) {
        leading = leading && FaderBoxes[i]->isChecked();
        Faders[i]->setVisible(leading);
        FaderEdits[i]->setVisible(leading);
    }
}

void TTestConsolePage::ConsoleBoxClicked(int32_t index)
{
    // The click has already changed the box. Ticking the third while the second is empty is
    // undone, and clearing the second clears the third to fifth as well.
    if (FaderBoxes[index]->isChecked()) {
        if (index > 0 && !FaderBoxes[index - 1]->isChecked())
            FaderBoxes[index]->setChecked(false);
    } else {
        for (int i = index + 1; i < 5; ++i)
            FaderBoxes[i]->setChecked(false);
    }
    RefreshConsoleVisibility();
    RedrawPreview();
}

void TTestConsolePage::FaderMoved(int32_t index)
{
    if (!m_dialog.SettingsReady() || !FaderBoxes[index]->isChecked())
        return;
    // This writes the slider's own position back to it; the point is to refresh the number and its
    // colour.
    SetFaderValue(index, FaderValue(index));
    RedrawPreview();
}

void TTestConsolePage::ConsoleEdited(int32_t index)
{
    bool ok = false;
    const int32_t typed = FaderEdits[index]->text().toInt(&ok);
    // Empty text does not convert, so the fader keeps its value while the user retypes. A number
    // above the scale is accepted and cut: 250 becomes 100 on the 100 scale.
    if (!ok)
        return;
    SetFaderValue(index, typed);
    RedrawPreview();
}

void TTestConsolePage::ConsoleScaleClicked()
{
    const int32_t oldMax = m_faderMax;
    m_faderMax = ScaleBox->isChecked() ? 255 : 100;
    for (int i = 0; i < 5; ++i) {
        const QSignalBlocker block(Faders[i]);
        const int32_t pos = testdlg::RescaleFader(Faders[i]->value(), m_faderMax, oldMax);
        // The new maximum has to be in place before the position is set, or a move from 100 to 255
        // would cut positions above 100.
        Faders[i]->setMaximum(m_faderMax);
        Faders[i]->setValue(pos);
        SetFaderValue(i, FaderValue(i));
    }
    m_dialog.Host().StoreChannelMaxed(ScaleBox->isChecked());
    RedrawPreview();
}

void TTestConsolePage::RedrawPreview()
{
    const std::vector<uint8_t> l = ConsoleLevels();
    auto show = [this](int i, bool visible, const QColor& c) {
        PreviewLabels[i]->setVisible(visible);
        PreviewLabels[i]->setStyleSheet(QStringLiteral("background-color: %1;").arg(c.name()));
    };
    const size_t k = l.size();
    // The first label mixes channels one to three as red, green and blue, with 0 for those not in
    // use: levels 255 and 128 give (255, 128, 0). The fourth shows alone as grey, the fifth as
    // yellow.
    show(0, k >= 1, QColor(k >= 1 ? l[0] : 0, k >= 2 ? l[1] : 0, k >= 3 ? l[2] : 0));
    show(1, k >= 4, k >= 4 ? QColor(l[3], l[3], l[3]) : QColor());
    show(2, k >= 5, k >= 5 ? QColor(l[4], l[4], 0) : QColor());
}

void TTestConsolePage::TickConsole()
{
    m_dialog.ResizeFrameToPlayWindow();
    testdlg::FillConsoleFrame(m_dialog.Frame(), ConsoleLevels());
    m_dialog.PaintFrame();
}
