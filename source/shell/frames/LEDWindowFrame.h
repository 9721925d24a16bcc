#pragma once
// Property frame of a multimedia window: name, rectangle, background and border.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "CustomLEDForm.h"
#include "LEDControl.h"

class TLEDWindowFrame : public TCustomLEDForm {
    Q_OBJECT
public:
    explicit TLEDWindowFrame(ILEDFormHost* host, QWidget* parent = nullptr);

    void Apply() override;
    void Attach(const ILEDDrawPtr& item) override;
    void LoadControls();
    // The play window writes the rectangle here while the operator drags it.
    void SetWindowRect(const TRect& rect);

    TLEDWindow* Window() const { return m_window; }
    const TWindowRec& WorkingCopy() const { return m_copy; }

    // Set by the host before Attach: the window is edited on the play window.
    bool EditOnPlayWindow = false;

    QLineEdit* edt1;
    QSpinBox* se1;
    QSpinBox* se2;
    QSpinBox* se3;
    QSpinBox* se4;
    QPushButton* btn2;  // maximise
    QLineEdit* edt2;
    QPushButton* btpnl1;
    QComboBox* cbb1;  // background fit
    QComboBox* cbb2;  // border mode
    TColorLabel* lbl12;
    TColorLabel* lbl14;
    QSpinBox* se5;     // transparency (hidden)
    QComboBox* cbb3;   // play option (hidden)
    QSpinBox* se6;     // play value (hidden)
    QCheckBox* chk1;   // lock position (hidden)

    void btn2Click();
    void btpnl1Click();
    void lbl12Click();
    void lbl14Click();

private:
    template <class TFrame>
    friend void ConnectFrameRows(TFrame* frame);

    void edt1Change(const QString& text);
    void se1Change(int value);
    void se2Change(int value);
    void se3Change(int value);
    void se4Change(int value);
    void edt2Change(const QString& text);
    void PickColor(TColorLabel* label, uint32_t TWindowRec::*field);

    std::shared_ptr<ILEDDraw> m_node;
    TLEDWindow* m_window = nullptr;
    TWindowRec m_copy;
};
