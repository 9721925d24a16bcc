/*
 * Loads and stores the program's settings through an ini file, and converts the values that need a
 * text form of their own: times of day as HH:mm:ss and byte arrays as hex digits.
 * TMainSettings::Read fills its own members and also a TMainFrmSettings passed by the caller, with
 * a default for each key; Write puts values from both back as one batch. The channel values and
 * the language number have read and write methods of their own, so Write does not touch them. The
 * functions keep no state between calls: values live in the two structures and in the ini object.
 */
#include "MainSettings.h"

#include <QTime>
#include <cctype>
#include <cstring>

#include "AppPaths.h"
#include "IniFiles.h"

namespace {

// Read and Write both name their sections through these constants, so a section cannot be spelled
// one way when loading and another way when saving.
const QString kMain = QStringLiteral("Main");
const QString kCOM = QStringLiteral("COM");
const QString kConsole = QStringLiteral("Console");
const QString kLanguage = QStringLiteral("Language");

// Times are stored as text, not as numbers, so the file can be edited by hand. Text that cannot be
// read as a time comes back as 0, which is also midnight.
double ReadTime(const TIniFile& ini, const QString& key)
{
    return glimora::SettingTextToTime(ini.ReadString(kMain, key, QString()));
}

void WriteTime(TIniFile& ini, const QString& key, double value)
{
    ini.WriteString(kMain, key, glimora::TimeToSettingText(value));
}

}  // namespace

namespace glimora {

QString SettingsFileName() { return BesideProgram(QStringLiteral("Tessivox.ini")); }

// Takes a time counted in days and keeps its fraction. For 45000.75 the fraction is 0.75, which
// makes 64800 seconds and the text 18:00:00. The result has whole seconds, so anything finer is
// lost when the value is read back.
QString TimeToSettingText(double time)
{
    double fraction = time - static_cast<int64_t>(time);
    // The cast cuts toward zero, so a negative time leaves a negative fraction. Adding one day
    // brings it into range: -0.25 becomes 0.75 and is written as 18:00:00.
    if (fraction < 0)
        fraction += 1;
    // Adding 0.5 rounds to the nearest second. A plain cut could turn a fraction stored slightly
    // below its true value into the second before.
    int32_t seconds = static_cast<int32_t>(fraction * 86400.0 + 0.5);
    // Rounding can reach a full day: 0.999999 gives 86399.91, and with the added half 86400. QTime
    // wraps at midnight, so without this limit the last moment of the day would be written as
    // 00:00:00 instead of 23:59:59.
    if (seconds >= 86400)
        seconds = 86399;
    return QTime(0, 0).addSecs(seconds).toString(QStringLiteral("HH:mm:ss"));
}

// The reverse of TimeToSettingText, but more lenient: seconds may be left out and the hour may
// have one digit. "6:30" is 23400000 ms after midnight, which gives about 0.2708 of a day. A
// caller cannot tell unreadable text from midnight, as both return 0.
double SettingTextToTime(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    // The formats are tried in turn and the first that fits the whole text wins. QTime rejects
    // impossible values such as 25:00, so these fall through to the 0 at the end.
    for (const char* format : {"H:mm:ss", "H:mm", "HH:mm:ss", "HH:mm"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid())
            return time.msecsSinceStartOfDay() / 86400000.0;
    }
    return 0;
}

// Each byte becomes two uppercase digits, leading zero included, so the bytes 10 and 255 give
// "0AFF". The fixed width is what lets HexTextToBytes split the text again without separators.
QString BytesToHexText(const std::vector<uint8_t>& bytes)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
                                   .toHex()
                                   .toUpper());
}

