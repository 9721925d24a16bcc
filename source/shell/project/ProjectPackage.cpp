#include "ProjectPackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>
#include <utility>

#include "Exceptions.h"
#include "SafeFiles.h"
#include "BlockChecksum.h"
#include "SizeHeader.h"
#include "LzoCodec.h"
#include "CheckedBuffers.h"
#include "Streams.h"

namespace glimora {

namespace {

const char kMagic[4] = {'Q', 'X', 'P', 'G'};
const QString kProjectName = QStringLiteral("Tessivox");

void Put32(uint8_t* p, uint32_t v) { qToLittleEndian(v, p); }
uint32_t Get32(const uint8_t* p) { return qFromLittleEndian<uint32_t>(p); }

QByteArray NameBytes(const QString& name)
{
    QByteArray bytes(name.size() * 2, Qt::Uninitialized);
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    for (qsizetype i = 0; i < name.size(); ++i)
        qToLittleEndian(name.at(i).unicode(), p + 2 * i);
    return bytes;
}

// The largest file an entry can carry: the size field is 32 bits, and a compressed entry must
// also fit the block compressor's 32-bit buffer with its bound and checksum.
int64_t EntryLimit(uint8_t kind)
{
    if (kind == pkVideo)
        return (static_cast<int64_t>(std::numeric_limits<int32_t>::max()) - 75) * 8 / 9;
    return std::numeric_limits<uint32_t>::max();
}

// Bytes the stream still holds; reads of outside sizes are checked against it first.
int64_t Left(TStream& s) { return s.Remaining(); }

// Reads Count bytes into nothing, for the extension fields.
void SkipBytes(TStream& s, int64_t count)
{
    uint8_t buf[4096];
    while (count > 0) {
        const int64_t n = std::min<int64_t>(count, sizeof buf);
        s.ReadBuffer(buf, n);
        count -= n;
    }
}

// Entry bytes travel from the package to their target in pieces of this size: small enough to stay
// in the cache between the read, the checksum and the write, and below the size at which an
// allocation gets fresh pages from the kernel on every read. A fresh buffer the size of a video
// costs far more in first-touch page faults than copying the video does.
constexpr size_t kPieceSize = 64 << 10;

enum class TEntryRead { Ok, Bad, NotKept };

// Copies count bytes from stream to target piece by piece, adding them to sum when there is one.
bool CopyPieces(TStream& stream, int64_t count, std::vector<char>& piece, TPackageTarget& target, TBlockChecksum* sum)
{
    while (count > 0) {
        const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(piece.size()));
        stream.ReadBuffer(piece.data(), n);
        if (sum)
            sum->Add(piece.data(), n);
        if (!target.Append(piece.data(), n))
            return false;
        count -= n;
    }
    return true;
}

// Reads a compressed entry of packedLength bytes that decodes to size bytes (both checked against
// the file already) and hands it to target, which the caller finishes on Ok. A stored block (the
// form of video that did not compress) goes on piece by piece behind its head while the checksum
// runs; any other block is read whole and decoded. Bad when the checksum or the decoding fails.
TEntryRead ReadPackedEntry(TStream& stream, int32_t packedLength, int32_t size, const TPackageEntry& entry,
                           TPackageTarget& target, std::vector<char>& piece)
{
    const int32_t storedHead = size > 0 ? LzoStoredHeadLength(size) : 0;
    const bool maybeStored = size > 0 && static_cast<int64_t>(packedLength) == 4 + static_cast<int64_t>(storedHead) + size;
    std::vector<uint8_t> start(static_cast<size_t>(maybeStored ? 4 + storedHead : 0));
    if (maybeStored) {
        stream.ReadBuffer(start.data(), static_cast<int64_t>(start.size()));
        std::vector<uint8_t> expected(static_cast<size_t>(storedHead));
        WriteLzoStoredHead(expected.data(), size);
        if (std::equal(expected.begin(), expected.end(), start.begin() + 4)) {
            if (!target.Begin(entry, size))
                return TEntryRead::NotKept;
            TBlockChecksum sum;
            sum.Add(expected.data(), storedHead);
            if (!CopyPieces(stream, size, piece, target, &sum))
                return TEntryRead::NotKept;
            return sum.Value() == Get32(start.data()) ? TEntryRead::Ok : TEntryRead::Bad;
        }
    }
    std::unique_ptr<uint8_t[]> packed(new uint8_t[static_cast<size_t>(packedLength)]);
    std::copy(start.begin(), start.end(), packed.get());
    stream.ReadBuffer(packed.get() + start.size(), packedLength - static_cast<int64_t>(start.size()));
    std::unique_ptr<char[]> bytes(new char[static_cast<size_t>(size)]);
    const int32_t n = DecompressBufferChecked(packed.get(), packedLength, bytes.get(), size);
    if (n < 0 || n != size)
        return TEntryRead::Bad;
    return target.Begin(entry, size) && target.Append(bytes.get(), size) ? TEntryRead::Ok : TEntryRead::NotKept;
}

// Gathers each entry whole for the callers that want its bytes in one piece.
class TWholeEntries : public TPackageTarget {
public:
    explicit TWholeEntries(const std::function<bool(TPackageEntry&)>& sink) : m_sink(sink) {}
    bool Begin(const TPackageEntry& entry, int64_t size) override
    {
        m_entry.Kind = entry.Kind;
        m_entry.Name = entry.Name;
        m_entry.Bytes = QByteArray(static_cast<qsizetype>(size), Qt::Uninitialized);
        m_filled = 0;
        return true;
    }
    bool Append(const char* data, int64_t count) override
    {
        if (count > m_entry.Bytes.size() - m_filled)
            return false;
        std::memcpy(m_entry.Bytes.data() + m_filled, data, static_cast<size_t>(count));
        m_filled += count;
        return true;
    }
    bool Finish() override { return m_filled == m_entry.Bytes.size() && m_sink(m_entry); }

private:
    const std::function<bool(TPackageEntry&)>& m_sink;
    TPackageEntry m_entry;
    int64_t m_filled = 0;
};

// Writes each entry into its kind's folder under the staging folder, as it arrives.
class TStagingTarget : public TPackageTarget {
public:
    struct Staged {
        uint8_t Kind;
        QString Name;
        QString Path;
    };
    explicit TStagingTarget(const QTemporaryDir& staging) : m_staging(staging) {}
    bool Begin(const TPackageEntry& entry, int64_t) override
    {
        const QString folder = m_staging.filePath(QString::number(entry.Kind));
        if (!QDir().mkpath(folder))
            return false;
        m_current = {entry.Kind, entry.Name, folder + u'/' + entry.Name};
        // The program file may hold camera passwords; the project files stay the owner's.
        m_out = entry.Kind == pkProject ? std::make_unique<glimora::TAtomicFileStream>(m_current.Path, 0600, true)
                                        : std::make_unique<glimora::TAtomicFileStream>(m_current.Path);
        return m_out->IsOpen();
    }
    bool Append(const char* data, int64_t count) override { return m_out->Write(data, count) == count; }
    bool Finish() override
    {
        if (!m_out->Commit())
            return false;
        m_out.reset();
        Done.push_back(m_current);
        return true;
    }
    std::vector<Staged> Done;

private:
    const QTemporaryDir& m_staging;
    Staged m_current;
    // Dropped unfinished (its temporary file removed) when an entry fails after it began.
    std::unique_ptr<glimora::TAtomicFileStream> m_out;
};

}  // namespace

