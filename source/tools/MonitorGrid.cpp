#include "MonitorGrid.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableWidget>
#include <algorithm>

QTableWidget* MakeMonitorGrid(QWidget* parent, const QStringList& headers)
{
    auto* grid = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    grid->verticalHeader()->setVisible(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setWordWrap(false);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    SetMonitorHeaders(*grid, headers);
    return grid;
}

void SetMonitorHeaders(QTableWidget& grid, const QStringList& headers)
{
    grid.setHorizontalHeaderLabels(headers);
    QHeaderView* header = grid.horizontalHeader();
    QStyleOptionHeader option;
    option.initFrom(header);
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, &option, header);
    int widest = 0;
    for (const QString& text : headers)
        widest = std::max(widest, header->fontMetrics().horizontalAdvance(text));
    header->setMinimumSectionSize(widest + 4 * margin);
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
