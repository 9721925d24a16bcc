/*
 * Declares the Flash pane, where Attach loads the two boxes and the button's click handler stores
 * a newly chosen file.
 */
#pragma once
#include <QLineEdit>
#include <QPushButton>

#include "CustomLEDForm.h"
#include "LEDDisplay.h"

// Flash movies: name and file only.
class TSWFFrame : public TNodeFrame<TLEDDisplaySWF, 4> {
    Q_OBJECT
public:
    explicit TSWFFrame(ILEDFormHost* host, QWidget* parent = nullptr);
    void Attach(const ILEDDrawPtr& item) override;

    QLineEdit* edt1;
    QLineEdit* edt2;
    QPushButton* btpnl1;
    void btpnl1Click();
};
