#pragma once
// Files a test lays down or reads back whole.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace testfiles {

// The whole file, or "<missing>" where there is none to read, so that a comparison says so.
inline QByteArray ReadFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes bytes as the whole file, making its folder where it is missing.
inline void WriteFile(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(name).path());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file of size bytes that starts with start; the rest is a hole of zeros, so that a file of
// gigabytes takes no room on the disk.
inline void WriteSparseFile(const QString& name, const QByteArray& start, qint64 size)
{
    const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const ssize_t written = ::write(fd, start.constData(), static_cast<size_t>(start.size()));
    const int truncated = ::ftruncate(fd, size);
    ::close(fd);
    ASSERT_EQ(written, start.size());
    ASSERT_EQ(truncated, 0);
}

}  // namespace testfiles
