/*
 * Carries out requests to the operating system: autostart entries, power off and reboot, the
 * clock, network interfaces and fixed neighbour entries for controllers. The free functions that
 * take a SystemActions reference build the command or choose an interface, and their short
 * overloads pass the actions installed in g_actions. TRealSystemActions runs programs, or only
 * logs them in a dry run, while TRecordingSystemActions notes the calls. SetStaticNeighbors and
 * CheckStaticNeighbors share GetIPRange and IPToHardwareText, so one looks for exactly what the
 * other writes.
 */
#include "sysTool.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <algorithm>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>

#include "AppPaths.h"
#include "SafeFiles.h"

Q_LOGGING_CATEGORY(lcSystem, "glimora.system")

namespace {

QString CommandText(const QString& program, const QStringList& arguments)
{
    return (QStringList{program} + arguments).join(u' ');
}

// Netmasks may come without their family set, so only the address's family is checked.
QString Dotted(const sockaddr* address)
{
    if (!address)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

uint32_t Packed(const uint8_t o[4])
{
    return (uint32_t(o[0]) << 24) | (uint32_t(o[1]) << 16) | (uint32_t(o[2]) << 8) | o[3];
}

// Only interfaces that can reach a controller: up, not loopback, with an address.
std::vector<TLocalInterface> Candidates(SystemActions& Host)
{
    std::vector<TLocalInterface> list = Host.LocalInterfaces();
    std::erase_if(list, [](const TLocalInterface& i) { return !i.Up || i.Loopback || i.Address.isEmpty(); });
    // The order decides which interface FirstRunning picks: the running one with the lowest index.
    // The stable sort keeps several addresses of one interface in the order the system gave them.
    std::stable_sort(list.begin(), list.end(),
                     [](const TLocalInterface& a, const TLocalInterface& b) { return a.Index < b.Index; });
    return list;
}

// The first of them that runs; null when none does.
const TLocalInterface* FirstRunning(const std::vector<TLocalInterface>& Candidates)
{
    for (const TLocalInterface& i : Candidates)
        if (i.Running)
            return &i;
    return nullptr;
}

// ip(8) takes the hardware address with colons.
QString LinkAddress(const QString& hardwareText)
{
    return hardwareText.toLower().replace(u'-', u':');
}

std::mutex g_actionsLock;
std::shared_ptr<SystemActions> g_actions;

}  // namespace

// ---- real actions ----

TRealSystemActions::TRealSystemActions() : m_dryRun(qgetenv("GLIMORA_DRY_RUN") == "1") {}

// Blocks the calling thread for up to 5 seconds until the program starts and up to 30 more until
// it ends. True means a normal exit with code 0, or a dry run, which leaves Output empty.
bool TRealSystemActions::Run(const QString& Program, const QStringList& Arguments, QString* Output)
{
    if (Output)
        Output->clear();
    if (m_dryRun) {
        qCInfo(lcSystem, "dry run, not run: %s", qUtf8Printable(CommandText(Program, Arguments)));
        return true;
    }
    QProcess process;
    process.start(Program, Arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(5000)) {
        qCWarning(lcSystem, "%s could not be started", qUtf8Printable(Program));
        return false;
    }
    process.waitForFinished(30000);
    // The state is tested rather than the result of waitForFinished, which is also false for a
    // process that had already ended before the wait.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        qCWarning(lcSystem, "%s did not finish and was stopped", qUtf8Printable(Program));
        return false;
    }
    if (Output)
        *Output = QString::fromLocal8Bit(process.readAllStandardOutput());
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok)
        qCWarning(lcSystem, "%s failed: %s", qUtf8Printable(CommandText(Program, Arguments)),
                  qUtf8Printable(QString::fromLocal8Bit(process.readAllStandardError()).trimmed()));
    return ok;
}

bool TRealSystemActions::Start(const QString& Program, const QStringList& Arguments)
{
    if (m_dryRun) {
        qCInfo(lcSystem, "dry run, not started: %s", qUtf8Printable(CommandText(Program, Arguments)));
        return true;
    }
    return QProcess::startDetached(Program, Arguments);
}

QString TRealSystemActions::AutostartFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

namespace {

// Characters other than ASCII letters, digits, '-', '_' and '.' become '_', so a slash cannot lead
// out of the folder: "My Show/1" gives "My_Show_1.desktop". An empty name or one with a leading
// dot gets a prefix, so ".x" becomes "GlimoraVideo.x.desktop" and not a hidden file.
QString AutostartFileName(const QString& name)
{
    // The name only ever names a file inside the autostart folder.
    QString file;
    for (QChar c : name)
        file += (c.isLetterOrNumber() && c.unicode() < 0x80) || c == u'-' || c == u'_' || c == u'.' ? c : QChar(u'_');
    if (file.isEmpty() || file.startsWith(u'.'))
        file.prepend(QStringLiteral("GlimoraVideo"));
    return file + QStringLiteral(".desktop");
}

}  // namespace

