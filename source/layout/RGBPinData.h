#pragma once
// Named channel orders of multi-channel LED chips ("R1G1B1", "G1R1B1W1", "R1XG1B1"), kept in the
// section "RGB" of the main settings file, and their conversion into the controller's 29-byte
// custom-order block and into the pin map of a layout's channel-order entry.
//
// One store serves the whole program: the main window creates it and lends it to the layout
// editor, so a preset saved in one dialog is listed at once in the other and neither drops the
// other's names when it rewrites the name list.
#include <QChar>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

class TIniFile;

class TRGBPinData {
public:
    static const QString SSection;   // "RGB"
    static const QString SNameKey;   // "Name"
    static constexpr int32_t OrderBlockSize = 29;
    static constexpr uint8_t NoChannel = 255;  // "X" in a pin map

    TRGBPinData();

    QStringList Names;
    QMap<QString, QString> Presets;  // by name as stored in Names
    QMap<QChar, int32_t> Channels;   // R 1, G 2, B 3, W 4
    TIniFile* SettingsFile = nullptr;  // not owned; without it nothing is read or written

    void LoadPresets();
    // False (and nothing written) for a name the section could not hold: empty, with "," "="
    // "[" "]" or a line break, blanks around it, a leading quote or ";", or "Name" itself.
    bool SetPreset(const QString& Key, const QString& Value);
    void DeletePreset(const QString& Key);
    void GetNameList(QString& Text) const;
    void GetPreset(const QString& Name, QString& Value) const;
    void GetPresetBytes(const QString& Name, std::vector<uint8_t>& Bytes) const;
    // Raises EConvertError for a token without a number ("X", "R1A"); the codes go in as bytes.
    static void BuildOrderBytes(const QString& Text, std::vector<uint8_t>& Bytes);
    static void BuildPinBytes(const QString& Text, std::vector<uint8_t>& Bytes);
    static int32_t CountPinTokens(const QString& Text);
    static QStringList SplitOrder(const QString& Text);
    static int32_t GetChannelIndex(const QString& Token);

    static bool IsValidPresetName(const QString& Name);
    // The "Name" value split at commas: blanks before a name are skipped, a quoted name keeps
    // its commas, empty names are dropped.
    static QStringList SplitNameList(const QString& Text);
    // Channel code of a token: channel index + 4 x pixel - 5 (R1 0, G1 1, ... W8 31), 255 for X.
    static int32_t TokenCode(const QString& Token);

    // The quick-input filter of the pin dialogs: the character to insert, or nothing when the
    // key is dropped. Blank gives "X", letters are upper-cased; backspace and Ctrl+C/V/X pass.
    static std::optional<QChar> FilterQuickKey(QChar Key);

private:
    qsizetype IndexOfName(const QString& Name) const;
    void WriteNameList();
};
