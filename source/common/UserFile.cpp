#include "UserFile.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <utility>

#include "SafeFiles.h"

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

bool WriteWholeFile(const QString& fileName, const QByteArray& bytes) { return WriteFileAtomic(fileName, bytes); }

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
    // A stored file larger than the image differs from it; it is not read to find that out.
    QByteArray stored;
    return !(QFileInfo::exists(m_fileName) &&
             glimora::ReadFileBounded(m_fileName, stored, image.size()) == glimora::TReadResult::Read && stored == image);
}

bool TUserFile::KeepPrevious()
{
    if (m_kept)
        return true;
    const QFileInfo file(m_fileName);
    if (file.exists()) {
        if (!file.isFile())
            return false;
        const QFileInfo backup(BackupName());
        // The backup is there to hold the user's last good file. One that could not be read, or
        // an empty one, does not push out a backup that holds more; with none yet it is kept,
        // since it may still be readable elsewhere (a newer version wrote it).
        const bool worse = m_loadFailed || file.size() == 0;
        if (!(worse && backup.isFile() && backup.size() > 0) && !glimora::BackupFile(m_fileName, BackupName()))
            return false;
    }
    // A file this run creates has no earlier state to keep; later rewrites keep none either.
    m_kept = true;
    return true;
}
