#pragma once
// The port page of the test dialog: the ports of the layout lit by the list's selection, by
// number or one after the other, and the pixel test along one port, by hand or automatic.
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "Bitmap32.h"
#include "TestDlgLogic.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class QSpinBox;
class TCom;
class TTestDlgFrm;

class TTestPortPage : public QWidget {
public:
    explicit TTestPortPage(TTestDlgFrm& dialog);

    // The port list again, and the port spin numbering its rows.
    void LoadPorts();
    void BuildPortList();
    // The list's selection changed (or a colour box was clicked): light the selected ports.
    void SelectPorts();
    void SelectPortNumber(int32_t number);
    void PortFlash(bool pressed);
    void PortAutoClick();
    void PixelChanged(int32_t value);
    void PointFlash(bool pressed);
    void PointAutoClick();
    void SweepBarClick();
    void TickPoint();
    void TickPointAuto();
    void TickPortAuto();
    void TickSweepBar();

    // The sweep bar's random draws 0..5; tests replace it.
    std::function<int32_t()> SweepRandom;

    QListWidget* PortList = nullptr;
    std::array<QCheckBox*, 3> PortColorBoxes{};
    QPushButton* PortFlashButton = nullptr;
    QPushButton* PortAutoButton = nullptr;
    QSpinBox* PortSpin = nullptr;
    QSpinBox* PixelSpin = nullptr;
    QSpinBox* IncrementSpin = nullptr;
    QSpinBox* PointRateSpin = nullptr;
    QPushButton* PointFlashButton = nullptr;
    QPushButton* PointAutoButton = nullptr;
    QPushButton* SweepButton = nullptr;  // btn15, hidden

private:
    TColor32 PortLevelColor(int32_t level) const;
    void LightSelectedPorts(int32_t level);
    TCom* PortAt(int32_t row) const;
    TCom* PortOfSpin() const;

    TTestDlgFrm& m_dialog;
    int32_t m_pixelIndex = 0;
    int32_t m_level = 255;
    int32_t m_portAutoIndex = 0;
    std::vector<testdlg::TPortRow> m_portRows;
    testdlg::TSweepBar m_sweep;
};