// The reverse of BytesToHexText, in either letter case and with blanks allowed around the text. It
// is all or nothing: one bad character gives an empty result, never a part of the bytes.
std::vector<uint8_t> HexTextToBytes(const QString& text)
{
    const QByteArray hex = text.trimmed().toLatin1();
    // Two digits make a byte, so an odd length means the text was cut or damaged.
    if (hex.size() % 2 != 0)
        return {};
    // QByteArray::fromHex skips characters that are not hex digits, which would shift the bytes
    // after them without any sign. Checking first turns such text into an empty result. The cast
    // to unsigned char is needed because isxdigit is undefined for negative values.
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    const QByteArray raw = QByteArray::fromHex(hex);
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

}  // namespace glimora

// Each key carries its own default, so an empty or older file still gives a complete set. No value
// is checked against a range here; code that uses a number has to cope with whatever the file
// holds.
void TMainSettings::Read(const TIniFile& ini, TMainFrmSettings& shared, QPoint centred)
{
    // Values that go to shared are the ones reached through TMainFrmSettings; the others stay
    // members of this object. The file does not show the split, since both kinds lie side by side
    // in the same section.
    shared.COMName = ini.ReadString(kMain, QStringLiteral("COMName"), QStringLiteral("COM3"));
    // TMiniFrm::FormShow looks at this flag when the small bar is shown and then starts playback
    // once.
    AutoPlay = ini.ReadBool(kMain, QStringLiteral("AutoPlay"), false);
    AutoRun = ini.ReadBool(kMain, QStringLiteral("AutoRun"), false);
    Shutdown = ini.ReadBool(kMain, QStringLiteral("Shutdown"), false);
    ShutdownTime = ReadTime(ini, QStringLiteral("ShutdownTime"));
    restartPC = ini.ReadBool(kMain, QStringLiteral("restartPC"), false);
    restartPCTime = ReadTime(ini, QStringLiteral("restartPCTime"));
    // Playback loads the step durations at a start when this is on and the caller asks for it, so
    // the flag alone does not trigger the loading.
    TimeListed = ini.ReadBool(kMain, QStringLiteral("TimeListed"), false);
    APPPlayed = ini.ReadBool(kMain, QStringLiteral("APPPlayed"), false);
    FontSize = ini.ReadInteger(kMain, QStringLiteral("FontSize"), 16);
    ScupltScaled = ini.ReadBool(kMain, QStringLiteral("ScupltScaled"), false);
    ShowNetCameraPassword = ini.ReadBool(kMain, QStringLiteral("ShowNetCameraPassword"), false);
    // The small bar's place. TMiniFrm::StorePosition overwrites these two members as the bar
    // moves, and Write saves what they hold at that time.
    MiniX = ini.ReadInteger(kMain, QStringLiteral("MiniX"), 0);
    MiniY = ini.ReadInteger(kMain, QStringLiteral("MiniY"), 0);
    shared.SendDataed = ini.ReadBool(kMain, QStringLiteral("SendDataed"), true);
    shared.Alder = ini.ReadInteger(kMain, QStringLiteral("Alder"), 300);
    delayedTime = ini.ReadInteger(kMain, QStringLiteral("delayedTime"), 3000);
    FormModel = ini.ReadInteger(kMain, QStringLiteral("FormModel"), 0);
    shared.CopyModeScale = ini.ReadFloat(kMain, QStringLiteral("CopyModeScale"), 1.0);
    // Playback hands this to the view as its fold width at each start of a program. Zero has a
    // second effect: TPlaybackControl::SelectProgram then resizes the play window to the output
    // size.
    shared.LineWidth = ini.ReadInteger(kMain, QStringLiteral("LineWidth"), 0);
    TestUsed = ini.ReadBool(kMain, QStringLiteral("TestUsed"), false);
    VLCStretch = ini.ReadBool(kMain, QStringLiteral("VLCStretch"), true);
    // With this on, a playback start needs no playable program, and the play window is hidden
    // instead of being painted by the player.
    shared.Screencaptured = ini.ReadBool(kMain, QStringLiteral("Screencaptured"), false);
    shared.AllScreencaptured = ini.ReadBool(kMain, QStringLiteral("AllScreencaptured"), false);
    // On a first run no place is stored, so the caller's centred point is used. Each coordinate
    // falls back by itself if just one key is missing.
    Left = ini.ReadInteger(kMain, QStringLiteral("Left"), centred.x());
    Top = ini.ReadInteger(kMain, QStringLiteral("Top"), centred.y());
    shared.NetOldSended = ini.ReadBool(kMain, QStringLiteral("NetOldSended"), false);
    shared.BriBirch = ini.ReadInteger(kMain, QStringLiteral("BriBirch"), 100);
    shared.HDMIOffsetX = ini.ReadInteger(kMain, QStringLiteral("HDMIOffsetX"), 0);
    shared.HDMIOffsetY = ini.ReadInteger(kMain, QStringLiteral("HDMIOffsetY"), 0);
    shared.SingleThreaded = ini.ReadBool(kMain, QStringLiteral("SingleThreaded"), false);
    ItemTimed = ini.ReadBool(kMain, QStringLiteral("ItemTimed"), true);
    BlueToothed = ini.ReadBool(kMain, QStringLiteral("BlueToothed"), false);
    BlueToothSendCount = ini.ReadInteger(kMain, QStringLiteral("BlueToothSendCount"), 5);
    EditAddred = ini.ReadBool(kMain, QStringLiteral("EditAddred"), false);
    // Seven pairs of times start here, each with defaults of its own: 3000 and 500 for the first,
    // 10 and 75 for the last. The second value of a pair can be the larger one, so code that uses
    // them cannot rely on an order.
    usc512Time1 = ini.ReadInteger(kMain, QStringLiteral("usc512Time1"), 3000);
    usc512Time2 = ini.ReadInteger(kMain, QStringLiteral("usc512Time2"), 500);
    usc512CTime1 = ini.ReadInteger(kMain, QStringLiteral("usc512CTime1"), 3000);
    usc512CTime2 = ini.ReadInteger(kMain, QStringLiteral("usc512CTime2"), 500);
    SM1561XTime1 = ini.ReadInteger(kMain, QStringLiteral("SM1561XTime1"), 3000);
    SM1561XTime2 = ini.ReadInteger(kMain, QStringLiteral("SM1561XTime2"), 200);
    DMX3HTime1 = ini.ReadInteger(kMain, QStringLiteral("DMX3HTime1"), 70);
    DMX3HTime2 = ini.ReadInteger(kMain, QStringLiteral("DMX3HTime2"), 10);
    DMX3GTime1 = ini.ReadInteger(kMain, QStringLiteral("DMX3GTime1"), 550);
    DMX3GTime2 = ini.ReadInteger(kMain, QStringLiteral("DMX3GTime2"), 300);
    AP_NTime1 = ini.ReadInteger(kMain, QStringLiteral("AP_NTime1"), 550);
    AP_NTime2 = ini.ReadInteger(kMain, QStringLiteral("AP_NTime2"), 50);
    MHDMXTime1 = ini.ReadInteger(kMain, QStringLiteral("MHDMXTime1"), 10);
    MHDMXTime2 = ini.ReadInteger(kMain, QStringLiteral("MHDMXTime2"), 75);
    // Each scheduled action has a flag beside its time. The time cannot serve as the flag, because
    // 0 is a valid midnight as well as the result for a missing or unreadable value.
    schPlayed = ini.ReadBool(kMain, QStringLiteral("schPlayed"), false);
    schPlayTime = ReadTime(ini, QStringLiteral("schPlayTime"));
    schStoped = ini.ReadBool(kMain, QStringLiteral("schstoped"), false);
    schStopTime = ReadTime(ini, QStringLiteral("schStopTime"));
    schReStartsofted = ini.ReadBool(kMain, QStringLiteral("schReStartsofted"), false);
    schSoftTime = ReadTime(ini, QStringLiteral("schSoftTime"));
    shared.schTestPlayed = ini.ReadBool(kMain, QStringLiteral("schTestPlayed"), false);
    // Playback copies this pair to the view as DutyPlaySeconds and DutyBlankSeconds, with
    // schTestPlayed as the switch, so the lengths are in seconds.
    schTestPlayLen = ini.ReadInteger(kMain, QStringLiteral("schTestPlayLen"), 30);
    schTestStopLen = ini.ReadInteger(kMain, QStringLiteral("schTestStopLen"), 30);
    BlueToothFileName = ini.ReadString(kMain, QStringLiteral("BlueToothFileName"), QString());
    shared.Expanded = ini.ReadBool(kMain, QStringLiteral("Expanded"), false);
    ExpandX = ini.ReadInteger(kMain, QStringLiteral("ExpandX"), 0);
    shared.ExpandWidth = ini.ReadInteger(kMain, QStringLiteral("ExpandWidth"), 0);
    shared.Gammaed = ini.ReadBool(kMain, QStringLiteral("Gammaed"), false);
    // Read when the output is switched on: TPlaybackControl then adds a frame handler that passes
    // each frame of the view to the mask.
    shared.Masked = ini.ReadBool(kMain, QStringLiteral("Masked"), false);
    shared.MaskFile = ini.ReadString(kMain, QStringLiteral("MaskFile"), QString());
    WeiXined = ini.ReadBool(kMain, QStringLiteral("WeiXined"), false);
    Sensored = ini.ReadBool(kMain, QStringLiteral("Sensored"), false);
    SensorCom = ini.ReadString(kMain, QStringLiteral("SensorCom"), QStringLiteral("com3"));
    SensorFileName = ini.ReadString(kMain, QStringLiteral("SensorFileName"), QString());
    SensorData = ini.ReadInteger(kMain, QStringLiteral("SensorData"), 10);
    SenSorMax = ini.ReadInteger(kMain, QStringLiteral("SenSorMax"), 200);
    SensorMaxFileName = ini.ReadString(kMain, QStringLiteral("SensorMaxFileName"), QString());
    ChannelMaxed = ini.ReadBool(kMain, QStringLiteral("ChannelMaxed"), false);
    ChannelIndex = ini.ReadInteger(kMain, QStringLiteral("ChannelIndex"), -1);
    DoubleNeted = ini.ReadBool(kMain, QStringLiteral("DoubleNeted"), false);
    FontSpeed = ini.ReadFloat(kMain, QStringLiteral("FontSpeed"), 0.5);
    FontCount = ini.ReadInteger(kMain, QStringLiteral("FontCount"), 5);
    FontTime = ini.ReadInteger(kMain, QStringLiteral("FontTime"), 5);
    CopyModed = ini.ReadBool(kMain, QStringLiteral("Copymoded"), false);
    FontScale = ini.ReadFloat(kMain, QStringLiteral("FontScale"), 0.85);
    TopScale = ini.ReadFloat(kMain, QStringLiteral("TopScale"), 0.3);
    RegionID = ini.ReadString(kMain, QStringLiteral("RegionID"), QStringLiteral("7"));
    shared.WhiteBalanced = ini.ReadBool(kMain, QStringLiteral("WhiteBalanced"), false);
    shared.WhiteBalanceFile = ini.ReadString(kMain, QStringLiteral("WhiteBalanceFile"), QString());

    shared.packSleepus = ini.ReadInteger(kCOM, QStringLiteral("packSleepus"), 20);
    shared.updateICms = ini.ReadInteger(kCOM, QStringLiteral("updateICms"), 30);
    shared.UpdateICStartms = ini.ReadInteger(kCOM, QStringLiteral("UpdateICStartms"), 5000);
    shared.ClearRomms = ini.ReadInteger(kCOM, QStringLiteral("ClearRomms"), 1500);

    ConsoleIP = ini.ReadString(kConsole, QStringLiteral("ConsoleIP"), QString());
    ConsolePort = ini.ReadInteger(kConsole, QStringLiteral("ConsolePort"), 1013);
    BTSTimed = ini.ReadBool(kConsole, QStringLiteral("BTSTimed"), false);
    BTSCom = ini.ReadString(kConsole, QStringLiteral("BTSCom"), QStringLiteral("COM5"));
}

