/*
 * Shows the name and file of a Flash item and lets the user pick another file. Attach fills the
 * boxes from the item's display record, and btpnl1Click sends a picked file to the boxes, the
 * record and the host's selected node.
 */
#include "SWFFrame.h"

#include <QFormLayout>

#include "AppPaths.h"
#include "ContentFrameParts.h"

TSWFFrame::TSWFFrame(ILEDFormHost* host, QWidget* parent) : TNodeFrame(host, parent)
{
    auto* form = new QFormLayout(this);
    edt1 = new QLineEdit(this);
    form->addRow(QStringLiteral("名称"), edt1);
    // FileRow supplies edt2 and btpnl1, so it must run before the connect below uses the button.
    form->addRow(QStringLiteral("文件名"), frameparts::FileRow(this, edt2, btpnl1));
    connect(btpnl1, &QPushButton::clicked, this, &TSWFFrame::btpnl1Click);
}

void TSWFFrame::Attach(const ILEDDrawPtr& item)
{
    if (!Bind(item))
        return;
    TLEDDisplaySWF* swf = m_item;
    BeginUpdate();
    const TDisplaySWFRec rec = swf->GetDisplayRec();
    edt1->setText(rec.Name);
    edt2->setText(rec.FileName);
    EndUpdate();
}

void TSWFFrame::btpnl1Click()
{
    if (!m_item)
        return;
    QString file;
    if (!m_host->ChooseOpenFile(QStringLiteral("SWF file(*.swf)|*.swf"), file))
        return;
    const QString name = glimora::ExtractFileName(file);
    edt2->setText(file);
    edt1->setText(name);
    // The whole record is read, changed in two fields and set again, which keeps its other values.
    TDisplaySWFRec rec = m_item->GetDisplayRec();
    rec.FileName = file;
    rec.Name = name;
    m_item->SetDisplayRec(rec);
    m_host->SetSelectedNodeText(name);
    frameparts::UpdateOwner(m_item);
}
