#pragma once
#include <QString>
#include <cstdint>

// The main form's settings that the output pipeline and the device commands read, with the
// defaults the settings reader falls back to.
struct TMainFrmSettings {
    // Section "Main"
    bool SendDataed = true;
    int32_t Alder = 300;  // microseconds of the Alder family's pause per round
    double CopyModeScale = 1.0;
    bool Screencaptured = false;
    bool AllScreencaptured = false;
    bool NetOldSended = false;
    bool SingleThreaded = false;
    bool schTestPlayed = false;
    bool Gammaed = false;
    bool Masked = false;
    bool WhiteBalanced = false;
    int32_t BriBirch = 100;  // percent
    QString MaskFile;
    QString WhiteBalanceFile;
    QString COMName = QStringLiteral("COM3");
    int32_t LineWidth = 0;
    int32_t HDMIOffsetX = 0;
    int32_t HDMIOffsetY = 0;
    bool Expanded = false;
    int32_t ExpandWidth = 0;
    // Section "COM"
    int32_t packSleepus = 20;
    int32_t updateICms = 30;
    int32_t UpdateICStartms = 5000;
    int32_t ClearRomms = 1500;
    bool operator==(const TMainFrmSettings&) const = default;
};
