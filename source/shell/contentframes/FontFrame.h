/*
 * Declares the property frame for scrolling text, whose handlers write to the bound item and which
 * keeps only the font dialog's starting values itself.
 */
#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include "CustomLEDForm.h"
#include "LEDDisplay.h"
#include "LEDText.h"

// Scrolling characters.
class TFontFrame : public TNodeFrame<TLEDFont, 4> {
    Q_OBJECT
public:
    explicit TFontFrame(ILEDFormHost* host, QWidget* parent = nullptr);
    void Attach(const ILEDDrawPtr& item) override;

    QLineEdit* edt1;
    TColorLabel* lbl12;
    QLineEdit* edt2;
    QComboBox* cbb2;
    QPushButton* btn1;
    QCheckBox* chk1;
    QCheckBox* chk2;
    QSpinBox* se1;
    QPlainTextEdit* Memo1;
    QPushButton* btpnl1;  // no function, as the file name has none here

    void lbl12Click();
    void btn1Click();

private:
    // The font last loaded or chosen, with its colour as a Windows colour; btn1Click replaces it
    // only when the dialog is accepted.
    TFont m_dialogFont;
};
