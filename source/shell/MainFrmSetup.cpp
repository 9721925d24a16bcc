// The main form's Bluetooth, level-sensor and ultrasonic settings as the settings dialog changes
// them. Each value is written to the settings file the moment it changes, so a crash later in the
// run keeps it; the inputs that act on them read them through the getters.
#include <cstring>

#include "BlueToothUnit.h"
#include "IniFiles.h"
#include "MainFrm.h"
#include "MainSettings.h"
#include "UltrasonicUnit.h"

namespace {
const QString kMain = QStringLiteral("Main");
}  // namespace

void TMainFrm::SetBlueToothed(bool value)
{
    {
        std::lock_guard lock(SettingsLock);
        MainSettings.BlueToothed = value;
    }
    SettingsFile->WriteBool(kMain, QStringLiteral("BlueToothed"), value);
}

bool TMainFrm::GetBlueToothed() { return SettingsFile->ReadBool(kMain, QStringLiteral("BlueToothed"), false); }

void TMainFrm::SetBlueToothColor(TColor32 value)
{
    SettingsFile->WriteInteger(kMain, QStringLiteral("BlueToothColor"), static_cast<int32_t>(value));
    if (m_blueTooth)
        m_blueTooth->SetColor(value);
}

TColor32 TMainFrm::GetBlueToothColor()
{
    return static_cast<TColor32>(SettingsFile->ReadInteger(kMain, QStringLiteral("BlueToothColor"), -1));
}

void TMainFrm::SetBlueToothLevel(int32_t value)
{
    SettingsFile->WriteInteger(kMain, QStringLiteral("BlueToothLevel"), value);
    if (m_blueTooth)
        m_blueTooth->SetLevel(value);
}

int32_t TMainFrm::GetBlueToothLevel() { return SettingsFile->ReadInteger(kMain, QStringLiteral("BlueToothLevel"), 32); }

void TMainFrm::SetBlueToothCount(int32_t value)
{
    SettingsFile->WriteInteger(kMain, QStringLiteral("BlueToothCount"), value);
    if (m_blueTooth)
        m_blueTooth->SetCount(value);
}

int32_t TMainFrm::GetBlueToothCount() { return SettingsFile->ReadInteger(kMain, QStringLiteral("BlueToothCount"), 1); }

void TMainFrm::SetBlueToothFileName(const QString& value)
{
    {
        std::lock_guard lock(SettingsLock);
        MainSettings.BlueToothFileName = value;
    }
    SettingsFile->WriteString(kMain, QStringLiteral("BlueToothFileName"), value);
    if (m_blueTooth) {
        m_blueTooth->LoadClips(value);
        m_blueTooth->SetClipMode(!value.isEmpty());
    }
}

void TMainFrm::SetSensored(bool value)
{
    if (value == MainSettings.Sensored)
        return;
    {
        std::lock_guard lock(SettingsLock);
        MainSettings.Sensored = value;
    }
    if (m_levelSensor)
        ApplySensored(value);
}

void TMainFrm::SetUltrasoniced(bool value) { SettingsFile->WriteBool(kMain, QStringLiteral("Ultrasoniced"), value); }

bool TMainFrm::GetUltrasoniced() { return SettingsFile->ReadBool(kMain, QStringLiteral("Ultrasoniced"), false); }

void TMainFrm::SetUltrasonicCom(int32_t value) { SettingsFile->WriteInteger(kMain, QStringLiteral("UltrasonicCom"), value); }

int32_t TMainFrm::GetUltrasonicCom() { return SettingsFile->ReadInteger(kMain, QStringLiteral("UltrasonicCom"), 3); }

void TMainFrm::SetUltrasonicMin(int32_t value) { SettingsFile->WriteInteger(kMain, QStringLiteral("UltrasonicMin"), value); }

int32_t TMainFrm::GetUltrasonicMin() { return SettingsFile->ReadInteger(kMain, QStringLiteral("UltrasonicMin"), 0); }

void TMainFrm::SetUltrasonicMax(int32_t value) { SettingsFile->WriteInteger(kMain, QStringLiteral("UltrasonicMax"), value); }

int32_t TMainFrm::GetUltrasonicMax() { return SettingsFile->ReadInteger(kMain, QStringLiteral("UltrasonicMax"), 65535); }

void TMainFrm::SetUltrasonicFileName(const QString& value)
{
    SettingsFile->WriteString(kMain, QStringLiteral("UltrasonicFileName"), value);
    if (m_ultrasonic)
        m_ultrasonic->SetFolder(value);
}

QString TMainFrm::GetUltrasonicFileName() { return SettingsFile->ReadString(kMain, QStringLiteral("UltrasonicFileName"), QString()); }

void TMainFrm::SetUltrasonicRects(const std::vector<QRect>& value)
{
    // int32 count, then left, top, right, bottom of each rectangle, little-endian.
    if (value.empty())
        return;
    std::vector<int32_t> words{static_cast<int32_t>(value.size())};
    for (const QRect& r : value)
        words.insert(words.end(), {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    SettingsFile->WriteString(kMain, QStringLiteral("UltrasonicRects"), glimora::BytesToHexText(bytes));
}

std::vector<QRect> TMainFrm::GetUltrasonicRects()
{
    const std::vector<uint8_t> bytes =
        glimora::HexTextToBytes(SettingsFile->ReadString(kMain, QStringLiteral("UltrasonicRects"), QString()));
    if (bytes.size() < 4)
        return {};
    int32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    // A count the bytes do not hold is damage: nothing is read past the value.
    if (count <= 0 || static_cast<uint64_t>(count) * 16 > bytes.size() - 4)
        return {};
    std::vector<QRect> rects;
    for (int32_t i = 0; i < count; ++i) {
        int32_t v[4];
        std::memcpy(v, bytes.data() + 4 + static_cast<size_t>(i) * 16, 16);
        rects.push_back(QRect(QPoint(v[0], v[1]), QSize(v[2] - v[0], v[3] - v[1])));
    }
    return rects;
}
