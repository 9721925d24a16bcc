#pragma once
// The LED chip table. Layouts store a 64-bit key per chip (the hash of the chip's name), never the
// name itself; the table read at start-up from "CtrlType.ini" resolves a key to the name shown to
// the user and to the chip code sent to the controller.
#include <QString>
#include <QStringList>
#include <cstdint>

struct TICDataRec {
    int32_t Code = 0;
    QString Name;
};

constexpr uint32_t ChipKeySeed = 0xEE6B27EB;
constexpr int DefaultChipCodeCount = 77;
extern const int32_t DefaultChipCodes[DefaultChipCodeCount];

// A MurmurHash64B variant: h2 is multiplied once more after the tail step even when no tail byte
// remains. Stored layouts carry keys of this variant, so it must not be "fixed".
int64_t ChipHash64(const void* Data, int32_t Len, uint32_t Seed);
// The key of a chip name: trimmed, converted to GBK (the "ANSI" text the keys were made from).
int64_t GetChipKey(const QString& Name);

// -1 for key 0 or a key without entry; 0 when no table is loaded; else the entry's code.
int32_t GetChipCodeByKey(int64_t Key);
// The entry's name; "" for a key without entry; Name untouched when no table is loaded.
void GetChipNameByKey(int64_t Key, QString& Name);

// The table is built once at start-up and read-only afterwards. A missing file or a bad line
// does not stop the program: the line is skipped and logged, and without a file every controller
// falls back to code 2.
void LoadChipTable();
void FreeChipTable();
bool ChipTableLoaded();

struct TChipTableLoadReport {
    bool FileFound = false;
    int Entries = 0;
    QStringList Skipped;  // "line N: reason" for every line that was refused
};
TChipTableLoadReport LoadChipTableFrom(const QString& FileName);

// "CtrlType.ini" beside the program; the editor's menu takes "CtrlTypeEnu.ini" for English (1).
QString ChipTableFileName();
QString ChipMenuFileName(int LanguageIndex);

// Writes the chip tables carried in the program's resources beside the program, each only when
// no file of its name is there: a table the user edited is never replaced. Returns the files
// written; a folder that cannot be written is logged and the program runs on.
QStringList InstallShippedChipTables();

// One line of a chip file split into fields: commas separate, empty fields are dropped, a field
// opened by a double or single quote runs to its closing quote (the quotes stay in the field).
QStringList SplitChipLine(const QString& Line);
bool IsChipGroupLine(const QString& Line);
// Name and code of an entry line; false for a heading, an empty line or a code that is not a
// decimal integer.
bool ParseChipLine(const QString& Line, QString& Name, int32_t& Code, QString* Error = nullptr);

// Removes leading and trailing characters up to and including the blank (control characters
// and spaces), and nothing else.
QString TrimBlanks(const QString& Text);

// What a controller falls back to when the table does not know its chip. Chip indexes outside
// the default table give 0 (and thus code 2 from GetChipCode).
int32_t GetDefaultChipCode(int ChipIndex);
// The code a controller sends for its chip: the table's code, else its index default, and 2 in
// place of 0.
int32_t GetChipCode(int64_t ChipKey, int ChipIndex);
