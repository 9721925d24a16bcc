#pragma once
// Ini file with the Windows profile rules: section and key names are case-insensitive, the first
// match wins, Booleans are "1"/"0". Written as UTF-8; a file that is not valid UTF-8 is read as GBK.
// Every Write* stores the whole file at once (temporary file, then rename).
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class TIniFile {
public:
    explicit TIniFile(const QString& fileName);

    const QString& FileName() const { return m_fileName; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    double ReadFloat(const QString& section, const QString& key, double def) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    void WriteFloat(const QString& section, const QString& key, double value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString& section) const;  // key names in file order
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);

    // Defers writing until EndUpdate (or UpdateFile), for callers that write many keys at once.
    void BeginUpdate() { ++m_updating; }
    void EndUpdate();
    void UpdateFile();
    // The file exists but could not be read (unreadable, or larger than any settings file): it
    // is never written, and every change stays dirty.
    bool LoadFailed() const { return m_loadFailed; }
    // True while changes have not reached the disk (the last store failed, or an update is open).
    bool Dirty() const { return m_dirty; }
    // Asked right before every store; false leaves the file as it is and the changes dirty (the
    // owner keeps the previous file first, and must not lose it).
    void SetBeforeStore(std::function<bool()> check) { m_beforeStore = std::move(check); }

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };

    void Load();
    void Changed();
    const Section* FindSection(const QString& name) const;
    Section* FindSection(const QString& name);

    QString m_fileName;
    std::vector<Section> m_sections;
    int m_updating = 0;
    bool m_dirty = false;
    bool m_loadFailed = false;
    std::function<bool()> m_beforeStore;
};
