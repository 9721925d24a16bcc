/*
 * Lets tests change process-wide state for a while, build byte fixtures and run work in a child
 * process. TempHome, RedirectTo and FileSizeLimit save the old state in the constructor and put it
 * back in the destructor, so overlapping objects of one kind must end in reverse order. The two
 * functions that fork report only through an exit status or a pipe: what their callback changes in
 * memory is lost with the child.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtEndian>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

TempHome::TempHome()
{
    // qgetenv gives the same empty array for an unset and an empty variable, so whether it was set
    // is kept apart.
    m_hadHome = qEnvironmentVariableIsSet("GLIMORA_HOME");
    m_oldHome = qgetenv("GLIMORA_HOME");
    qputenv("GLIMORA_HOME", m_dir.path().toLocal8Bit());
}

TempHome::~TempHome()
{
    if (m_hadHome)
        qputenv("GLIMORA_HOME", m_oldHome);
    else
        qunsetenv("GLIMORA_HOME");
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> r;
    for (int v : values)
        r.push_back(static_cast<uint8_t>(v));
    return r;
}

std::vector<uint8_t> HexBytes(const char* hex)
{
    std::vector<uint8_t> r;
    // Separators are skipped only before a pair, so its two digits must be adjacent. A lone digit
    // at the end is dropped: "03 0" gives the single byte 03.
    while (*hex) {
        while (*hex && !std::isxdigit(static_cast<unsigned char>(*hex)))
            ++hex;
        if (!*hex || !hex[1])
            break;
        char pair[3] = {hex[0], hex[1], 0};
        r.push_back(static_cast<uint8_t>(std::strtoul(pair, nullptr, 16)));
        hex += 2;
    }
    return r;
}

QString HexString(const uint8_t* data, size_t size)
{
    QString s;
    for (size_t i = 0; i < size; ++i)
        s += QString::asprintf(i ? " %02X" : "%02X", data[i]);
    return s;
}

bool PortsAreOwn()
{
    return qEnvironmentVariable("GLIMORA_OWN_NET") == QLatin1String("1") ||
           qEnvironmentVariable("GLIMORA_PORTS_MUST_BIND") == QLatin1String("1");
}

bool PumpUntil(const std::function<bool()>& pred, int waitMs)
{
    QElapsedTimer timer;
    timer.start();
    // pred is asked before the clock, so one that already holds succeeds even with waitMs 0, and
    // it gets a last look after the final sleep.
    while (!pred()) {
        if (timer.elapsed() > waitMs)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

FileSizeLimit::FileSizeLimit(int64_t limit)
{
    rlimit r {};
    getrlimit(RLIMIT_FSIZE, &r);
    m_oldSoft = static_cast<int64_t>(r.rlim_cur);
    // Past the limit the kernel sends SIGXFSZ, which would end the process: ignored, the write
    // fails with EFBIG instead.
    m_oldHandler = reinterpret_cast<void*>(std::signal(SIGXFSZ, SIG_IGN));
    // Only the soft limit is lowered: the hard one stays, so the destructor can raise the soft
    // limit again without privileges.
    r.rlim_cur = static_cast<rlim_t>(limit);
    setrlimit(RLIMIT_FSIZE, &r);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit r {};
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = static_cast<rlim_t>(m_oldSoft);
    // The limit goes back before the signal handler, so no write meets the lowered limit with the
    // old handler in force.
    setrlimit(RLIMIT_FSIZE, &r);
    std::signal(SIGXFSZ, reinterpret_cast<void (*)(int)>(m_oldHandler));
}

bool WriteInChildWithSizeLimit(int64_t limit, const std::function<bool()>& write)
{
    const pid_t child = fork();
    if (child == 0) {
        FileSizeLimit full(limit);
        // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
        // otherwise run or be flushed twice.
        _exit(write() ? 0 : 1);
    }
    if (child < 0)
        return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int64_t PeakMemoryGrowthMB(const std::function<void()>& work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::close(fds[0]);
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        try {
            work();
        } catch (...) {
        }
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        // ru_maxrss is a high-water mark, in kilobytes on Linux, so memory freed again still
        // counts. The division drops the remainder: a growth of 1023 KB reports 0.
        const int64_t grewMB = (static_cast<int64_t>(after.ru_maxrss) - before.ru_maxrss) / 1024;
        [[maybe_unused]] const ssize_t n = ::write(fds[1], &grewMB, sizeof grewMB);
        ::_exit(0);
    }
    ::close(fds[1]);
    int64_t grewMB = -1;
    // The parent has closed its own write end, so a child that dies early gives end of file here
    // rather than a read that never returns.
    if (::read(fds[0], &grewMB, sizeof grewMB) != static_cast<ssize_t>(sizeof grewMB))
        grewMB = -1;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return grewMB;
}

QByteArray PngWithOverlongChunk()
{
    auto chunk = [](const char* type, const QByteArray& body) {
        QByteArray out(4, 0);
        qToBigEndian<uint32_t>(static_cast<uint32_t>(body.size()), out.data());
        const QByteArray typed = QByteArray(type) + body;
        QByteArray crc(4, 0);
        uint32_t c = 0xFFFFFFFF;
        for (const char byte : typed) {
            c ^= static_cast<uint8_t>(byte);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
        qToBigEndian<uint32_t>(~c, crc.data());
        return out + typed + crc;
    };
    QByteArray header(13, 0);
    qToBigEndian<uint32_t>(16, header.data());
    qToBigEndian<uint32_t>(16, header.data() + 4);
    header[8] = 8;  // bits per sample
    header[9] = 2;  // RGB
    QByteArray rows;
    for (int y = 0; y < 16; ++y) {
        rows += '\0';
        for (int x = 0; x < 16; ++x) {
            rows += static_cast<char>(x * 16);
            rows += static_cast<char>(y * 16);
            rows += '\x80';
        }
    }
    QByteArray png = QByteArray::fromHex("89504E470D0A1A0A") + chunk("IHDR", header);
    QByteArray claim(4, 0);
    qToBigEndian<uint32_t>(1946157113u, claim.data());
    png += claim + "iTXt";
    // qCompress puts a 4-byte length before the zlib stream, which PNG does not use. Level 0
    // stores the 784 bytes of rows uncompressed, so the file is longer than 623 bytes and the
    // resize cuts it. Before the claimed body come 8 + 25 + 8 = 41 bytes, which leaves 582.
    png += chunk("IDAT", qCompress(rows, 0).mid(4)) + chunk("IEND", {});
    png.resize(623, '\0');
    return png;
}

QByteArray OneBitBmp(int32_t width, int32_t height, const QByteArray& data)
{
    QByteArray info(40, 0);
    qToLittleEndian<uint32_t>(40, info.data());
    qToLittleEndian<int32_t>(width, info.data() + 4);
    qToLittleEndian<int32_t>(height, info.data() + 8);
    qToLittleEndian<uint16_t>(1, info.data() + 12);   // planes
    qToLittleEndian<uint16_t>(1, info.data() + 14);   // bits per pixel
    qToLittleEndian<uint32_t>(2, info.data() + 32);   // colours used
    const QByteArray palette = QByteArray::fromHex("00000000FFFFFF00");
    QByteArray file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    const uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size());
    qToLittleEndian<uint32_t>(offset + static_cast<uint32_t>(data.size()), file.data() + 2);
    qToLittleEndian<uint32_t>(offset, file.data() + 10);
    return file + info + palette + data;
}

RedirectTo::RedirectTo(const char* address)
{
    // A copy is kept, as setenv may invalidate the pointer from getenv. An empty optional means
    // the variable was unset, which differs from set but empty.
    if (const char* old = std::getenv("GLIMORA_UDP_REDIRECT"))
        m_old = QByteArray(old);
    if (address)
        ::setenv("GLIMORA_UDP_REDIRECT", address, 1);
    else
        ::unsetenv("GLIMORA_UDP_REDIRECT");
}

RedirectTo::~RedirectTo()
{
    if (m_old)
        ::setenv("GLIMORA_UDP_REDIRECT", m_old->constData(), 1);
    else
        ::unsetenv("GLIMORA_UDP_REDIRECT");
}