QStringList PackageProjectNames()
{
    return {kProjectName + QStringLiteral(".gmv"), kProjectName + QStringLiteral(".cfg"),
            kProjectName + QStringLiteral(".ini")};
}

bool IsBarePackageName(const QString& name)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

EPackageError::EPackageError(const QString& fileName, const QString& reason)
    : std::runtime_error((reason + QStringLiteral(": ") + fileName).toStdString()), FileName(fileName), Reason(reason)
{
}

// --- writing -------------------------------------------------------------------------------------

void WritePackageHead(TStream& stream, uint32_t entryCount)
{
    uint8_t head[kPackageHeadSize] = {};
    std::copy(kMagic, kMagic + 4, head);
    Put32(head + 20, entryCount);
    stream.WriteBuffer(head, sizeof head);
}

void WritePackageEntry(TStream& stream, uint8_t kind, const QString& name, const QByteArray& bytes)
{
    if (bytes.size() > EntryLimit(kind))
        throw EPackageError(name, QStringLiteral("too large for a package"));
    const bool compressed = kind == pkVideo;
    // Video runs to hundreds of megabytes and rarely compresses: such a file goes out stored,
    // straight from its bytes, behind the head of the block.
    std::vector<uint8_t> storedHead;
    const bool stored = compressed && StoredCheckedHead(bytes.constData(), static_cast<int32_t>(bytes.size()), storedHead);
    // Otherwise the block goes into a buffer that nothing clears first.
    std::unique_ptr<uint8_t[]> packed;
    int32_t packedLength = 0;
    if (stored) {
        packedLength = static_cast<int32_t>(storedHead.size() + bytes.size());
    } else if (compressed && !bytes.isEmpty()) {
        const int64_t bound = LzoBound(bytes.size()) + 4;
        packed.reset(new uint8_t[static_cast<size_t>(bound)]);
        packedLength = CompressBufferChecked(bytes.constData(), static_cast<int32_t>(bytes.size()), packed.get(), bound);
        if (packedLength < 0)
            throw EPackageError(name, QStringLiteral("too large for a package"));
    }
    uint8_t head[kPackageEntryHeadSize + 4] = {};
    head[0] = kind;
    head[1] = compressed ? 1 : 0;
    Put32(head + 2, static_cast<uint32_t>(bytes.size()));
    Put32(head + 18, static_cast<uint32_t>(name.size()));
    stream.WriteBuffer(head, sizeof head);
    const QByteArray nameBytes = NameBytes(name);
    stream.WriteBuffer(nameBytes.constData(), nameBytes.size());
    if (compressed) {
        uint8_t len[4];
        Put32(len, static_cast<uint32_t>(packedLength));
        stream.WriteBuffer(len, 4);
        if (stored) {
            stream.WriteBuffer(storedHead.data(), static_cast<int64_t>(storedHead.size()));
            stream.WriteBuffer(bytes.constData(), bytes.size());
        } else {
            stream.WriteBuffer(packed.get(), packedLength);
        }
    } else {
        stream.WriteBuffer(bytes.constData(), bytes.size());
    }
}

