/*
 * Turns calls from the program into single text entries and sends them to a Qt logging category or
 * an appended file, or drops them. The public methods check Enabled() before building their text
 * and then pass it to Emit, which chooses the destination. The target and the open file are
 * globals of this unit, not members, so every logger instance shares them. SetTarget replaces both
 * under the file mutex, while Enabled() reads only the atomic target and takes no lock.
 */
#include "DebugUtils.h"

#include <QFile>
#include <QLoggingCategory>
#include <QThread>
#include <atomic>
#include <exception>
#include <mutex>

#include "Bitmap32.h"
#include "Numbers.h"

Q_LOGGING_CATEGORY(lcGlimoraDebug, "glimora.debug")

namespace {
std::atomic<int> g_target{0};
std::mutex g_fileMutex;
QFile* g_file = nullptr;  // guarded by g_fileMutex
}  // namespace

TXwCodeSiteLogger::TXwCodeSiteLogger()
{
    // An unset or empty variable calls nothing, so the target keeps its current value, which is
    // Off at program start.
    QByteArray env = qgetenv("GLIMORA_DEBUG_LOG");
    if (env == "1")
        SetTarget(Target::Category);
    else if (!env.isEmpty())
        SetTarget(Target::File, QString::fromLocal8Bit(env));
}

void TXwCodeSiteLogger::SetTarget(Target target, const QString& fileName)
{
    // Held for the whole switch, so that Emit cannot be writing to the old file while it is
    // deleted here.
    std::lock_guard lock(g_fileMutex);
    delete g_file;
    g_file = nullptr;
    if (target == Target::File) {
        g_file = new QFile(fileName);
        // Append keeps what earlier runs wrote. If the file cannot be opened, logging falls back
        // to Off and Enabled() returns false.
        if (!g_file->open(QIODevice::Append | QIODevice::Text)) {
            delete g_file;
            g_file = nullptr;
            target = Target::Off;
        }
    }
    g_target = static_cast<int>(target);
}

bool TXwCodeSiteLogger::Enabled() const { return g_target.load() != 0; }

void TXwCodeSiteLogger::Emit(const QString& line)
{
    try {
        switch (static_cast<Target>(g_target.load())) {
        case Target::Off:
            return;
        case Target::Category:
            qCDebug(lcGlimoraDebug).noquote() << line;
            return;
        case Target::File: {
            std::lock_guard lock(g_fileMutex);
            // The target was read before the lock was taken, so another thread may have closed the
            // file in between; the line is then dropped.
            if (g_file) {
                g_file->write(line.toUtf8());
                g_file->write("\n");
                // Flushed after each line, so that lines already logged are not left in the QFile
                // buffer if the program ends abruptly.
                g_file->flush();
            }
            return;
        }
        }
    } catch (...) {
        // Diagnostics must never disturb the caller.
    }
}

QString TXwCodeSiteLogger::FormatTime(double value)
{
    int h, m, s, ms;
    glimora::DecodeTime(value, h, m, s, ms);
    return QString::asprintf("%02d:%02d:%02d.%03d", h, m, s, ms);
}

namespace {
QString SenderName(const void* sender, const QString& name)
{
    return sender ? QString::asprintf("%p.", sender) + name : name;
}
}  // namespace

void TXwCodeSiteLogger::EnterMethod(const QString& name)
{
    if (Enabled())
        Emit(QStringLiteral("> ") + name);
}
void TXwCodeSiteLogger::EnterMethod(const void* sender, const QString& name)
{
    if (Enabled())
        Emit(QStringLiteral("> ") + SenderName(sender, name));
}
void TXwCodeSiteLogger::ExitMethod(const QString& name)
{
    if (Enabled())
        Emit(QStringLiteral("< ") + name);
}
void TXwCodeSiteLogger::ExitMethod(const void* sender, const QString& name)
{
    if (Enabled())
        Emit(QStringLiteral("< ") + SenderName(sender, name));
}
void TXwCodeSiteLogger::ExitMethod(const void* sender, const QString& name, const QVariant& value)
{
    if (Enabled())
        Emit(QStringLiteral("< ") + SenderName(sender, name) + QStringLiteral(" = ") + value.toString());
}
// The Collapse forms go through the virtual ExitMethod, so a subclass that overrides ExitMethod
// changes these as well.
void TXwCodeSiteLogger::ExitMethodCollapse(const QString& name) { ExitMethod(name); }
void TXwCodeSiteLogger::ExitMethodCollapse(const void* sender, const QString& name) { ExitMethod(sender, name); }
void TXwCodeSiteLogger::ExitMethodCollapse(const void* sender, const QString& name, const QVariant& value)
{
    ExitMethod(sender, name, value);
}

void TXwCodeSiteLogger::Send(const QString& msg, const QString& value)
{
    if (Enabled())
        Emit(msg + QStringLiteral(" = ") + value);
}

void TXwCodeSiteLogger::SendCaught(const QString& msg)
{
    if (!Enabled())
        return;
    QString text = QStringLiteral("unknown error");
    try {
        // Rethrowing is how the type and text of the exception in flight are reached. Outside a
        // handler the pointer is null, nothing is thrown and "unknown error" stands.
        if (const std::exception_ptr caught = std::current_exception())
            std::rethrow_exception(caught);
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        // Not a std::exception: it carries no text, "unknown error" stands.
    }
    Send(msg, text);
}

void TXwCodeSiteLogger::SendInteger(const QString& msg, int32_t value)
{
    if (Enabled())
        Emit(msg + QStringLiteral(" = ") + QString::number(value));
}

void TXwCodeSiteLogger::SendTime(const QString& msg, double value)
{
    if (Enabled())
        Emit(msg + QStringLiteral(" = ") + FormatTime(value));
}

void TXwCodeSiteLogger::SendBitmap(const QString& msg, const TBitmap32& bitmap)
{
    if (Enabled())
        Emit(msg + QStringLiteral(" = bitmap %1x%2").arg(bitmap.Width()).arg(bitmap.Height()));
}

void TXwCodeSiteLogger::SendMemoryAsHex(const QString& msg, const void* buffer, uint32_t size)
{
    if (!Enabled())
        return;
    QString dump;
    auto* p = static_cast<const uint8_t*>(buffer);
    // A null buffer gives only the heading with the size. Each row of 16 bytes starts with its
    // hexadecimal offset: 20 bytes make two rows, 00000000 with 16 bytes and 00000010 with 4.
    for (uint32_t i = 0; p && i < size; ++i) {
        if (i % 16 == 0)
            dump += QString::asprintf("\n%08X ", i);
        dump += QString::asprintf(" %02X", p[i]);
    }
    Emit(msg + QStringLiteral(" (%1 bytes)").arg(size) + dump);
}

void TXwCodeSiteLogger::WriteLine(const QString& lineId, const QString& value)
{
    if (Enabled())
        Emit(QStringLiteral("[") + lineId + QStringLiteral("] ") + value);
}

TXwCodeSiteLogger& XwLogger()
{
    // Built on the first call, which is when the environment variable is read; C++ makes this
    // initialisation safe between threads.
    static TXwCodeSiteLogger instance;
    return instance;
}
