/*
 * Holds a settings file in memory as ordered sections of key and value pairs and writes it back
 * whole. Reads never touch the disk after loading. Every setter ends in WriteString, and a real
 * change goes through Changed, which stores at once unless m_updating holds it back until
 * EndUpdate. Names match without regard to case, and the first match wins for reading, writing and
 * deleting alike. Comments and lines outside a section are not kept at load, so the next store
 * drops them from the file.
 */
#include "IniFiles.h"

#include <QFile>

#include "SafeFiles.h"
#include "TextCodec.h"

namespace {
bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
}  // namespace

TIniFile::TIniFile(const QString& fileName) : m_fileName(fileName) { Load(); }

void TIniFile::Load()
{
    QByteArray bytes;
    switch (glimora::ReadFileBounded(m_fileName, bytes, glimora::kMaxSettingsFileSize)) {
    case glimora::TReadResult::Read: break;
    // No file yet: the defaults, written on the first change.
    case glimora::TReadResult::Unreadable: m_loadFailed = QFile::exists(m_fileName); return;
    case glimora::TReadResult::TooLarge: m_loadFailed = true; return;
    }
    QString text = glimora::DecodeTextFile(bytes);
    Section* current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Also removes the carriage return that Windows line ends leave after the split.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            qsizetype close = line.indexOf(QLatin1Char(']'));
            // "[ Main ]" has its bracket at 7, so 6 characters are taken and trimmed to "Main".
            // Without a closing bracket the length -1 takes the rest of the line.
            QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            m_sections.push_back({name, {}});
            // Set again after every push_back, so nothing depends on earlier sections staying
            // where they were.
            current = &m_sections.back();
            continue;
        }
        if (!current)
            continue;
        qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Only the first "=" separates: "path=a=b" gives the key "path" and the value "a=b".
        current->entries.push_back({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
}

const TIniFile::Section* TIniFile::FindSection(const QString& name) const
{
    for (const auto& s : m_sections)
        if (SameName(s.name, name))
            return &s;
    return nullptr;
}

TIniFile::Section* TIniFile::FindSection(const QString& name)
{
    // Casting const away is allowed here because this object itself is not const.
    return const_cast<Section*>(static_cast<const TIniFile*>(this)->FindSection(name));
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    if (const Section* s = FindSection(section))
        for (const auto& e : s->entries)
            if (SameName(e.key, key))
                return e.value;
    return def;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    // A missing key and an empty value both come back empty, and both mean def.
    QString v = ReadString(section, key, QString());
    if (v.isEmpty())
        return def;
    bool ok = false;
    int r;
    // Hex is read unsigned and then cast, so $FFFFFFFF gives -1, while the decimal 4294967295 does
    // not fit an int and gives def.
    if (v.startsWith(QLatin1Char('$')))
        r = static_cast<int>(v.mid(1).toUInt(&ok, 16));
    else if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        r = static_cast<int>(v.mid(2).toUInt(&ok, 16));
    else
        r = v.toInt(&ok);
    return ok ? r : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    // Any number but 0 counts as true; a word such as "true" is no number and gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double def) const
{
    QString v = ReadString(section, key, QString());
    bool ok = false;
    double r = v.toDouble(&ok);
    return ok ? r : def;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    Section* s = FindSection(section);
    if (!s) {
        m_sections.push_back({section, {}});
        s = &m_sections.back();
    }
    for (auto& e : s->entries)
        if (SameName(e.key, key)) {
            // Writing the value already held does not mark the file dirty or store it.
            if (e.value == value)
                return;
            e.value = value;
            Changed();
            return;
        }
    s->entries.push_back({key, value});
    Changed();
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString& section, const QString& key, double value)
{
    // 15 significant digits keep 0.1 as "0.1"; 17 would write 0.10000000000000001.
    WriteString(section, key, QString::number(value, 'g', 15));
}

bool TIniFile::SectionExists(const QString& section) const { return FindSection(section) != nullptr; }

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    if (const Section* s = FindSection(section))
        for (const auto& e : s->entries)
            if (SameName(e.key, key))
                return true;
    return false;
}

QStringList TIniFile::ReadSections() const
{
    QStringList r;
    for (const auto& s : m_sections)
        r << s.name;
    return r;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList r;
    if (const Section* s = FindSection(section))
        for (const auto& e : s->entries)
            r << e.key;
    return r;
}

void TIniFile::EraseSection(const QString& section)
{
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it)
        if (SameName(it->name, section)) {
            // The iterator is no longer valid after the erase, so the loop must end here. A second
            // section of the same name stays.
            m_sections.erase(it);
            Changed();
            return;
        }
}

void TIniFile::DeleteKey(const QString& section, const QString& key)
{
    if (Section* s = FindSection(section))
        for (auto it = s->entries.begin(); it != s->entries.end(); ++it)
            if (SameName(it->key, key)) {
                s->entries.erase(it);
                Changed();
                return;
            }
}

void TIniFile::Changed()
{
    // Set before the store is tried, so a change held back or not written is still known later.
    m_dirty = true;
    if (m_updating == 0)
        UpdateFile();
}

void TIniFile::EndUpdate()
{
    // With nested updates only the outermost end stores, and only if something changed. A call
    // without a matching start is ignored, so the count cannot go below zero.
    if (m_updating > 0 && --m_updating == 0 && m_dirty)
        UpdateFile();
}

void TIniFile::UpdateFile()
{
    // What could not be read is not overwritten with what little this object holds.
    if (m_loadFailed || (m_beforeStore && !m_beforeStore()))
        return;
    QString text;
    for (const auto& s : m_sections) {
        text += QLatin1Char('[') + s.name + QLatin1String("]\n");
        for (const auto& e : s.entries)
            text += e.key + QLatin1Char('=') + e.value + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    // The flag stays set when writing fails, so the next change or the next outermost EndUpdate
    // tries again with the whole content.
    if (glimora::WriteFileAtomic(m_fileName, text.toUtf8()))
        m_dirty = false;
}
