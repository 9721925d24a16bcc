#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "../output/PipelineFakes.h"
#include "WhiteBlanceFrm.h"

TEST(WhiteBlanceFrm, ClearAndFillRegions)
{
    RegisteredServices services;
    services.Layout.Doc.GridWidth = 64;
    services.Layout.Doc.GridHeight = 32;
    TBitmap32 balance(10, 10);
    TWhiteBlanceFrm dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("白平衡"));
    EXPECT_EQ(dlg.se1->maximum(), 0);
    EXPECT_EQ(dlg.se3->value(), 200);
    EXPECT_EQ(dlg.se3->maximum(), 2000);
    dlg.SetBitmap(&balance);

    // "清空": white at the canvas size, editors ranged to it.
    dlg.btn2->click();
    ASSERT_EQ(balance.Width(), 64);
    ASSERT_EQ(balance.Height(), 32);
    EXPECT_EQ(balance.Pixel(63, 31), clWhite32);
    EXPECT_EQ(dlg.se1->maximum(), 64);
    EXPECT_EQ(dlg.se2->maximum(), 32);
    EXPECT_EQ(dlg.se3->value(), 64);
    EXPECT_EQ(dlg.se4->value(), 32);
    EXPECT_FALSE(dlg.Picture()->pixmap().isNull());

    // "确定" of the region: R from se5, G from se6, B from se7.
    dlg.se1->setValue(2);
    dlg.se2->setValue(1);
    dlg.se3->setValue(3);
    dlg.se4->setValue(2);
    dlg.se5->setValue(200);
    dlg.se6->setValue(100);
    dlg.se7->setValue(50);
    dlg.btn1->click();
    EXPECT_EQ(balance.Pixel(2, 1), Color32(200, 100, 50));
    EXPECT_EQ(balance.Pixel(4, 2), Color32(200, 100, 50));
    EXPECT_EQ(balance.Pixel(5, 2), clWhite32);
    EXPECT_EQ(balance.Pixel(2, 3), clWhite32);
    EXPECT_EQ(balance.Pixel(1, 1), clWhite32);

    // A region past the edge is clipped; the bottom buttons close with OK and Cancel.
    dlg.FillRegion(QRect(60, 30, 100, 100), 0, 0, 0);
    EXPECT_EQ(balance.Pixel(63, 31), Color32(0, 0, 0));
    dlg.open();
    dlg.btn4->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    dlg.open();
    dlg.btn3->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}
