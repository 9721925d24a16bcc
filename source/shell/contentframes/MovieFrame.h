#pragma once
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <array>
#include <functional>

#include "CustomLEDForm.h"
#include "LEDDisplay.h"

// Videos played through libVLC.
class TMovieFrame : public TNodeFrame<TLEDVLCDisplayMovie, 4> {
    Q_OBJECT
public:
    // Asks for a file's length and frame rate; the answer comes later on the main thread.
    using TProbe = std::function<void(const QString& fileName, std::function<void(int64_t ms, float fps)> answer)>;
    TMovieFrame(ILEDFormHost* host, TProbe probe, QWidget* parent = nullptr);
    void Attach(const ILEDDrawPtr& item) override;

    QLineEdit* edt1;
    QLineEdit* edt2;
    QPushButton* btpnl1;
    QLineEdit* edt3;
    QSpinBox* se5;
    QSpinBox* se6;
    QSpinBox* se7;
    QSpinBox* se8;
    std::array<QSpinBox*, 4> Crops;  // se1..se4, hidden
    QCheckBox* chk1;                 // hidden

    void btpnl1Click();

private:
    template <typename F>
    void EditRec(F change);
    void LoadControls();

    TProbe m_probe;
};
