#pragma once
// The main program's settings file "Tessivox.ini" beside the program: the members of sections
// Main, COM and Console with their defaults, read once at start-up and written whole on close.
// Widget-free, so the key table is tested without a form.
#include <QPoint>
#include <QString>
#include <cstdint>
#include <vector>

#include "MainFormServices.h"

class TIniFile;

namespace glimora {
// "Tessivox" + ".ini" beside the program.
QString SettingsFileName();
// A time of day (fraction of a day) as the settings file holds it, and back. Empty or unreadable
// text reads as 0 (midnight).
QString TimeToSettingText(double time);
double SettingTextToTime(const QString& text);
// Binary values: the bytes as hexadecimal text, two digits per byte.
QString BytesToHexText(const std::vector<uint8_t>& bytes);
// Empty for text that is not whole pairs of hexadecimal digits.
std::vector<uint8_t> HexTextToBytes(const QString& text);
}  // namespace glimora

// Everything of sections Main, COM and Console that the output does not read; those members are
// TMainFrmSettings (MainFormServices.h), filled by the same reader.
struct TMainSettings {
    bool AutoPlay = false;
    bool AutoRun = false;
    bool Shutdown = false;
    double ShutdownTime = 0;
    bool restartPC = false;
    double restartPCTime = 0;
    bool TimeListed = false;
    bool APPPlayed = false;
    int32_t FontSize = 16;
    bool ScupltScaled = false;  // read only
    bool ShowNetCameraPassword = false;
    int32_t MiniX = 0;
    int32_t MiniY = 0;
    int32_t delayedTime = 3000;
    int32_t FormModel = 0;
    bool TestUsed = false;
    bool VLCStretch = true;
    int32_t Left = 0;
    int32_t Top = 0;
    bool ItemTimed = true;      // read only
    bool BlueToothed = false;   // written by its own setter only
    int32_t BlueToothSendCount = 5;  // written by its own setter only
    bool EditAddred = false;
    int32_t usc512Time1 = 3000, usc512Time2 = 500;
    int32_t usc512CTime1 = 3000, usc512CTime2 = 500;
    int32_t SM1561XTime1 = 3000, SM1561XTime2 = 200;
    int32_t DMX3HTime1 = 70, DMX3HTime2 = 10;
    int32_t DMX3GTime1 = 550, DMX3GTime2 = 300;
    int32_t AP_NTime1 = 550, AP_NTime2 = 50;
    int32_t MHDMXTime1 = 10, MHDMXTime2 = 75;
    bool schPlayed = false;
    double schPlayTime = 0;
    bool schStoped = false;
    double schStopTime = 0;
    bool schReStartsofted = false;
    double schSoftTime = 0;
    int32_t schTestPlayLen = 30;
    int32_t schTestStopLen = 30;
    QString BlueToothFileName;
    int32_t ExpandX = 0;
    bool WeiXined = false;
    bool Sensored = false;
    QString SensorCom = QStringLiteral("com3");
    QString SensorFileName;
    int32_t SensorData = 10;
    int32_t SenSorMax = 200;
    QString SensorMaxFileName;
    bool ChannelMaxed = false;
    int32_t ChannelIndex = -1;
    bool DoubleNeted = false;
    double FontSpeed = 0.5;
    int32_t FontCount = 5;
    int32_t FontTime = 5;
    bool CopyModed = false;
    double FontScale = 0.85;
    double TopScale = 0.3;
    QString RegionID = QStringLiteral("7");
    // The order server: its base address (empty: no server, nothing is requested) and the key
    // that signs every request. Neither is ever logged.
    QString OrderBaseUrl;
    QString OrderSignKey = QStringLiteral("7d90a3c5f18b6e24907ac3d1b5e8f26a40c9d37b");
    // Section Console
    QString ConsoleIP;
    int32_t ConsolePort = 1013;
    bool BTSTimed = false;
    QString BTSCom = QStringLiteral("COM5");
    // Senders allowed on the command port and the base-station port: IPv4 addresses separated by
    // commas; empty allows every sender (the desks and base stations broadcast).
    QString CommandAllowList;
    QString TimeAllowList;

    bool operator==(const TMainSettings&) const = default;

    // Reads sections Main, COM and Console in the order of the file's table. centred is the
    // position of the main form when the file names none.
    void Read(const TIniFile& ini, TMainFrmSettings& shared, QPoint centred);
    // Writes every key that the program writes on close, in one store of the file. position is
    // the form's current place and becomes Left and Top; playMode is true when the output goes to
    // the serial sending card. False when the file could not be stored.
    bool Write(TIniFile& ini, const TMainFrmSettings& shared, QPoint position, bool playMode);

    // The count the Bluetooth effects use: values below 1 count as 1.
    int32_t EffectiveBlueToothSendCount() const { return BlueToothSendCount < 1 ? 1 : BlueToothSendCount; }

    // Main/ChannelDatas: int32 count, then count int32, little-endian. Five zeros when the value
    // is missing, empty or damaged.
    static std::vector<int32_t> ReadChannelDatas(const TIniFile& ini);
    // Nothing for an empty array.
    static void WriteChannelDatas(TIniFile& ini, const std::vector<int32_t>& values);

    // Language/ID: 1 when missing.
    static int32_t ReadLanguageID(const TIniFile& ini);
    static void WriteLanguageID(TIniFile& ini, int32_t value);
};
