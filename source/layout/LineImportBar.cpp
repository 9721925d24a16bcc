/*
 * Builds four check boxes from a table that ties each to a bool of the frame. The frame is read
 * once, at construction; afterwards toggles write to it.
 */
#include "LineImportBar.h"

#include <QCheckBox>
#include <QGridLayout>

#include "Line.h"

const QString TLineImportBar::ObjectName = QStringLiteral("ImportBar");

TLineImportBar::TLineImportBar(TLineFrame& frame, QWidget* parent) : QWidget(parent)
{
    setObjectName(ObjectName);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setSpacing(2);
    const struct {
        QCheckBox** box;
        const char* caption;
        bool TLineFrame::*field;
    } boxes[] = {
        {&chk1, "点重复", &TLineFrame::FKeepDuplicatePoints},
        {&chk2, "线段重复", &TLineFrame::FKeepDuplicateSegments},
        {&chk3, "圆间距最小", &TLineFrame::FMinimumSpacing},
        {&chk6, "过圆心", &TLineFrame::FThroughCentres},
    };
    int i = 0;
    for (const auto& b : boxes) {
        auto* box = new QCheckBox(QString::fromUtf8(b.caption), this);
        box->setChecked(frame.*b.field);
        // Connected after setChecked, so the initial state is not written back. The member pointer
        // is copied because the table ends with the constructor; the frame must outlive the bar.
        connect(box, &QCheckBox::toggled, this, [&frame, field = b.field](bool on) { frame.*field = on; });
        grid->addWidget(box, i / 2, i % 2);
        *b.box = box;
        ++i;
    }
}
