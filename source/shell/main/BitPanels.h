#pragma once
// Picture buttons of every form: a panel that swaps its picture while hovered (TBitpanel), the same
// with a second pair of pictures for the unchecked state (TBitSpeedpanel), and a captioned icon
// button with hover and checked colours (TBitCaptionpanel).
#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QAction;

// A list of icons that several panels share; they repaint when it changes.
class TImageList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int Add(const QPixmap& icon);
    void Replace(int index, const QPixmap& icon);
    int Count() const { return static_cast<int>(m_icons.size()); }
    QPixmap Icon(int index) const;

signals:
    void Changed();

private:
    std::vector<QPixmap> m_icons;
};

enum class TPanelBevel { None, Lowered, Raised };

// The panel look the picture panels fall back to: bevels, border and a plain fill.
class TCustomPanel : public QWidget {
    Q_OBJECT
public:
    explicit TCustomPanel(QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);
    bool ShowCaption() const { return m_showCaption; }
    void SetShowCaption(bool value);
    QColor Color() const { return m_color; }
    void SetColor(const QColor& value);
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment value);
    TPanelBevel BevelOuter = TPanelBevel::Raised;
    TPanelBevel BevelInner = TPanelBevel::None;
    int BevelWidth = 1;
    int BorderWidth = 0;

    // Handlers the form may replace; the panels set their own enter and leave handlers.
    std::function<void()> OnClick;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;
    // Copies the click, enter and leave handlers onto every child widget, so that a picture or a
    // label placed on the panel behaves like the panel.
    void InitEvent();

signals:
    void Clicked();

protected:
    bool HasCaptionText() const { return m_showCaption && !m_caption.isEmpty(); }
    void PaintPlainPanel(class QPainter& p);
    void DrawCaption(class QPainter& p, const QRect& r);
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void Click();

private:
    QString m_caption;
    bool m_showCaption = true;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignCenter;
};

class TBitpanel : public TCustomPanel {
    Q_OBJECT
public:
    explicit TBitpanel(QWidget* parent = nullptr);

    const QPixmap& Glyph() const { return m_glyph; }
    void SetGlyph(const QPixmap& value);
    const QPixmap& FoucsGlyph() const { return m_focusGlyph; }
    void SetFoucsGlyph(const QPixmap& value);
    const QPixmap& BitGlyph() const { return m_bitGlyph; }
    void SetBitGlyph(const QPixmap& value);
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool value);
    bool Hover() const { return m_hover; }
    // Forms call it to force the look, for example on the stop button of the play bar.
    void SetHover(bool value);

    // A picture without an alpha channel becomes transparent where it has the colour of its
    // bottom-left pixel, as button pictures are drawn on a key colour.
    static QPixmap MakeTransparent(const QPixmap& picture);

protected:
    void paintEvent(QPaintEvent* e) override;
    void DrawPicture(QPainter& p, const QPixmap& picture);
    void DrawOverlay(QPainter& p);

private:
    QPixmap m_glyph;
    QPixmap m_focusGlyph;
    QPixmap m_bitGlyph;
    bool m_stretch = true;
    bool m_hover = false;
};

class TBitSpeedpanel : public TBitpanel {
    Q_OBJECT
public:
    explicit TBitSpeedpanel(QWidget* parent = nullptr);

    const QPixmap& UnCheckGlyph() const { return m_unCheckGlyph; }
    void SetUnCheckGlyph(const QPixmap& value);
    const QPixmap& UnCheckFoucsGlyph() const { return m_unCheckFocusGlyph; }
    void SetUnCheckFoucsGlyph(const QPixmap& value);
    bool Checked() const { return m_checked; }
    void SetChecked(bool value);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPixmap m_unCheckGlyph;
    QPixmap m_unCheckFocusGlyph;
    bool m_checked = true;
};

enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

class TBitCaptionpanel : public TCustomPanel {
    Q_OBJECT
public:
    explicit TBitCaptionpanel(QWidget* parent = nullptr);

    QAction* Action() const { return m_action; }
    // The panel takes the action's text, enabled and checked state and triggers it on a click.
    void SetAction(QAction* action);
    const QPixmap& Glyph() const { return m_glyph; }
    void SetGlyph(const QPixmap& value);
    const QPixmap& GrayGlyph() const { return m_grayGlyph; }
    void SetGrayGlyph(const QPixmap& value);
    // Stored only: painting does not use them.
    QColor SysColor() const { return m_sysColor; }
    void SetSysColor(const QColor& value);
    int SysSize() const { return m_sysSize; }
    void SetSysSize(int value);
    QColor CheckedSysColor() const { return m_checkedSysColor; }
    void SetCheckedSysColor(const QColor& value);
    TButtonLayout Layout() const { return m_layout; }
    void SetLayout(TButtonLayout value);
    int Spacing() const { return m_spacing; }
    void SetSpacing(int value);
    bool Checked() const { return m_checked; }
    void SetChecked(bool value);
    bool EnterColored() const { return m_enterColored; }
    void SetEnterColored(bool value);
    QColor CheckedEnterColor() const { return m_checkedEnterColor; }
    void SetCheckedEnterColor(const QColor& value);
    QColor EnterColor() const { return m_enterColor; }
    void SetEnterColor(const QColor& value);
    TImageList* Images() const { return m_images; }
    void SetImages(TImageList* list);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int value);
    bool Hover() const { return m_hover; }
    // Where the icon is drawn; empty when there is none.
    QRect GlyphRect() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // The icon in the look of the enabled state; null when there is none.
    QPixmap CurrentIcon() const;
    QRect IconRect(const QSize& icon) const;
    void ActionChanged();

    QPointer<QAction> m_action;
    QPixmap m_glyph;
    QPixmap m_grayGlyph;
    QColor m_sysColor = Qt::white;
    QColor m_checkedSysColor = Qt::red;
    int m_sysSize = 15;
    TButtonLayout m_layout = TButtonLayout::blGlyphTop;
    int m_spacing = 4;
    bool m_checked = false;
    bool m_enterColored = true;
    QColor m_checkedEnterColor = Qt::black;
    QColor m_enterColor = Qt::black;
    QPointer<TImageList> m_images;
    int m_imageIndex = -1;
    bool m_hover = false;
};