// A new setting needs a line here and one in Read with the same section and key, otherwise it
// falls back to its default at the next Read. Values come from this object, from shared, and from
// the two arguments position and playMode.
bool TMainSettings::Write(TIniFile& ini, const TMainFrmSettings& shared, QPoint position, bool playMode)
{
    // One store for the whole set: every single write would otherwise rewrite the file.
    ini.BeginUpdate();
    ini.WriteString(kMain, QStringLiteral("COMName"), shared.COMName);
    ini.WriteBool(kMain, QStringLiteral("AutoPlay"), AutoPlay);
    ini.WriteBool(kMain, QStringLiteral("AutoRun"), AutoRun);
    ini.WriteBool(kMain, QStringLiteral("Shutdown"), Shutdown);
    WriteTime(ini, QStringLiteral("ShutdownTime"), ShutdownTime);
    ini.WriteBool(kMain, QStringLiteral("restartPC"), restartPC);
    WriteTime(ini, QStringLiteral("restartPCTime"), restartPCTime);
    ini.WriteBool(kMain, QStringLiteral("TimeListed"), TimeListed);
    ini.WriteBool(kMain, QStringLiteral("APPPlayed"), APPPlayed);
    ini.WriteInteger(kMain, QStringLiteral("FontSize"), FontSize);
    ini.WriteBool(kMain, QStringLiteral("ShowNetCameraPassword"), ShowNetCameraPassword);
    ini.WriteInteger(kMain, QStringLiteral("MiniX"), MiniX);
    ini.WriteInteger(kMain, QStringLiteral("MiniY"), MiniY);
    ini.WriteBool(kMain, QStringLiteral("SendDataed"), shared.SendDataed);
    ini.WriteInteger(kMain, QStringLiteral("Alder"), shared.Alder);
    ini.WriteInteger(kMain, QStringLiteral("delayedTime"), delayedTime);
    ini.WriteInteger(kMain, QStringLiteral("FormModel"), FormModel);
    ini.WriteFloat(kMain, QStringLiteral("CopyModeScale"), shared.CopyModeScale);
    ini.WriteInteger(kMain, QStringLiteral("LineWidth"), shared.LineWidth);
    ini.WriteBool(kMain, QStringLiteral("TestUsed"), TestUsed);
    ini.WriteBool(kMain, QStringLiteral("VLCStretch"), VLCStretch);
    ini.WriteBool(kMain, QStringLiteral("Screencaptured"), shared.Screencaptured);
    ini.WriteBool(kMain, QStringLiteral("AllScreencaptured"), shared.AllScreencaptured);
    // The place saved is the caller's position, not the members Left and Top, which still hold
    // what Read found. Changing those members therefore does not alter the file.
    ini.WriteInteger(kMain, QStringLiteral("Left"), position.x());
    ini.WriteInteger(kMain, QStringLiteral("Top"), position.y());
    ini.WriteBool(kMain, QStringLiteral("NetOldSended"), shared.NetOldSended);
    ini.WriteInteger(kMain, QStringLiteral("BriBirch"), shared.BriBirch);
    ini.WriteInteger(kMain, QStringLiteral("HDMIOffsetX"), shared.HDMIOffsetX);
    ini.WriteInteger(kMain, QStringLiteral("HDMIOffsetY"), shared.HDMIOffsetY);
    ini.WriteBool(kMain, QStringLiteral("SingleThreaded"), shared.SingleThreaded);
    ini.WriteBool(kMain, QStringLiteral("EditAddred"), EditAddred);
    ini.WriteInteger(kMain, QStringLiteral("usc512Time1"), usc512Time1);
    ini.WriteInteger(kMain, QStringLiteral("usc512Time2"), usc512Time2);
    ini.WriteInteger(kMain, QStringLiteral("usc512CTime1"), usc512CTime1);
    ini.WriteInteger(kMain, QStringLiteral("usc512CTime2"), usc512CTime2);
    ini.WriteInteger(kMain, QStringLiteral("SM1561XTime1"), SM1561XTime1);
    ini.WriteInteger(kMain, QStringLiteral("SM1561XTime2"), SM1561XTime2);
    ini.WriteInteger(kMain, QStringLiteral("DMX3HTime1"), DMX3HTime1);
    ini.WriteInteger(kMain, QStringLiteral("DMX3HTime2"), DMX3HTime2);
    ini.WriteInteger(kMain, QStringLiteral("DMX3GTime1"), DMX3GTime1);
    ini.WriteInteger(kMain, QStringLiteral("DMX3GTime2"), DMX3GTime2);
    ini.WriteInteger(kMain, QStringLiteral("AP_NTime1"), AP_NTime1);
    ini.WriteInteger(kMain, QStringLiteral("AP_NTime2"), AP_NTime2);
    ini.WriteInteger(kMain, QStringLiteral("MHDMXTime1"), MHDMXTime1);
    ini.WriteInteger(kMain, QStringLiteral("MHDMXTime2"), MHDMXTime2);
    ini.WriteBool(kMain, QStringLiteral("schPlayed"), schPlayed);
    WriteTime(ini, QStringLiteral("schPlayTime"), schPlayTime);
    ini.WriteBool(kMain, QStringLiteral("schStoped"), schStoped);
    WriteTime(ini, QStringLiteral("schStopTime"), schStopTime);
    ini.WriteBool(kMain, QStringLiteral("schReStartsofted"), schReStartsofted);
    WriteTime(ini, QStringLiteral("schSoftTime"), schSoftTime);
    ini.WriteBool(kMain, QStringLiteral("schTestPlayed"), shared.schTestPlayed);
    ini.WriteInteger(kMain, QStringLiteral("schTestPlayLen"), schTestPlayLen);
    ini.WriteInteger(kMain, QStringLiteral("schTestStopLen"), schTestStopLen);
    ini.WriteString(kMain, QStringLiteral("BlueToothFileName"), BlueToothFileName);
    ini.WriteBool(kMain, QStringLiteral("Expanded"), shared.Expanded);
    ini.WriteInteger(kMain, QStringLiteral("ExpandX"), ExpandX);
    ini.WriteInteger(kMain, QStringLiteral("ExpandWidth"), shared.ExpandWidth);
    ini.WriteBool(kMain, QStringLiteral("Gammaed"), shared.Gammaed);
    ini.WriteBool(kMain, QStringLiteral("Masked"), shared.Masked);
    ini.WriteString(kMain, QStringLiteral("MaskFile"), shared.MaskFile);
    ini.WriteBool(kMain, QStringLiteral("WeiXined"), WeiXined);
    ini.WriteBool(kMain, QStringLiteral("Sensored"), Sensored);
    ini.WriteString(kMain, QStringLiteral("SensorCom"), SensorCom);
    ini.WriteString(kMain, QStringLiteral("SensorFileName"), SensorFileName);
    ini.WriteInteger(kMain, QStringLiteral("SensorData"), SensorData);
    ini.WriteInteger(kMain, QStringLiteral("SenSorMax"), SenSorMax);
    ini.WriteString(kMain, QStringLiteral("SensorMaxFileName"), SensorMaxFileName);
    ini.WriteBool(kMain, QStringLiteral("ChannelMaxed"), ChannelMaxed);
    ini.WriteInteger(kMain, QStringLiteral("ChannelIndex"), ChannelIndex);
    ini.WriteBool(kMain, QStringLiteral("DoubleNeted"), DoubleNeted);
    ini.WriteFloat(kMain, QStringLiteral("FontSpeed"), FontSpeed);
    ini.WriteInteger(kMain, QStringLiteral("FontCount"), FontCount);
    ini.WriteInteger(kMain, QStringLiteral("FontTime"), FontTime);
    ini.WriteBool(kMain, QStringLiteral("CopyModed"), CopyModed);
    ini.WriteFloat(kMain, QStringLiteral("FontScale"), FontScale);
    ini.WriteFloat(kMain, QStringLiteral("TopScale"), TopScale);
    ini.WriteString(kMain, QStringLiteral("RegionID"), RegionID);
    ini.WriteBool(kMain, QStringLiteral("WhiteBalanced"), shared.WhiteBalanced);
    ini.WriteString(kMain, QStringLiteral("WhiteBalanceFile"), shared.WhiteBalanceFile);
    ini.WriteBool(kMain, QStringLiteral("PlayMode"), playMode);

    ini.WriteInteger(kCOM, QStringLiteral("packSleepus"), shared.packSleepus);
    ini.WriteInteger(kCOM, QStringLiteral("updateICms"), shared.updateICms);
    ini.WriteInteger(kCOM, QStringLiteral("UpdateICStartms"), shared.UpdateICStartms);
    ini.WriteInteger(kCOM, QStringLiteral("ClearRomms"), shared.ClearRomms);

    ini.WriteString(kConsole, QStringLiteral("ConsoleIP"), ConsoleIP);
    ini.WriteInteger(kConsole, QStringLiteral("ConsolePort"), ConsolePort);
    ini.WriteBool(kConsole, QStringLiteral("BTSTimed"), BTSTimed);
    ini.WriteString(kConsole, QStringLiteral("BTSCom"), BTSCom);
    // The batch has to be closed before Dirty is asked, as the result tells whether changes are
    // still unsaved after the store. A return added between BeginUpdate and this line would leave
    // the batch open.
    ini.EndUpdate();
    return !ini.Dirty();
}

