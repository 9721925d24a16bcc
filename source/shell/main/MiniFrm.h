#pragma once
// The mini window: a small borderless bar, always on top, that stands in for the main window in
// mini mode with play/pause, stop, restore and quit. Made once by the main form and kept; closing
// only hides it.
#include <QPoint>
#include <QWidget>
#include <cstdint>

#include "WindowDrag.h"

class TBitpanel;
class TBitSpeedpanel;
class TMainFrm;
class QLabel;

class TMiniFrm : public QWidget {
    Q_OBJECT
public:
    explicit TMiniFrm(TMainFrm& main);

    // Checked (1) shows the play look, unchecked (0) the pause look.
    void SetPlayButtonState(int32_t state);

    void btspdpnl1Click();
    void btpnl7Click();
    void btpnl12Click();
    void btpnl14Click();

    QLabel* Image1 = nullptr;
    TBitSpeedpanel* btspdpnl1 = nullptr;
    TBitpanel* btpnl7 = nullptr;
    TBitpanel* btpnl12 = nullptr;
    TBitpanel* btpnl14 = nullptr;
    TBitpanel* btpnl2 = nullptr;
    TBitpanel* btpnl8 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    // The bar's place becomes the main form's mini position, saved with the settings.
    void StorePosition();
    // The main form is shown (invisible in mini mode) so that the program has a main window.
    void ShowMainForm();

    TMainFrm& m_main;
    TWindowDrag m_drag{*this};
};
