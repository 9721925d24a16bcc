#pragma once
// The controller buttons of the layout editor frame: add and delete above the tree, and "IP",
// "检测" and "反馈" below it; with the controller menu's insert and convert entries and the
// tree's own menu. What they do lives in TLineFrame; what the setup tools do is handed in.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "Line.h"

class QMenu;
class QPushButton;
class QToolButton;
class TIPFrm;
class TLineFrameForm;

class TLineModelBar : public QWidget {
public:
    TLineModelBar(TLineFrameForm& form, QWidget* parent);
    ~TLineModelBar() override;

    QToolButton* CnBitBtn1 = nullptr;  // add
    QToolButton* CnBitBtn2 = nullptr;  // delete
    QWidget* GridPanel1 = nullptr;
    QPushButton* btn1 = nullptr;  // "IP"
    QPushButton* btn7 = nullptr;  // "检测"
    QPushButton* btn8 = nullptr;  // "反馈"

    // Controller detection; the power monitor; the port-status monitor. A button whose tool is
    // missing stays disabled.
    std::function<void()> OnDetect;
    std::function<void()> OnPowerMonitor;
    std::function<void()> OnPortStatusMonitor;

    // Shows or hides the buttons for the frame's family.
    void UpdateButtons();
    void btn1Click();
    void btn8Click();
    // Made on first use and kept.
    TIPFrm* IPDialog();
    // The dialog is shown modally; tests put their own showing in.
    std::function<void(TIPFrm&)> ShowIPDialog;

private:
    TLineFrameForm& m_form;
    QPointer<TIPFrm> m_ipDialog;
};

// The controller menu's "插入控制器" and "修改控制器" entries.
void AddControllerModelEntries(QMenu& menu, TLineFrameForm& form, const TLayoutObject& object);
// The tree's own menu: "分控", "全部展开", "全部收起".
void BuildTreeMenu(QMenu& menu, TLineFrameForm& form);

// The conversions of the "修改控制器" menu, in menu order; the first three entries are hidden.
struct TModelChoice {
    const char* Caption;
    const char* Submenu;  // nullptr: directly in "修改控制器"
    int32_t SizeMode, PortFormat, Family;
    bool Visible;
};
extern const TModelChoice ModelChoices[13];