// The value is hex text of a 32-bit count followed by that many 32-bit numbers, in the machine's
// byte order. A value that does not hold together gives five zeros; a good one gives as many
// numbers as it counts, so the result need not have five entries.
std::vector<int32_t> TMainSettings::ReadChannelDatas(const TIniFile& ini)
{
    const std::vector<int32_t> zeros(5, 0);
    const std::vector<uint8_t> bytes = glimora::HexTextToBytes(ini.ReadString(kMain, QStringLiteral("ChannelDatas"), QString()));
    // Fewer than four bytes cannot hold the count. This check also keeps bytes.size() - 4 below
    // from wrapping round to a huge unsigned number.
    if (bytes.size() < 4)
        return zeros;
    int32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    // A count the bytes do not hold is damage, not a reason to read past the value.
    if (count <= 0 || static_cast<uint64_t>(count) * 4 > bytes.size() - 4)
        return zeros;
    // The count has passed the check by now. With 12 bytes and a count of 2, the 8 bytes after the
    // count are just enough; with a count of 3 they would not be, and the zeros are returned.
    // Extra bytes at the end are ignored.
    std::vector<int32_t> values(static_cast<size_t>(count));
    std::memcpy(values.data(), bytes.data() + 4, values.size() * 4);
    return values;
}

// Writes the layout that ReadChannelDatas expects: three values take 4 + 12 = 16 bytes and so 32
// hex digits. An empty list writes nothing, which leaves an earlier stored value in place instead
// of clearing it.
void TMainSettings::WriteChannelDatas(TIniFile& ini, const std::vector<int32_t>& values)
{
    if (values.empty())
        return;
    std::vector<uint8_t> bytes(4 + values.size() * 4);
    const int32_t count = static_cast<int32_t>(values.size());
    std::memcpy(bytes.data(), &count, 4);
    std::memcpy(bytes.data() + 4, values.data(), values.size() * 4);
    ini.WriteString(kMain, QStringLiteral("ChannelDatas"), glimora::BytesToHexText(bytes));
}

// The language has a section of its own and is not part of Read, so it can be fetched without
// loading the other settings. A missing entry gives 1.
int32_t TMainSettings::ReadLanguageID(const TIniFile& ini) { return ini.ReadInteger(kLanguage, QStringLiteral("ID"), 1); }

void TMainSettings::WriteLanguageID(TIniFile& ini, int32_t value) { ini.WriteInteger(kLanguage, QStringLiteral("ID"), value); }
