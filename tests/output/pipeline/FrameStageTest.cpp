#include <gtest/gtest.h>

#include "FrameStage.h"
#include "MainFormServices.h"

// The conversion thread balances with the snapshot of the last Refresh: an edit of the bitmap or
// of the setting in between counts only from the next one.
TEST(FrameStage, BalanceUsesTheSnapshotOfTheLastRefresh)
{
    TMainFrmSettings settings;
    TBitmap32 balance(2, 1), mask;
    balance.Clear(Color32(255, 0, 255));  // green off
    TFrameStage stage(settings, balance, mask);
    auto balanced = [&] {
        TBitmap32 canvas(2, 1);
        canvas.Clear(Color32(200, 200, 200));
        stage.Balance(canvas);
        return canvas.Pixel(1, 0);
    };
    stage.Refresh();
    EXPECT_EQ(balanced(), Color32(200, 200, 200));  // balancing off
    settings.WhiteBalanced = true;
    EXPECT_EQ(balanced(), Color32(200, 200, 200));
    stage.Refresh();
    EXPECT_EQ(balanced(), Color32(200, 0, 200));
    balance.Clear(Color32(0, 255, 255));  // red off instead
    EXPECT_EQ(balanced(), Color32(200, 0, 200));
    stage.Refresh();
    EXPECT_EQ(balanced(), Color32(0, 200, 200));
    settings.WhiteBalanced = false;
    stage.Refresh();
    EXPECT_EQ(balanced(), Color32(200, 200, 200));
}
