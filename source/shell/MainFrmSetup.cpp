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
const QString kMainSection = QStringLiteral("Main");
}  // namespace

// The value goes to two places: the settings in memory, which SetBlueToothActive and the reply
// handler check, and the settings file, which the getter reads.
void TMainFrm::SetBlueToothed(bool value)
{
    m_state.ChangeSettings([&](TMainSettings& main, TMainFrmSettings&) { main.BlueToothed = value; });
    m_state.SettingsFile->WriteBool(kMainSection, QStringLiteral("BlueToothed"), value);
}

bool TMainFrm::GetBlueToothed() { return m_state.SettingsFile->ReadBool(kMainSection, QStringLiteral("BlueToothed"), false); }

// Before CreateEffects has run there is no input to tell. The stored value is enough then, as
// CreateEffects reads it back through the getter.
void TMainFrm::SetBlueToothColor(TColor32 value)
{
    m_state.SettingsFile->WriteInteger(kMainSection, QStringLiteral("BlueToothColor"), static_cast<int32_t>(value));
    if (m_blueTooth)
        m_blueTooth->SetColor(value);
}

TColor32 TMainFrm::GetBlueToothColor()
{
    // The colour is stored as a signed number with the same 32 bits: 0xFF0000FF is written as
    // -16776961. The default of -1 has all bits set, which is opaque white.
    return static_cast<TColor32>(m_state.SettingsFile->ReadInteger(kMainSection, QStringLiteral("BlueToothColor"), -1));
}

void TMainFrm::SetBlueToothLevel(int32_t value)
{
    m_state.SettingsFile->WriteInteger(kMainSection, QStringLiteral("BlueToothLevel"), value);
    if (m_blueTooth)
        m_blueTooth->SetLevel(value);
}

int32_t TMainFrm::GetBlueToothLevel() { return m_state.SettingsFile->ReadInteger(kMainSection, QStringLiteral("BlueToothLevel"), 32); }

void TMainFrm::SetBlueToothCount(int32_t value)
{
    m_state.SettingsFile->WriteInteger(kMainSection, QStringLiteral("BlueToothCount"), value);
    if (m_blueTooth)
        m_blueTooth->SetCount(value);
}

int32_t TMainFrm::GetBlueToothCount() { return m_state.SettingsFile->ReadInteger(kMainSection, QStringLiteral("BlueToothCount"), 1); }

// Clips are loaded and clip mode follows from the name: an empty one turns it off. CreateEffects
// derives the mode by the same test.
void TMainFrm::SetBlueToothFileName(const QString& value)
{
    m_state.ChangeSettings([&](TMainSettings& main, TMainFrmSettings&) { main.BlueToothFileName = value; });
    m_state.SettingsFile->WriteString(kMainSection, QStringLiteral("BlueToothFileName"), value);
    if (m_blueTooth) {
        m_blueTooth->LoadClips(value);
        m_blueTooth->SetClipMode(!value.isEmpty());
    }
}

// An unchanged value returns early, so the sensor is not applied twice. For that reason
// CreateEffects calls ApplySensored directly when the stored setting is already on.
void TMainFrm::SetSensored(bool value)
{
    if (value == m_state.MainSettings.Sensored)
        return;
    m_state.ChangeSettings([&](TMainSettings& main, TMainFrmSettings&) { main.Sensored = value; });
    if (m_levelSensor)
        ApplySensored(value);
}

// Only stores the flag. It is looked at when SetUltrasonicActive is next called, so a running
// input carries on until then.
void TMainFrm::SetUltrasoniced(bool value) { m_state.SettingsFile->WriteBool(kMainSection, QStringLiteral("Ultrasoniced"), value); }

bool TMainFrm::GetUltrasoniced() { return m_state.SettingsFile->ReadBool(kMainSection, QStringLiteral("Ultrasoniced"), false); }

void TMainFrm::SetUltrasonicCom(int32_t value) { m_state.SettingsFile->WriteInteger(kMainSection, QStringLiteral("UltrasonicCom"), value); }

// The number becomes the port name when the sensors are switched on: 3 gives "com3".
int32_t TMainFrm::GetUltrasonicCom() { return m_state.SettingsFile->ReadInteger(kMainSection, QStringLiteral("UltrasonicCom"), 3); }

void TMainFrm::SetUltrasonicMin(int32_t value) { m_state.SettingsFile->WriteInteger(kMainSection, QStringLiteral("UltrasonicMin"), value); }

int32_t TMainFrm::GetUltrasonicMin() { return m_state.SettingsFile->ReadInteger(kMainSection, QStringLiteral("UltrasonicMin"), 0); }

void TMainFrm::SetUltrasonicMax(int32_t value) { m_state.SettingsFile->WriteInteger(kMainSection, QStringLiteral("UltrasonicMax"), value); }

int32_t TMainFrm::GetUltrasonicMax() { return m_state.SettingsFile->ReadInteger(kMainSection, QStringLiteral("UltrasonicMax"), 65535); }

// The value is used as a folder, whatever its name says, and a running input gets it at once.
void TMainFrm::SetUltrasonicFileName(const QString& value)
{
    m_state.SettingsFile->WriteString(kMainSection, QStringLiteral("UltrasonicFileName"), value);
    if (m_ultrasonic)
        m_ultrasonic->SetFolder(value);
}

QString TMainFrm::GetUltrasonicFileName() { return m_state.SettingsFile->ReadString(kMainSection, QStringLiteral("UltrasonicFileName"), QString()); }

// An empty list leaves the stored areas as they were; it does not clear them.
void TMainFrm::SetUltrasonicRects(const std::vector<QRect>& value)
{
    // int32 count, then left, top, right, bottom of each rectangle, little-endian.
    if (value.empty())
        return;
    std::vector<int32_t> words{static_cast<int32_t>(value.size())};
    // The far edges are left plus width and top plus height, since QRect::right() would be one
    // less. A rectangle at 10, 20 of 100 by 50 is stored as 10, 20, 110, 70, and with the count in
    // front takes 20 bytes.
    for (const QRect& r : value)
        words.insert(words.end(), {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    m_state.SettingsFile->WriteString(kMainSection, QStringLiteral("UltrasonicRects"), glimora::BytesToHexText(bytes));
}

// Reverses SetUltrasonicRects. A missing or damaged value gives an empty list, for which
// SetUltrasonicActive uses the default areas.
std::vector<QRect> TMainFrm::GetUltrasonicRects()
{
    const std::vector<uint8_t> bytes =
        glimora::HexTextToBytes(m_state.SettingsFile->ReadString(kMainSection, QStringLiteral("UltrasonicRects"), QString()));
    if (bytes.size() < 4)
        return {};
    // The check below multiplies in 64 bits, because a count of 268435456 times 16 no longer fits
    // in 32. With 20 bytes a count of 1 passes, as 16 bytes follow it, and a count of 2 is
    // refused.
    int32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    // A count the bytes do not hold is damage: nothing is read past the value.
    if (count <= 0 || static_cast<uint64_t>(count) * 16 > bytes.size() - 4)
        return {};
    std::vector<QRect> rects;
    for (int32_t i = 0; i < count; ++i) {
        int32_t v[4];
        // Rectangle i starts at byte 4 + 16 * i, so the second one is at byte 20. Subtracting the
        // edges restores the size: 110 - 10 is a width of 100.
        std::memcpy(v, bytes.data() + 4 + static_cast<size_t>(i) * 16, 16);
        rects.push_back(QRect(QPoint(v[0], v[1]), QSize(v[2] - v[0], v[3] - v[1])));
    }
    return rects;
}
