// Settings files ("Tessivox.ini", "Glimora.ini"): UTF-8 or GBK text read with the Windows
// profile rules, every value read the ways the shell reads them, one key written and read back.
#include "FuzzSupport.h"
#include "IniFiles.h"

// Refused lines are logged one by one; the log would cost more than the reading.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzQuietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString name = FuzzInputFile(data, size, QStringLiteral(".ini"));
    TIniFile ini(name);
    for (const QString& section : ini.ReadSections())
        for (const QString& key : ini.ReadSection(section)) {
            ini.ReadString(section, key, QString());
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
            ini.ReadFloat(section, key, 0.0);
        }
    ini.WriteString(QStringLiteral("Main"), QStringLiteral("FuzzKey"), QStringLiteral("值=1"));
    TIniFile reread(name);
    if (reread.ReadString(QStringLiteral("Main"), QStringLiteral("FuzzKey"), QString()) != QStringLiteral("值=1"))
        __builtin_trap();
    return 0;
}
