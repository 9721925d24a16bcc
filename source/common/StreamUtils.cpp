/*
 * Copies whole streams in chunks and turns typed values into bytes on a decorator's inner stream.
 * The typed methods go through the virtual Read and Write, so a derived stream that buffers or
 * compresses sees the same bytes in the same order. Fixed-width values carry no tag, and strings
 * and blobs are preceded by a 32-bit count, so fields must be read in the order they were written.
 * A counted read that meets the end of the data early gives an empty result, not a partial one.
 */
#include "StreamUtils.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <vector>

#include "SafeFiles.h"

// --- TXwlStream ------------------------------------------------------------------------------

int32_t TXwlStream::Seek32(int32_t offset, uint16_t origin)
{
    if (origin > soEnd)
        return -1;
    int64_t r = Seek(static_cast<int64_t>(offset), static_cast<TSeekOrigin>(origin));
    // A position of 2147483648 or more has no 32-bit form and is reported as -1, like a failed
    // seek.
    if (r < 0 || r > INT32_MAX)
        return -1;
    return static_cast<int32_t>(r);
}

int64_t TXwlStream::Seek(int64_t, TSeekOrigin) { return -1; }

int64_t TXwlStream::CopyFrom(TStream& source, int32_t chunkSize)
{
    if (chunkSize <= 0)
        return 0;
    std::vector<uint8_t> buf(static_cast<size_t>(chunkSize));
    int64_t total = 0;
    for (;;) {
        int64_t n = source.Read(buf.data(), chunkSize);
        total += n;
        WriteBuffer(buf.data(), n);
        // A read shorter than the chunk is taken as the end, so the source has to fill the chunk
        // while it still has data. With a chunk of 4, ten bytes arrive as 4, 4 and 2; eight bytes
        // arrive as 4, 4 and a last read of 0.
        if (n < chunkSize)
            break;
    }
    return total;
}

void TXwlStream::LoadFromFile(const QString& fileName, int32_t chunkSize)
{
    TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
    CopyFrom(f, chunkSize);
}

int64_t TXwlStream::CopyTo(TStream& dest, int32_t chunkSize)
{
    if (chunkSize <= 0)
        return 0;
    std::vector<uint8_t> buf(static_cast<size_t>(chunkSize));
    int64_t total = 0;
    for (;;) {
        int64_t n = Read(buf.data(), chunkSize);
        total += n;
        dest.WriteBuffer(buf.data(), n);
        if (n < chunkSize)
            break;
    }
    return total;
}

void TXwlStream::SaveToFile(const QString& fileName, int32_t chunkSize)
{
    glimora::TAtomicFileStream f(fileName);
    if (!f.IsOpen())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.ErrorString()));
    CopyTo(f, chunkSize);
    // An exception during the copy leaves the function before this point, so an incomplete copy is
    // never committed.
    if (!f.Commit())
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, f.ErrorString()));
}

// --- TStreamDecorator -----------------------------------------------------------------------

TStreamDecorator::~TStreamDecorator()
{
    // An inner stream that is not owned stays with the caller, who must keep it alive for as long
    // as the decorator is used.
    if (m_ownsInner)
        delete m_inner;
}

// Without an inner stream nothing is read, so counts come back as 0 and strings and blobs as
// empty.
int64_t TStreamDecorator::Read(void* buffer, int64_t count) { return m_inner ? m_inner->Read(buffer, count) : 0; }

int64_t TStreamDecorator::Write(const void* buffer, int64_t count)
{
    return m_inner ? m_inner->Write(buffer, count) : 0;
}

int64_t TStreamDecorator::Seek(int64_t offset, TSeekOrigin origin)
{
    return m_inner ? m_inner->Seek(offset, origin) : -1;
}

void TStreamDecorator::SetSize(int64_t newSize)
{
    if (m_inner)
        m_inner->SetSize(newSize);
}

