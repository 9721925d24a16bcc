#pragma once
// The small dialogs of the layout editor's generators: the array ("阵列"), the module placement
// ("模块放置") and the rectangle from a marked grid node. Each shows its values and hands them to
// TLineArrays on "确定"; the array and module dialogs keep them in "Glimora.ini" when it exists.
#include <QDialog>
#include <QLabel>
#include <functional>

#include "LineArrays.h"
#include "WindowDrag.h"

class QCheckBox;
class QPushButton;
class QSpinBox;
class QToolButton;

// The start corner as four buttons in a 2 x 2 group, at most one down; none down counts as 0.
class TCornerGroup : public QWidget {
public:
    explicit TCornerGroup(QWidget* parent);
    int32_t Corner() const;
    void SetCorner(int32_t corner);
    QToolButton* Buttons[4] = {};
};

// The four wiring-style boxes that behave as one radio group; the label and the picture beside a
// box select it too.
class TWiringStyleGroup : public QWidget {
public:
    static const char* const Captions[4];
    explicit TWiringStyleGroup(QWidget* parent);
    int32_t Style() const { return m_style; }
    void SetStyle(int32_t style);
    QCheckBox* Boxes[4] = {};
    QLabel* Pictures[4] = {};

private:
    int32_t m_style = 0;
};

// A borderless dialog with a title bar that moves it and a close button.
class TPlacementDialog : public QDialog {
public:
    TPlacementDialog(const QString& caption, QWidget* parent);
    QLabel* TitleLabel = nullptr;
    QWidget* Body = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* m_titleBar = nullptr;
    TWindowDrag m_drag{*this};
};

// The array and module dialogs: two sizes, the start corner, the wiring style and
// "一块一个端口", with "确定" and "取消"; the values they store go to one settings section.
class TBlockDialog : public TPlacementDialog {
public:
    QSpinBox* SizeA = nullptr;  // first row of the dialog
    QSpinBox* SizeB = nullptr;  // second row
    TCornerGroup* Corners = nullptr;
    TWiringStyleGroup* Styles = nullptr;
    QCheckBox* chkOnePort = nullptr;  // "一块一个端口"
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    TBlockDialog(const QString& caption, const QString& captionA, const QString& captionB, int32_t initial,
                 TLineArrays& arrays, TPlacementSettings& settings, QWidget* parent);
    // The values as stored: width and height are (a, b), or (b, a) when swapped.
    TPlacementValues Values(bool swapped) const;
    // The section's settings over the values shown.
    void Load(const QString& section, bool swapped);

    TLineArrays& m_arrays;
    TPlacementSettings& m_settings;
};

class TArrayParsteFrm : public TBlockDialog {
public:
    TArrayParsteFrm(TLineArrays& arrays, TPlacementSettings& settings, QWidget* parent = nullptr);
    QSpinBox* seAcross = nullptr;  // "宽/块"
    QSpinBox* seDown = nullptr;    // "高/块"
    // The "Array" settings over the values shown.
    void LoadSettings();
    void OkClick();
    void CancelClick();
};

class TlineFrm : public TBlockDialog {
public:
    TlineFrm(TLineArrays& arrays, TPlacementSettings& settings, QWidget* parent = nullptr);
    QSpinBox* seWidth = nullptr;   // "宽度"
    QSpinBox* seHeight = nullptr;  // "高度"
    bool ModuleMode() const { return m_moduleMode; }
    // The module mode shows "模块放置" and starts at 16 x 16; the other "新建造型" and 64 x 64.
    void SetModuleMode(bool module);
    void LoadSettings();
    void OkClick();

private:
    bool m_moduleMode = false;
};

class TLineSizeFrm : public QDialog {
public:
    TLineSizeFrm(TLineArrays& arrays, QWidget* parent = nullptr);
    QSpinBox* seWidth = nullptr;
    QSpinBox* seHeight = nullptr;
    TCornerGroup* Corners = nullptr;
    QCheckBox* chkMirrorH = nullptr;  // "水平镜像"
    QCheckBox* chkMirrorV = nullptr;  // "竖直镜像"
    // The node the rectangle starts at.
    void SetNode(int32_t col, int32_t row);
    void OkClick();
    void done(int result) override;

private:
    TLineArrays& m_arrays;
    int32_t m_col = 0;
    int32_t m_row = 0;
};
