#pragma once
// The layout window's generators and selection transforms: the array, module and rectangle
// dialogs, the canvas-size and stretch bar of the editor frame, the menu's "截取", "缩放",
// "垂直镜像" and "换端口", the arrow keys, and the port labels' drag and inline editor.
#include <QDialog>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <functional>

#include "LineArrayDialogs.h"
#include "LineTransformBar.h"
#include "LineTransforms.h"

class QLineEdit;
class TSculptFrm;

class TSculptTools : public QObject {
public:
    explicit TSculptTools(TSculptFrm& form);

    TLineTransforms Transforms;
    TLineArrays Arrays;
    TLabelPick Labels;
    TPlacementSettings Settings;
    TLineTransformBar* Bar = nullptr;
    QLineEdit* edt1 = nullptr;  // the port label's inline editor
    // How a dialog is shown modally; tests drive the dialog instead.
    std::function<int(QDialog&)> ShowModal = [](QDialog& d) { return d.exec(); };

    TArrayParsteFrm* ArrayDialog();
    TlineFrm* ModuleDialog();
    TLineSizeFrm* LineSizeDialog();
    void OpenArray();
    void OpenModule();
    void OpenLineSize(int32_t col, int32_t row);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Into the interface's language before it shows.
    void Translate(QDialog& dialog);
    TFloatPoint ToContent(const QPoint& screen) const;
    bool LabelPress(const QPoint& screen);

    TSculptFrm& m_form;
    const QObject* m_view = nullptr;
    QPointer<TArrayParsteFrm> m_array;
    QPointer<TlineFrm> m_module;
    QPointer<TLineSizeFrm> m_lineSize;
    QElapsedTimer m_lastPress;
    QPoint m_lastPressAt;
};

// Made once per window, with the hooks of the window and its editor set.
TSculptTools& BindSculptTools(TSculptFrm& form);
// The tools of the window; nullptr before they were bound.
TSculptTools* SculptToolsOf(TSculptFrm& form);