int32_t TStreamDecorator::Seek32(int32_t offset, uint16_t origin)
{
    return m_inner ? m_inner->Seek32(offset, origin) : -1;
}

void TStreamDecorator::Restart(int32_t Value)
{
    if (OnRestart)
        OnRestart(this, Value);
}

void TStreamDecorator::Finish(int32_t Value)
{
    if (OnFinish)
        OnFinish(this, Value);
}

namespace {
// Reads count bytes into a buffer grown as they arrive: a sequential stream (the compressing
// one) cannot tell beforehand how much it holds, and a count from damaged data must not
// allocate more than the data has. grow(n) makes room for n bytes and returns the buffer. False
// when the data ends first, the stream then being read to its end: a damaged count is not
// followed by anything sensible.
template <typename Grow>
bool ReadGrowing(TStream& s, int64_t count, Grow grow)
{
    constexpr int64_t kFirstStep = 1 << 20;
    int64_t done = 0;
    while (done < count) {
        // The first step is at most 1 MiB and each later one at most doubles what has arrived. A
        // count of 5 MiB grows the buffer to 1, 2, 4 and 5 MiB, while a damaged count of 2 GB with
        // ten bytes behind it costs 1 MiB.
        const int64_t want = std::min(count - done, std::max(kFirstStep, done));
        // Growing may move the buffer, so the pointer is fetched again for each step.
        uint8_t* p = grow(done + want);
        const int64_t end = done + want;
        while (done < end) {
            // A short read is not the end here, unlike in CopyFrom: the rest of the step is asked
            // for until a read brings nothing.
            const int64_t n = s.Read(p + done, end - done);
            if (n <= 0)
                return false;
            done += n;
        }
    }
    return true;
}

std::unique_ptr<TMemoryStream> ReadCountedStream(TStream& s, int64_t count)
{
    auto result = std::make_unique<TMemoryStream>();
    const bool whole = ReadGrowing(s, count, [&](int64_t n) {
        result->SetSize(n);
        return result->Memory();
    });
    if (!whole)
        result->Clear();
    result->SetPosition(0);
    return result;
}

// Reads up to sizeof(T) bytes over the value's own bytes: what is missing keeps its old value.
template <typename T>
void ReadRaw(TStream& s, T& value)
{
    s.Read(&value, sizeof(T));
}
}  // namespace

void TStreamDecorator::ReadBoolean(bool& value)
{
    // Read through a byte because a bool may hold only 0 or 1, while the stored byte can have any
    // value; each one but 0 counts as true.
    uint8_t b = value ? 1 : 0;
    if (Read(&b, 1) == 1)
        value = b != 0;
}
void TStreamDecorator::ReadByte(uint8_t& value) { ReadRaw(*this, value); }
void TStreamDecorator::ReadInteger(int32_t& value) { ReadRaw(*this, value); }
void TStreamDecorator::ReadColor(uint32_t& value) { ReadRaw(*this, value); }
void TStreamDecorator::ReadSingle(float& value) { ReadRaw(*this, value); }
void TStreamDecorator::ReadDouble(double& value) { ReadRaw(*this, value); }
void TStreamDecorator::ReadDateTime(double& value)
{
    // Dates are rounded and truncated to whole days and milliseconds wherever they are used:
    // a value that is no number, or lies beyond the years 100 to 9999, is damage.
    constexpr double kFirstDay = -657434.0, kLastDay = 2958466.0;
    // Starts from the old value so that missing bytes keep it, and works on a copy so that the
    // caller's variable is unchanged when the check throws.
    double read = value;
    ReadRaw(*this, read);
    // Negating the whole range test also refuses NaN, for which both comparisons are false. The
    // upper bound itself is already out of range.
    if (!(read >= kFirstDay && read < kLastDay))
        throw EReadError(QStringLiteral("Date and time value out of range"));
    value = read;
}

