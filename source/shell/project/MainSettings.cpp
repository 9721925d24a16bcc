/*
 * Moves the program's settings between the ini file and two structures, and converts the value
 * forms the file needs. One key table serves both directions: Read walks it with a TKeyReader,
 * Write with a TKeyWriter, and the type of the member picks the ini call at compile time. Times of
 * day travel as clock text and the channel values as hexadecimal text. Channel values and the
 * language number stand outside the table, so their own functions have to be called for them.
 */
#include "MainSettings.h"

#include <QTime>
#include <cctype>
#include <cstring>
#include <type_traits>
#include <utility>

#include "AppPaths.h"
#include "IniFiles.h"

namespace {

const QString kMain = QStringLiteral("Main");
const QString kCOM = QStringLiteral("COM");
const QString kConsole = QStringLiteral("Console");
const QString kLanguage = QStringLiteral("Language");

// How the file spells a key when it is read and when it is written; the reader finds it whatever
// its case. A key that is never read or never written has no spelling there.
constexpr const char* kNotRead = nullptr;
constexpr const char* kNotWritten = nullptr;
struct TKeyName {
    // Both constructors are implicit on purpose: a table row can give a plain literal for one
    // shared spelling or a braced pair for two.
    TKeyName(const char* both) : read(both), write(both) {}
    TKeyName(const char* onRead, const char* onWrite) : read(onRead), write(onWrite) {}
    const char* read;
    const char* write;
};

// A time of day (fraction of a day), stored as text.
template <class Value>
struct TTimeOfDay {
    // A reference, so that the reader fills the settings member through this wrapper. The
    // wrapper's only job is to give times a type of their own; a bare double would be stored as a
    // number.
    Value& value;
};
// Value is deduced with its constness: double while reading, const double while writing. The two
// visitors test for exactly these types.
template <class Value>
TTimeOfDay<Value> TimeOfDay(Value& value)
{
    return {value};
}

// Text defaults are written as C strings; "" is no text.
QString DefaultText(const char* text) { return *text ? QString::fromUtf8(text) : QString(); }

// Every key of sections Main, COM and Console, once: its section, its spelling on read and on
// write, the member it fills and its default, in the order the file is written. s is the shell's
// own half of the settings, m the half the output reads (both const when the table is walked for
// writing). Left and Top default to what they hold when reading starts (the centred place);
// PlayMode is only written.
template <class Own, class Shared, class Flag, class Key>
void KeyTable(Own& s, Shared& m, Flag& playMode, Key&& key)
{
    // The reader takes the default from this table, not from the member's initialiser in the
    // header, so a changed default has to be changed in both places. The type of the member, not
    // of the default, decides how a value is stored.
    key(kMain, "COMName", m.COMName, "COM3");
    key(kMain, "AutoPlay", s.AutoPlay, false);
    key(kMain, "AutoRun", s.AutoRun, false);
    key(kMain, "Shutdown", s.Shutdown, false);
    key(kMain, "ShutdownTime", TimeOfDay(s.ShutdownTime), 0.0);
    key(kMain, "restartPC", s.restartPC, false);
    key(kMain, "restartPCTime", TimeOfDay(s.restartPCTime), 0.0);
    key(kMain, "TimeListed", s.TimeListed, false);
    key(kMain, "APPPlayed", s.APPPlayed, false);
    key(kMain, "FontSize", s.FontSize, 16);
    key(kMain, {"ScupltScaled", kNotWritten}, s.ScupltScaled, false);
    key(kMain, "ShowNetCameraPassword", s.ShowNetCameraPassword, false);
    key(kMain, "MiniX", s.MiniX, 0);
    key(kMain, "MiniY", s.MiniY, 0);
    key(kMain, "SendDataed", m.SendDataed, true);
    key(kMain, "Alder", m.Alder, 300);
    key(kMain, "delayedTime", s.delayedTime, 3000);
    key(kMain, "FormModel", s.FormModel, 0);
    key(kMain, "CopyModeScale", m.CopyModeScale, 1.0);
    key(kMain, "LineWidth", m.LineWidth, 0);
    key(kMain, "TestUsed", s.TestUsed, false);
    key(kMain, "VLCStretch", s.VLCStretch, true);
    key(kMain, "Screencaptured", m.Screencaptured, false);
    key(kMain, "AllScreencaptured", m.AllScreencaptured, false);
    key(kMain, "Left", s.Left, s.Left);
    key(kMain, "Top", s.Top, s.Top);
    key(kMain, "NetOldSended", m.NetOldSended, false);
    key(kMain, "BriBirch", m.BriBirch, 100);
    key(kMain, "HDMIOffsetX", m.HDMIOffsetX, 0);
    key(kMain, "HDMIOffsetY", m.HDMIOffsetY, 0);
    key(kMain, "SingleThreaded", m.SingleThreaded, false);
    key(kMain, {"ItemTimed", kNotWritten}, s.ItemTimed, true);
    key(kMain, {"BlueToothed", kNotWritten}, s.BlueToothed, false);
    key(kMain, {"BlueToothSendCount", kNotWritten}, s.BlueToothSendCount, 5);
    key(kMain, "EditAddred", s.EditAddred, false);
    key(kMain, "usc512Time1", s.usc512Time1, 3000);
    key(kMain, "usc512Time2", s.usc512Time2, 500);
    key(kMain, "usc512CTime1", s.usc512CTime1, 3000);
    key(kMain, "usc512CTime2", s.usc512CTime2, 500);
    key(kMain, "SM1561XTime1", s.SM1561XTime1, 3000);
    key(kMain, "SM1561XTime2", s.SM1561XTime2, 200);
    key(kMain, "DMX3HTime1", s.DMX3HTime1, 70);
    key(kMain, "DMX3HTime2", s.DMX3HTime2, 10);
    key(kMain, "DMX3GTime1", s.DMX3GTime1, 550);
    key(kMain, "DMX3GTime2", s.DMX3GTime2, 300);
    key(kMain, "AP_NTime1", s.AP_NTime1, 550);
    key(kMain, "AP_NTime2", s.AP_NTime2, 50);
    key(kMain, "MHDMXTime1", s.MHDMXTime1, 10);
    key(kMain, "MHDMXTime2", s.MHDMXTime2, 75);
    key(kMain, "schPlayed", s.schPlayed, false);
    key(kMain, "schPlayTime", TimeOfDay(s.schPlayTime), 0.0);
    // The two spellings differ only in case, so the key written on close is found again by the
    // reader. The same holds for Copymoded below.
    key(kMain, {"schstoped", "schStoped"}, s.schStoped, false);
    key(kMain, "schStopTime", TimeOfDay(s.schStopTime), 0.0);
    key(kMain, "schReStartsofted", s.schReStartsofted, false);
    key(kMain, "schSoftTime", TimeOfDay(s.schSoftTime), 0.0);
    key(kMain, "schTestPlayed", m.schTestPlayed, false);
    key(kMain, "schTestPlayLen", s.schTestPlayLen, 30);
    key(kMain, "schTestStopLen", s.schTestStopLen, 30);
    key(kMain, "BlueToothFileName", s.BlueToothFileName, "");
    key(kMain, "Expanded", m.Expanded, false);
    key(kMain, "ExpandX", s.ExpandX, 0);
    key(kMain, "ExpandWidth", m.ExpandWidth, 0);
    key(kMain, "Gammaed", m.Gammaed, false);
    key(kMain, "Masked", m.Masked, false);
    key(kMain, "MaskFile", m.MaskFile, "");
    key(kMain, "WeiXined", s.WeiXined, false);
    key(kMain, "Sensored", s.Sensored, false);
    key(kMain, "SensorCom", s.SensorCom, "com3");
    key(kMain, "SensorFileName", s.SensorFileName, "");
    key(kMain, "SensorData", s.SensorData, 10);
    key(kMain, "SenSorMax", s.SenSorMax, 200);
    key(kMain, "SensorMaxFileName", s.SensorMaxFileName, "");
    key(kMain, "ChannelMaxed", s.ChannelMaxed, false);
    key(kMain, "ChannelIndex", s.ChannelIndex, -1);
    key(kMain, "DoubleNeted", s.DoubleNeted, false);
    key(kMain, "FontSpeed", s.FontSpeed, 0.5);
    key(kMain, "FontCount", s.FontCount, 5);
    key(kMain, "FontTime", s.FontTime, 5);
    key(kMain, {"Copymoded", "CopyModed"}, s.CopyModed, false);
    key(kMain, "FontScale", s.FontScale, 0.85);
    key(kMain, "TopScale", s.TopScale, 0.3);
    key(kMain, "RegionID", s.RegionID, "7");
    // Set by the installer in the file; never written back, so the key is not copied into every
    // settings file.
    key(kMain, {"OrderBaseUrl", kNotWritten}, s.OrderBaseUrl, "");
    key(kMain, {"OrderSignKey", kNotWritten}, s.OrderSignKey, "7d90a3c5f18b6e24907ac3d1b5e8f26a40c9d37b");
    key(kMain, "WhiteBalanced", m.WhiteBalanced, false);
    key(kMain, "WhiteBalanceFile", m.WhiteBalanceFile, "");
    key(kMain, {kNotRead, "PlayMode"}, playMode, false);
    key(kCOM, "packSleepus", m.packSleepus, 20);
    key(kCOM, "updateICms", m.updateICms, 30);
    key(kCOM, "UpdateICStartms", m.UpdateICStartms, 5000);
    key(kCOM, "ClearRomms", m.ClearRomms, 1500);
    key(kConsole, "ConsoleIP", s.ConsoleIP, "");
    key(kConsole, "ConsolePort", s.ConsolePort, 1013);
    key(kConsole, "BTSTimed", s.BTSTimed, false);
    key(kConsole, "BTSCom", s.BTSCom, "COM5");
    key(kConsole, {"CommandAllowList", kNotWritten}, s.CommandAllowList, "");
    key(kConsole, {"TimeAllowList", kNotWritten}, s.TimeAllowList, "");
}

struct TKeyReader {
    const TIniFile& ini;

