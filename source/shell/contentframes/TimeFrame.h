#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <array>

#include "ColorButton.h"
#include "CustomLEDForm.h"
#include "LEDText.h"

// The analog clock.
class TTimeFrame : public TNodeFrame<TLEDTime, 4> {
    Q_OBJECT
public:
    explicit TTimeFrame(ILEDFormHost* host, QWidget* parent = nullptr);
    void Attach(const ILEDDrawPtr& item) override;

    QLineEdit* edt1;
    QSpinBox* se5;
    QSpinBox* se6;
    QSpinBox* se3;
    QSpinBox* se4;
    TColorLabel* lbl9;
    QCheckBox* chk2;
    QComboBox* cbb1;
    QLineEdit* edt2;
    QPushButton* btn1;
    TColorButton* JvOfficeColorButton2;
    QLineEdit* edt3;
    QLineEdit* edt4;
    QComboBox* cbb2;
    TColorButton* JvOfficeColorButton1;
    QLineEdit* edt5;
    QLineEdit* edt6;
    QComboBox* cbb3;
    QComboBox* cbb4;
    TColorButton* JvOfficeColorButton3;
    std::array<QLineEdit*, 11> HandEdits;  // edt7..edt17 by Tag: widths, lengths, second hand
    TColorButton* JvOfficeColorButton4;
    TColorButton* JvOfficeColorButton5;
    QCheckBox* chk1;
    QCheckBox* chk3;
    QCheckBox* chk4;
    QPushButton* btn2;
    QPushButton* btn3;

    void lbl9Click();
    // The mark and hand sizes: stored only when the text is an integer; OnChange every time.
    void edt3Change(int tag, const QString& text);
    void edt7Change(int tag, const QString& text);

private:
    void PickFont(TFont TLEDTime::*field);
};
