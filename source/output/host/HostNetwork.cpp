/*
 * Checks an address, mask and interface name before running the ip program, and opens the first
 * installed display settings program. The overloads without a host argument pass the installed
 * host actions to those that do the work. Input that fails a check returns false before anything
 * is run.
 */
#include "HostNetwork.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include "DebugUtils.h"
#include "sysTool.h"

int MaskPrefixLength(const QString& Mask)
{
    uint8_t octets[4];
    if (!ParseIPv4Octets(Mask, octets))
        return -1;
    const uint32_t bits = (uint32_t{octets[0]} << 24) | (uint32_t{octets[1]} << 16) | (uint32_t{octets[2]} << 8) | octets[3];
    int prefix = 0;
    while (prefix < 32 && (bits & (0x80000000u >> prefix)))
        ++prefix;
    // Every bit after the first clear one must be clear too.
    const uint32_t expected = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
    return bits == expected ? prefix : -1;
}

bool SetStaticAddress(const QString& InterfaceName, const QString& IP, const QString& Mask)
{
    return SetStaticAddress(glimora::HostActions(), InterfaceName, IP, Mask);
}

bool SetStaticAddress(SystemActions& Host, const QString& InterfaceName, const QString& IP, const QString& Mask)
{
    // The first character cannot be a hyphen, so ip cannot take the name for an option.
    static const QRegularExpression kName(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.:@-]{0,14}$"));
    if (!kName.match(InterfaceName).hasMatch())
        return false;
    uint8_t o[4];
    const int prefix = MaskPrefixLength(Mask);
    // Prefixes 31 and 32 leave no room for a host beside the network and broadcast addresses; the
    // lower bound keeps the shifts below under 32 bits.
    if (prefix < 1 || prefix > 30 || !ParseIPv4Octets(IP, o))
        return false;
    if (o[0] == 0 || o[0] == 127 || o[0] >= 224)
        return false;
    const uint32_t address = (uint32_t{o[0]} << 24) | (uint32_t{o[1]} << 16) | (uint32_t{o[2]} << 8) | o[3];
    const uint32_t host = address & ~(0xFFFFFFFFu << (32 - prefix));
    if (host == 0 || host == ~(0xFFFFFFFFu << (32 - prefix)))
        return false;
    // Built from the parsed octets rather than the caller's text.
    const QString cidr = QStringLiteral("%1.%2.%3.%4/%5").arg(o[0]).arg(o[1]).arg(o[2]).arg(o[3]).arg(prefix);
    return Host.Run(QStringLiteral("ip"),
                    {QStringLiteral("address"), QStringLiteral("replace"), cidr, QStringLiteral("dev"), InterfaceName});
}

QList<QStringList> DisplaySettingsPrograms()
{
    return {
        {QStringLiteral("gnome-control-center"), QStringLiteral("display")},
        {QStringLiteral("xfce4-display-settings")},
        {QStringLiteral("kcmshell6"), QStringLiteral("kcm_kscreen")},
        {QStringLiteral("lxqt-config-monitor")},
        {QStringLiteral("arandr")},
    };
}

bool ShowDisplaySettings() { return ShowDisplaySettings(glimora::HostActions()); }

bool ShowDisplaySettings(SystemActions& Host)
{
    for (const QStringList& entry : DisplaySettingsPrograms()) {
        const QString path = QStandardPaths::findExecutable(entry.front());
        if (path.isEmpty())
            continue;
        // The first program found decides the result: if it fails to start, later entries are not
        // tried.
        return Host.Start(path, entry.mid(1));
    }
    XwLogger().Send(QStringLiteral("ShowDisplaySettings"), QStringLiteral("no display settings program installed"));
    return false;
}
