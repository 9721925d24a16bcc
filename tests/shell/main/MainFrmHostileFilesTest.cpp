#include <gtest/gtest.h>

#include "MainFrmTestUtil.h"

namespace {

using mainfrmtest::TMainFrmFixture;

class MainFrmHostileFiles : public TMainFrmFixture {};

// The user picks a mask file that is an 88-byte 1-bit BMP claiming rows of 4,194,310 pixels: no
// mask is taken (a mask is the canvas's size, never more than a screen), and a real mask picked
// afterwards is.
TEST_F(MainFrmHostileFiles, AMaskClaimingMoreThanAScreenIsNotTaken)
{
    TMainFrm form;
    form.SaveOnClose = false;
    const QString hostile = home.File("mask/wide.bmp");
    mainfrmtest::WriteFile(hostile, OneBitBmp(4194310, 6, QByteArray(26, '\xAA')));
    ASSERT_EQ(QFileInfo(hostile).size(), 88);
    form.SetMaskFile(hostile);
    EXPECT_TRUE(form.MaskBitmap().Empty());

    const QString good = home.File("mask/good.bmp");
    mainfrmtest::WriteFile(good, OneBitBmp(8, 2, QByteArray::fromHex("0F0000000F000000")));
    form.SetMaskFile(good);
    EXPECT_EQ(form.MaskBitmap().Width(), 8);
    EXPECT_EQ(form.MaskBitmap().Height(), 2);
    form.close();
}

}  // namespace