    // Field is a forwarding reference because the table passes both plain members and the
    // temporary that TimeOfDay returns.
    template <class Field, class Default>
    void operator()(const QString& section, const TKeyName& name, Field&& field, const Default& def) const
    {
        // Leaves the field as it is. Without this test PlayMode would be looked up under an empty
        // key.
        if (!name.read)
            return;
        const QString key = QString::fromLatin1(name.read);
        using T = std::remove_cvref_t<Field>;
        // T is the member's type without reference and const. A type that has no branch, such as
        // float, ends in the text branch and fails to compile there with a numeric default. The
        // default of a time takes the way through text too: 0.0 becomes "00:00:00" and reads back
        // as 0.
        if constexpr (std::is_same_v<T, TTimeOfDay<double>>)
            field.value = glimora::SettingTextToTime(ini.ReadString(section, key, glimora::TimeToSettingText(def)));
        else if constexpr (std::is_same_v<T, bool>)
            field = ini.ReadBool(section, key, def);
        else if constexpr (std::is_same_v<T, int32_t>)
            field = ini.ReadInteger(section, key, def);
        else if constexpr (std::is_same_v<T, double>)
            field = ini.ReadFloat(section, key, def);
        else
            field = ini.ReadString(section, key, DefaultText(def));
    }
};

struct TKeyWriter {
    TIniFile& ini;