void WritePackageTrailer(TStream& stream)
{
    const uint8_t zeros[kPackageTrailerSize] = {};
    stream.WriteBuffer(zeros, sizeof zeros);
}

void CheckPackageSources(const std::vector<TPackageSource>& files)
{
    std::set<std::pair<uint8_t, QString>> names;
    for (const TPackageSource& f : files) {
        const QFileInfo info(f.Path);
        if (!info.exists() && f.Optional) {
            names.insert({f.Kind, info.fileName()});
            continue;
        }
        if (!info.isFile())
            throw EPackageError(f.Path, QStringLiteral("file missing"));
        if (info.size() > EntryLimit(f.Kind))
            throw EPackageError(f.Path, QStringLiteral("too large for a package"));
        // On opening both would land on one file of the kind's folder; the second would silently
        // take the first one's place under every item that names it.
        if (!names.insert({f.Kind, info.fileName()}).second)
            throw EPackageError(f.Path, QStringLiteral("another file of this name is in the package"));
    }
}

void WritePackageFiles(TStream& stream, const std::vector<TPackageSource>& files)
{
    CheckPackageSources(files);
    WritePackageHead(stream, static_cast<uint32_t>(files.size()));
    for (const TPackageSource& f : files) {
        if (f.Optional && !QFileInfo::exists(f.Path)) {
            WritePackageEntry(stream, f.Kind, QFileInfo(f.Path).fileName(), QByteArray());
            continue;
        }
        QFile file(f.Path);
        if (!file.open(QIODevice::ReadOnly))
            throw EPackageError(f.Path, QStringLiteral("cannot read"));
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError || bytes.size() != file.size())
            throw EPackageError(f.Path, QStringLiteral("cannot read"));
        WritePackageEntry(stream, f.Kind, QFileInfo(f.Path).fileName(), bytes);
    }
    WritePackageTrailer(stream);
}

