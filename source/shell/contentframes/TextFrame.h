/*
 * Declares the text pane, which keeps its page list in step with the item and lends the current
 * page to an editor owned elsewhere.
 */
#pragma once
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QToolButton>

#include "CustomLEDForm.h"
#include "LEDText.h"

class TTextEdit;

// Pages of rich text.
class TTextFrame : public TNodeFrame<TLEDText, 4> {
    Q_OBJECT
public:
    TTextFrame(ILEDFormHost* host, TTextEdit* editor, QWidget* parent = nullptr);
    ~TTextFrame() override;
    void Attach(const ILEDDrawPtr& item) override;

    void EditPage();
    void RefreshPages();

    QLineEdit* edt1;
    QSpinBox* se5;
    QSpinBox* se6;
    QSpinBox* se3;
    QSpinBox* se4;
    TColorLabel* lbl9;
    QCheckBox* chk2;
    QListWidget* lst1;
    QToolButton* btn4;
    QToolButton* btn1;
    QToolButton* btn5;

    void lbl9MouseDown();
    void btn4Click();
    void btn5Click();

private:
    // Tags 0 to 3 stand for X, Y, W and H.
    void se5Change(int tag, const QString& text);

    // Not owned and may be null, in which case EditPage does nothing. It must live at least as
    // long as the frame, since the destructor reads its Caller.
    TTextEdit* m_editor;
};
