// The channel-order presets of section "RGB" in the settings file: every stored name and order
// is read and converted the ways the dialogs convert them (a refused order raises the program's
// conversion error), and a preset saved afterwards reads back.
#include "Exceptions.h"
#include "FuzzSupport.h"
#include "IniFiles.h"
#include "RGBPinData.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzQuietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString name = FuzzInputFile(data, size, QStringLiteral(".ini"));
    TIniFile ini(name);
    TRGBPinData presets;
    presets.SettingsFile = &ini;
    presets.LoadPresets();
    for (const QString& preset : presets.Names) {
        QString order;
        presets.GetPreset(preset, order);
        std::vector<uint8_t> bytes;
        try {
            presets.GetPresetBytes(preset, bytes);
            if (!order.isEmpty() && bytes.size() != TRGBPinData::OrderBlockSize)
                __builtin_trap();
        } catch (const EConvertError&) {
        }
        try {
            TRGBPinData::BuildPinBytes(order, bytes);
            if (static_cast<int32_t>(bytes.size()) != TRGBPinData::CountPinTokens(order))
                __builtin_trap();
        } catch (const EConvertError&) {
        }
    }
    if (!presets.SetPreset(QStringLiteral("FuzzPreset"), QStringLiteral("R1XG1B1")))
        __builtin_trap();
    TIniFile reread(name);
    TRGBPinData again;
    again.SettingsFile = &reread;
    again.LoadPresets();
    QString order;
    again.GetPreset(QStringLiteral("FuzzPreset"), order);
    if (order != QStringLiteral("R1XG1B1"))
        __builtin_trap();
    return 0;
}
