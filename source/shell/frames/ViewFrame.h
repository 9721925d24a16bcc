#pragma once
// Property frame of a screen: place and size of the play window, background and crop of the frame.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "CustomLEDForm.h"
#include "LEDView.h"

class TViewFrame : public TCustomLEDForm {
    Q_OBJECT
public:
    explicit TViewFrame(ILEDFormHost* host, QWidget* parent = nullptr);

    void Apply() override;
    void Attach(const ILEDDrawPtr& item) override;
    void LoadControls();
    void UpdatePlayBackground();

    TLEDView* View() const { return m_view; }
    const TLEDViewRec& WorkingCopy() const { return m_copy; }

    // The play window writes its place and size here while the operator drags or sizes it.
    void SetPlayWindowBounds(int32_t left, int32_t top, int32_t width, int32_t height);

    QLineEdit* edt1;      // name
    QSpinBox* se1;        // left
    QSpinBox* se2;        // top
    QSpinBox* se3;        // width
    QSpinBox* se4;        // height
    QLineEdit* edt2;      // background picture
    QPushButton* btpnl1;  // choose the picture
    QComboBox* cbb1;      // background fit
    TColorLabel* lbl12;   // background colour
    QLineEdit* edt3;      // crop left, percent
    QLineEdit* edt4;      // crop right
    QLineEdit* edt5;      // crop top
    QLineEdit* edt6;      // crop bottom

    void btpnl1Click();
    void lbl12Click();

private:
    template <class TFrame>
    friend void ConnectFrameRows(TFrame* frame);

    void edt1Change(const QString& text);
    void se1Change(int value);
    void se2Change(int value);
    void se3Change(int value);
    void se4Change(int value);
    void edt2Change(const QString& text);
    void cbb1Change(int index);
    void CropChange(const QString& text, float TLEDViewRec::*field);

    std::shared_ptr<ILEDDraw> m_node;  // keeps the screen alive while it is shown
    TLEDView* m_view = nullptr;
    TLEDViewRec m_copy;
};
