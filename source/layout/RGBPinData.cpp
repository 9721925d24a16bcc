/*
 * Keeps named channel orders in memory and in one section of a settings file, and turns the text
 * of an order into bytes. Names holds the order of the list and Presets the texts; both are
 * reached through IndexOfName, so names differing in case are one preset. LoadPresets needs
 * SettingsFile to be set first; SetPreset and DeletePreset then change memory and file together.
 * The conversion half is static: the text is upper-cased, SplitOrder cuts it into tokens,
 * TokenCode numbers each token, and BuildOrderBytes or BuildPinBytes lays the codes out.
 */
#include "RGBPinData.h"

#include "Exceptions.h"
#include "IniFiles.h"

const QString TRGBPinData::SSection = QStringLiteral("RGB");
const QString TRGBPinData::SNameKey = QStringLiteral("Name");

namespace {

int32_t ChannelOfLetter(QChar c)
{
    switch (c.unicode()) {
    case u'R': return 1;
    case u'G': return 2;
    case u'B': return 3;
    case u'W': return 4;
    default: return 0;
    }
}

// Blank and Y separate tokens although ChannelOfLetter gives them no channel.
bool IsOrderDelimiter(QChar c)
{
    switch (c.unicode()) {
    case u' ':
    case u'B':
    case u'G':
    case u'R':
    case u'W':
    case u'X':
    case u'Y': return true;
    default: return false;
    }
}

// The whole text as a decimal integer, as the platform's integer conversion reads it.
int32_t StrToInt(const QString& text)
{
    bool ok = false;
    const int32_t v = text.trimmed().toInt(&ok, 10);
    // Blanks around the digits are accepted. An empty text, a stray letter as in "1A" or a value
    // beyond 32 bits throws, and the message shows the text untrimmed.
    if (!ok || text.trimmed().isEmpty())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

}  // namespace

TRGBPinData::TRGBPinData()
{
    // Filled through ChannelOfLetter, so the map and the token conversion share one numbering.
    for (QChar c : {QChar(u'R'), QChar(u'G'), QChar(u'B'), QChar(u'W')})
        Channels.insert(c, ChannelOfLetter(c));
}

// Gives the first match or -1. Presets is a case-sensitive map, so callers must look up with the
// spelling at this index, not with the name they were given.
qsizetype TRGBPinData::IndexOfName(const QString& Name) const
{
    // Keys of the section are found without case; so are the names.
    for (qsizetype i = 0; i < Names.size(); ++i)
        if (Names.at(i).compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TRGBPinData::IsValidPresetName(const QString& Name)
{
    if (Name.isEmpty() || Name != Name.trimmed())
        return false;
    // A preset under this key would overwrite the name list itself. Keys ignore case, so "name" is
    // refused too.
    if (Name.compare(SNameKey, Qt::CaseInsensitive) == 0)
        return false;
    if (Name.front() == u'"' || Name.front() == u';')
        return false;
    // A comma would split the name in the list; the equals sign, brackets and line breaks belong
    // to the syntax of the settings file.
    for (QChar c : Name)
        if (c == u',' || c == u'=' || c == u'[' || c == u']' || c == u'\r' || c == u'\n' || c.unicode() < 32)
            return false;
    return true;
}

// For example, the text A, "B,C",,D gives the three names A, then B,C, then D. Blanks after an
// unquoted name stay part of it.
QStringList TRGBPinData::SplitNameList(const QString& Text)
{
    QStringList out;
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && Text.at(i) <= u' ')
            ++i;
        QString name;
        if (i < n && Text.at(i) == u'"') {
            // A doubled quote inside stands for one.
            ++i;
            while (i < n) {
                if (Text.at(i) == u'"') {
                    if (i + 1 < n && Text.at(i + 1) == u'"') {
                        name += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += Text.at(i++);
            }
            // Whatever stands between the closing quote and the next comma is dropped.
            while (i < n && Text.at(i) != u',')
                ++i;
        } else {
            while (i < n && Text.at(i) != u',')
                name += Text.at(i++);
        }
        if (i < n)
            ++i;  // the comma
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

void TRGBPinData::LoadPresets()
{
    if (!SettingsFile)
        return;
    const QString list = SettingsFile->ReadString(SSection, SNameKey, QString());
    // Without a stored list the presets already in memory stay as they are; they are cleared only
    // once there is something to replace them.
    if (list.isEmpty())
        return;
    Names.clear();
    Presets.clear();
    for (const QString& name : SplitNameList(list)) {
        // Of names that differ only in case the first wins: "A,a" loads A alone.
        if (IndexOfName(name) >= 0)
            continue;
        Names << name;
        Presets.insert(name, SettingsFile->ReadString(SSection, name, QString()));
    }
}

void TRGBPinData::GetNameList(QString& Text) const
{
    Text.clear();
    for (const QString& name : Names) {
        // A name read from a quoted entry (a comma inside, a leading quote or blank) is written
        // quoted again, or the list would read back as other names.
        const bool quote = !name.isEmpty() && (name.contains(u',') || name.front() == u'"' || name.front() <= u' ');
        if (quote) {
            QString doubled = name;
            doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            Text += u'"' + doubled + u'"';
        } else {
            Text += name;
        }
        // Every name gets a comma, the last one too ("A,B,"). SplitNameList drops the empty name
        // after it, so the list reads back the same.
        Text += u',';
    }
}

void TRGBPinData::WriteNameList()
{
    QString text;
    GetNameList(text);
    SettingsFile->WriteString(SSection, SNameKey, text);
}

bool TRGBPinData::SetPreset(const QString& Key, const QString& Value)
{
    if (!SettingsFile || !IsValidPresetName(Key))
        return false;
    // A new name is appended and the list rewritten. A known one keeps its stored spelling and
    // place, so only its value is written.
    const qsizetype at = IndexOfName(Key);
    if (at < 0) {
        Names << Key;
        Presets.insert(Key, Value);
        SettingsFile->BeginUpdate();
        SettingsFile->WriteString(SSection, Key, Value);
        WriteNameList();
        SettingsFile->EndUpdate();
    } else {
        const QString stored = Names.at(at);
        Presets.insert(stored, Value);
        SettingsFile->WriteString(SSection, stored, Value);
    }
    return true;
}

void TRGBPinData::DeletePreset(const QString& Key)
{
    const qsizetype at = IndexOfName(Key);
    if (!SettingsFile || at < 0)
        return;
    // The name has to leave Names before WriteNameList, which builds the list from it. The stored
    // spelling is kept for the map and for the key.
    const QString stored = Names.takeAt(at);
    Presets.remove(stored);
    SettingsFile->BeginUpdate();
    WriteNameList();
    SettingsFile->DeleteKey(SSection, stored);
    SettingsFile->EndUpdate();
}

// An unknown name gives an empty Value, just as a preset with an empty text does.
void TRGBPinData::GetPreset(const QString& Name, QString& Value) const
{
    const qsizetype at = IndexOfName(Name);
    Value = at < 0 ? QString() : Presets.value(Names.at(at));
}

void TRGBPinData::GetPresetBytes(const QString& Name, std::vector<uint8_t>& Bytes) const
{
    Bytes.clear();
    QString order;
    GetPreset(Name, order);
    // An unknown or empty preset leaves Bytes empty instead of giving a block that holds only the
    // fixed header.
    if (!order.isEmpty())
        BuildOrderBytes(order, Bytes);
}

// Joins each run of other characters to the delimiter right before it: "R1XG1B1" gives R1, X, G1,
// B1. In "RG1" the G replaces the waiting R, so only G1 comes out. A run with no delimiter before
// it and a letter with no run after it are dropped. Letters must be upper case already.
QStringList TRGBPinData::SplitOrder(const QString& Text)
{
    QStringList tokens;
    QString pending;
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n && Text.at(i) != QChar(0)) {
        const QChar c = Text.at(i);
        if (IsOrderDelimiter(c)) {
            // X is complete without a number, so it goes out at once and nothing waits for the
            // next run.
            if (c == u'X') {
                tokens << QStringLiteral("X");
                pending.clear();
            } else {
                pending = c;
            }
            ++i;
            continue;
        }
        QString run;
        while (i < n && Text.at(i) != QChar(0) && !IsOrderDelimiter(Text.at(i)))
            run += Text.at(i++);
        if (!pending.isEmpty())
            tokens << pending + run;
        pending.clear();
    }
    return tokens;
}

int32_t TRGBPinData::GetChannelIndex(const QString& Token)
{
    if (Token.size() < 2)
        return 0;
    return ChannelOfLetter(Token.at(0));
}

int32_t TRGBPinData::TokenCode(const QString& Token)
{
    if (Token == QStringLiteral("X"))
        return NoChannel;
    // Each pixel takes four codes: B2 is 3 + 4 * 2 - 5 = 6. A token without a valid number throws
    // here.
    return GetChannelIndex(Token) + 4 * StrToInt(Token.mid(1)) - 5;
}

void TRGBPinData::BuildOrderBytes(const QString& Text, std::vector<uint8_t>& Bytes)
{
    const QString upper = Text.toUpper();
    const QStringList tokens = SplitOrder(upper);
    // Half the text length is the number of two-character tokens: "R1G1B1" gives 3.
    const int32_t L = static_cast<int32_t>(upper.size() / 2);
    std::vector<uint8_t> codes(static_cast<size_t>(L), 0);
    for (int32_t i = 0; i < tokens.size() && i < L; ++i) {
        if (tokens.at(i) == QStringLiteral("X"))
            StrToInt(QString());  // a pin without a channel has no place in the block
        codes[static_cast<size_t>(i)] = static_cast<uint8_t>(TokenCode(tokens.at(i)));
    }
    std::vector<uint8_t> block(OrderBlockSize, 0);
    block[0] = upper.contains(u'W') ? 16 : 0;
    block[1] = 2;
    block[2] = 1;
    block[3] = 0;
    block[4] = (block[0] & 0x10) ? 1 : 0;
    // A one-letter order has no pixel to repeat: the pattern stays empty.
    if (L > 0) {
        // The pattern is repeated as often as it fits into the 24 bytes behind the five header
        // bytes, each time moved on by the pixels it covers. "R1G1B1" has codes 0 1 2 and 8
        // repeats with step 4: 0 1 2, 4 5 6, up to 28 29 30. The highest index is 5 + 24 - 1 = 28,
        // the last of the block. Beyond 24 tokens nothing is copied.
        const int32_t repeats = 24 / L;
        for (int32_t j = 0; j < repeats; ++j)
            for (int32_t k = 0; k < L; ++k)
                block[static_cast<size_t>(5 + L * j + k)] =
                    static_cast<uint8_t>(codes[static_cast<size_t>(k)] + j * 4 * (L / 3));
    }
    // Handed over only when complete, so a token that throws leaves the caller's Bytes untouched.
    Bytes = std::move(block);
}

int32_t TRGBPinData::CountPinTokens(const QString& Text)
{
    const QString upper = Text.toUpper();
    const int32_t xs = static_cast<int32_t>(upper.count(u'X'));
    // X takes one character and other tokens two: "R1XG1B1" has 7 characters with one X, so 1 + 6
    // / 2 = 4.
    return xs + (static_cast<int32_t>(upper.size()) - xs) / 2;
}

void TRGBPinData::BuildPinBytes(const QString& Text, std::vector<uint8_t>& Bytes)
{
    const QString upper = Text.toUpper();
    std::vector<uint8_t> pins(static_cast<size_t>(CountPinTokens(upper)), 0);
    const QStringList tokens = SplitOrder(upper);
    // The length comes from CountPinTokens, not from the tokens found: surplus tokens are cut off
    // and missing ones stay 0.
    for (int32_t i = 0; i < tokens.size() && i < static_cast<int32_t>(pins.size()); ++i)
        pins[static_cast<size_t>(i)] = static_cast<uint8_t>(TokenCode(tokens.at(i)));
    Bytes = std::move(pins);
}

std::optional<QChar> TRGBPinData::FilterQuickKey(QChar Key)
{
    const char16_t c = Key.unicode();
    // Control codes are tested first, since the letter switch below would drop them and with them
    // editing by keyboard.
    if (c == 3 || c == 22 || c == 24 || c == 8)  // Ctrl+C, Ctrl+V, Ctrl+X, backspace
        return Key;
    // Blank is the key for X; a typed x matches no case below and is dropped.
    if (c == u' ')
        return QChar(u'X');
    if (c >= u'0' && c <= u'9')
        return Key;
    const QChar up = Key.toUpper();
    switch (up.unicode()) {
    case u'B':
    case u'G':
    case u'R':
    case u'W':
    case u'Y': return up;
    default: return std::nullopt;
    }
}
