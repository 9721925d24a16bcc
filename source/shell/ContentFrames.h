#pragma once
// Property frames of the content items (characters, text pages, clock, picture, Flash, video,
// network camera), the transition-effect menu that the picture frame and the page editor share,
// and the factory the program tree makes them with.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <array>
#include <functional>

#include "CustomLEDForm.h"
#include "LEDDisplay.h"
#include "LEDText.h"
#include "ProgramTree.h"

class TTextEdit;

// The transition effects grouped under captions; an entry carries its effect tag.
class TEffectMenu : public QMenu {
public:
    explicit TEffectMenu(QWidget* parent = nullptr);
    // The caption of the first entry with the tag, searched depth-first in menu order; empty when
    // no entry has it.
    QString CaptionOf(int32_t tag) const;
    // Pops up at the button's bottom-right corner; the menu remembers menuTag for the choice.
    void PopupAt(QWidget* button, int32_t menuTag);
    // Chooses the entry with the tag as a click would; false when there is none.
    bool Choose(int32_t tag);

    int32_t Tag = 0;
    // An entry was chosen (menu Tag in Tag).
    std::function<void(int32_t effect, const QString& caption)> OnEffect;
};

// A button showing a colour (Windows colour); a click asks for another one.
class TColorButton : public QToolButton {
public:
    explicit TColorButton(uint32_t color, QWidget* parent = nullptr);
    uint32_t Color() const { return m_color; }
    // Raises OnColorChange when the colour differs.
    void SetColor(uint32_t color);
    std::function<bool(uint32_t& color)> Choose;
    std::function<void()> OnColorChange;

private:
    uint32_t m_color = 0;
};

// Scrolling characters.
class TFontFrame : public TNodeFrame<TLEDFont, 4> {
    Q_OBJECT
public:
    explicit TFontFrame(ILEDFormHost* host, QWidget* parent = nullptr);
    void Attach(const ILEDDrawPtr& item) override;

    QLineEdit* edt1;
    TColorLabel* lbl12;
    QLineEdit* edt2;
    QComboBox* cbb2;
    QPushButton* btn1;
    QCheckBox* chk1;
    QCheckBox* chk2;
    QSpinBox* se1;
    QPlainTextEdit* Memo1;
    QPushButton* btpnl1;  // no function, as the file name has none here

    void lbl12Click();
    void btn1Click();

private:
    TFont m_dialogFont;
};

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
    void se5Change(int tag, const QString& text);

    TTextEdit* m_editor;
};

// The analog clock.
class TTimeFrame : public TNodeFrame<TLEDTime, 4> {
    Q_OBJECT
public:
    explicit TTimeFrame(ILEDFormHost* host, QWidget* parent = nullptr);
    void Attach(const ILEDDrawPtr& item) override;

    QLineEdit* edt1;
    QSpinBox* se5;
    QSpinBox* se6;
    QSpinBox* se3;
    QSpinBox* se4;
    TColorLabel* lbl9;
    QCheckBox* chk2;
    QComboBox* cbb1;
    QLineEdit* edt2;
    QPushButton* btn1;
    TColorButton* JvOfficeColorButton2;
    QLineEdit* edt3;
    QLineEdit* edt4;
    QComboBox* cbb2;
    TColorButton* JvOfficeColorButton1;
    QLineEdit* edt5;
    QLineEdit* edt6;
    QComboBox* cbb3;
    QComboBox* cbb4;
    TColorButton* JvOfficeColorButton3;
    std::array<QLineEdit*, 11> HandEdits;  // edt7..edt17 by Tag: widths, lengths, second hand
    TColorButton* JvOfficeColorButton4;
    TColorButton* JvOfficeColorButton5;
    QCheckBox* chk1;
    QCheckBox* chk3;
    QCheckBox* chk4;
    QPushButton* btn2;
    QPushButton* btn3;

    void lbl9Click();
    // The mark and hand sizes: stored only when the text is an integer; OnChange every time.
    void edt3Change(int tag, const QString& text);
    void edt7Change(int tag, const QString& text);

private:
    void PickFont(TFont TLEDTime::*field);
};

// Pictures with entry and exit transitions.
class TBitmapFrame : public TNodeFrame<TLEDDisplayBitmap, 4> {
    Q_OBJECT
public:
    explicit TBitmapFrame(ILEDFormHost* host, QWidget* parent = nullptr);
    void Apply() override;
    void Attach(const ILEDDrawPtr& item) override;
    const TDisplayBmpRec& WorkingCopy() const { return m_copy; }

    QLineEdit* edt1;
    QLineEdit* edt2;
    QPushButton* btpnl1;
    QComboBox* cbb1;
    QLineEdit* edt3;
    QToolButton* btpnl2;
    QSpinBox* se1;
    QComboBox* cbb2;
    QSpinBox* se2;
    QLineEdit* edt4;
    QToolButton* btpnl3;
    QSpinBox* se3;
    QSpinBox* se4;
    QCheckBox* chk1;
    TEffectMenu* pm1;

    void btpnl1Click();
    void btpnl2MouseDown(QToolButton* button);

private:
    TDisplayBmpRec m_copy;
};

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

// The frames of content kinds 2..8 (none for kind 1); the text frame opens editor, the movie frame
// probes files through probe.
TDisplayFrameFactory MakeDisplayFrameFactory(TTextEdit* editor, TMovieFrame::TProbe probe);
