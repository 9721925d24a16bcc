/*
 * Declares the property frame for picture items, which collects changes in a private copy of the
 * display record and hands them to the item in Apply.
 */
#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "CustomLEDForm.h"
#include "EffectMenu.h"
#include "LEDDisplay.h"

// Pictures with entry and exit transitions.
class TBitmapFrame : public TNodeFrame<TLEDDisplayBitmap, 4> {
    Q_OBJECT
public:
    explicit TBitmapFrame(ILEDFormHost* host, QWidget* parent = nullptr);
    void Apply() override;
    void Attach(const ILEDDrawPtr& item) override;
    const TDisplayBmpRec& WorkingCopy() const { return m_copy; }

    QLineEdit* edt1;
    QLineEdit* edt2;
    QPushButton* btpnl1;
    QComboBox* cbb1;
    QLineEdit* edt3;
    QToolButton* btpnl2;
    QSpinBox* se1;
    QComboBox* cbb2;
    QSpinBox* se2;
    QLineEdit* edt4;
    QToolButton* btpnl3;
    QSpinBox* se3;
    QSpinBox* se4;
    QCheckBox* chk1;
    // Shared by btpnl2 and btpnl3; its Tag tells the two apart.
    TEffectMenu* pm1;

    void btpnl1Click();
    void btpnl2MouseDown(QToolButton* button);

private:
    // Holds the whole record, including fields that a given change does not touch, because Apply
    // replaces the item's record in one go.
    TDisplayBmpRec m_copy;
};
