#pragma once
// The page editor of text items: the page's rich text in a text edit with font, size, colour,
// style, numbering, alignment and line spacing controls, the page caption, background and entry
// effect. Closing with the close picture stores the rich text and renders the page picture; Esc
// leaves both as they were. Made once and kept for the run.
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QSize>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolButton>
#include <functional>

#include "CustomDlg.h"
#include "CustomLEDForm.h"
#include "LEDText.h"

class TColorButton;
class TEffectMenu;
class TTextFrame;

class TTextEdit : public TCustomDlgFrm {
public:
    static const QStringList& FontSizes();

    explicit TTextEdit(ILEDFormHost* host, QWidget* parent = nullptr);

    // The page becomes the edited one (null keeps the last); its rich text fills the editor.
    // Rich text that cannot be read shows as plain text; the page keeps its bytes until a save.
    void LoadPage(TTextData* page, const QSize& size);
    void SavePage();
    void RenderPage();
    void btpnl14Click() override;
    // Modal; tests put a function in ShowModalHook that drives the editor instead.
    void ShowModal();
    std::function<void()> ShowModalHook;

    TTextData* Page() const { return m_page; }
    QSize PageSize() const { return m_size; }
    // The width the text wraps at in the editor, which the page picture keeps.
    int TextWidth() const;
    uint32_t TextColor() const;        // Windows colour
    uint32_t BackgroundColor() const;  // Windows colour

    TTextFrame* Caller = nullptr;
    bool AttributesOn = true;

    QToolButton* btn1;
    QToolButton* btn2;
    TColorButton* JvOfficeColorButton2;
    QComboBox* cbb3;
    QComboBox* cbb1;
    QToolButton* btn3;
    QToolButton* btn4;
    QToolButton* SpeedButton1;
    QToolButton* btn5;
    QToolButton* btn6;
    QToolButton* btn7;
    QToolButton* btn8;
    QComboBox* cbb2;
    QSpinBox* se2;
    QLineEdit* edt1;
    TColorButton* JvOfficeColorButton1;
    QLineEdit* edt3;
    QToolButton* btpnl2;
    QWidget* pnl2;
    QTextEdit* redt1;
    TEffectMenu* pm1;

    void cbb1Change();
    void cbb2Change(int index);
    void btn1Click();
    void btn2Click();
    void redt1MouseDown();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void MergeFormat(const QTextCharFormat& format);
    void SetAlignment(Qt::Alignment alignment);
    void ApplyBackground();

    ILEDFormHost* m_host;
    TTextData* m_page = nullptr;
    QSize m_size;
    QSet<QString> m_backedUp;
};
