/*
 * Paints the shell's button pictures with QPainter at the size asked for. Two kinds share the
 * helpers: the title strip signs are thin lines on a clear or hover-filled ground, while play,
 * pause and stop get a coloured disc with a white sign on it. Measures are fractions of a centred
 * square, so a sign scales with the button; only the line width of the strip signs is fixed.
 * DressPlayToggle hands the play and pause pictures to a toggle button.
 */
#include "ShellIcons.h"

#include "BitPanels.h"

#include <QPainter>
#include <QPainterPath>

namespace glimora {

namespace {

QPixmap Blank(QSize size)
{
    // A pixmap made from a size alone holds undefined pixels, so the transparent fill has to come
    // before any painting.
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    return pm;
}

// The drawing square in the middle of the picture: icons keep their proportions on wide buttons.
QRectF Glyph(QSize size, double fraction)
{
    // The shorter side rules: a 40 by 30 button with fraction 0.6 gives a side of 18 at (11, 6).
    const double side = std::min(size.width(), size.height()) * fraction;
    return QRectF((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side);
}

const QColor kHoverGround(255, 255, 255, 40);

// The round buttons of the tool bar: a coloured disc, lighter while hovered; the caller draws the
// white sign inside the returned square.
QRectF RoundGround(QPainter& p, QSize size, const QColor& colour, const QColor& hoverColour, bool hover)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = Glyph(size, 0.6);
    p.setPen(Qt::NoPen);
    p.setBrush(hover ? hoverColour : colour);
    p.drawEllipse(r);
    // The painter is left with a white brush and no pen, and the callers rely on both when they
    // draw their sign.
    p.setBrush(Qt::white);
    return r;
}

}  // namespace

QColor TitleStripColor() { return QColor(43, 46, 54); }

QPixmap CloseGlyph(QSize size, bool hover)
{
    QPixmap pm = Blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (hover)
        p.fillRect(pm.rect(), QColor(232, 17, 35));
    const QRectF r = Glyph(size, 0.36);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
    return pm;
}

QPixmap MinimiseGlyph(QSize size, bool hover)
{
    QPixmap pm = Blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (hover)
        p.fillRect(pm.rect(), kHoverGround);
    const QRectF r = Glyph(size, 0.36);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    return pm;
}

QPixmap PlayGlyph(QSize size, bool hover)
{
    QPixmap pm = Blank(size);
    QPainter p(&pm);
    const QRectF r = RoundGround(p, size, QColor(60, 170, 90), QColor(90, 200, 120), hover);
    QPainterPath tri;
    // The right inset is smaller than the left so that the triangle looks centred: on a disc 100
    // wide it runs from 36 to 74, with its centre of gravity near 49.
    const QRectF t = r.adjusted(r.width() * 0.36, r.height() * 0.28, -r.width() * 0.26, -r.height() * 0.28);
    tri.moveTo(t.topLeft());
    tri.lineTo(t.right(), t.center().y());
    tri.lineTo(t.bottomLeft());
    tri.closeSubpath();
    p.drawPath(tri);
    return pm;
}

QPixmap PauseGlyph(QSize size, bool hover)
{
    QPixmap pm = Blank(size);
    QPainter p(&pm);
    const QRectF r = RoundGround(p, size, QColor(220, 140, 40), QColor(240, 170, 70), hover);
    const double w = r.width() * 0.12, h = r.height() * 0.42;
    const double y = r.center().y() - h / 2;
    // The offsets mirror each other about the centre: on a disc 100 wide the bars cover 30.8 to
    // 42.8 and 57.2 to 69.2.
    p.drawRect(QRectF(r.center().x() - w * 1.6, y, w, h));
    p.drawRect(QRectF(r.center().x() + w * 0.6, y, w, h));
    return pm;
}

QPixmap StopGlyph(QSize size, bool hover)
{
    QPixmap pm = Blank(size);
    QPainter p(&pm);
    const QRectF r = RoundGround(p, size, QColor(200, 60, 60), QColor(230, 90, 90), hover);
    const double side = r.width() * 0.34;
    p.drawRect(QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side));
    return pm;
}

}  // namespace glimora

namespace glimora {

void DressPlayToggle(TBitSpeedpanel& button, QSize size)
{
    button.SetStretch(false);
    button.SetGlyph(PlayGlyph(size, false));
    button.SetFoucsGlyph(PlayGlyph(size, true));
    button.SetUnCheckGlyph(PauseGlyph(size, false));
    button.SetUnCheckFoucsGlyph(PauseGlyph(size, true));
    // Checked stands for the play picture and unchecked for the pause picture, so the toggle
    // starts out offering play.
    button.SetChecked(true);
}

}  // namespace glimora
