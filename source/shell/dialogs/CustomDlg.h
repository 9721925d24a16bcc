#pragma once
// The borderless base dialog: a dark title strip that moves the window, a close picture on it,
// and Esc to close. Closing hides the dialog; the object lives on for the next showing.
#include <QDialog>

#include "WindowDrag.h"

class QLabel;
class TBitpanel;

class TCustomDlgFrm : public QDialog {
    Q_OBJECT
public:
    explicit TCustomDlgFrm(QWidget* parent = nullptr);

    // The caption of the window and of the title strip.
    void SetCaption(const QString& caption);

    QWidget* pnl1 = nullptr;     // title strip
    QLabel* lbl1 = nullptr;      // its caption
    TBitpanel* btpnl14 = nullptr;  // close picture
    // The area below the strip where descendants place their controls.
    QWidget* ClientArea() const { return m_client; }

    // Descendants call it from their own close handlers after their own work.
    virtual void btpnl14Click();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* m_client = nullptr;
    TWindowDrag m_drag{*this};
};
