#pragma once
// Property frame of a program: name, brightness, speed, play days and start time, stay flag.
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>
#include <array>

#include "CustomLEDForm.h"
#include "LEDControl.h"

class TItemFrame : public TCustomLEDForm {
    Q_OBJECT
public:
    explicit TItemFrame(ILEDFormHost* host, QWidget* parent = nullptr);

    void Attach(const ILEDDrawPtr& item) override;
    void LoadControls();
    void ApplyBrightness();
    void ApplySpeed();
    void EnableWeekdays(bool on);

    TLEDItem* Item() const { return m_item; }

    QLineEdit* edt1;
    QSlider* trckbrBri;
    QSpinBox* seBri;
    QSlider* trckbrSpeed;
    QSpinBox* seSpeed;
    QCheckBox* chkWeek;
    std::array<QCheckBox*, 7> chkDays;  // chk2 .. chk8, Monday first
    QCheckBox* chkDay;
    QDateEdit* dtp1;
    QTimeEdit* DateTimePicker1;
    QCheckBox* chk1;  // stay on this program
    QCheckBox* chk9;  // loop (hidden)

private:
    // Reads the program's record, lets change edit it and writes it back; only while notifying.
    template <typename F>
    bool EditRec(F change);
    double PickedTime() const;
    double PickedDate() const;

    void edt1Change(const QString& text);
    void chkWeekClick(bool ticked);
    void chk2Click(int tag, bool ticked);
    void chkDayClick(bool ticked);
    void dtp1Change();
    void DateTimePicker1Change();

    std::shared_ptr<ILEDDraw> m_node;
    TLEDItem* m_item = nullptr;
};
