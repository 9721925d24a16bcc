#pragma once
// The grid page of the test dialog: lines of the chosen kinds at a spacing, moving a pixel a tick,
// their colour changing between the panels' colours by the mode.
#include <QWidget>
#include <array>
#include <cstdint>

#include "Bitmap32.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class TTestDlgFrm;

class TTestGridPage : public QWidget {
public:
    explicit TTestGridPage(TTestDlgFrm& dialog);

    void TickGrid();

    std::array<QPushButton*, 4> GridPanels{};  // lines red, lime, blue; background black
    QComboBox* GridModeCombo = nullptr;
    QSpinBox* GridRateSpin = nullptr;
    QSpinBox* GridSpacingSpin = nullptr;
    std::array<QCheckBox*, 4> GridKindBoxes{};
    QPushButton* GridStartButton = nullptr;

private:
    TTestDlgFrm& m_dialog;
    int32_t m_gridPhase = 0;
    TColor32 m_gridBack = clBlack32;
    TColor32 m_gridLine = 0xFFFF0000;
};
