#pragma once
// Shared test helpers: a private home folder per test and byte-fixture helpers.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <initializer_list>
#include <vector>

// Points GLIMORA_HOME at a fresh temporary folder for the lifetime of the object.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString Path() const { return m_dir.path(); }
    QString File(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    bool m_hadHome = false;
};

std::vector<uint8_t> Bytes(std::initializer_list<int> values);
// "03 00 00 00 61 00" -> bytes
std::vector<uint8_t> HexBytes(const char* hex);
QString HexString(const uint8_t* data, size_t size);
