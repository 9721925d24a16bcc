#pragma once
// The pattern page of the test dialog: an effect with its direction buttons and parameters, the
// colour list built from the palette, playing the pattern and writing it as an offline frames
// file.
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "HYAction.h"
#include "TestDlgLogic.h"

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QToolButton;
class TStream;
class TTestDlgFrm;

class TTestPatternPage : public QWidget {
public:
    explicit TTestPatternPage(TTestDlgFrm& dialog);

    // The chosen effect's caption in the current interface language.
    void ApplyLanguage();
    void SetPatternRunning(bool run);
    void TickPattern();
    void ChooseEffect(int32_t type);
    void DirectionClick(int32_t tag);
    void ReadPatternParams();
    void ApplyPattern(bool keepFrameCount);
    void BuildAction(const TActionParams& params, bool fixed);
    void ResetPattern();
    void ShowSectionFrame(int32_t index);
    void FrameCountChanged(int32_t value);
    void BrightnessChanged(int32_t value);
    // "脱机文件"
    void OfflineFileClick();
    // Writes the pattern's frames into fileName through a temporary file, on a worker with a
    // progress box; false when cancelled or failed (the error then in LastExportError()).
    bool ExportOfflineFile(const QString& fileName);
    void WriteOfflineFrames(TStream& stream);
    QString LastExportError() const { return m_exportError; }
    int32_t ExportFrameCount() const;
    void StripClick(bool ctrl);
    void PaletteClick(int32_t row, int32_t column, bool ctrl);
    void PaletteDrag(int32_t pressRow, int32_t pressColumn, int32_t releaseRow, int32_t releaseColumn);
    void ClearColors();
    void DeleteColor();
    void GradientStepsEdited(const QString& text);
    void ColorsChanged();
    const TColorArray& Colors() const { return m_colors; }
    TColorArray& MutableColors() { return m_colors; }
    const testdlg::TColor2Array& Palette() const { return m_palette; }
    int32_t GradientSteps() const { return m_steps; }
    TActionSection* Section() const { return m_section.get(); }
    TActionParams& Params() { return m_params; }
    TColor CurrentColor() const { return m_currentColor; }
    void SetCurrentColor(TColor color);
    int32_t PatternFrameIndex() const { return m_frameIndex; }

    // The save dialog of the offline file; tests replace it.
    std::function<QString()> AskSaveFile;
    // Runs on the main thread before the export begins and about every 50 ms of it; tests cancel
    // from it.
    std::function<void(testdlg::TPatternExportJob& job)> OnExportProgress;
    bool ShowExportProgress = true;

    QLineEdit* EffectEdit = nullptr;
    QToolButton* EffectButton = nullptr;
    QMenu* EffectMenuWidget = nullptr;
    std::array<QToolButton*, 8> DirectionButtons{};  // btn6 .. btn13
    QSpinBox* StepSpin = nullptr;
    QSpinBox* VertSpin = nullptr;
    QSpinBox* HorzSpin = nullptr;
    QSpinBox* FrameCountSpin = nullptr;
    QSpinBox* PatternRateSpin = nullptr;
    QSpinBox* BrightnessSpin = nullptr;
    QPushButton* PlayButton = nullptr;
    QPushButton* OfflineButton = nullptr;
    QWidget* Strip = nullptr;
    QWidget* PaletteView = nullptr;
    QPushButton* CurrentColorButton = nullptr;
    QComboBox* StepsCombo = nullptr;
    QLineEdit* CountEdit = nullptr;
    QPushButton* ClearButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* LocateButton = nullptr;

private:
    void ShowEffectButtons(const testdlg::TEffectEntry& effect);
    void RefreshStrip();

    TTestDlgFrm& m_dialog;
    TColorArray m_colors;
    testdlg::TColor2Array m_palette;
    int32_t m_steps = 32;
    TActionParams m_params;
    bool m_fixedFrameCount = false;
    std::unique_ptr<TActionSection> m_section;
    int32_t m_frameIndex = 0;
    TColor m_currentColor = 0x0000FF;
    int32_t m_stripMarker = 0;
    QString m_exportError;

    friend class TTestStrip;
    friend class TTestPalette;
};