    template <class Field, class Default>
    void operator()(const QString& section, const TKeyName& name, const Field& field, const Default&) const
    {
        if (!name.write)
            return;
        const QString key = QString::fromLatin1(name.write);
        // Deduction has already removed the outer const from Field, but the const inside
        // TTimeOfDay stays, hence the const double here. The default is ignored: a value is
        // written even when it equals its default.
        if constexpr (std::is_same_v<Field, TTimeOfDay<const double>>)
            ini.WriteString(section, key, glimora::TimeToSettingText(field.value));
        else if constexpr (std::is_same_v<Field, bool>)
            ini.WriteBool(section, key, field);
        else if constexpr (std::is_same_v<Field, int32_t>)
            ini.WriteInteger(section, key, field);
        else if constexpr (std::is_same_v<Field, double>)
            ini.WriteFloat(section, key, field);
        else
            ini.WriteString(section, key, field);
    }
};

}  // namespace

namespace glimora {

QString SettingsFileName() { return BesideProgram(QStringLiteral("Tessivox.ini")); }

QString TimeToSettingText(double time)
{
    // Whole days are dropped and only the time of day stays. The cast cuts towards zero, so a
    // negative time leaves a negative rest that is moved up by one day: -0.25 becomes 0.75,
    // written as "18:00:00".
    double fraction = time - static_cast<int64_t>(time);
    if (fraction < 0)
        fraction += 1;
    // Rounds to the nearest second, because a fraction of a day seldom hits a whole second exactly
    // and cutting could lose one.
    int32_t seconds = static_cast<int32_t>(fraction * 86400.0 + 0.5);
    // Rounding can reach the end of the day: 0.999999 gives 86400, which QTime would wrap to
    // "00:00:00". It is held at 23:59:59 instead.
    if (seconds >= 86400)
        seconds = 86399;
    return QTime(0, 0).addSecs(seconds).toString(QStringLiteral("HH:mm:ss"));
}

double SettingTextToTime(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    // The first format that fits wins, so seconds may be left out: "18:00" fails with the first
    // format, fits the second and gives 64800000 / 86400000 = 0.75.
    for (const char* format : {"H:mm:ss", "H:mm", "HH:mm:ss", "HH:mm"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid())
            return time.msecsSinceStartOfDay() / 86400000.0;
    }
    // Unreadable text gives the same 0 as a real midnight, so a caller cannot tell the two apart.
    return 0;
}

QString BytesToHexText(const std::vector<uint8_t>& bytes)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
                                   .toHex()
                                   .toUpper());
}