bool TRealSystemActions::SetAutostart(const QString& Name, const QString& Path, bool Enable)
{
    const QString fileName = AutostartFolder() + u'/' + AutostartFileName(Name);
    if (m_dryRun) {
        qCInfo(lcSystem, "dry run, autostart entry %s not %s", qUtf8Printable(fileName),
               Enable ? "written" : "removed");
        return true;
    }
    // Removing an entry that is not there counts as success.
    if (!Enable)
        return !QFile::exists(fileName) || QFile::remove(fileName);
    const QString text = AutostartEntryText(Name, Path);
    if (text.isEmpty() || !QDir().mkpath(AutostartFolder()))
        return false;
    return glimora::WriteFileAtomic(fileName, text.toUtf8());
}

bool TRealSystemActions::SetLocalTime(const QDateTime& Time)
{
    // With the milliseconds: a clock set to the whole second would be off again by up to a second.
    return Run(QStringLiteral("timedatectl"),
               {QStringLiteral("set-time"), Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))});
}

std::vector<TLocalInterface> TRealSystemActions::LocalInterfaces()
{
    std::vector<TLocalInterface> list;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0)
        return list;
    for (ifaddrs* i = all; i; i = i->ifa_next) {
        // An interface may come without an address, and one with several IPv4 addresses gives one
        // item for each.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        TLocalInterface item;
        item.Name = QString::fromLocal8Bit(i->ifa_name);
        item.Index = if_nametoindex(i->ifa_name);
        item.Address = Dotted(i->ifa_addr);
        item.Netmask = Dotted(i->ifa_netmask);
        item.Up = (i->ifa_flags & IFF_UP) != 0;
        item.Running = (i->ifa_flags & IFF_RUNNING) != 0;
        item.Loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        list.push_back(item);
    }
    freeifaddrs(all);
    return list;
}

// ---- recorder ----

bool TRecordingSystemActions::Run(const QString& Program, const QStringList& Arguments, QString* Output)
{
    // Only noted, not run. Output gets the text prepared in Outputs under the program name, or an
    // empty one, and RunResult decides between success and failure.
    Calls.push_back({QStringLiteral("run"), Program, Arguments});
    if (Output) {
        auto it = Outputs.find(Program);
        *Output = it == Outputs.end() ? QString() : it->second;
    }
    return RunResult;
}

bool TRecordingSystemActions::Start(const QString& Program, const QStringList& Arguments)
{
    Calls.push_back({QStringLiteral("start"), Program, Arguments});
    return true;
}

bool TRecordingSystemActions::SetAutostart(const QString& Name, const QString& Path, bool Enable)
{
    Calls.push_back({QStringLiteral("autostart"), Name, {Path, Enable ? QStringLiteral("on") : QStringLiteral("off")}});
    return true;
}

bool TRecordingSystemActions::SetLocalTime(const QDateTime& Time)
{
    Calls.push_back({QStringLiteral("time"), Time.toString(Qt::ISODate), {}});
    return true;
}

QStringList TRecordingSystemActions::Lines() const
{
    QStringList lines;
    for (const Call& c : Calls)
        lines << c.Line();
    return lines;
}

// ---- the installed actions ----

namespace glimora {

// Creates the real actions on the first call, or again after SetHostActions was given null. The
// lock covers only this call, so the returned reference is good only while those actions stay
// installed or are held elsewhere.
SystemActions& HostActions()
{
    std::lock_guard lock(g_actionsLock);
    if (!g_actions)
        g_actions = std::make_shared<TRealSystemActions>(true);
    return *g_actions;
}

void SetHostActions(std::shared_ptr<SystemActions> Actions)
{
    std::lock_guard lock(g_actionsLock);
    g_actions = std::move(Actions);
}

SystemActions& HostActionsOr(const std::shared_ptr<SystemActions>& Given) { return Given ? *Given : HostActions(); }

}  // namespace glimora

// ---- tools ----

