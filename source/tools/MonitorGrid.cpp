#include "MonitorGrid.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QTableWidget>

QTableWidget* MakeMonitorGrid(QWidget* parent, const QStringList& headers)
{
    auto* grid = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    grid->setHorizontalHeaderLabels(headers);
    grid->verticalHeader()->setVisible(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setWordWrap(false);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return grid;
}

void SetMonitorCell(QTableWidget& grid, int row, int column, const QString& text, bool shaded, bool alarm)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    if (alarm)
        item->setBackground(kMonitorAlarm);
    else if (shaded)
        item->setBackground(kMonitorShade);
    grid.setItem(row, column, item);
}

void SetBusyCursor(bool& set, bool busy)
{
    if (busy == set)
        return;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
    set = busy;
}