void TStreamDecorator::ReadRect(TRect& value)
{
    // Filled with the old sides first: if just 8 bytes arrive, Left and Top are new while Right
    // and Bottom stay.
    int32_t v[4] = {value.Left, value.Top, value.Right, value.Bottom};
    Read(v, sizeof v);
    value = {v[0], v[1], v[2], v[3]};
}

int32_t TStreamDecorator::ReadCount()
{
    int32_t count = 0;
    if (Read(&count, 4) != 4)
        return 0;
    return count;
}

void TStreamDecorator::ReadString(QString& value) { ReadWideString(value); }

void TStreamDecorator::ReadWideString(QString& value)
{
    int32_t count = ReadCount();
    value.clear();
    if (count <= 0)
        return;
    // The count is in UTF-16 units of two bytes, widened before doubling so that a large count
    // cannot overflow. The steps and the total are even, so n / 2 never splits a unit.
    const bool whole = ReadGrowing(*this, static_cast<int64_t>(count) * 2, [&](int64_t n) {
        value.resize(static_cast<qsizetype>(n / 2));
        return reinterpret_cast<uint8_t*>(value.data());
    });
    if (!whole)
        value.clear();
}

std::unique_ptr<TMemoryStream> TStreamDecorator::ReadStream()
{
    int32_t count = ReadCount();
    if (count <= 0)
        return std::make_unique<TMemoryStream>();
    return ReadCountedStream(*this, count);
}

void TStreamDecorator::WriteBoolean(bool value)
{
    uint8_t b = value ? 1 : 0;
    Write(&b, 1);
}
void TStreamDecorator::WriteByte(uint8_t value) { Write(&value, 1); }
void TStreamDecorator::WriteInteger(int32_t value) { Write(&value, 4); }
void TStreamDecorator::WriteColor(uint32_t value) { Write(&value, 4); }
void TStreamDecorator::WriteSingle(float value) { Write(&value, 4); }
void TStreamDecorator::WriteDouble(double value) { Write(&value, 8); }

void TStreamDecorator::WriteRect(const TRect& value)
{
    int32_t v[4] = {value.Left, value.Top, value.Right, value.Bottom};
    Write(v, sizeof v);
}

void TStreamDecorator::WriteString(const QString& value) { WriteWideString(value); }

void TStreamDecorator::WriteWideString(const QString& value)
{
    // Counts UTF-16 units, not characters: a single character outside the basic plane is stored as
    // count 2 and four bytes.
    int32_t count = static_cast<int32_t>(value.size());
    WriteInteger(count);
    if (count > 0)
        Write(value.utf16(), static_cast<int64_t>(count) * 2);
}

void TStreamDecorator::WriteStream(TMemoryStream& stream)
{
    int32_t count = static_cast<int32_t>(stream.Size());
    WriteInteger(count);
    if (count > 0)
        Write(stream.Memory(), count);
}

void TStreamDecorator::WriteBytes(const void* data, int32_t count)
{
    // Nothing to write still puts a zero count into the stream, so that ReadStream finds its
    // prefix and the fields after it stay in place.
    if (!data || count <= 0) {
        WriteInteger(0);
        return;
    }
    WriteInteger(count);
    Write(data, count);
}

// --- blocks ---------------------------------------------------------------------------------

std::unique_ptr<TMemoryStream> ReadBlock(TStream& stream)
{
    int32_t n = 0;
    if (stream.Read(&n, 4) != 4 || n <= 0)
        return std::make_unique<TMemoryStream>();
    return ReadCountedStream(stream, n);
}

void WriteBlock(TStream& stream, TMemoryStream& block)
{
    // The prefix is written for an empty block too, as ReadBlock expects it. A block of 5 bytes
    // takes 9.
    int32_t n = static_cast<int32_t>(block.Size());
    stream.WriteBuffer(&n, 4);
    if (n > 0)
        stream.WriteBuffer(block.Memory(), n);
}
