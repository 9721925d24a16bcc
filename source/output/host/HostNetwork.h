#pragma once
// The PC's own address on the controllers' network and the display settings, through the host
// actions (sysTool.h): fixed programs with argument lists, never a shell line.
#include <QString>
#include <QStringList>

class SystemActions;

// Gives the interface the address with the mask, beside the addresses it already has (the PC
// keeps its other networks). Refused (false, nothing run) unless the interface is a plain
// interface name, the address a dotted IPv4 host address (not 0.x, loopback, multicast, or the
// network or broadcast address of its subnet) and the mask a contiguous dotted mask. Through the
// installed actions, or through the given ones.
bool SetStaticAddress(const QString& InterfaceName, const QString& IP, const QString& Mask);
bool SetStaticAddress(SystemActions& Host, const QString& InterfaceName, const QString& IP, const QString& Mask);
// The prefix length of a contiguous dotted mask; -1 for anything else.
int MaskPrefixLength(const QString& Mask);
// Starts the desktop's display settings: the first of a fixed list of known settings programs
// that is installed; false when none is.
bool ShowDisplaySettings();
bool ShowDisplaySettings(SystemActions& Host);
// The programs ShowDisplaySettings tries, in order, each with its arguments.
QList<QStringList> DisplaySettingsPrograms();
