#pragma once
// A file the user owns that the program reads at start-up and writes back later (the program
// file, the auto-saved wiring). It is written only when the document differs from what the file
// holds; a file that exists but could not be read is left as it is until the user has changed the
// document since loading; and before the first rewrite in a run the file as it was is kept beside
// it as "<name>.bak".
#include <QByteArray>
#include <QString>

namespace glimora {
// False when the file cannot be read.
bool ReadWholeFile(const QString& fileName, QByteArray& bytes);
// Written whole under a temporary name and renamed over the old file (SafeFiles.h); false, the
// old file untouched, when it could not be.
bool WriteWholeFile(const QString& fileName, const QByteArray& bytes);
// A regular file on this machine: not a FIFO, a device, a folder or a network address, whose
// open could wait for ever on a writer or a peer.
bool IsRegularLocalFile(const QString& fileName);
}  // namespace glimora

class TUserFile {
public:
    explicit TUserFile(QString fileName = QString());

    const QString& FileName() const { return m_fileName; }
    // "<name>.bak"
    QString BackupName() const;

    // Once loading has ended: the document as it stands then, and whether the file existed but
    // could not be read as a document (damaged, or written by a newer version).
    void Loaded(const QByteArray& image, bool failed);
    bool LoadFailed() const { return m_loadFailed; }

    // True when image has to go to the file: it differs from what the file holds, and, for a file
    // that could not be read, from what the document held after loading.
    bool NeedsWrite(const QByteArray& image) const;
    // Call right before rewriting the file. The first time in a run the file as it stands is
    // kept as BackupName() with its permissions (a hard link, or a checked copy). A file that
    // could not be read, or an empty one, does not replace a backup that holds something. False
    // when the backup could not be made: the file must not be rewritten then.
    bool KeepPrevious();

private:
    QString m_fileName;
    QByteArray m_loadedImage;
    bool m_loadFailed = false;
    bool m_kept = false;
};
