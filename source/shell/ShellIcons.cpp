/*
 * Paints the button pictures in code: a close cross, a minimise line and round play and pause
 * buttons, each with a normal and a hover look. Each picture starts as a transparent pixmap of the
 * asked size and gets its drawing in a centred square, so nothing is kept between calls.
 */
#include "ShellIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace glimora {

namespace {

QPixmap Blank(QSize size)
{
    QPixmap pm(size);
    // A new pixmap has undefined contents; without the fill, leftovers would show around the
    // glyph.
    pm.fill(Qt::transparent);
    return pm;
}

// The drawing square in the middle of the picture: icons keep their proportions on wide buttons.
QRectF Glyph(QSize size, double fraction)
{
    // The shorter side decides: 46 x 32 with fraction 0.36 gives a square of 11.52 at left 17.24,
    // top 10.24.
    const double side = std::min(size.width(), size.height()) * fraction;
    return QRectF((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side);
}

const QColor kHoverGround(255, 255, 255, 40);

}  // namespace

QColor TitleStripColor() { return QColor(43, 46, 54); }

QPixmap CloseGlyph(QSize size, bool hover)
{
    QPixmap pm = Blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The ground covers the whole picture, so it has to be painted before the strokes.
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
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = Glyph(size, 0.6);
    p.setPen(Qt::NoPen);
    p.setBrush(hover ? QColor(90, 200, 120) : QColor(60, 170, 90));
    p.drawEllipse(r);
    QPainterPath tri;
    // The larger left inset moves the triangle right, since its centre of mass lies a third of the
    // way from the flat side: 0.36 + 0.38 / 3 is about 0.49 of the disc's width.
    const QRectF t = r.adjusted(r.width() * 0.36, r.height() * 0.28, -r.width() * 0.26, -r.height() * 0.28);
    tri.moveTo(t.topLeft());
    tri.lineTo(t.right(), t.center().y());
    tri.lineTo(t.bottomLeft());
    tri.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(tri);
    return pm;
}

QPixmap PauseGlyph(QSize size, bool hover)
{
    QPixmap pm = Blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = Glyph(size, 0.6);
    p.setPen(Qt::NoPen);
    p.setBrush(hover ? QColor(240, 170, 70) : QColor(220, 140, 40));
    p.drawEllipse(r);
    p.setBrush(Qt::white);
    const double w = r.width() * 0.12, h = r.height() * 0.42;
    const double y = r.center().y() - h / 2;
    // The bars span -1.6w to -0.6w and 0.6w to 1.6w about the centre, leaving a gap of 1.2w.
    p.drawRect(QRectF(r.center().x() - w * 1.6, y, w, h));
    p.drawRect(QRectF(r.center().x() + w * 0.6, y, w, h));
    return pm;
}

}  // namespace glimora
