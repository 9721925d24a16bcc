/*
 * Byte streams over memory and over POSIX file descriptors. The base class builds its size,
 * exact-transfer and copy helpers on the virtual Read, Write and Seek, so a concrete stream
 * supplies little more than those. Read and Write report a short count, and ReadBuffer and
 * WriteBuffer turn it into an exception. A memory stream loads through a file stream but saves by
 * atomic replacement, whereas a file stream opened for creation truncates its target at once.
 */
#include "Streams.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SafeFiles.h"

int32_t TStream::Seek32(int32_t offset, uint16_t origin)
{
    // Checked before the cast, so that Seek sees no origin beyond the three it handles.
    if (origin > soEnd)
        return -1;
    int64_t r = Seek(offset, static_cast<TSeekOrigin>(origin));
    if (r < 0 || r > INT32_MAX)
        return -1;
    return static_cast<int32_t>(r);
}

// By default a size request is ignored; streams that can be resized override this.
void TStream::SetSize(int64_t) {}

int64_t TStream::GetSize()
{
    // The size is found by seeking to the end, so the old position has to be remembered and
    // restored.
    int64_t pos = Seek(0, soCurrent);
    int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

int64_t TStream::Remaining()
{
    int64_t pos = GetPosition();
    int64_t size = GetSize();
    // A failed Seek (-1) or a position past the end counts as nothing left.
    return (pos < 0 || size < pos) ? 0 : size - pos;
}

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    if (count > 0 && Read(buffer, count) != count)
        throw EReadError(QStringLiteral("Stream read error"));
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count > 0 && Write(buffer, count) != count)
        throw EWriteError(QStringLiteral("Stream write error"));
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    // A count of 0 means the whole source from its start, wherever it stood; any other count
    // copies from the current position.
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    int64_t total = count;
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, 61440)) + 1);
    while (count > 0) {
        // Copies in pieces to bound the memory used: 100000 bytes go as 61441 and then 38559. A
        // source that ends early throws from ReadBuffer, with the earlier pieces already written.
        int64_t n = std::min<int64_t>(count, static_cast<int64_t>(buf.size()));
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        count -= n;
    }
    return total;
}

// --- TMemoryStream --------------------------------------------------------------------------

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    if (count <= 0 || m_pos >= Size())
        return 0;
    int64_t n = std::min(count, Size() - m_pos);
    std::memcpy(buffer, m_data.data() + m_pos, static_cast<size_t>(n));
    m_pos += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0 || m_pos < 0)
        return 0;
    int64_t end = m_pos + count;
    // Grows only when the write passes the end: 5 bytes at position 8 of 10 make the size 13,
    // while a write inside the data keeps the size.
    if (end > Size())
        m_data.resize(static_cast<size_t>(end));
    std::memcpy(m_data.data() + m_pos, buffer, static_cast<size_t>(count));
    m_pos = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    switch (origin) {
    case soBeginning: m_pos = offset; break;
    case soCurrent: m_pos += offset; break;
    case soEnd: m_pos = Size() + offset; break;
    }
    // The position is not limited to the data: past the end, Read returns 0 and Write enlarges the
    // buffer to reach it.
    return m_pos;
}

void TMemoryStream::SetSize(int64_t newSize)
{
    if (newSize < 0)
        newSize = 0;
    m_data.resize(static_cast<size_t>(newSize));
    // A position beyond the new end is pulled back to it, so the next write appends without a gap.
    if (m_pos > newSize)
        m_pos = newSize;
}

void TMemoryStream::Clear()
{
    m_data.clear();
    m_data.shrink_to_fit();
    m_pos = 0;
}

void TMemoryStream::LoadFromStream(TStream& source)
{
    source.SetPosition(0);
    int64_t n = source.GetSize();
    // Sized up front so that the source can be read straight into the buffer; the old content is
    // replaced.
    SetSize(n);
    if (n > 0)
        source.ReadBuffer(m_data.data(), n);
    m_pos = 0;
}

void TMemoryStream::SaveToStream(TStream& dest)
{
    // Writes everything from the first byte, whatever the current position, and leaves that
    // position alone.
    if (!m_data.empty())
        dest.WriteBuffer(m_data.data(), Size());
}

void TMemoryStream::LoadFromFile(const QString& fileName)
{
    TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

void TMemoryStream::SaveToFile(const QString& fileName)
{
    // Wraps the buffer without copying it, so m_data must stay unchanged until the save returns.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(m_data.data()),
                                                     static_cast<qsizetype>(m_data.size()));
    glimora::SaveFileAtomic(fileName, bytes);
}

// --- TFileStream ----------------------------------------------------------------------------

TFileStream::TFileStream(const QString& fileName, uint16_t mode) : m_fileName(fileName)
{
    QByteArray path = QFile::encodeName(fileName);
    // A high byte of 0xFF asks for creation whatever the low bits say. Otherwise only the lowest
    // two bits choose the access, and share flags take no lock.
    if (mode == fmCreate || (mode & 0xFF00) == 0xFF00) {
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (m_fd < 0)
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                    .arg(fileName, QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    int flags = O_CLOEXEC;
    switch (mode & 0x3) {
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
    }
    m_fd = ::open(path.constData(), flags);
    if (m_fd >= 0) {
        struct stat st {};
        // A folder can be opened for reading without an error, so it is turned away here. errno is
        // set after the close, which could change it, and the exception below reports it.
        if (::fstat(m_fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(m_fd);
            m_fd = -1;
            errno = EISDIR;
        }
    }
    if (m_fd < 0)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(fileName, QString::fromLocal8Bit(strerror(errno))));
}

TFileStream::~TFileStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int64_t TFileStream::Read(void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    int64_t total = 0;
    auto* p = static_cast<char*>(buffer);
    while (total < count) {
        // One read may deliver less than asked, so it repeats until count is reached. A signal
        // only causes a retry; end of file and errors both stop the loop, and the caller sees a
        // short count.
        ssize_t n = ::read(m_fd, p + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    return total;
}

int64_t TFileStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    int64_t total = 0;
    auto* p = static_cast<const char*>(buffer);
    while (total < count) {
        // Continues after partial writes; on an error the result is what had been written until
        // then.
        ssize_t n = ::write(m_fd, p + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    return total;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int whence = origin == soCurrent ? SEEK_CUR : origin == soEnd ? SEEK_END : SEEK_SET;
    off_t r = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

void TFileStream::SetSize(int64_t newSize)
{
    if (::ftruncate(m_fd, static_cast<off_t>(newSize)) != 0)
        throw EStreamError(QStringLiteral("Cannot set the size of \"%1\"").arg(m_fileName));
    // ftruncate leaves the file offset alone, so after shrinking it is moved back to the new end.
    if (GetPosition() > newSize)
        Seek(newSize, soBeginning);
}
