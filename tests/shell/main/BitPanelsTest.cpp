/*
 * Renders the picture panels off screen and tells their state (hovered, checked, disabled) by the
 * colour of single pixels. Solid() makes one-colour pictures and Centre() reads back the middle
 * pixel; a test changes one property, reads again and goes on with the same panel, so an
 * expectation rests on all the setters called before it. The later tests also send events: to a
 * label that must act for its parent panel, and to the dialog's top strip, which must move the
 * whole window.
 */
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "BitPanels.h"
#include "CustomDlg.h"
#include "ShellTestUtil.h"

namespace {

// The magenta corner pixel stays clear of the middle that Centre() reads, even when the picture is
// stretched.
QPixmap Solid(QColor color, QSize size = QSize(8, 8))
{
    // Opaque, with the key colour in the bottom-left corner as button pictures have it.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    image.setPixelColor(0, size.height() - 1, Qt::magenta);
    return QPixmap::fromImage(image);
}

QColor Centre(QWidget& w)
{
    // grab() renders the widget without it being shown. A 40 by 20 panel is read at (20, 10).
    const QImage image = w.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

}  // namespace

TEST(BitPanels, BitpanelPicksItsPicture)
{
    TBitpanel panel;
    panel.resize(40, 20);
    panel.SetColor(QColor(10, 20, 30));
    EXPECT_EQ(Centre(panel), QColor(10, 20, 30)) << "without Glyph: a plain panel";

    panel.SetGlyph(Solid(Qt::red));
    EXPECT_EQ(Centre(panel), QColor(Qt::red)) << "stretched over the panel";
    panel.SetHover(true);
    EXPECT_EQ(Centre(panel), QColor(Qt::red)) << "no FoucsGlyph: hover changes nothing";
    panel.SetFoucsGlyph(Solid(Qt::blue));
    EXPECT_EQ(Centre(panel), QColor(Qt::blue));
    panel.SetHover(false);
    EXPECT_EQ(Centre(panel), QColor(Qt::red));

    // Not stretched: centred at ((W - w) div 2, (H - h) div 2), the rest a plain ground.
    panel.SetStretch(false);
    // An 8 by 8 picture in a 40 by 20 panel starts at ((40 - 8) / 2, (20 - 8) / 2) = (16, 6) and
    // ends at (23, 13). The four pixels read lie just inside and just outside its top-left and
    // bottom-right corners, away from the key colour at the bottom left.
    const QImage image = panel.grab().toImage();
    EXPECT_EQ(image.pixelColor(16, 6), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(23, 13), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(24, 14), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(15, 5), QColor(Qt::red));
}

TEST(BitPanels, PicturesWithoutAlphaLoseTheirKeyColour)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    image.setPixelColor(1, 1, Qt::green);
    // The key pixel (0, 3) must come out with alpha 0. Comparing colours compares alpha too, so
    // the green pixel has to stay fully opaque.
    const QImage result = TBitpanel::MakeTransparent(QPixmap::fromImage(image)).toImage();
    EXPECT_EQ(result.pixelColor(0, 3).alpha(), 0);
    EXPECT_EQ(result.pixelColor(1, 1), QColor(Qt::green));
}

TEST(BitPanels, SpeedpanelUncheckedWithoutItsPictureIsPlain)
{
    TBitSpeedpanel panel;
    panel.resize(20, 20);
    panel.SetColor(QColor(1, 2, 3));
    panel.SetGlyph(Solid(Qt::red));
    EXPECT_EQ(Centre(panel), QColor(Qt::red));
    // Unchecked does not fall back to Glyph: without UnCheckGlyph the panel shows its plain
    // colour.
    panel.SetChecked(false);
    EXPECT_EQ(Centre(panel), QColor(1, 2, 3));
    panel.SetUnCheckGlyph(Solid(Qt::green));
    panel.SetUnCheckFoucsGlyph(Solid(Qt::yellow));
    EXPECT_EQ(Centre(panel), QColor(Qt::green));
    panel.SetHover(true);
    EXPECT_EQ(Centre(panel), QColor(Qt::yellow));
    // Hover is still on from the step before, so this reads the state both checked and hovered.
    panel.SetChecked(true);
    EXPECT_EQ(Centre(panel), QColor(Qt::red)) << "checked without FoucsGlyph";
}