QString AutostartEntryText(const QString& Name, const QString& Path)
{
    // A line break would end the Exec line, and the rest would be read as further lines of the
    // entry.
    if (Path.isEmpty() || Path.contains(u'\n') || Path.contains(u'\r'))
        return {};
    // Exec quoting of the desktop entry format: the argument goes in double quotes with the
    // characters " ` $ and backslash escaped; then the value escapes backslashes once more and
    // doubles % (field codes).
    QString quoted;
    for (QChar c : Path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted = u'"' + quoted + u'"';
    // The backslashes are doubled after the quoting step so that its escapes are doubled too: $
    // becomes \$ and then \\$, one backslash ends as four, and 50% becomes 50%%.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\")).replace(QStringLiteral("%"), QStringLiteral("%%"));
    QString name = Name;
    name.replace(u'\n', u' ').replace(u'\r', u' ');
    // One arg call fills in both texts; chained calls would also replace a %2 that stands in the
    // name.
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nX-GNOME-Autostart-enabled=true\n")
        .arg(name, quoted);
}

void SetAutoRun(const QString& Name, const QString& Path, bool Enable)
{
    SetAutoRun(glimora::HostActions(), Name, Path, Enable);
}

void SetAutoRun(SystemActions& Host, const QString& Name, const QString& Path, bool Enable)
{
    if (!Host.SetAutostart(Name, Path, Enable))
        qCWarning(lcSystem, "autostart entry %s could not be changed", qUtf8Printable(Name));
}

bool ShutdownComputer() { return ShutdownComputer(glimora::HostActions()); }

bool ShutdownComputer(SystemActions& Host)
{
    return Host.Run(QStringLiteral("systemctl"), {QStringLiteral("poweroff")});
}

bool RebootComputer()
{
    return RebootComputer(glimora::HostActions());
}

bool RebootComputer(SystemActions& Host)
{
    return Host.Run(QStringLiteral("systemctl"), {QStringLiteral("reboot")});
}

void DeleteScheduledTask(const QString& TaskName)
{
    qCInfo(lcSystem, "no scheduled task \"%s\" to delete: this system keeps none", qUtf8Printable(TaskName));
}

bool ParseIPv4Octets(const QString& IP, uint8_t Octets[4])
{
    const QStringList parts = IP.split(u'.');
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        const QString& p = parts.at(i);
        if (p.isEmpty() || p.size() > 3)
            return false;
        for (QChar c : p)
            if (c < u'0' || c > u'9')
                return false;
        const int v = p.toInt();
        if (v > 255)
            return false;
        Octets[i] = static_cast<uint8_t>(v);
    }
    return true;
}

void IPToHardwareText(const QString& IP, QString& Text)
{
    uint8_t o[4];
    if (!ParseIPv4Octets(IP, o)) {
        Text.clear();
        return;
    }
    Text = QStringLiteral("66-88");
    for (uint8_t b : o)
        Text += QStringLiteral("-%1").arg(b, 2, 16, QChar(u'0')).toUpper();
}

QStringList GetIPRange(const QString& StartIP, int Count)
{
    QStringList list;
    uint8_t o[4];
    if (!ParseIPv4Octets(StartIP, o))
        return list;
    const int n = std::min(Count, 255 - int(o[3]));
    for (int k = 0; k < n; ++k)
        list << QStringLiteral("%1.%2.%3.%4").arg(o[0]).arg(o[1]).arg(o[2]).arg(int(o[3]) + k);
    return list;
}

QString InterfaceForAddress(const QString& IP) { return InterfaceForAddress(glimora::HostActions(), IP); }

QString InterfaceForAddress(SystemActions& Host, const QString& IP)
{
    uint8_t target[4];
    if (!ParseIPv4Octets(IP, target))
        return {};
    const std::vector<TLocalInterface> candidates = Candidates(Host);
    for (const TLocalInterface& i : candidates) {
        uint8_t a[4], m[4];
        if (ParseIPv4Octets(i.Address, a) && ParseIPv4Octets(i.Netmask, m) &&
            (Packed(a) & Packed(m)) == (Packed(target) & Packed(m)))
            return i.Name;
    }
    const TLocalInterface* running = FirstRunning(candidates);
    return running ? running->Name : QString();
}

void SetStaticNeighbors(const QString& StartIP, int Count, bool ClearFirst)
{
    SetStaticNeighbors(glimora::HostActions(), StartIP, Count, ClearFirst);
}

