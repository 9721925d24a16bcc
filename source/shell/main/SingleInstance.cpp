#include "SingleInstance.h"

#include <QDir>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TInstanceLock::~TInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // closing the descriptor releases the lock
}

QString TInstanceLock::LockFileName(const QString& name)
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath();
    return QDir(folder).filePath(name + QStringLiteral(".lock"));
}

bool TInstanceLock::TryLock(const QString& name)
{
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(LockFileName(name));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Without a lock file there is no telling whether another copy runs; starting is the lesser harm.
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}