TEST(BitPanels, CaptionpanelBackgrounds)
{
    struct Case {
        bool enterColored, checked, hover;
        QColor expected;  // at the top-left corner, away from icon and caption
    };
    const QColor none(200, 200, 200);  // the parent ground the panel leaves unpainted
    // With enterColored off hover changes nothing: an unchecked panel stays unpainted and a
    // checked one keeps red, although a checked enter colour is set. The test sets no red itself,
    // so that is the panel's own default.
    const Case cases[] = {
        {true, false, false, none},
        {true, false, true, QColor(Qt::green)},
        {true, true, false, QColor(Qt::red)},
        {true, true, true, QColor(Qt::blue)},
        {false, false, true, none},
        {false, true, true, QColor(Qt::red)},
    };
    for (const Case& c : cases) {
        // The host fills itself with a known colour, so a panel that paints no ground shows
        // exactly that colour. It also owns the panel and deletes it at the end of each round.
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette pal = host.palette();
        pal.setColor(QPalette::Window, none);
        host.setPalette(pal);
        host.resize(60, 60);
        auto* panel = new TBitCaptionpanel(&host);
        panel->resize(60, 60);
        panel->SetCaption("播放");
        panel->SetGlyph(Solid(Qt::white, QSize(16, 16)));
        panel->SetEnterColor(Qt::green);
        panel->SetCheckedEnterColor(Qt::blue);
        panel->SetEnterColored(c.enterColored);
        panel->SetChecked(c.checked);
        if (c.hover)
            panel->OnMouseEnter();
        EXPECT_EQ(host.grab().toImage().pixelColor(1, 1), c.expected)
            << c.enterColored << c.checked << c.hover;
        const QImage before = host.grab().toImage();
        panel->SetSysColor(Qt::yellow);
        panel->SetSysSize(40);
        EXPECT_EQ(host.grab().toImage(), before) << "SysColor and SysSize are stored only";
    }
}

TEST(BitPanels, CaptionpanelDisabledUsesGrayGlyphAndActionDrivesIt)
{
    TBitCaptionpanel panel;
    panel.resize(40, 40);
    panel.SetGlyph(Solid(Qt::red, QSize(10, 10)));
    panel.SetGrayGlyph(Solid(Qt::gray, QSize(10, 10)));
    EXPECT_EQ(Centre(panel), QColor(Qt::red)) << "no caption: the icon centred";
    QAction action("打开");
    action.setCheckable(true);
    action.setChecked(true);
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
    // The panel takes caption and checked state at once and follows later changes, so disabling
    // the action disables the panel.
    panel.SetAction(&action);
    EXPECT_EQ(panel.Caption(), "打开");
    EXPECT_TRUE(panel.Checked());
    action.setEnabled(false);
    EXPECT_FALSE(panel.isEnabled());
    // The caption came from the action; without it the icon is centred again, where Centre()
    // reads.
    panel.SetCaption(QString());
    EXPECT_EQ(Centre(panel), QColor(Qt::gray));
    // A disabled widget handles no mouse events, so the action is enabled before the click.
    action.setEnabled(true);
    shelltest::Click(&panel);
    EXPECT_EQ(triggered, 1);
}

TEST(BitPanels, ChildrenActLikeThePanel)
{
    TBitpanel panel;
    panel.resize(60, 30);
    auto* label = new QLabel("x", &panel);
    label->setGeometry(5, 5, 20, 20);
    int clicks = 0;
    panel.OnClick = [&] { ++clicks; };
    // Called once the label is a child, so that the label's click and enter events reach the
    // panel.
    panel.InitEvent();
    shelltest::Click(label);
    EXPECT_EQ(clicks, 1);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(label, &enter);
    EXPECT_TRUE(panel.Hover());
}

TEST(CustomDlg, EscCloseButtonAndStripDrag)
{
    TCustomDlgFrm dlg;
    EXPECT_EQ(dlg.size(), QSize(580, 378));
    EXPECT_EQ(dlg.pnl1->height(), 33);
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);

    dlg.show();
    shelltest::Key(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());

    dlg.show();
    shelltest::Click(dlg.btpnl14);
    EXPECT_FALSE(dlg.isVisible());

    dlg.show();
    dlg.move(100, 100);
    const QPoint start = dlg.pos();
    const QPoint press(200, 10);
    QMouseEvent down(QEvent::MouseButtonPress, press, dlg.pnl1->mapToGlobal(press), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.pnl1, &down);
    const QPoint to = press + QPoint(30, 40);
    QMouseEvent move(QEvent::MouseMove, to, dlg.pnl1->mapToGlobal(press) + QPoint(30, 40), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.pnl1, &move);
    // The strip has moved with the window by now, so this global point is (60, 80) from the press.
    // The position expected below therefore also requires that the release moves nothing.
    QMouseEvent up(QEvent::MouseButtonRelease, to, dlg.pnl1->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.pnl1, &up);
    EXPECT_EQ(dlg.pos(), start + QPoint(30, 40));
    EXPECT_TRUE(dlg.isVisible()) << "a drag does not close";
}