void SetStaticNeighbors(SystemActions& Host, const QString& StartIP, int Count, bool ClearFirst)
{
    const QStringList range = GetIPRange(StartIP, Count);
    if (range.isEmpty())
        return;
    const QString device = InterfaceForAddress(Host, StartIP);
    if (device.isEmpty()) {
        qCWarning(lcSystem, "no network interface for the controllers at %s", qUtf8Printable(StartIP));
        return;
    }
    const QString ip = QStringLiteral("ip");
    // Flushes the permanent entries of the whole device, not just those of the range, so it has to
    // come before the new ones are written.
    if (ClearFirst)
        Host.Run(ip, {QStringLiteral("neigh"), QStringLiteral("flush"), QStringLiteral("dev"), device,
                      QStringLiteral("nud"), QStringLiteral("permanent")});
    // The results are not looked at, so one failed address does not keep the rest from being set.
    // The replace command adds a missing entry or overwrites an existing one, so the call can be
    // repeated.
    for (const QString& address : range) {
        QString hardware;
        IPToHardwareText(address, hardware);
        Host.Run(ip, {QStringLiteral("neigh"), QStringLiteral("replace"), address, QStringLiteral("lladdr"),
                      LinkAddress(hardware), QStringLiteral("dev"), device, QStringLiteral("nud"),
                      QStringLiteral("permanent")});
    }
}

bool CheckStaticNeighbors(const QString& StartIP, int Count)
{
    return CheckStaticNeighbors(glimora::HostActions(), StartIP, Count);
}

bool CheckStaticNeighbors(SystemActions& Host, const QString& StartIP, int Count)
{
    const QStringList range = GetIPRange(StartIP, Count);
    // Without this test all_of would be true for an empty range.
    if (range.isEmpty())
        return false;
    QString output;
    if (!Host.Run(QStringLiteral("ip"), {QStringLiteral("neigh"), QStringLiteral("show")}, &output))
        return false;
    const QStringList lines = output.split(u'\n');
    // One missing address makes the whole check false. So does a dry run, which yields no output
    // to search.
    return std::all_of(range.begin(), range.end(), [&](const QString& a) { return FindInArpList(a, lines); });
}

bool FindInArpList(const QString& IP, const QStringList& Lines)
{
    uint8_t wanted[4];
    if (!ParseIPv4Octets(IP, wanted))
        return false;
    QString hardware;
    IPToHardwareText(IP, hardware);
    for (const QString& line : Lines) {
        bool address = false;
        bool link = false;
        for (const QString& token : line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            uint8_t o[4];
            if (ParseIPv4Octets(token, o) && Packed(o) == Packed(wanted))
                address = true;
            else if (token.toUpper().replace(u':', u'-') == hardware)
                link = true;
        }
        if (address && link)
            return true;
    }
    return false;
}

bool GetLocalInterfaces(QStringList& List) { return GetLocalInterfaces(glimora::HostActions(), List); }

bool GetLocalInterfaces(SystemActions& Host, QStringList& List)
{
    const std::vector<TLocalInterface> list = Candidates(Host);
    // Addresses are appended; what List already holds stays.
    for (const TLocalInterface& i : list)
        List << i.Address;
    return !list.empty();
}

void GetNetInterfaceInfo(QString& Name, QString& Index, bool& Preferred)
{
    GetNetInterfaceInfo(glimora::HostActions(), Name, Index, Preferred);
}

// Takes the first running candidate without regard to subnets. With none, Name and Index are
// emptied and Preferred is false.
void GetNetInterfaceInfo(SystemActions& Host, QString& Name, QString& Index, bool& Preferred)
{
    const std::vector<TLocalInterface> candidates = Candidates(Host);
    const TLocalInterface* running = FirstRunning(candidates);
    Name = running ? running->Name : QString();
    Index = running ? QString::number(running->Index) : QString();
    Preferred = running != nullptr;
}

void GetNetInterface(QString& Name, QString& Index) { GetNetInterface(glimora::HostActions(), Name, Index); }

void GetNetInterface(SystemActions& Host, QString& Name, QString& Index)
{
    bool preferred = false;
    GetNetInterfaceInfo(Host, Name, Index, preferred);
}

void GetNetInterfaceIndex(QString& Index)
{
    QString name, index;
    GetNetInterface(name, index);
    // Index keeps its old value when no interface runs.
    if (!name.isEmpty())
        Index = index;
}

int GetNetInterfaceNumber()
{
    // Starts empty, so when no interface was found the conversion fails and the result is -1.
    QString index;
    GetNetInterfaceIndex(index);
    bool ok = false;
    const int n = index.toInt(&ok);
    return ok ? n : -1;
}

void GetLogicalDrives(QStringList& List)
{
    QString root;
    GetLastFixedDrive(root);
    List.clear();
    List << root;
}

void GetLastFixedDrive(QString& Drive)
{
    // The environment variable takes precedence over the program folder, and either one ends up
    // with a closing slash.
    QString root = qEnvironmentVariable("GLIMORA_BACKUP_ROOT");
    if (root.isEmpty())
        root = glimora::ProgramFolder();
    if (!root.endsWith(u'/'))
        root += u'/';
    Drive = root;
}

void GetHostNameFromRegistry(QString& Name)
{
    Name = QSysInfo::machineHostName();
}
