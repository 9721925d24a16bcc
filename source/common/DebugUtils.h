#pragma once
// The one diagnostic logger of the program. Off by default; GLIMORA_DEBUG_LOG=1 sends it to the
// Qt logging category "glimora.debug" (stderr), any other value names a log file. It is safe to
// call from any thread and never throws into its caller.
#include <QString>
#include <QVariant>
#include <cstdint>

class TBitmap32;

class TXwCodeSiteLogger {
public:
    TXwCodeSiteLogger();
    virtual ~TXwCodeSiteLogger() = default;

    virtual void EnterMethod(const QString& name);
    virtual void EnterMethod(const void* sender, const QString& name);
    virtual void ExitMethod(const QString& name);
    virtual void ExitMethod(const void* sender, const QString& name);
    virtual void ExitMethod(const void* sender, const QString& name, const QVariant& value);
    virtual void ExitMethodCollapse(const QString& name);
    virtual void ExitMethodCollapse(const void* sender, const QString& name);
    virtual void ExitMethodCollapse(const void* sender, const QString& name, const QVariant& value);

    void Send(const QString& msg, const QString& value);
    // Inside a catch handler: msg with the text of the exception being handled ("unknown error"
    // for one that is no std::exception).
    void SendCaught(const QString& msg);
    void SendInteger(const QString& msg, int32_t value);
    void SendTime(const QString& msg, double value);  // value is a TDateTime
    void SendBitmap(const QString& msg, const TBitmap32& bitmap);
    void SendMemoryAsHex(const QString& msg, const void* buffer, uint32_t size);
    void WriteLine(const QString& lineId, const QString& value);

    // Where the lines go; tests and the settings dialog switch it at run time.
    enum class Target { Off, Category, File };
    void SetTarget(Target target, const QString& fileName = QString());
    bool Enabled() const;

    // "hh:mm:ss.zzz" of a TDateTime.
    static QString FormatTime(double value);

protected:
    void Emit(const QString& line);
};

// The process-wide instance.
TXwCodeSiteLogger& XwLogger();
