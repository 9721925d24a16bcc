/*
 * Declares the camera pane, whose four text boxes and checkbox are written to the item as one set
 * by Apply and filled from it by Attach.
 */
#pragma once
#include <QCheckBox>
#include <QLineEdit>

#include "CustomLEDForm.h"
#include "LEDDisplay.h"

// Network cameras.
class TNetCameraFrame : public TNodeFrame<TLEDHKNetCamera, 4> {
    Q_OBJECT
public:
    explicit TNetCameraFrame(ILEDFormHost* host, QWidget* parent = nullptr);
    void Apply() override;
    void Attach(const ILEDDrawPtr& item) override;

    QLineEdit* edtName;
    QLineEdit* edtIP;
    QLineEdit* edtUserName;
    QLineEdit* edtPW;
    QCheckBox* chkStream;
};
