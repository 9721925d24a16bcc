// The LED chip table ("CtrlType.ini"): one chip a line, name and code; refused lines are
// skipped and reported, and every entry that loads resolves.
#include "FuzzSupport.h"
#include "VrLEDChipUnit.h"

// Refused lines are logged one by one; the log would cost more than the reading.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzQuietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString name = FuzzInputFile(data, size, QStringLiteral(".ini"));
    const TChipTableLoadReport report = LoadChipTableFrom(name);
    if (report.Entries < 0)
        __builtin_trap();
    for (int i = 0; i < 40; ++i)
        GetChipCode(0, i);
    FreeChipTable();
    return 0;
}
