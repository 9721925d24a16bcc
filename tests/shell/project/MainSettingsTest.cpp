/*
 * Checks how TMainSettings and the shared TMainFrmSettings go to and from the INI file at
 * SettingsFileName(). Tests that touch the file construct a TempHome first and ask for the path
 * after it. Most then build a TIniFile, pass both structures through Read or Write and compare
 * whole structures, single keys or the raw bytes of the file. Channel data, the language ID and
 * the text form of times have helpers of their own, which are tested apart from Read and Write.
 */
#include <QDir>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

#include "IniFiles.h"
#include "MainSettings.h"
#include "TestSupport.h"

namespace {

// ASSERT_TRUE returns from this helper only, so after a failed open the calling test still runs
// on, already marked as failed. The file is closed when f goes out of scope, so the text is on
// disk before a caller opens a TIniFile on it.
void WriteText(const QString& fileName, const QByteArray& text)
{
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Every member that the file stores, set away from its default.
void SetAllNonDefault(TMainSettings& s, TMainFrmSettings& shared)
{
    shared.COMName = "COM7";
    // The default is true, as it is for VLCStretch further down, so false is the value that proves
    // something here.
    shared.SendDataed = false;
    shared.Alder = 120;
    shared.CopyModeScale = 1.25;
    shared.Screencaptured = true;
    shared.AllScreencaptured = true;
    shared.NetOldSended = true;
    shared.SingleThreaded = true;
    shared.schTestPlayed = true;
    shared.Gammaed = true;
    shared.Masked = true;
    shared.WhiteBalanced = true;
    shared.BriBirch = 80;
    shared.MaskFile = "/m/mask.bmp";
    // The name outside ASCII shows that text keeps its characters on the way through the file.
    shared.WhiteBalanceFile = "/m/白平衡.bmp";
    shared.LineWidth = 64;
    shared.HDMIOffsetX = 3;
    shared.HDMIOffsetY = 4;
    shared.Expanded = true;
    shared.ExpandWidth = 640;
    shared.packSleepus = 21;
    shared.updateICms = 31;
    shared.UpdateICStartms = 5001;
    shared.ClearRomms = 1501;

    s.AutoPlay = s.AutoRun = s.Shutdown = s.restartPC = s.TimeListed = s.APPPlayed = true;
    // Times are fractions of a day, and the file keeps them as hh:mm:ss. Values must therefore
    // fall on whole seconds to survive: 22.0 / 24 is stored as 22:00:00, and the next one, 23415
    // seconds / 86400, as 06:30:15.
    s.ShutdownTime = 22.0 / 24;
    s.restartPCTime = (6 * 3600 + 30 * 60 + 15) / 86400.0;
    s.FontSize = 24;
    s.ShowNetCameraPassword = true;
    s.MiniX = 11;
    s.MiniY = 12;
    s.delayedTime = 250;
    s.FormModel = 1;
    s.TestUsed = true;
    s.VLCStretch = false;
    s.Left = 40;
    s.Top = 50;
    s.EditAddred = true;
    s.usc512Time1 = 1;
    s.usc512Time2 = 2;
    s.usc512CTime1 = 3;
    s.usc512CTime2 = 4;
    s.SM1561XTime1 = 5;
    s.SM1561XTime2 = 6;
    s.DMX3HTime1 = 7;
    s.DMX3HTime2 = 8;
    s.DMX3GTime1 = 9;
    s.DMX3GTime2 = 10;
    s.AP_NTime1 = 11;
    s.AP_NTime2 = 12;
    s.MHDMXTime1 = 13;
    s.MHDMXTime2 = 14;
    s.schPlayed = s.schStoped = s.schReStartsofted = true;
    s.schPlayTime = 8.0 / 24;
    s.schStopTime = 23.5 / 24;
    s.schSoftTime = 12.0 / 24;
    s.schTestPlayLen = 45;
    s.schTestStopLen = 15;
    s.BlueToothFileName = "/clips";
    s.ExpandX = 100;
    s.WeiXined = s.Sensored = true;
    s.SensorCom = "COM9";
    s.SensorFileName = "/s/a";
    s.SensorData = 20;
    s.SenSorMax = 250;
    s.SensorMaxFileName = "/s/b";
    s.ChannelMaxed = true;
    s.ChannelIndex = 3;
    s.DoubleNeted = true;
    // This and the other scales set here (1.25, 0.5, 0.25) are exact in binary and short in
    // decimal, so turning them into text and back loses nothing.
    s.FontSpeed = 1.5;
    s.FontCount = 3;
    s.FontTime = 2;
    s.CopyModed = true;
    s.FontScale = 0.5;
    s.TopScale = 0.25;
    s.RegionID = "12";
    s.ConsoleIP = "192.168.1.20";
    s.ConsolePort = 2000;
    s.BTSTimed = true;
    s.BTSCom = "COM8";
}

}  // namespace

TEST(MainSettings, DefaultsWithoutFile)
{
    TempHome home;
    TIniFile ini(glimora::SettingsFileName());
    TMainSettings s;
    // Left, Top and SendDataed start with wrong values on purpose. Read has to overwrite them
    // although there is no file, which a Read that merely skips absent keys would not do.
    s.Left = s.Top = 12345;
    TMainFrmSettings shared;
    shared.SendDataed = false;
    s.Read(ini, shared, QPoint(300, 200));

    TMainSettings expected;
    expected.Left = 300;  // centred when the file names no position
    expected.Top = 200;
    EXPECT_EQ(s, expected);
    EXPECT_EQ(shared, TMainFrmSettings{});
    // Comparing with fresh objects cannot notice that a default itself has changed, so a few
    // defaults are pinned here by value.
    EXPECT_TRUE(s.VLCStretch);
    EXPECT_TRUE(s.ItemTimed);
    EXPECT_TRUE(shared.SendDataed);
    EXPECT_EQ(s.delayedTime, 3000);
    EXPECT_EQ(TMainSettings::ReadLanguageID(ini), 1);
    EXPECT_EQ(TMainSettings::ReadChannelDatas(ini), std::vector<int32_t>(5, 0));
    EXPECT_FALSE(QFile::exists(glimora::SettingsFileName()));  // reading creates nothing
}

TEST(MainSettings, EveryWrittenKeyReadsBack)
{
    TempHome home;
    TMainSettings s;
    TMainFrmSettings shared;
    SetAllNonDefault(s, shared);
    {
        // The inner scope destroys this TIniFile before the next one is opened, so what is read
        // back comes from the file and not from an object still holding the values.
        TIniFile ini(glimora::SettingsFileName());
        // Write stores the position from its point argument and not from Left and Top. The members
        // are passed as that point so that the final comparison also holds for them.
        ASSERT_TRUE(s.Write(ini, shared, QPoint(s.Left, s.Top), false));
    }
    TIniFile again(glimora::SettingsFileName());
    TMainSettings back;
    TMainFrmSettings backShared;
    // Both structures start at their defaults and the fallback position is 0, 0, so each value set
    // by SetAllNonDefault has to come out of the file.
    back.Read(again, backShared, QPoint(0, 0));
    EXPECT_EQ(backShared, shared);
    EXPECT_EQ(back, s);
}

// The whole file as a first close writes it with every value at its default: the keys in the
// order of the settings table, each section created by its first key.
TEST(MainSettings, AFirstWriteStoresEveryKeyInTableOrder)
{
    // The text also fixes the formats: booleans as 0 or 1, whole scales without decimals
    // (CopyModeScale=1), empty strings as a bare "key=", and an empty line after each section. A
    // new, renamed or moved key has to be changed here as well.
    const QByteArray expected =
        "[Main]\nCOMName=COM3\nAutoPlay=0\nAutoRun=0\nShutdown=0\nShutdownTime=00:00:00\nrestartPC=0\n"
        "restartPCTime=00:00:00\nTimeListed=0\nAPPPlayed=0\nFontSize=16\nShowNetCameraPassword=0\nMiniX=0\n"
        "MiniY=0\nSendDataed=1\nAlder=300\ndelayedTime=3000\nFormModel=0\nCopyModeScale=1\nLineWidth=0\n"
        "TestUsed=0\nVLCStretch=1\nScreencaptured=0\nAllScreencaptured=0\nLeft=7\nTop=-9\nNetOldSended=0\n"
        "BriBirch=100\nHDMIOffsetX=0\nHDMIOffsetY=0\nSingleThreaded=0\nEditAddred=0\nusc512Time1=3000\n"
        "usc512Time2=500\nusc512CTime1=3000\nusc512CTime2=500\nSM1561XTime1=3000\nSM1561XTime2=200\n"
        "DMX3HTime1=70\nDMX3HTime2=10\nDMX3GTime1=550\nDMX3GTime2=300\nAP_NTime1=550\nAP_NTime2=50\n"
        "MHDMXTime1=10\nMHDMXTime2=75\nschPlayed=0\nschPlayTime=00:00:00\nschStoped=0\nschStopTime=00:00:00\n"
        "schReStartsofted=0\nschSoftTime=00:00:00\nschTestPlayed=0\nschTestPlayLen=30\nschTestStopLen=30\n"
        "BlueToothFileName=\nExpanded=0\nExpandX=0\nExpandWidth=0\nGammaed=0\nMasked=0\nMaskFile=\n"
        "WeiXined=0\nSensored=0\nSensorCom=com3\nSensorFileName=\nSensorData=10\nSenSorMax=200\n"
        "SensorMaxFileName=\nChannelMaxed=0\nChannelIndex=-1\nDoubleNeted=0\nFontSpeed=0.5\nFontCount=5\n"
        "FontTime=5\nCopyModed=0\nFontScale=0.85\nTopScale=0.3\nRegionID=7\nWhiteBalanced=0\n"
        "WhiteBalanceFile=\nPlayMode=1\n\n"
        "[COM]\npackSleepus=20\nupdateICms=30\nUpdateICStartms=5000\nClearRomms=1500\n\n"
        "[Console]\nConsoleIP=\nConsolePort=1013\nBTSTimed=0\nBTSCom=COM5\n\n";
    TempHome home;
    {
        TIniFile ini(glimora::SettingsFileName());
        TMainSettings s;
        TMainFrmSettings shared;
        // Left=7, Top=-9 and PlayMode=1 in the expected text come from these arguments; the other
        // values come from the two default-built structures.
        ASSERT_TRUE(s.Write(ini, shared, QPoint(7, -9), true));
    }
    QFile f(glimora::SettingsFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is opened without QIODevice::Text, so the bytes are compared untranslated and line
    // ends have to be a plain \n.
    EXPECT_EQ(f.readAll(), expected);
}

TEST(MainSettings, KeysAreFoundWhateverTheirCase)
{
    // Each case is one line of the [Main] section and a check on what Read made of it. The lambdas
    // capture nothing, which is what lets them convert to a plain function pointer.
    struct Case {
        const char* line;
        bool (*check)(const TMainSettings&, const TMainFrmSettings&);
    };
    // Besides the letter case, the values vary: 7 counts as true for a boolean key, an empty time
    // reads as 0, and an hour may have a single digit.
    const Case cases[] = {
        {"schstoped=1", [](const TMainSettings& s, const TMainFrmSettings&) { return s.schStoped; }},
        {"schStoped=1", [](const TMainSettings& s, const TMainFrmSettings&) { return s.schStoped; }},
        {"CopyModed=1", [](const TMainSettings& s, const TMainFrmSettings&) { return s.CopyModed; }},
        {"Copymoded=7", [](const TMainSettings& s, const TMainFrmSettings&) { return s.CopyModed; }},
        {"SENDDATAED=0", [](const TMainSettings&, const TMainFrmSettings& m) { return !m.SendDataed; }},
        {"delayedtime=500", [](const TMainSettings& s, const TMainFrmSettings&) { return s.delayedTime == 500; }},
        // An integer key holding text reads as its default.
        {"delayedTime=soon", [](const TMainSettings& s, const TMainFrmSettings&) { return s.delayedTime == 3000; }},
        {"ShutdownTime=", [](const TMainSettings& s, const TMainFrmSettings&) { return s.ShutdownTime == 0; }},
        {"schPlayTime=7:05:00", [](const TMainSettings& s, const TMainFrmSettings&) {
             // 7:05:00 is 25500 seconds, or about 0.29514 of a day. The tolerance of 1e-9 day is
             // less than a tenth of a millisecond.
             return std::abs(s.schPlayTime - (7 * 3600 + 5 * 60) / 86400.0) < 1e-9;
         }},
    };
    for (const Case& c : cases) {
        // A new home for each case keeps the line written for one case out of the next.
        TempHome home;
        // The section name is in lower case as well, so it too has to be found without regard to
        // case.
        WriteText(glimora::SettingsFileName(), QByteArray("[main]\n") + c.line + "\n");
        TIniFile ini(glimora::SettingsFileName());
        TMainSettings s;
        TMainFrmSettings shared;
        s.Read(ini, shared, QPoint());
        EXPECT_TRUE(c.check(s, shared)) << c.line;
    }
}

TEST(MainSettings, WriteLeavesTheKeysItDoesNotOwn)
{
    TempHome home;
    // ItemTimed, ScupltScaled, BlueToothed and BlueToothSendCount are read by Read but never
    // stored by Write. The other keys stand for data that must simply outlive a write, such as the
    // section [RGB].
    const QByteArray before =
        "[Main]\nItemTimed=0\nScupltScaled=1\nBlueToothed=1\nBlueToothSendCount=-3\nBlueToothColor=255\n"
        "ChannelDatas=0100000007000000\n\n[Language]\nID=2\n\n[RGB]\nmine=RGB\n";
    WriteText(glimora::SettingsFileName(), before);
    TIniFile ini(glimora::SettingsFileName());
    TMainSettings s;
    TMainFrmSettings shared;
    s.Read(ini, shared, QPoint());
    EXPECT_FALSE(s.ItemTimed);
    EXPECT_TRUE(s.ScupltScaled);
    EXPECT_TRUE(s.BlueToothed);
    EXPECT_EQ(s.BlueToothSendCount, -3);
    // The member keeps the number as the file has it, -3, while the accessor turns it into a
    // usable count of 1.
    EXPECT_EQ(s.EffectiveBlueToothSendCount(), 1);
    // The four members now differ from the file, so a Write that stored them by mistake would
    // change the values checked below.
    s.ItemTimed = true;
    s.ScupltScaled = false;
    s.BlueToothed = false;
    s.BlueToothSendCount = 9;
    ASSERT_TRUE(s.Write(ini, shared, QPoint(1, 2), false));

    TIniFile after(glimora::SettingsFileName());
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } kept[] = {
        {"Main", "ItemTimed", "0"},
        {"Main", "ScupltScaled", "1"},
        {"Main", "BlueToothed", "1"},
        {"Main", "BlueToothSendCount", "-3"},
        {"Main", "BlueToothColor", "255"},
        {"Main", "ChannelDatas", "0100000007000000"},
        {"Language", "ID", "2"},
        {"RGB", "mine", "RGB"},
    };
    // "<missing>" equals none of the expected values, so a key that was dropped fails instead of
    // passing as a default.
    for (const auto& k : kept)
        EXPECT_EQ(after.ReadString(k.section, k.key, "<missing>"), QString::fromUtf8(k.value)) << k.key;
}

TEST(MainSettings, WrittenSpellingsAndPlayMode)
{
    for (bool serial : {false, true}) {
        TempHome home;
        TIniFile ini(glimora::SettingsFileName());
        TMainSettings s;
        TMainFrmSettings shared;
        ASSERT_TRUE(s.Write(ini, shared, QPoint(5, 6), serial));
        // Key lookup ignores case and could not show how a key is spelled. The list of names can,
        // because QStringList::contains compares case-sensitively unless told otherwise.
        const QStringList keys = ini.ReadSection("Main");
        EXPECT_TRUE(keys.contains("schStoped"));
        EXPECT_TRUE(keys.contains("CopyModed"));
        for (const char* never : {"ItemTimed", "ScupltScaled", "BlueToothed", "BlueToothSendCount"})
            EXPECT_FALSE(keys.contains(never)) << never;
        EXPECT_FALSE(ini.SectionExists("Language"));
        EXPECT_EQ(ini.ReadString("Main", "PlayMode", ""), serial ? "1" : "0");
        EXPECT_EQ(ini.ReadString("Main", "Left", ""), "5");
        EXPECT_EQ(ini.ReadString("Console", "BTSCom", ""), "COM5");
        EXPECT_EQ(ini.ReadString("COM", "ClearRomms", ""), "1500");
    }
}

TEST(MainSettings, AFailedStoreIsReported)
{
    TempHome home;
    // A folder where the file should be: the store cannot replace it.
    ASSERT_TRUE(QDir().mkpath(glimora::SettingsFileName()));
    TIniFile ini(glimora::SettingsFileName());
    TMainSettings s;
    TMainFrmSettings shared;
    // The failure has to arrive as the return value; an exception out of Write would fail this
    // test as well.
    EXPECT_FALSE(s.Write(ini, shared, QPoint(), false));
}

TEST(MainSettings, TimeText)
{
    // In the last row 45000.25 carries whole days in front of the time. Only the fraction counts:
    // 0.25 of a day is 06:00:00.
    const struct {
        double time;
        const char* text;
    } cases[] = {{0, "00:00:00"}, {0.5, "12:00:00"}, {(23 * 3600 + 59 * 60 + 59) / 86400.0, "23:59:59"}, {45000.25, "06:00:00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(glimora::TimeToSettingText(c.time), c.text);
        // The text has lost the whole days, so they are taken off the expected value too: 45000.25
        // becomes 0.25.
        EXPECT_NEAR(glimora::SettingTextToTime(c.text), c.time - static_cast<int64_t>(c.time), 1e-9);
    }
    // Text that is no time gives 0 and not an error, while hours and minutes without seconds are
    // accepted: 7:30 gives 0.3125.
    EXPECT_EQ(glimora::SettingTextToTime("noon"), 0);
    EXPECT_NEAR(glimora::SettingTextToTime("7:30"), 7.5 / 24, 1e-9);
}

TEST(MainSettings, ChannelDatas)
{
    TempHome home;
    TIniFile ini(glimora::SettingsFileName());
    // An empty list creates no key at all, not a key with a count of zero.
    TMainSettings::WriteChannelDatas(ini, {});
    EXPECT_FALSE(ini.ValueExists("Main", "ChannelDatas"));
    TMainSettings::WriteChannelDatas(ini, {1, -1, 258});
    // The hex text is a count followed by the values, each as four bytes with the lowest first.
    // The count 3 is 03000000, -1 is FFFFFFFF, and 258, which is 0x102, is 02010000.
    EXPECT_EQ(ini.ReadString("Main", "ChannelDatas", ""), "0300000001000000FFFFFFFF02010000");
    EXPECT_EQ(TMainSettings::ReadChannelDatas(ini), (std::vector<int32_t>{1, -1, 258}));

    // A count that the bytes do not hold, odd hex and non-hex text all read as five zeros.
    for (const char* bad : {"0500000001000000", "030", "zz000000", "00000000"}) {
        // The first text promises five values and holds one. The last one is well formed but
        // states a count of zero, and that too gives the five zeros.
        ini.WriteString("Main", "ChannelDatas", bad);
        EXPECT_EQ(TMainSettings::ReadChannelDatas(ini), std::vector<int32_t>(5, 0)) << bad;
    }
    // Without a file the ID reads as 1, so getting 0 back shows a stored value and not the
    // fallback.
    TMainSettings::WriteLanguageID(ini, 0);
    EXPECT_EQ(TMainSettings::ReadLanguageID(ini), 0);
}
