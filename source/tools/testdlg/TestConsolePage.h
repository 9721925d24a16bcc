#pragma once
// The console page of the test dialog: five channel faders, each taken only after the one before
// it, packed along the rows of the frame, on a scale of 100 or 255.
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class TTestDlgFrm;
struct TTestDlgSettings;

class TTestConsolePage : public QWidget {
public:
    explicit TTestConsolePage(TTestDlgFrm& dialog);

    // The boxes, the scale and the fader values from the main form's settings.
    void LoadSettings(const TTestDlgSettings& s);
    // Hands the boxes, the scale and the values to the main form to be stored.
    void StoreSettings();
    void TickConsole();
    void ConsoleBoxClicked(int32_t index);
    void FaderMoved(int32_t index);
    void ConsoleEdited(int32_t index);
    void ConsoleScaleClicked();
    std::vector<uint8_t> ConsoleLevels() const;
    int32_t FaderValue(int32_t index) const;
    void SetFaderValue(int32_t index, int32_t value);
    int32_t FaderMaximum() const { return m_faderMax; }

    std::array<QSlider*, 5> Faders{};
    std::array<QLineEdit*, 5> FaderEdits{};
    std::array<QCheckBox*, 5> FaderBoxes{};
    QCheckBox* ScaleBox = nullptr;  // "255"
    std::array<QLabel*, 3> PreviewLabels{};
    QPushButton* ConsoleStartButton = nullptr;

private:
    void RefreshConsoleVisibility();
    void RedrawPreview();

    TTestDlgFrm& m_dialog;
    int32_t m_faderMax = 100;
};
