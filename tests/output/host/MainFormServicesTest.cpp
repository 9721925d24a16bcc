/*
 * Exercises the state and file handling that the main form offers to the rest of the program,
 * without a window. A small subclass fills in the overrides and records message boxes in place of
 * showing them. The tests go from default settings, through a newly made form, to a white balance
 * picture saved by one form and loaded by another.
 */
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include "ConvertSerial.h"
#include "MainFormServices.h"
#include "QvThread.h"
#include "TestSupport.h"

namespace {

class MainForm : public TMainFrmServices {
public:
    void AutoCloseMessageBox(const QString& caption, int32_t interval) override
    {
        // Kept in call order, so a test can check what would have been shown and for how long.
        boxes.push_back({caption, interval});
    }
    IPlayForm* PlayForm() override { return nullptr; }
    std::vector<std::pair<QString, int32_t>> boxes;
};

}  // namespace

TEST(MainFormServices, SettingsStartWithTheReaderDefaults)
{
    const TMainFrmSettings s;
    EXPECT_TRUE(s.SendDataed);
    EXPECT_EQ(s.Alder, 300);
    EXPECT_EQ(s.CopyModeScale, 1.0);
    EXPECT_EQ(s.BriBirch, 100);
    EXPECT_EQ(s.COMName, "COM3");
    // Joined into one check: a single flag that starts out true fails it.
    EXPECT_FALSE(s.Screencaptured || s.AllScreencaptured || s.NetOldSended || s.SingleThreaded ||
                 s.schTestPlayed || s.Gammaed || s.Masked || s.WhiteBalanced || s.Expanded);
    EXPECT_EQ(s.packSleepus, 20);
    EXPECT_EQ(s.updateICms, 30);
    EXPECT_EQ(s.UpdateICStartms, 5000);
    EXPECT_EQ(s.ClearRomms, 1500);
}

TEST(MainFormServices, MainFormObjectsStartIdle)
{
    MainForm form;
    ASSERT_NE(form.CommSender(), nullptr);  // the one serial sender, its port closed
    EXPECT_FALSE(form.CommSender()->GetActive());
    EXPECT_EQ(form.CurrentView(), nullptr);
    EXPECT_TRUE(form.WhiteBalanceBitmap().Empty());
    form.AutoCloseMessageBox("信息", 2000);
    ASSERT_EQ(form.boxes.size(), 1u);
    EXPECT_EQ(form.boxes[0].second, 2000);
}

TEST(MainFormServices, WhiteBalanceFileIsNamedBesideTheProgramAndRoundTrips)
{
    TempHome home;
    MainForm form;
    form.SaveWhiteBalanceFile();  // off and no file: nothing named, nothing written
    EXPECT_TRUE(form.Settings().WhiteBalanceFile.isEmpty());

    form.Settings().WhiteBalanced = true;
    // Saving needs the feature switched on and a picture to write; the file name is still empty at
    // this point and is filled in by the save.
    form.WhiteBalanceBitmap().SetSize(3, 2);
    form.WhiteBalanceBitmap().Clear(Color32(10, 20, 30));
    form.SaveWhiteBalanceFile();
    EXPECT_EQ(QFileInfo(form.Settings().WhiteBalanceFile).fileName(), "White.bmp");
    ASSERT_TRUE(QFileInfo::exists(home.File("White.bmp")));

    // A second form shares no bitmap with the first, so its pixels can only have come from the
    // file.
    MainForm again;
    again.Settings().WhiteBalanceFile = home.File("White.bmp");
    ASSERT_TRUE(again.LoadWhiteBalanceBitmap());
    EXPECT_EQ(again.WhiteBalanceBitmap().Width(), 3);
    // Column 2, row 1 is the last pixel of the 3 x 2 picture.
    EXPECT_EQ(again.WhiteBalanceBitmap().Pixel(2, 1), Color32(10, 20, 30));

    // A missing mask leaves the feature without data; a damaged one is refused.
    again.Settings().MaskFile = home.File("none.png");
    EXPECT_TRUE(again.LoadMaskBitmap());
    EXPECT_TRUE(again.MaskBitmap().Empty());
    QFile bad(home.File("bad.png"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    // Closing flushes the bytes to disk before the loader opens the file.
    bad.close();
    again.Settings().MaskFile = bad.fileName();
    EXPECT_FALSE(again.LoadMaskBitmap());
    EXPECT_TRUE(again.MaskBitmap().Empty());
}
