#pragma once
// The lock that keeps a second copy of the program from starting. It is an advisory lock on a
// file in the user's runtime folder, so it dies with the process that holds it, also after a crash.
#include <QString>

class TInstanceLock {
public:
    TInstanceLock() = default;
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // False at once when another holder has the lock of this name. True also when no lock file
    // can be made at all (Locked() then stays false).
    bool TryLock(const QString& name);
    bool Locked() const { return m_fd >= 0; }
    // "$XDG_RUNTIME_DIR/<name>.lock", or the temporary folder when there is no runtime folder.
    static QString LockFileName(const QString& name);

private:
    int m_fd = -1;
};
