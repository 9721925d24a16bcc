/*
 * Turns chip names into 64-bit keys, and keys back into names and controller codes. Loading splits
 * each line of the table file into fields, hashes the name with GetChipKey and files the code
 * under that key in g_chipTable, the state the lookups share. InstallShippedChipTables has to run
 * before LoadChipTable if a folder without a table is to have one at the first load. The table has
 * no lock, so loading or freeing it must not overlap a lookup.
 */
#include "VrLEDChipUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "AppPaths.h"
#include "SafeFiles.h"
#include "TextCodec.h"

Q_LOGGING_CATEGORY(lcChipTable, "glimora.chips")

const int32_t DefaultChipCodes[DefaultChipCodeCount] = {
    0,  1,  3,  2,  4,  4,  5,  6,  7,  8,  6,  7,  8,  9,  10, 11,  //
    12, 13, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 24,  //
    25, 24, 25, 26, 27, 28, 29, 29, 30, 11, 12, 33, 34, 48, 49, 50,  //
    51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66,  //
    67, 68, 69, 70, 71, 72, 73, 74, 75, 80, 81, 88, 96,
};

namespace {

using TChipTable = std::unordered_map<int64_t, TICDataRec>;
// One per process, as the layouts of every subsystem resolve keys through it; written only at
// start-up and shut-down.
std::unique_ptr<TChipTable> g_chipTable;

// Assembles the word from single bytes, low byte first, so the result depends neither on the
// host's byte order nor on the alignment of p. Stored keys need the same hash on every machine.
uint32_t ReadWord(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

int64_t ChipHash64(const void* Data, int32_t Len, uint32_t Seed)
{
    constexpr uint32_t m = 0x5BD1E995;
    constexpr int r = 24;
    const uint8_t* p = static_cast<const uint8_t*>(Data);
    int32_t n = Len < 0 ? 0 : Len;
    uint32_t h1 = Seed ^ static_cast<uint32_t>(n);
    uint32_t h2 = 0;
    auto mix = [](uint32_t k) {
        k *= m;
        k ^= k >> r;
        k *= m;
        return k;
    };
    // Whole 8-byte blocks feed h1 and then h2, a remaining word goes to h1 and the last 0 to 3
    // bytes to h2. 13 bytes thus take one block, one word and one tail byte.
    while (n >= 8) {
        h1 = (h1 * m) ^ mix(ReadWord(p));
        p += 4;
        h2 = (h2 * m) ^ mix(ReadWord(p));
        p += 4;
        n -= 8;
    }
    if (n >= 4) {
        h1 = (h1 * m) ^ mix(ReadWord(p));
        p += 4;
        n -= 4;
    }
    for (int i = 0; i < n; ++i)
        h2 ^= static_cast<uint32_t>(p[i]) << (8 * i);
    h2 *= m;
    h1 = (h1 ^ (h2 >> 18)) * m;
    h2 = (h2 ^ (h1 >> 22)) * m;
    h1 = (h1 ^ (h2 >> 17)) * m;
    h2 = (h2 ^ (h1 >> 19)) * m;
    return static_cast<int64_t>((static_cast<uint64_t>(h1) << 32) | h2);
}

// QString::trimmed() is no substitute: it also strips Unicode spaces such as U+3000, which would
// change the key of a name that begins or ends with one.
QString TrimBlanks(const QString& Text)
{
    qsizetype first = 0;
    qsizetype last = Text.size();
    while (first < last && Text.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && Text.at(last - 1).unicode() <= 0x20)
        --last;
    return Text.mid(first, last - first);
}

int64_t GetChipKey(const QString& Name)
{
    const QByteArray bytes = glimora::UnicodeToGbk(TrimBlanks(Name));
    return ChipHash64(bytes.constData(), static_cast<int32_t>(bytes.size()), ChipKeySeed);
}

int32_t GetChipCodeByKey(int64_t Key)
{
    // Answered before the table is looked at, so key 0 leads GetChipCode to the index default even
    // with no table loaded.
    if (Key == 0)
        return -1;
    // 0 rather than -1 keeps GetChipCode from trying the index default, so the result there is 2.
    if (!g_chipTable)
        return 0;
    auto it = g_chipTable->find(Key);
    return it == g_chipTable->end() ? -1 : it->second.Code;
}

void GetChipNameByKey(int64_t Key, QString& Name)
{
    if (!g_chipTable)
        return;
    auto it = g_chipTable->find(Key);
    Name = it == g_chipTable->end() ? QString() : it->second.Name;
}

QStringList SplitChipLine(const QString& Line)
{
    QStringList fields;
    const qsizetype n = Line.size();
    qsizetype i = 0;
    while (i < n) {
        QString field;
        const QChar c = Line.at(i);
        // A quote counts only as the first character of a field: "A,B"x,5 gives "A,B"x and 5,
        // whereas a blank before the quote makes the inner comma split. Without a closing quote
        // the field takes the rest of the line.
        if (c == u'"' || c == u'\'') {
            // The quoted run may hold commas; whatever follows the closing quote up to the next
            // comma still belongs to the field.
            qsizetype close = Line.indexOf(c, i + 1);
            qsizetype end = close < 0 ? n : close + 1;
            field = Line.mid(i, end - i);
            i = end;
        }
        while (i < n && Line.at(i) != u',')
            field += Line.at(i++);
        if (i < n)
            ++i;  // the comma
        // Dropping empty fields moves later ones up: A,,5 yields 5 as the second field, which
        // ParseChipLine reads as the code.
        if (!field.isEmpty())
            fields << field;
    }
    return fields;
}

bool IsChipGroupLine(const QString& Line)
{
    // A colon anywhere makes a heading, also inside quotes, so no entry's name can contain one.
    return Line.contains(u':');
}

bool ParseChipLine(const QString& Line, QString& Name, int32_t& Code, QString* Error)
{
    auto fail = [&](const QString& why) {
        if (Error)
            *Error = why;
        return false;
    };
    if (IsChipGroupLine(Line))
        return fail(QStringLiteral("group heading"));
    const QStringList fields = SplitChipLine(Line);
    if (fields.isEmpty())
        return fail(QStringLiteral("empty"));
    Name = fields.at(0);
    Code = 0;
    if (fields.size() >= 2) {
        const QString text = TrimBlanks(fields.at(1));
        qsizetype k = (text.startsWith(u'-') || text.startsWith(u'+')) ? 1 : 0;
        bool ok = k < text.size();
        for (; ok && k < text.size(); ++k)
            ok = text.at(k) >= u'0' && text.at(k) <= u'9';
        // toInt still refuses digits that overflow, such as 3000000000; a sign alone has already
        // failed because no digit follows it.
        const int value = ok ? text.toInt(&ok, 10) : 0;
        if (!ok)
            return fail(QStringLiteral("chip code \"%1\" is not a decimal integer").arg(fields.at(1)));
        Code = value;
    }
    return true;
}

QString ChipTableFileName()
{
    return glimora::BesideProgram(QStringLiteral("CtrlType.ini"));
}

QString ChipMenuFileName(int LanguageIndex)
{
    return glimora::BesideProgram(LanguageIndex == 1 ? QStringLiteral("CtrlTypeEnu.ini")
                                                     : QStringLiteral("CtrlType.ini"));
}

QStringList InstallShippedChipTables()
{
    QStringList written;
    for (const QString name : {QStringLiteral("CtrlType.ini"), QStringLiteral("CtrlTypeEnu.ini")}) {
        // exists() follows links and is false for a dangling one, hence the separate isSymLink().
        const QString target = glimora::BesideProgram(name);
        // Any entry of that name counts as the user's, also an unreadable one.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        QFile shipped(QStringLiteral(":/chips/") + name);
        if (!shipped.open(QIODevice::ReadOnly)) {
            qCWarning(lcChipTable, "the program carries no %s", qUtf8Printable(name));
            continue;
        }
        QString error;
        if (!glimora::WriteFileAtomic(target, shipped.readAll(), &error)) {
            qCWarning(lcChipTable, "%s cannot be written: %s", qUtf8Printable(target), qUtf8Printable(error));
            continue;
        }
        written << target;
    }
    return written;
}

TChipTableLoadReport LoadChipTableFrom(const QString& FileName)
{
    TChipTableLoadReport report;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcChipTable, "chip table %s cannot be read; chips fall back to code 2",
                  qUtf8Printable(FileName));
        // Drops a table loaded earlier as well, so lookups go to their no-table results. A
        // readable but empty file differs: it installs an empty table, and unknown keys then take
        // the index default.
        g_chipTable.reset();
        return report;
    }
    report.FileFound = true;
    const QString text = glimora::DecodeTextFile(file.readAll());
    auto table = std::make_unique<TChipTable>();
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (IsChipGroupLine(line) || TrimBlanks(line).isEmpty())
            continue;
        QString name;
        int32_t code = 0;
        QString error;
        if (!ParseChipLine(line, name, code, &error)) {
            const QString entry = QStringLiteral("line %1: %2").arg(i + 1).arg(error);
            qCWarning(lcChipTable, "%s: %s skipped", qUtf8Printable(FileName), qUtf8Printable(entry));
            report.Skipped << entry;
            continue;
        }
        // The first line of a name wins.
        table->try_emplace(GetChipKey(name), TICDataRec{code, TrimBlanks(name)});
    }
    report.Entries = static_cast<int>(table->size());
    g_chipTable = std::move(table);
    return report;
}

void LoadChipTable()
{
    LoadChipTableFrom(ChipTableFileName());
}

void FreeChipTable()
{
    g_chipTable.reset();
}

bool ChipTableLoaded()
{
    return g_chipTable != nullptr;
}

int32_t GetDefaultChipCode(int ChipIndex)
{
    if (ChipIndex < 0 || ChipIndex >= DefaultChipCodeCount)
        return 0;
    return DefaultChipCodes[ChipIndex];
}

int32_t GetChipCode(int64_t ChipKey, int ChipIndex)
{
    // -1 stands for no entry, but an entry whose own code is -1 takes the default too. An unknown
    // key with index 2 gives 3; with index 0 or 77 the default is 0 and the result 2.
    int32_t code = GetChipCodeByKey(ChipKey);
    if (code == -1)
        code = GetDefaultChipCode(ChipIndex);
    return code == 0 ? 2 : code;
}
