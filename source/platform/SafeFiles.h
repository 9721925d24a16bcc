#pragma once
// Every file the program writes for the user goes through here: the bytes go to a temporary file
// in the target's folder, every write, the fsync and the close are checked, and only then is the
// temporary file renamed over the target. A full disk, a size limit or a pulled card leaves the
// target as it was; there is no moment at which it is empty or cut short.
//
// QSaveFile is not used for this: the Qt this program ships with reports a commit as done after
// its buffered write failed with ENOSPC at the flush, and renames the empty file over the target.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <sys/types.h>

#include "Streams.h"

namespace glimora {

// A write-only, seekable stream onto a temporary file beside fileName. Nothing reaches fileName
// until Commit() succeeds; destroyed uncommitted, the temporary file is removed.
class TAtomicFileStream : public TStream {
public:
    // newMode: the permissions of a file that does not exist yet (the umask applies). A file that
    // exists keeps its own, unless forceMode is set (a file that may hold passwords).
    explicit TAtomicFileStream(const QString& fileName, mode_t newMode = 0666, bool forceMode = false);
    ~TAtomicFileStream() override;
    TAtomicFileStream(const TAtomicFileStream&) = delete;
    TAtomicFileStream& operator=(const TAtomicFileStream&) = delete;

    // False when the temporary file could not be made; Error() tells why.
    bool IsOpen() const { return m_fd >= 0; }
    int64_t Read(void* buffer, int64_t count) override;
    // All of count, or fewer when the disk refused; a refusal sticks and makes Commit() fail.
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;

    // fsync, close and rename; false (the target untouched) when any step or any earlier write
    // failed.
    bool Commit();
    // Drops the temporary file; the target stays as it was.
    void Cancel();
    // The errno of the first failure, 0 while none.
    int Error() const { return m_error; }
    QString ErrorString() const;
    const QString& FileName() const { return m_fileName; }

private:
    void Fail(int err);

    QString m_fileName;
    QByteArray m_target;
    QByteArray m_temp;
    int m_fd = -1;
    int m_error = 0;
};

// fileName holds bytes afterwards, or is left as it was and the result is false (error, when
// given, says why).
bool WriteFileAtomic(const QString& fileName, const QByteArray& bytes, QString* error = nullptr,
                     mode_t newMode = 0666, bool forceMode = false);

// The same for callers that work with exceptions: EFCreateError when no temporary file could be
// made, EWriteError when the bytes could not be stored.
void SaveFileAtomic(const QString& fileName, const QByteArray& bytes, mode_t newMode = 0666, bool forceMode = false);

enum class TReadResult { Read, Unreadable, TooLarge };
// The whole file, when it can be read and is no larger than maxSize bytes; a larger file is not
// read at all.
TReadResult ReadFileBounded(const QString& fileName, QByteArray& bytes, int64_t maxSize);

// The most a settings or wiring file may hold before it is read whole: far above anything the
// program writes, far below what would stall the start.
constexpr int64_t kMaxSettingsFileSize = 64ll * 1024 * 1024;

// Makes backupName hold fileName as it stands: a hard link where the file system allows one (no
// space is needed, which matters on a full disk), else a checked copy; either reaches backupName
// by rename, so a backup that existed stays whole until the new one is complete.
bool BackupFile(const QString& fileName, const QString& backupName);

}  // namespace glimora
