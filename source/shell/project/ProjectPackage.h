#pragma once
// The package file (".pck", magic "QXPG"): the project's program, wiring and settings files and
// every media file the screen names, in one file. Widget-free, so the format is tested and fuzzed
// without a form.
//
// A package comes from outside (a colleague's backup, a mail attachment): every name is checked
// to be a bare file name, every size against the bytes that remain, and opening is all or
// nothing: the entries are written into a staging folder first and moved into place only once
// the whole package has been read and checked.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class TStream;

namespace glimora {

enum TPackageKind : uint8_t { pkProject = 0, pkVideo = 1, pkFlash = 2, pkPicture = 3 };

constexpr int32_t kPackageHeadSize = 24;
constexpr int32_t kPackageEntryHeadSize = 18;
constexpr int32_t kPackageTrailerSize = 256;

// The three project files a package may carry as kind 0: "Tessivox" + ".gmv", ".cfg", ".ini".
QStringList PackageProjectNames();
// A name that stays inside its folder: not empty, no "/" or "\", no drive (":"), not "." or "..",
// no control characters.
bool IsBarePackageName(const QString& name);

// --- writing -------------------------------------------------------------------------------------

// Raised with the file's name when an entry cannot be written: it is missing, too large for the
// format, or its name collides with another entry's.
class EPackageError : public std::runtime_error {
public:
    EPackageError(const QString& fileName, const QString& reason);
    const QString FileName;
    const QString Reason;
};

void WritePackageHead(TStream& stream, uint32_t entryCount);
// Kind 1 is stored compressed with the block checksum, the others as they are.
void WritePackageEntry(TStream& stream, uint8_t kind, const QString& name, const QByteArray& bytes);
void WritePackageTrailer(TStream& stream);

// A file on disk that goes into a package.
struct TPackageSource {
    uint8_t Kind = pkProject;
    QString Path;
    // A missing optional file goes in as an empty entry (the wiring file of a layout without a
    // controller does not exist).
    bool Optional = false;
};

// Checks what a package of these files would need before anything is written: every file exists
// (or is optional) and fits the format, and no two entries of one kind have the same bare name. Raises
// EPackageError for the first that does not.
void CheckPackageSources(const std::vector<TPackageSource>& files);
// The whole package to stream: head, entries in the given order, trailer.
void WritePackageFiles(TStream& stream, const std::vector<TPackageSource>& files);
// Writes the package to fileName through a temporary file that is renamed over it only when all
// went well; the file is readable by its owner only (the program file may hold camera
// passwords). Raises EPackageError or a stream error; the old file then stays as it was.
void SavePackageFile(const QString& fileName, const std::vector<TPackageSource>& files);

// --- reading -------------------------------------------------------------------------------------

struct TPackageEntry {
    uint8_t Kind = pkProject;
    QString Name;
    QByteArray Bytes;
};

enum class TPackageStatus { Ok, NotAPackage, Damaged };

struct TPackageReadResult {
    TPackageStatus Status = TPackageStatus::NotAPackage;
    QString Error;  // what was wrong, for Damaged
    int32_t EntriesRead = 0;
};

// Where ReadPackage puts the entries it reads. An entry's bytes arrive in pieces, so that a video
// of hundreds of megabytes goes on to its file without ever being held whole in memory.
class TPackageTarget {
public:
    virtual ~TPackageTarget() = default;
    // An entry of size bytes begins; its kind, name and size passed their checks (entry.Bytes stays
    // empty). False stops the read.
    virtual bool Begin(const TPackageEntry& entry, int64_t size) = 0;
    // The next bytes of the entry, in order; together exactly the size Begin stated.
    virtual bool Append(const char* data, int64_t count) = 0;
    // All bytes arrived and passed the checksum. An entry that fails a check after Begin is never
    // finished: the read stops with Damaged and the target drops what it has of it.
    virtual bool Finish() = 0;
};

// Reads the head and each entry, checks it and hands it to target in file order. Stops at the
// first entry that fails a check (or when target returns false) with Damaged. Kind-0 names come
// spelled as PackageProjectNames() spells them.
TPackageReadResult ReadPackage(TStream& stream, TPackageTarget& target);
// The same, handing each entry whole (its bytes in Bytes) to sink once it passed its checks.
TPackageReadResult ReadPackage(TStream& stream, const std::function<bool(TPackageEntry&)>& sink);

// Extracts a package into programFolder: destination folder by kind from folderOf (kind 0 the
// program folder itself). Nothing in programFolder changes unless the whole package read well.
// beforeReplace is called for every existing file about to be replaced; returning false stops
// the move (files moved so far stay moved). Written lists the destinations.
struct TPackageOpenResult {
    TPackageStatus Status = TPackageStatus::NotAPackage;
    QString Error;
    QStringList Written;
};
TPackageOpenResult ExtractPackageFile(const QString& fileName, const QString& programFolder,
                                      const std::function<QString(uint8_t kind)>& folderOf,
                                      const std::function<bool(const QString& destination)>& beforeReplace = {});

}  // namespace glimora