std::vector<uint8_t> HexTextToBytes(const QString& text)
{
    const QByteArray hex = text.trimmed().toLatin1();
    if (hex.size() % 2 != 0)
        return {};
    // QByteArray::fromHex skips characters that are not hexadecimal digits instead of failing,
    // which would shift the bytes behind them; so the text is checked first. The cast matters
    // because isxdigit is undefined for negative char values.
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    const QByteArray raw = QByteArray::fromHex(hex);
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

}  // namespace glimora

void TMainSettings::Read(const TIniFile& ini, TMainFrmSettings& shared, QPoint centred)
{
    // The table's default for the form's place is what Left and Top hold when reading starts.
    Left = centred.x();
    Top = centred.y();
    // Only fills the table's parameter; the reader skips PlayMode, which has no spelling for
    // reading.
    bool playMode = false;
    KeyTable(*this, shared, playMode, TKeyReader{ini});
}

bool TMainSettings::Write(TIniFile& ini, const TMainFrmSettings& shared, QPoint position, bool playMode)
{
    // The members themselves are changed, so after the call the structure holds the place that was
    // written.
    Left = position.x();
    Top = position.y();
    // One store for the whole set: every single write would otherwise rewrite the file.
    ini.BeginUpdate();
    // The const views make TimeOfDay yield the const double wrapper that the writer's time branch
    // expects.
    KeyTable(std::as_const(*this), shared, std::as_const(playMode), TKeyWriter{ini});
    ini.EndUpdate();
    // Has to be asked after EndUpdate, where the collected writes are stored: changes still
    // pending at that point mean that the store failed.
    return !ini.Dirty();
}

std::vector<int32_t> TMainSettings::ReadChannelDatas(const TIniFile& ini)
{
    const std::vector<int32_t> zeros(5, 0);
    const std::vector<uint8_t> bytes = glimora::HexTextToBytes(ini.ReadString(kMain, QStringLiteral("ChannelDatas"), QString()));
    // This test also keeps the subtraction of 4 further down from wrapping below zero.
    if (bytes.size() < 4)
        return zeros;
    // Example: "0200000001000000FF000000" is 12 bytes, a count of 2 followed by the values 1 and
    // 255. memcpy is used because the byte buffer promises no alignment for int32.
    int32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    // A count the bytes do not hold is damage, not a reason to read past the value.
    if (count <= 0 || static_cast<uint64_t>(count) * 4 > bytes.size() - 4)
        return zeros;
    // The count is at least 1 here and covered by the bytes. Bytes beyond the counted values are
    // ignored.
    std::vector<int32_t> values(static_cast<size_t>(count));
    std::memcpy(values.data(), bytes.data() + 4, values.size() * 4);
    return values;
}

void TMainSettings::WriteChannelDatas(TIniFile& ini, const std::vector<int32_t>& values)
{
    // The file is left untouched, so a value stored earlier stays there and is what the next read
    // returns.
    if (values.empty())
        return;
    // Four bytes for the count and four for each value: five values make 24 bytes, or 48
    // hexadecimal digits.
    std::vector<uint8_t> bytes(4 + values.size() * 4);
    const int32_t count = static_cast<int32_t>(values.size());
    std::memcpy(bytes.data(), &count, 4);
    std::memcpy(bytes.data() + 4, values.data(), values.size() * 4);
    ini.WriteString(kMain, QStringLiteral("ChannelDatas"), glimora::BytesToHexText(bytes));
}

int32_t TMainSettings::ReadLanguageID(const TIniFile& ini) { return ini.ReadInteger(kLanguage, QStringLiteral("ID"), 1); }

// Not part of the grouped store in Write: unless the caller brackets it with BeginUpdate and
// EndUpdate, this is a store of its own.
void TMainSettings::WriteLanguageID(TIniFile& ini, int32_t value) { ini.WriteInteger(kLanguage, QStringLiteral("ID"), value); }
