#pragma once
// The grey page of the test dialog: one channel or white at a level that counts down a step a
// tick, or stands still.
#include <QWidget>
#include <array>
#include <cstdint>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TTestDlgFrm;

class TTestGreyPage : public QWidget {
public:
    explicit TTestGreyPage(TTestDlgFrm& dialog);

    void SelectGreyChannel(int32_t channel);
    void PaintColorTest();
    void TickGrey();

    std::array<QRadioButton*, 4> GreyRadios{};
    QSpinBox* GreyValueSpin = nullptr;
    QCheckBox* GreyStillBox = nullptr;
    QSpinBox* GreyRateSpin = nullptr;
    QPushButton* GreyStartButton = nullptr;

private:
    TTestDlgFrm& m_dialog;
};
