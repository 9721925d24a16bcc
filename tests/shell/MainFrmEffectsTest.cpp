// The main form's effect settings act on the effects at once and at start-up; stored areas that
// claim more than the value holds are refused; the distance sensors fall back to their own areas.
#include <QFile>
#include <gtest/gtest.h>

#include "../output/PipelineFakes.h"
#include "BlueToothUnit.h"
#include "IniFiles.h"
#include "Line.h"
#include "MainFrm.h"
#include "MainFrmTestUtil.h"
#include "SensorPoll.h"
#include "UltrasonicUnit.h"

namespace {

using namespace mainfrmtest;

class MainFrmEffectsTest : public TMainFrmFixture {};

TEST_F(MainFrmEffectsTest, StoredSettingsReachTheEffectsAtStartAndOnEveryChange)
{
    // The colour is stored as a signed number: -16776961 has the bits 0xFF0000FF, which is what
    // Color must return.
    WriteIni("[Main]\nBlueToothColor=-16776961\nBlueToothLevel=16\nBlueToothCount=3\nBlueToothSendCount=7\n");
    TMainFrm form;
    form.SaveOnClose = false;
    EXPECT_EQ(form.BlueTooth().Color(), 0xFF0000FFu);
    EXPECT_EQ(form.BlueTooth().FadeStep(), 16);
    EXPECT_EQ(form.BlueTooth().HoldFrames(), 3);
    EXPECT_EQ(form.BlueToothQuery().Period(), 7);
    EXPECT_FALSE(form.BlueTooth().ClipMode());
    EXPECT_FALSE(form.LevelSensor().PollTimer().isActive());

    form.SetBlueToothColor(0xFF00FF00);
    // The expected fade steps fit 256 divided by the level: 16 gives 16 above, and 64 gives 4
    // here.
    form.SetBlueToothLevel(64);
    // The two setters treat values below one differently: a negative hold count is expected to
    // become 1, while a send count of 0 must leave the 7 from the settings in force.
    form.SetBlueToothCount(-5);
    form.SetBlueToothSendCount(0);
    EXPECT_EQ(form.BlueTooth().Color(), 0xFF00FF00u);
    EXPECT_EQ(form.BlueTooth().FadeStep(), 4);
    EXPECT_EQ(form.BlueTooth().HoldFrames(), 1);
    EXPECT_EQ(form.BlueToothQuery().Period(), 7) << "0 leaves the period";

    const QString clip = home.File("clips/a.avi");
    // The content is no video, so clip mode is expected to follow from the file name without
    // anything having been decoded.
    WriteFile(clip, "no video");
    form.SetBlueToothFileName(clip);
    EXPECT_TRUE(form.BlueTooth().ClipMode());
    form.SetBlueToothFileName(QString());
    EXPECT_FALSE(form.BlueTooth().ClipMode());

    // The level sensor's poll runs exactly while the switch is on; the port name comes along.
    form.State().MainSettings.SensorCom = home.File("ttyNone");
    // The port name is put into the settings before the switch goes on, since the sensor is
    // expected to have taken it over by the time polling runs.
    form.SetSensored(true);
    EXPECT_TRUE(form.LevelSensor().PollTimer().isActive());
    EXPECT_EQ(form.LevelSensor().Sensor().PortName(), home.File("ttyNone"));
    // Closing has to stop the timer without going through the stored switch, otherwise the next
    // start would find the sensor turned off.
    form.close();
    EXPECT_FALSE(form.LevelSensor().PollTimer().isActive());
    EXPECT_TRUE(form.State().MainSettings.Sensored) << "closing keeps the switch";
}

TEST_F(MainFrmEffectsTest, DrawBlueToothDrawsTheLitCellsOnceAControllerAddressIsSet)
{
    TMainFrm form;
    form.SaveOnClose = false;
    AddMaster(*glimora::CreateLineFrameOnce().FDocument, 9, 2, 1024, 40, 64);
    form.BlueTooth().SetControllers(0xC0A80164, 1);
    form.BlueTooth().SetTriggers(0xC0A80164, {0x00F0, 0, 0, 0});
    TBitmap32 bitmap(64, 4);
    bitmap.Clear(0xFF000000);
    // Controllers and triggers are already in place for this first draw, so the missing address is
    // the one thing that can keep the bitmap black.
    form.DrawBlueTooth(bitmap);
    EXPECT_EQ(bitmap.Pixel(0, 0), 0xFF000000u) << "no address in section Newsculpt";
    form.State().SettingsFile->WriteString(QStringLiteral("Newsculpt"), QStringLiteral("IP"), QStringLiteral("192.168.1.100"));
    form.DrawBlueTooth(bitmap);
    // 254 rather than 255 in each byte, alpha included, which fits 255 * 255 / 256 rounded down.
    EXPECT_EQ(bitmap.Pixel(0, 0), 0xFEFEFEFEu) << "white at level 255";
    // Column 39 is the last of the 40 columns given to AddMaster, so both ends of the row are
    // checked.
    EXPECT_EQ(bitmap.Pixel(39, 0), 0xFEFEFEFEu);
    EXPECT_EQ(bitmap.Pixel(0, 1), 0xFF000000u) << "port 1 is group 1";
}

TEST_F(MainFrmEffectsTest, UltrasonicAreasAreReadOnlyAsFarAsTheValueHoldsThem)
{
    // A value is a little-endian 32-bit count followed by 16 bytes for each area. The long values
    // hold 20 bytes, enough for one area; a count of 2 would need 36. FFFFFF7F reads as
    // 2147483647, whose byte size doesn't fit 32 bits, and FFFFFFFF reads as -1. A count that
    // doesn't fit gives no areas at all, not the ones that could still be read.
    struct Case {
        const char* what;
        const char* value;
        size_t areas;
    } cases[] = {
        {"one area", "0100000001000000020000000300000004000000", 1},
        {"count past the data", "0200000001000000020000000300000004000000", 0},
        {"huge count", "FFFFFF7F01000000020000000300000004000000", 0},
        {"negative count", "FFFFFFFF01000000020000000300000004000000", 0},
        {"count only", "01000000", 0},
        {"not hexadecimal", "zz", 0},
    };
    for (const Case& c : cases) {
        WriteIni(QByteArray("[Main]\nUltrasonicRects=") + c.value + "\n");
        // A new form for each case, because the stored areas are read when the form starts.
        TMainFrm form;
        form.SaveOnClose = false;
        EXPECT_EQ(form.GetUltrasonicRects().size(), c.areas) << c.what;
    }
}

TEST_F(MainFrmEffectsTest, WithoutStoredAreasTheSensorsWatchTheirOwnTwo)
{
    // The areas key is left out on purpose: its absence is what brings in the default areas. The
    // port is stored as a bare number and is expected back as a name, 99 as com99.
    WriteIni("[Main]\nUltrasoniced=1\nUltrasonicCom=99\nUltrasonicMin=5\n");
    TMainFrm form;
    form.SaveOnClose = false;
    form.SetUltrasonicActive(true);
    EXPECT_EQ(form.Ultrasonic().Areas(), TUltrasonic::DefaultAreas());
    EXPECT_EQ(form.Ultrasonic().Areas()[1], QRect(200, 0, 100, 100));
    EXPECT_EQ(form.Ultrasonic().PortName(), "com99");
    EXPECT_TRUE(form.Ultrasonic().Active());
    form.SetUltrasonicActive(false);
    // Switching off must empty the list rather than leave the defaults in it, so no area is
    // watched while the sensors are inactive.
    EXPECT_TRUE(form.Ultrasonic().Areas().empty());
    EXPECT_FALSE(form.Ultrasonic().Active());
}

}  // namespace
