#pragma once
// The new-layout dialog: canvas size, controller family and port layout. It remembers the choice
// in the section "Newsculpt" of the main settings file and starts the layout through the editor
// frame's NewLayout.
#include <QWidget>
#include <functional>
#include <memory>

#include "CustomDlg.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class SystemActions;
class TIniFile;
class TLineFrame;

// An IPv4 address whose first two fields stay 192 and 168.
class TIPEdit : public QWidget {
public:
    explicit TIPEdit(QWidget* parent = nullptr);
    QString Text() const;
    // Only the last two fields take a value; other text changes nothing.
    void SetText(const QString& text);
    QSpinBox* Third = nullptr;
    QSpinBox* Fourth = nullptr;
};

class TNewsculptFrm : public TCustomDlgFrm {
    // Its own name in the language files: the base dialog's entries belong to the text editor.
    Q_OBJECT
public:
    static const QString SSection;  // "Newsculpt"

    explicit TNewsculptFrm(QWidget* parent = nullptr);

    // The settings file and the editor the dialog works with; without a file nothing is read or
    // written.
    TIniFile* Settings = nullptr;
    TLineFrame* Frame = nullptr;
    // Prepares the parameter dialog for the chosen family (chip table mode unless Cedar) before
    // the layout starts; the parameter dialog is not shown.
    std::function<void(bool chipTableMode)> OnPrepareParamDialog;
    // The title bar's close: the main form's abort flag.
    std::function<void()> OnAbort;
    // Where the PC's address and the display settings go (null: the installed actions).
    std::shared_ptr<SystemActions> Actions;

    int32_t FControlType = 0;
    int32_t FChosenFormat = 0;
    bool FHandlersOn = true;

    QSpinBox* ColSpinEdit = nullptr;
    QSpinBox* RowSpinEdit = nullptr;
    QCheckBox* chk2 = nullptr;   // Cedar (0)
    QCheckBox* chk4 = nullptr;   // Alder (3)
    QCheckBox* chk1 = nullptr;   // Aspen (5)
    QCheckBox* chk16 = nullptr;  // Larch (7)
    QCheckBox* chk8 = nullptr;   // "HDMI"
    QCheckBox* chk10 = nullptr;  // "网络模式"
    QCheckBox* chk12 = nullptr;  // Birch
    QCheckBox* chk5 = nullptr;   // Alder 4 x 512
    QCheckBox* chk6 = nullptr;   // Alder 8 x 512
    QCheckBox* chk7 = nullptr;   // Alder 4 x 1024
    QCheckBox* chk3 = nullptr;   // Aspen 8 x 512
    QCheckBox* chk9 = nullptr;   // Aspen 8 x 1024
    QCheckBox* chk13 = nullptr;  // Larch 8 x 512
    QCheckBox* chk14 = nullptr;  // Larch 16 x 512
    QLabel* lbl3 = nullptr;
    TIPEdit* edtIP = nullptr;
    QPushButton* btn3 = nullptr;  // "设置"
    QPushButton* btn4 = nullptr;  // "显示属性"
    QPushButton* btn1 = nullptr;  // "确定"

    void LoadSettings();
    void FamilyClick(QCheckBox* box);
    void CedarOptionClick(QCheckBox* box);
    void FormatOptionClick(QCheckBox* box);
    void btn1Click();
    void btn3Click();
    void btn4Click();
    void btpnl14Click() override;
    // After the language files translated the dialog: its window title follows its caption.
    void LanguageChanged();
    // The size proposed for the next new layout, written to the settings at once.
    void SetSize(int32_t width, int32_t height);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void WriteSettings();
    void EnableGroup(const std::vector<QCheckBox*>& group, bool enabled);
    void ShowAddressControls(bool shown);
    // The family box's tag, or -1.
    static int32_t TagOf(const QCheckBox* box);
};