void SavePackageFile(const QString& fileName, const std::vector<TPackageSource>& files)
{
    CheckPackageSources(files);
    // The package holds the program file and so camera passwords: the owner's alone.
    glimora::TAtomicFileStream file(fileName, 0600, true);
    if (!file.IsOpen())
        throw EFCreateError(QStringLiteral("cannot create %1").arg(fileName));
    WritePackageFiles(file, files);
    if (!file.Commit())
        throw EWriteError(QStringLiteral("cannot write %1").arg(fileName));
}

// --- reading -------------------------------------------------------------------------------------

TPackageReadResult ReadPackage(TStream& stream, TPackageTarget& target)
{
    TPackageReadResult result;
    auto damaged = [&](const QString& why) {
        result.Status = TPackageStatus::Damaged;
        result.Error = why;
        return result;
    };
    uint8_t head[kPackageHeadSize];
    if (Left(stream) < kPackageHeadSize || stream.Read(head, kPackageHeadSize) != kPackageHeadSize ||
        !std::equal(kMagic, kMagic + 4, head))
        return result;
    try {
        const uint32_t extension = Get32(head + 16);
        const uint32_t count = Get32(head + 20);
        if (extension > Left(stream))
            return damaged(QStringLiteral("head extension past the end"));
        SkipBytes(stream, extension);

        const QStringList projectNames = PackageProjectNames();
        std::vector<char> piece(kPieceSize);
        std::set<std::pair<uint8_t, QString>> seen;
        for (uint32_t i = 0; i < count; ++i) {
            const QString where = QStringLiteral("entry %1: ").arg(i + 1);
            uint8_t e[kPackageEntryHeadSize];
            if (Left(stream) < kPackageEntryHeadSize + 4)
                return damaged(where + QStringLiteral("short file"));
            stream.ReadBuffer(e, sizeof e);
            TPackageEntry entry;
            entry.Kind = e[0];
            const uint8_t flag = e[1];
            const uint32_t size = Get32(e + 2);
            const uint32_t entryExtension = Get32(e + 14);
            if (entry.Kind > pkPicture)
                return damaged(where + QStringLiteral("unknown kind %1").arg(entry.Kind));
            if (flag > 1)
                return damaged(where + QStringLiteral("unknown flag %1").arg(flag));
            if (entryExtension > Left(stream))
                return damaged(where + QStringLiteral("extension past the end"));
            SkipBytes(stream, entryExtension);

            uint8_t lenBytes[4];
            if (Left(stream) < 4)
                return damaged(where + QStringLiteral("short file"));
            stream.ReadBuffer(lenBytes, 4);
            const uint32_t nameLength = Get32(lenBytes);
            if (static_cast<int64_t>(nameLength) * 2 > Left(stream))
                return damaged(where + QStringLiteral("name past the end"));
            QByteArray raw(static_cast<qsizetype>(nameLength) * 2, Qt::Uninitialized);
            stream.ReadBuffer(raw.data(), raw.size());
            QString name(static_cast<qsizetype>(nameLength), Qt::Uninitialized);
            for (uint32_t k = 0; k < nameLength; ++k)
                name[k] = QChar(qFromLittleEndian<uint16_t>(raw.constData() + 2 * k));
            if (!IsBarePackageName(name))
                return damaged(where + QStringLiteral("not a bare file name"));
            if (entry.Kind == pkProject) {
                qsizetype match = -1;
                for (qsizetype k = 0; k < projectNames.size() && match < 0; ++k)
                    if (projectNames[k].compare(name, Qt::CaseInsensitive) == 0)
                        match = k;
                if (match < 0)
                    return damaged(where + QStringLiteral("not a project file"));
                name = projectNames[match];
            }
            if (!seen.insert({entry.Kind, name}).second)
                return damaged(where + QStringLiteral("name repeated"));
            entry.Name = name;

            if (flag == 0) {
                if (size > Left(stream))
                    return damaged(where + QStringLiteral("data past the end"));
                if (!target.Begin(entry, size) || !CopyPieces(stream, size, piece, target, nullptr))
                    return damaged(where + QStringLiteral("could not be kept"));
            } else {
                if (Left(stream) < 4)
                    return damaged(where + QStringLiteral("short file"));
                stream.ReadBuffer(lenBytes, 4);
                const uint32_t packedLength = Get32(lenBytes);
                if (packedLength > Left(stream) || packedLength > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
                    return damaged(where + QStringLiteral("data past the end"));
                if (packedLength == 0) {
                    if (size != 0)
                        return damaged(where + QStringLiteral("checksum or size wrong"));
                    if (!target.Begin(entry, 0))
                        return damaged(where + QStringLiteral("could not be kept"));
                } else {
                    // No valid block expands further than the codec allows: a larger stated size
                    // is refused before anything is allocated for it.
                    if (packedLength <= 4 || size > kMaxExpansion * (packedLength - 4) ||
                        size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
                        return damaged(where + QStringLiteral("checksum or size wrong"));
                    const TEntryRead read = ReadPackedEntry(stream, static_cast<int32_t>(packedLength),
                                                            static_cast<int32_t>(size), entry, target, piece);
                    if (read == TEntryRead::Bad)
                        return damaged(where + QStringLiteral("checksum or size wrong"));
                    if (read == TEntryRead::NotKept)
                        return damaged(where + QStringLiteral("could not be kept"));
                }
            }
            if (!target.Finish())
                return damaged(where + QStringLiteral("could not be kept"));
            ++result.EntriesRead;
        }
    } catch (const EStreamError& e) {
        return damaged(QString::fromUtf8(e.what()));
    }
    result.Status = TPackageStatus::Ok;
    return result;
}

TPackageReadResult ReadPackage(TStream& stream, const std::function<bool(TPackageEntry&)>& sink)
{
    TWholeEntries whole(sink);
    return ReadPackage(stream, whole);
}

TPackageOpenResult ExtractPackageFile(const QString& fileName, const QString& programFolder,
                                      const std::function<QString(uint8_t kind)>& folderOf,
                                      const std::function<bool(const QString& destination)>& beforeReplace)
{
    TPackageOpenResult result;
    std::unique_ptr<TStream> stream;
    try {
        stream = std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyWrite);
    } catch (const EStreamError& e) {
        result.Status = TPackageStatus::Damaged;
        result.Error = QString::fromUtf8(e.what());
        return result;
    }
    // Inside the program folder, so that the final moves are renames on one file system.
    QTemporaryDir staging(QDir(programFolder).filePath(QStringLiteral(".package-XXXXXX")));
    if (!staging.isValid()) {
        result.Status = TPackageStatus::Damaged;
        result.Error = QStringLiteral("cannot make a staging folder in %1").arg(programFolder);
        return result;
    }
    TStagingTarget staged(staging);
    const TPackageReadResult read = ReadPackage(*stream, staged);
    stream.reset();
    result.Status = read.Status;
    result.Error = read.Error;
    if (read.Status != TPackageStatus::Ok)
        return result;

    for (const TStagingTarget::Staged& s : staged.Done) {
        QString folder = s.Kind == pkProject ? programFolder : folderOf(s.Kind);
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            result.Status = TPackageStatus::Damaged;
            result.Error = QStringLiteral("cannot make %1").arg(folder);
            return result;
        }
        const QString destination = QDir(folder).filePath(s.Name);
        if (QFileInfo::exists(destination) && beforeReplace && !beforeReplace(destination)) {
            result.Status = TPackageStatus::Damaged;
            result.Error = QStringLiteral("cannot keep %1").arg(destination);
            return result;
        }
        // rename() replaces an existing file in one step.
        if (std::rename(QFile::encodeName(s.Path).constData(), QFile::encodeName(destination).constData()) != 0) {
            result.Status = TPackageStatus::Damaged;
            result.Error = QStringLiteral("cannot move into %1").arg(destination);
            return result;
        }
        result.Written << destination;
    }
    return result;
}

}  // namespace glimora
