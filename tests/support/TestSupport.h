#pragma once
// Shared test helpers: a private home folder per test and byte-fixture helpers.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

// Points GLIMORA_HOME at a fresh temporary folder for the lifetime of the object.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString Path() const { return m_dir.path(); }
    QString File(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    bool m_hadHome = false;
};

// Sets GLIMORA_UDP_REDIRECT to address (or clears it, for nullptr) for the lifetime of the object
// and puts back what was there.
class RedirectTo {
public:
    explicit RedirectTo(const char* address);
    ~RedirectTo();
    RedirectTo(const RedirectTo&) = delete;
    RedirectTo& operator=(const RedirectTo&) = delete;

private:
    std::optional<QByteArray> m_old;
};

// Serves the main thread's events (queued calls from workers included) until pred holds or waitMs
// pass; says whether pred held.
bool PumpUntil(const std::function<bool()>& pred, int waitMs = 5000);

std::vector<uint8_t> Bytes(std::initializer_list<int> values);
// "03 00 00 00 61 00" -> bytes
std::vector<uint8_t> HexBytes(const char* hex);
QString HexString(const uint8_t* data, size_t size);

// True when nothing but this suite can hold a controller port: the suite runs in a network
// namespace of its own (tests/support/own-net sets GLIMORA_OWN_NET), or the run asks for held
// ports to count as failures (GLIMORA_PORTS_MUST_BIND, set by scripts/test).
bool PortsAreOwn();

// A test that listens on a fixed controller port skips when another program on the machine holds
// that port; where the ports are the suite's own, a port it cannot bind is a fault and fails.
#define GLIMORA_REQUIRE_PORT(bound, port)                                                             \
    do {                                                                                              \
        if (!(bound)) {                                                                               \
            if (PortsAreOwn())                                                                        \
                GTEST_FAIL() << "port " << (port) << " cannot be bound in the suite's own network";   \
            else                                                                                      \
                GTEST_SKIP() << "port " << (port) << " is held by another program";                   \
        }                                                                                             \
    } while (0)

// A disk that fills up: writes that would make any file larger than limit bytes fail (EFBIG), as
// on a full disk, for as long as the object lives. Holds for the whole process, so a test keeps
// it around the writes it means to fail only.
class FileSizeLimit {
public:
    explicit FileSizeLimit(int64_t limit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    int64_t m_oldSoft = 0;
    void* m_oldHandler = nullptr;
};

// Runs write in a child process whose files cannot grow past limit bytes and returns what write
// returned (false as well when the child died).
bool WriteInChildWithSizeLimit(int64_t limit, const std::function<bool()>& write);

// How far work raised this process's peak memory (MB), measured in a forked child that runs work
// and ends: an allocation a reader should never have made shows even when it was freed again.
// -1 when the child could not run. Work must not need other threads (decode something alike once
// before, so that the image plug-ins are loaded).
int64_t PeakMemoryGrowthMB(const std::function<void()>& work);

// A 623-byte PNG: signature, the header of a 16 x 16 RGB picture, then an iTXt chunk that claims
// 1,946,157,113 bytes of which the data holds the last 582 (a picture's data, cut off).
QByteArray PngWithOverlongChunk();

// A 1-bit BMP: file and info headers, a black and white palette, then Data as the pixel rows.
QByteArray OneBitBmp(int32_t width, int32_t height, const QByteArray& data);
