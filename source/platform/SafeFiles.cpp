#include "SafeFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glimora {

namespace {

QString ErrnoString(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// The file a name stands for: a link is followed, so that the link stays and its target is
// replaced, as an editor would.
QByteArray ResolvedTarget(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            return QFile::encodeName(target);
    }
    return QFile::encodeName(fileName);
}

// A new file beside target, opened for writing; -1 with errno set when none could be made.
int CreateBeside(const QByteArray& target, mode_t mode, QByteArray& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + ".~" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool WriteAll(int fd, const char* p, int64_t count, int& err)
{
    while (count > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(count));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing without an error is a full device as well.
            err = n < 0 ? errno : ENOSPC;
            return false;
        }
        p += n;
        count -= n;
    }
    return true;
}

// The rename is kept across a power cut only once the folder itself is on the disk. Not every
// file system can sync a folder; the file is whole either way.
void SyncFolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

// --- TAtomicFileStream -----------------------------------------------------------------------------

TAtomicFileStream::TAtomicFileStream(const QString& fileName, mode_t newMode, bool forceMode)
    : m_fileName(fileName), m_target(ResolvedTarget(fileName))
{
    struct stat old {};
    const bool exists = ::stat(m_target.constData(), &old) == 0;
    m_fd = CreateBeside(m_target, newMode, m_temp);
    if (m_fd < 0) {
        m_error = errno ? errno : EIO;
        m_temp.clear();
        return;
    }
    // A file that exists keeps its permissions; one that may hold passwords gets the asked ones
    // whatever the umask.
    if (forceMode || exists) {
        const mode_t mode = forceMode ? newMode : (old.st_mode & 07777);
        if (::fchmod(m_fd, mode) != 0)
            Fail(errno);
    }
}

TAtomicFileStream::~TAtomicFileStream() { Cancel(); }

void TAtomicFileStream::Fail(int err)
{
    if (m_error == 0)
        m_error = err ? err : EIO;
}

int64_t TAtomicFileStream::Read(void*, int64_t) { return 0; }

int64_t TAtomicFileStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0 || m_fd < 0 || m_error != 0)
        return 0;
    int err = 0;
    if (!WriteAll(m_fd, static_cast<const char*>(buffer), count, err)) {
        Fail(err);
        return 0;
    }
    return count;
}

int64_t TAtomicFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    if (m_fd < 0)
        return -1;
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t r = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

void TAtomicFileStream::SetSize(int64_t newSize)
{
    if (m_fd >= 0 && ::ftruncate(m_fd, static_cast<off_t>(std::max<int64_t>(newSize, 0))) != 0)
        Fail(errno);
}

bool TAtomicFileStream::Commit()
{
    if (m_fd < 0) {
        Fail(EBADF);
        return false;
    }
    if (m_error == 0 && ::fsync(m_fd) != 0)
        Fail(errno);
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0)
        Fail(errno);
    if (m_error == 0 && ::rename(m_temp.constData(), m_target.constData()) != 0)
        Fail(errno);
    if (m_error != 0) {
        ::unlink(m_temp.constData());
        m_temp.clear();
        return false;
    }
    m_temp.clear();
    SyncFolderOf(m_target);
    return true;
}

void TAtomicFileStream::Cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(m_temp.constData());
        m_temp.clear();
    }
}

QString TAtomicFileStream::ErrorString() const { return m_error ? ErrnoString(m_error) : QString(); }

// --- whole files -----------------------------------------------------------------------------------

bool WriteFileAtomic(const QString& fileName, const QByteArray& bytes, QString* error, mode_t newMode, bool forceMode)
{
    TAtomicFileStream file(fileName, newMode, forceMode);
    if (file.IsOpen())
        file.Write(bytes.constData(), bytes.size());
    const bool ok = file.IsOpen() && file.Commit();
    if (!ok && error)
        *error = file.ErrorString();
    return ok;
}

void SaveFileAtomic(const QString& fileName, const QByteArray& bytes, mode_t newMode, bool forceMode)
{
    TAtomicFileStream file(fileName, newMode, forceMode);
    if (!file.IsOpen())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.ErrorString()));
    file.Write(bytes.constData(), bytes.size());
    if (!file.Commit())
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.ErrorString()));
}

TReadResult ReadFileBounded(const QString& fileName, QByteArray& bytes, int64_t maxSize)
{
    bytes.clear();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return TReadResult::Unreadable;
    const int64_t size = f.size();
    if (size > maxSize)
        return TReadResult::TooLarge;
    // What the file holds now, then in pieces whatever it gained since, up to one byte past the
    // bound: the buffer follows the file's real size (a read of the bound itself would allocate
    // the whole bound for a file of a few bytes), and a file that grows while it is read is read
    // no further than the bound.
    int64_t want = size + 1;
    while (bytes.size() <= maxSize) {
        const QByteArray piece = f.read(std::min<int64_t>(want, maxSize + 1 - bytes.size()));
        if (piece.isEmpty())
            break;
        bytes += piece;
        want = 64 * 1024;
    }
    if (f.error() != QFileDevice::NoError) {
        bytes.clear();
        return TReadResult::Unreadable;
    }
    if (bytes.size() > maxSize) {
        bytes.clear();
        return TReadResult::TooLarge;
    }
    return TReadResult::Read;
}

bool BackupFile(const QString& fileName, const QString& backupName)
{
    const QByteArray source = ResolvedTarget(fileName);
    const QByteArray backup = ResolvedTarget(backupName);
    struct stat src {}, bak {};
    if (::stat(source.constData(), &src) != 0 || !S_ISREG(src.st_mode))
        return false;
    // Already the same file (a run whose rewrite failed after the link): nothing to do, and a
    // rename between two names of one file would do nothing and leave the new name behind.
    if (::stat(backup.constData(), &bak) == 0 && bak.st_dev == src.st_dev && bak.st_ino == src.st_ino)
        return true;
    QByteArray linked;
    for (int attempt = 0; attempt < 100; ++attempt) {
        linked = backup + ".~" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        if (::link(source.constData(), linked.constData()) == 0) {
            if (::rename(linked.constData(), backup.constData()) == 0) {
                SyncFolderOf(backup);
                return true;
            }
            ::unlink(linked.constData());
            return false;
        }
        if (errno != EEXIST)
            break;
    }
    // No hard links here (a memory card's file system): a copy, checked like any other write.
    QFile in(QFile::decodeName(source));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError || bytes.size() != src.st_size)
        return false;
    return WriteFileAtomic(QFile::decodeName(backup), bytes, nullptr, src.st_mode & 07777, true);
}

}  // namespace glimora
