/*
 * Draws the picture buttons and routes their mouse input. A left-button release on a panel, or on
 * a child hooked by InitEvent, ends in Click, which runs the handler and then emits the signal.
 * Enter and leave go through replaceable handlers, which the picture panels set in their
 * constructors to switch their hover flag. Setters store a value and request a redraw, and the
 * paint methods pick picture and colours afresh from the hover, checked and enabled state. Panels
 * sharing an icon list redraw when it signals a change.
 */
#include "BitPanels.h"

#include <QAction>
#include <QBitmap>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

// --- TImageList ----------------------------------------------------------------------------------

int TImageList::Add(const QPixmap& icon)
{
    // Icons are appended or replaced but not removed, so a returned index stays valid for the life
    // of the list.
    m_icons.push_back(icon);
    emit Changed();
    return Count() - 1;
}

void TImageList::Replace(int index, const QPixmap& icon)
{
    // An index outside the list changes nothing and sends no signal, so no panel repaints.
    if (index < 0 || index >= Count())
        return;
    m_icons[static_cast<size_t>(index)] = icon;
    emit Changed();
}

QPixmap TImageList::Icon(int index) const
{
    // A null pixmap stands for an index out of range, and CurrentIcon passes it on as "no icon".
    return index >= 0 && index < Count() ? m_icons[static_cast<size_t>(index)] : QPixmap();
}

// --- TCustomPanel --------------------------------------------------------------------------------

TCustomPanel::TCustomPanel(QWidget* parent) : QWidget(parent), m_color(palette().color(QPalette::Window))
{
    // Makes Qt repaint the panel when the mouse enters or leaves it.
    setAttribute(Qt::WA_Hover);
}

void TCustomPanel::SetCaption(const QString& value)
{
    if (value == m_caption)
        return;
    m_caption = value;
    update();
}

void TCustomPanel::SetShowCaption(bool value)
{
    if (value == m_showCaption)
        return;
    m_showCaption = value;
    update();
}

void TCustomPanel::SetColor(const QColor& value)
{
    if (value == m_color)
        return;
    m_color = value;
    update();
}

void TCustomPanel::SetAlignment(Qt::Alignment value)
{
    if (value == m_alignment)
        return;
    m_alignment = value;
    update();
}

void TCustomPanel::InitEvent()
{
    // The search is recursive, so nested widgets are hooked too, but widgets added later are not:
    // call this after the children exist. The filter reads the handlers when an event arrives, so
    // handlers replaced afterwards still take effect on the children.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
        child->setAttribute(Qt::WA_Hover);
    }
}

