#pragma once
// The grid both monitors show their entries in: one header row, whole-row selection, read-only
// cells with centred single-line text, the alternate shade and the red of an alarm.
#include <QColor>
#include <QStringList>

class QTableWidget;
class QWidget;

inline const QColor kMonitorShade(0x80, 0x80, 0xFF);
inline const QColor kMonitorAlarm(Qt::red);

QTableWidget* MakeMonitorGrid(QWidget* parent, const QStringList& headers);
// New column captions (a language switch); the columns share the width but none gets narrower
// than its caption, the grid scrolls sideways instead.
void SetMonitorHeaders(QTableWidget& grid, const QStringList& headers);
void SetMonitorCell(QTableWidget& grid, int row, int column, const QString& text, bool shaded, bool alarm);
// The hourglass over the whole program while a query runs; set remembers whether it is on.
void SetBusyCursor(bool& set, bool busy);
