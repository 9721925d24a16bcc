#pragma once
// Host actions: starting with the desktop session, power off and reboot, static neighbour
// entries for the controllers, local interfaces, the host name and the backup root.
//
// Everything that changes the machine goes through one SystemActions object. The executable
// installs the real one (SetHostActions(std::make_shared<TRealSystemActions>())); until then, and
// with GLIMORA_DRY_RUN=1, actions are only logged. Tests install a TRecordingSystemActions.
// Commands are a program and an argument list, never a shell line, so no text that reaches them
// can change what runs.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct TLocalInterface {
    QString Name;     // "eth0"
    uint32_t Index = 0;
    QString Address;  // dotted IPv4
    QString Netmask;  // dotted IPv4
    bool Up = false;
    bool Running = false;
    bool Loopback = false;
};

class SystemActions {
public:
    virtual ~SystemActions() = default;
    // Runs the program, waits for it and keeps its standard output; true when it ran and ended
    // with exit code 0.
    virtual bool Run(const QString& Program, const QStringList& Arguments, QString* Output = nullptr) = 0;
    // Starts the program and does not wait for it.
    virtual bool Start(const QString& Program, const QStringList& Arguments) = 0;
    // Writes (Enable) or removes the autostart entry Name of the desktop session.
    virtual bool SetAutostart(const QString& Name, const QString& Path, bool Enable) = 0;
    virtual bool SetLocalTime(const QDateTime& Time) = 0;
    // IPv4 addresses of the machine's interfaces; reading them changes nothing.
    virtual std::vector<TLocalInterface> LocalInterfaces() = 0;
};

class TRealSystemActions : public SystemActions {
public:
    // Dry run from GLIMORA_DRY_RUN=1.
    TRealSystemActions();
    explicit TRealSystemActions(bool DryRun) : m_dryRun(DryRun) {}
    bool DryRun() const { return m_dryRun; }

    bool Run(const QString& Program, const QStringList& Arguments, QString* Output = nullptr) override;
    bool Start(const QString& Program, const QStringList& Arguments) override;
    bool SetAutostart(const QString& Name, const QString& Path, bool Enable) override;
    bool SetLocalTime(const QDateTime& Time) override;
    std::vector<TLocalInterface> LocalInterfaces() override;

    // "$XDG_CONFIG_HOME/autostart" (or "~/.config/autostart").
    static QString AutostartFolder();

private:
    bool m_dryRun;
};

// Records every action and answers Run from canned outputs; runs nothing.
class TRecordingSystemActions : public SystemActions {
public:
    struct Call {
        QString Kind;  // "run", "start", "autostart", "time"
        QString Program;
        QStringList Arguments;
        QString Line() const { return (QStringList{Program} + Arguments).join(u' '); }
    };

    std::vector<Call> Calls;
    std::map<QString, QString> Outputs;  // by program
    bool RunResult = true;
    std::vector<TLocalInterface> Interfaces;

    bool Run(const QString& Program, const QStringList& Arguments, QString* Output = nullptr) override;
    bool Start(const QString& Program, const QStringList& Arguments) override;
    bool SetAutostart(const QString& Name, const QString& Path, bool Enable) override;
    bool SetLocalTime(const QDateTime& Time) override;
    std::vector<TLocalInterface> LocalInterfaces() override { return Interfaces; }

    QStringList Lines() const;
};

namespace glimora {
SystemActions& HostActions();
// nullptr restores the logging-only default.
void SetHostActions(std::shared_ptr<SystemActions> Actions);
// The given actions, or the installed ones when none were given.
SystemActions& HostActionsOr(const std::shared_ptr<SystemActions>& Given);
}  // namespace glimora

// The text of an autostart desktop entry that runs Path; empty when Path cannot be written into
// one (a line break would start a new key).
QString AutostartEntryText(const QString& Name, const QString& Path);

void SetAutoRun(const QString& Name, const QString& Path, bool Enable);
void SetAutoRun(SystemActions& Host, const QString& Name, const QString& Path, bool Enable);
// Ask the system to power off or restart and wait until it has taken the request; false when it
// was refused (no right to do it) or could not be asked.
bool ShutdownComputer();
bool RebootComputer();
// The same through the given actions.
bool ShutdownComputer(SystemActions& Host);
bool RebootComputer(SystemActions& Host);
// There is no task scheduler entry to delete here: only logged.
void DeleteScheduledTask(const QString& TaskName);

// Four decimal parts 0..255; false for any other text.
bool ParseIPv4Octets(const QString& IP, uint8_t Octets[4]);
// "66-88-C0-A8-01-0A" for 192.168.1.10; empty for text that is not an IPv4 address.
void IPToHardwareText(const QString& IP, QString& Text);
// a.b.c.d, a.b.c.(d+1) ... up to Count addresses, never past .254.
QStringList GetIPRange(const QString& StartIP, int Count);
// The neighbour entries through the installed actions, or through the given ones.
void SetStaticNeighbors(const QString& StartIP, int Count, bool ClearFirst);
void SetStaticNeighbors(SystemActions& Host, const QString& StartIP, int Count, bool ClearFirst);
bool CheckStaticNeighbors(const QString& StartIP, int Count);
bool CheckStaticNeighbors(SystemActions& Host, const QString& StartIP, int Count);
// True when one line names IP (compared as an address) and its controller hardware address
// (either "66-88-.." or "66:88:..", any case).
bool FindInArpList(const QString& IP, const QStringList& Lines);

// Adds the IPv4 addresses of the interfaces that are up (loopback left out); true when it
// found any. Through the installed actions, or through the given ones.
bool GetLocalInterfaces(QStringList& List);
bool GetLocalInterfaces(SystemActions& Host, QStringList& List);
// The interface the controllers are reached through: the first running interface with an IPv4
// address (loopback left out), by interface index. Name empty when none.
void GetNetInterfaceInfo(QString& Name, QString& Index, bool& Preferred);
void GetNetInterfaceInfo(SystemActions& Host, QString& Name, QString& Index, bool& Preferred);
void GetNetInterface(QString& Name, QString& Index);
void GetNetInterface(SystemActions& Host, QString& Name, QString& Index);
void GetNetInterfaceIndex(QString& Index);
int GetNetInterfaceNumber();
// The interface whose subnet holds IP, else the GetNetInterface choice; empty when none.
QString InterfaceForAddress(const QString& IP);
QString InterfaceForAddress(SystemActions& Host, const QString& IP);

// The backup root in place of the last fixed drive: GLIMORA_BACKUP_ROOT, else the program's home
// folder; always with a trailing '/'.
void GetLogicalDrives(QStringList& List);
void GetLastFixedDrive(QString& Drive);
void GetHostNameFromRegistry(QString& Name);