bool TCustomPanel::eventFilter(QObject* watched, QEvent* e)
{
    // The panel's own events go through its event overrides; leaving them out here keeps a handler
    // from running twice.
    if (watched != this && watched->isWidgetType()) {
        switch (e->type()) {
        case QEvent::Enter:
            if (OnMouseEnter)
                OnMouseEnter();
            break;
        case QEvent::Leave:
            if (OnMouseLeave)
                OnMouseLeave();
            break;
        case QEvent::MouseButtonRelease:
            // Taken here: the child would otherwise pass the release on to the panel as well.
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                Click();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TCustomPanel::enterEvent(QEnterEvent* e)
{
    if (OnMouseEnter)
        OnMouseEnter();
    QWidget::enterEvent(e);
}

void TCustomPanel::leaveEvent(QEvent* e)
{
    if (OnMouseLeave)
        OnMouseLeave();
    QWidget::leaveEvent(e);
}

void TCustomPanel::mouseReleaseEvent(QMouseEvent* e)
{
    // Qt keeps sending mouse events to the pressed widget until release, so dragging off the panel
    // before letting go arrives here and is not a click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Click();
    QWidget::mouseReleaseEvent(e);
}

void TCustomPanel::Click()
{
    // The handler runs before directly connected slots; in TBitCaptionpanel it therefore precedes
    // the trigger of the action.
    if (OnClick)
        OnClick();
    emit Clicked();
}

namespace {

// Draws one-pixel rings from the outside in and shrinks r past them, so the caller goes on with
// the area inside. With width 2, a 100x30 rectangle at (0,0) comes back as 96x26 at (2,2).
void DrawBevel(QPainter& p, QRect& r, TPanelBevel bevel, int width)
{
    if (bevel == TPanelBevel::None || width <= 0)
        return;
    const QColor light = Qt::white;
    const QColor dark(160, 160, 160);
    const QColor topLeft = bevel == TPanelBevel::Raised ? light : dark;
    const QColor bottomRight = bevel == TPanelBevel::Raised ? dark : light;
    for (int i = 0; i < width; ++i) {
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        // Drawn after the top and left lines, so the two corners that both pairs share take this
        // colour.
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        r.adjust(1, 1, -1, -1);
    }
}

}  // namespace

// Works inwards, with r shrinking at each step: outer bevel, border, inner bevel, fill. On a
// 100x30 panel with the default one-pixel outer bevel and a border of 3, the inner bevel starts on
// a 92x22 rectangle.
void TCustomPanel::PaintPlainPanel(QPainter& p)
{
    QRect r = rect();
    DrawBevel(p, r, BevelOuter, BevelWidth);
    if (BorderWidth > 0) {
        // Fills before shrinking, so the border band gets the panel's colour; the inner bevel and
        // the last fill then cover the middle.
        p.fillRect(r, m_color);
        r.adjust(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth);
    }
    DrawBevel(p, r, BevelInner, BevelWidth);
    p.fillRect(r, m_color);
}

void TCustomPanel::DrawCaption(QPainter& p, const QRect& r)
{
    p.setPen(palette().color(QPalette::WindowText));
    p.setBrush(Qt::NoBrush);
    p.setFont(font());
    p.drawText(r, static_cast<int>(m_alignment) | Qt::TextSingleLine | Qt::TextExpandTabs, m_caption);
}

// --- TBitpanel -----------------------------------------------------------------------------------

TBitpanel::TBitpanel(QWidget* parent) : TCustomPanel(parent)
{
    // A form that replaces these handlers turns off the automatic hover picture, unless its own
    // handlers call SetHover.
    OnMouseEnter = [this] { SetHover(true); };
    OnMouseLeave = [this] { SetHover(false); };
}

QPixmap TBitpanel::MakeTransparent(const QPixmap& picture)
{
    // Null pictures leave here, so the pixel read below has an image to read from.
    if (picture.isNull() || picture.hasAlphaChannel())
        return picture;
    const QImage image = picture.toImage();
    const QColor key = image.pixelColor(0, image.height() - 1);
    QPixmap result = picture;
    // Pixels must match the key exactly; a slightly different shade along an edge stays opaque.
    result.setMask(picture.createMaskFromColor(key, Qt::MaskInColor));
    return result;
}

void TBitpanel::SetGlyph(const QPixmap& value)
{
    m_glyph = MakeTransparent(value);
    repaint();
}

void TBitpanel::SetFoucsGlyph(const QPixmap& value)
{
    // Stored as given, without the colour key that SetGlyph applies, so transparency has to come
    // from the picture itself.
    m_focusGlyph = value;
    repaint();
}

void TBitpanel::SetBitGlyph(const QPixmap& value)
{
    m_bitGlyph = value;
    repaint();
}

void TBitpanel::SetStretch(bool value)
{
    if (value == m_stretch)
        return;
    m_stretch = value;
    repaint();
}

void TBitpanel::SetHover(bool value)
{
    if (value == m_hover)
        return;
    m_hover = value;
    // repaint() draws before it returns, so the new look appears even if the caller then keeps the
    // event loop busy.
    repaint();
}

// Stretching fills the panel without keeping the picture's proportions. Otherwise the picture is
// centred at its own size, and a larger one is cropped evenly: 40 pixels wide on a 30-pixel panel
// starts at x = -5.
void TBitpanel::DrawPicture(QPainter& p, const QPixmap& picture)
{
    if (m_stretch)
        p.drawPixmap(rect(), picture);
    else
        p.drawPixmap((width() - picture.width()) / 2, (height() - picture.height()) / 2, picture);
}

// Centres small picture and caption as one block with a gap of 6, given the default centred
// alignment. On a panel 100 wide with a 16-pixel picture and 40 pixels of text, the picture starts
// at (100-40-16-6)/2 = 19 and ends at 35. The caption area starts at 22 and is 78 wide, which puts
// the text at 41.
void TBitpanel::DrawOverlay(QPainter& p)
{
    if (!m_bitGlyph.isNull()) {
        const int w = m_bitGlyph.width(), h = m_bitGlyph.height();
        if (HasCaptionText()) {
            const int textWidth = fontMetrics().horizontalAdvance(Caption());
            p.drawPixmap((width() - textWidth - w - 6) / 2, (height() - h) / 2, m_bitGlyph);
            DrawCaption(p, QRect(w + 6, 0, width() - (w + 6), height()));
        } else {
            p.drawPixmap((width() - w) / 2, (height() - h) / 2, m_bitGlyph);
        }
    } else if (HasCaptionText()) {
        DrawCaption(p, rect());
    }
}

void TBitpanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The hover picture needs a normal picture beside it: without m_glyph the plain panel is drawn
    // even while hovered.
    if (!m_glyph.isNull())
        DrawPicture(p, m_hover && !m_focusGlyph.isNull() ? m_focusGlyph : m_glyph);
    else
        PaintPlainPanel(p);
    DrawOverlay(p);
}

// --- TBitSpeedpanel ------------------------------------------------------------------------------

TBitSpeedpanel::TBitSpeedpanel(QWidget* parent) : TBitpanel(parent) {}

void TBitSpeedpanel::SetUnCheckGlyph(const QPixmap& value)
{
    m_unCheckGlyph = MakeTransparent(value);
    repaint();
}

void TBitSpeedpanel::SetUnCheckFoucsGlyph(const QPixmap& value)
{
    m_unCheckFocusGlyph = MakeTransparent(value);
    repaint();
}

void TBitSpeedpanel::SetChecked(bool value)
{
    if (value == m_checked)
        return;
    m_checked = value;
    repaint();
}

void TBitSpeedpanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The checked state uses the inherited pair of pictures and the unchecked state its own. There
    // is no fallback between the pairs: a missing base picture gives the plain panel, a missing
    // hover picture the base of the same state.
    const QPixmap& base = m_checked ? Glyph() : m_unCheckGlyph;
    if (base.isNull()) {
        PaintPlainPanel(p);
    } else {
        const QPixmap& hover = m_checked ? FoucsGlyph() : m_unCheckFocusGlyph;
        DrawPicture(p, Hover() && !hover.isNull() ? hover : base);
    }
    DrawOverlay(p);
}

// --- TBitCaptionpanel ----------------------------------------------------------------------------

TBitCaptionpanel::TBitCaptionpanel(QWidget* parent) : TCustomPanel(parent)
{
    OnMouseEnter = [this] {
        if (!m_enterColored)
            return;
        m_hover = true;
        repaint();
    };
    OnMouseLeave = [this] {
        if (!m_enterColored)
            return;
        m_hover = false;
        update();
    };
    // Triggering a checkable action toggles it, and its changed signal then brings the new state
    // back through ActionChanged.
    connect(this, &TCustomPanel::Clicked, this, [this] {
        if (m_action)
            m_action->trigger();
    });
}

void TBitCaptionpanel::SetAction(QAction* action)
{
    if (m_action == action)
        return;
    // Without this, later changes of the old action would still call ActionChanged here.
    if (m_action)
        disconnect(m_action, nullptr, this, nullptr);
    m_action = action;
    if (m_action) {
        // The signal reports later changes only, so the direct call below copies the present
        // state. Passing null leaves the caption and states last copied.
        connect(m_action, &QAction::changed, this, &TBitCaptionpanel::ActionChanged);
        ActionChanged();
    }
}

void TBitCaptionpanel::ActionChanged()
{
    if (!m_action)
        return;
    SetCaption(m_action->text());
    setEnabled(m_action->isEnabled());
    SetChecked(m_action->isChecked());
}

void TBitCaptionpanel::SetGlyph(const QPixmap& value)
{
    m_glyph = value;
    update();
}

void TBitCaptionpanel::SetGrayGlyph(const QPixmap& value)
{
    m_grayGlyph = value;
    update();
}

void TBitCaptionpanel::SetSysColor(const QColor& value)
{
    m_sysColor = value;
    repaint();
}

void TBitCaptionpanel::SetSysSize(int value)
{
    m_sysSize = value;
    repaint();
}

void TBitCaptionpanel::SetCheckedSysColor(const QColor& value)
{
    m_checkedSysColor = value;
    repaint();
}

void TBitCaptionpanel::SetLayout(TButtonLayout value)
{
    if (value == m_layout)
        return;
    m_layout = value;
    update();
}

void TBitCaptionpanel::SetSpacing(int value)
{
    if (value == m_spacing)
        return;
    m_spacing = value;
    update();
}

void TBitCaptionpanel::SetChecked(bool value)
{
    if (value == m_checked)
        return;
    m_checked = value;
    update();
}

void TBitCaptionpanel::SetEnterColored(bool value)
{
    if (value == m_enterColored)
        return;
    m_enterColored = value;
    update();
}

void TBitCaptionpanel::SetCheckedEnterColor(const QColor& value)
{
    if (value == m_checkedEnterColor)
        return;
    m_checkedEnterColor = value;
    update();
}

void TBitCaptionpanel::SetEnterColor(const QColor& value)
{
    if (value == m_enterColor)
        return;
    m_enterColor = value;
    update();
}

void TBitCaptionpanel::SetImages(TImageList* list)
{
    if (m_images == list)
        return;
    // Drops both connections to the old list, so its changes no longer repaint this panel.
    if (m_images)
        disconnect(m_images, nullptr, this, nullptr);
    m_images = list;
    if (m_images) {
        connect(m_images, &TImageList::Changed, this, qOverload<>(&QWidget::update));
        // The list is not owned and may be destroyed first. m_images is null by the time the
        // queued repaint runs, and CurrentIcon then falls back to the panel's own glyphs.
        connect(m_images, &QObject::destroyed, this, qOverload<>(&QWidget::update));
    }
    repaint();
}

void TBitCaptionpanel::SetImageIndex(int value)
{
    if (value == m_imageIndex)
        return;
    m_imageIndex = value;
    update();
}

void TBitCaptionpanel::changeEvent(QEvent* e)
{
    // The icon depends on the enabled state, which also changes through a parent without passing
    // any setter of this class.
    if (e->type() == QEvent::EnabledChange)
        repaint();
    TCustomPanel::changeEvent(e);
}

// The image list takes precedence once an index is set, even if it yields a null icon; the glyphs
// are not tried then. A disabled panel gets a greyed icon from the style when using the list,
// otherwise the grey glyph if there is one, else the normal glyph.
QPixmap TBitCaptionpanel::CurrentIcon() const
{
    if (m_images && m_imageIndex >= 0) {
        QPixmap icon = m_images->Icon(m_imageIndex);
        if (!icon.isNull() && !isEnabled()) {
            QStyleOption opt;
            opt.initFrom(this);
            icon = style()->generatedIconPixmap(QIcon::Disabled, icon, &opt);
        }
        return icon;
    }
    if (!isEnabled() && !m_grayGlyph.isNull())
        return m_grayGlyph;
    return m_glyph;
}

QRect TBitCaptionpanel::IconRect(const QSize& icon) const
{
    const int w = icon.width(), h = icon.height();
    if (!HasCaptionText())
        return QRect((width() - w) / 2, (height() - h) / 2, w, h);
    const QFontMetrics fm = fontMetrics();
    switch (m_layout) {
    case TButtonLayout::blGlyphLeft:
    case TButtonLayout::blGlyphRight:
        return QRect((width() - fm.horizontalAdvance(Caption()) - w - m_spacing) / 2, (height() - h) / 2, w, h);
    case TButtonLayout::blGlyphTop:
        // Icon, spacing and one text line are centred as a block. With height 60, icon 32, font
        // height 16 and spacing 4, the icon's top is (60-32-16-4)/2 = 4.
        return QRect((width() - w) / 2, (height() - h - fm.height() - m_spacing) / 2, w, h);
    case TButtonLayout::blGlyphBottom:
        // The mirror of glyph-top: the caption above, the icon below it.
        return QRect((width() - w) / 2, (height() - h - fm.height() - m_spacing) / 2 + fm.height() + m_spacing, w, h);
    }
    return {};
}

QRect TBitCaptionpanel::GlyphRect() const
{
    // Uses the same icon and placement as paintEvent, so the result matches what is drawn.
    const QPixmap icon = CurrentIcon();
    return icon.isNull() ? QRect() : IconRect(icon.size());
}

void TBitCaptionpanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPixmap icon = CurrentIcon();
    // Without an icon the hover and checked colours are not painted, just the caption.
    if (icon.isNull()) {
        if (HasCaptionText())
            DrawCaption(p, rect());
        return;
    }
    const QRect at = IconRect(icon.size());
    if (!HasCaptionText()) {
        if (m_hover)
            p.fillRect(rect(), m_enterColor);
        p.drawPixmap(at.topLeft(), icon);
        return;
    }
    // Checked takes precedence over hover, with a separate colour for both at once. The fill comes
    // before icon and caption, which would otherwise be hidden.
    if (m_checked)
        p.fillRect(rect(), m_hover ? m_checkedEnterColor : m_checkedSysColor);
    else if (m_hover)
        p.fillRect(rect(), m_enterColor);

    p.drawPixmap(at.topLeft(), icon);
    QRect textRect = rect();
    switch (m_layout) {
    case TButtonLayout::blGlyphLeft:
    // setLeft keeps the right edge. With width 120, icon 16, text 60 and spacing 4, the icon spans
    // 20 to 36; the text area starts at 20, so centred text begins at 40, one spacing after the
    // icon.
    case TButtonLayout::blGlyphRight: textRect.setLeft(at.width() + m_spacing); break;
    // bottom() is the last row inside the icon, hence the + 1.
    case TButtonLayout::blGlyphTop: textRect.setTop(at.bottom() + 1 + m_spacing); break;
    case TButtonLayout::blGlyphBottom:
        // A strip one text line high, ending one spacing above the icon.
        textRect = QRect(0, at.top() - m_spacing - fontMetrics().height(), width(), fontMetrics().height());
        break;
    }
    DrawCaption(p, textRect);
}
