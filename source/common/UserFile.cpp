#include "UserFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/stat.h>
#include <utility>

namespace glimora {

bool IsRegularLocalFile(const QString& fileName)
{
    const QByteArray local = QFile::encodeName(fileName);
    struct stat st {};
    return !local.isEmpty() && ::stat(local.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadWholeFile(const QString& fileName, QByteArray& bytes)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bytes = f.readAll();
    return f.error() == QFileDevice::NoError;
}

bool WriteWholeFile(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

}  // namespace glimora

TUserFile::TUserFile(QString fileName) : m_fileName(std::move(fileName)) {}

QString TUserFile::BackupName() const { return m_fileName + QStringLiteral(".bak"); }

void TUserFile::Loaded(const QByteArray& image, bool failed)
{
    m_loadedImage = image;
    m_loadFailed = failed;
}

bool TUserFile::NeedsWrite(const QByteArray& image) const
{
    if (m_loadFailed && image == m_loadedImage)
        return false;
    QByteArray stored;
    return !(QFileInfo::exists(m_fileName) && glimora::ReadWholeFile(m_fileName, stored) && stored == image);
}

bool TUserFile::KeepPrevious()
{
    if (m_kept)
        return true;
    const QFileInfo file(m_fileName);
    if (file.exists()) {
        QByteArray previous;
        if (!file.isFile() || !glimora::ReadWholeFile(m_fileName, previous))
            return false;
        // The copy may hold what the file keeps from other users (a camera password in the
        // program file): it gets the file's own permissions.
        QSaveFile backup(BackupName());
        if (!backup.open(QIODevice::WriteOnly) || !backup.setPermissions(file.permissions()) ||
            backup.write(previous) != previous.size() || !backup.commit())
            return false;
    }
    // A file this run creates has no earlier state to keep; later rewrites keep none either.
    m_kept = true;
    return true;
}
