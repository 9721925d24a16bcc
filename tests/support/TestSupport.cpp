#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

TempHome::TempHome()
{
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
    r.rlim_cur = static_cast<rlim_t>(limit);
    setrlimit(RLIMIT_FSIZE, &r);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit r {};
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = static_cast<rlim_t>(m_oldSoft);
    setrlimit(RLIMIT_FSIZE, &r);
    std::signal(SIGXFSZ, reinterpret_cast<void (*)(int)>(m_oldHandler));
}

bool WriteInChildWithSizeLimit(int64_t limit, const std::function<bool()>& write)
{
    const pid_t child = fork();
    if (child == 0) {
        FileSizeLimit full(limit);
        _exit(write() ? 0 : 1);
    }
    if (child < 0)
        return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
