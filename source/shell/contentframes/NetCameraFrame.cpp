/*
 * Edits a network camera item's name, address, login and stream choice. Attach copies the item's
 * values into the controls, and the controls' change signals carry edits back through Apply, which
 * stores all five values together rather than the one that changed. A name edit also passes the
 * new text to the host for the selected node. Edits are dropped while Notify is false or no item
 * is bound.
 */
#include "NetCameraFrame.h"

#include <QFormLayout>

TNetCameraFrame::TNetCameraFrame(ILEDFormHost* host, QWidget* parent) : TNodeFrame(host, parent)
{
    auto* form = new QFormLayout(this);
    edtName = new QLineEdit(this);
    edtIP = new QLineEdit(this);
    edtUserName = new QLineEdit(this);
    edtPW = new QLineEdit(this);
    // The host is asked once, here, so a later change of its answer does not affect an existing
    // frame. A null host gives the masked mode.
    edtPW->setEchoMode(host && host->ShowNetCameraPassword() ? QLineEdit::Normal : QLineEdit::Password);
    chkStream = new QCheckBox(QStringLiteral("主码流"), this);
    form->addRow(QStringLiteral("名称"), edtName);
    form->addRow(QStringLiteral("IP"), edtIP);
    form->addRow(QStringLiteral("用户名"), edtUserName);
    form->addRow(QStringLiteral("密码"), edtPW);
    form->addRow(chkStream);
    connect(edtName, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!Notify || !m_item)
            return;
        m_item->Name = text;
        Apply();
        m_host->SetSelectedNodeText(text);
    });
    for (QLineEdit* e : {edtIP, edtUserName, edtPW})
        connect(e, &QLineEdit::textChanged, this, [this] { Apply(); });
    connect(chkStream, &QCheckBox::toggled, this, [this] { Apply(); });
}

void TNetCameraFrame::Apply()
{
    if (!Notify || !m_item)
        return;
    m_item->Name = edtName->text();
    m_item->Address = edtIP->text();
    m_item->UserName = edtUserName->text();
    m_item->Password = edtPW->text();
    // Ticked stores 0 and unticked stores 1. Attach ticks the box for 0 alone, so a stored 2 would
    // show as unticked and become 1 at the next Apply.
    m_item->StreamType = chkStream->isChecked() ? 0 : 1;
}

void TNetCameraFrame::Attach(const ILEDDrawPtr& item)
{
    if (!Bind(item))
        return;
    TLEDHKNetCamera* camera = m_item;
    BeginUpdate();
    // Each edit applies all four while loading; the item's values are read before the first.
    const QString name = camera->Name, address = camera->Address, user = camera->UserName,
                  password = camera->Password;
    const bool mainStream = camera->StreamType == 0;
    edtName->setText(name);
    edtIP->setText(address);
    edtUserName->setText(user);
    edtPW->setText(password);
    chkStream->setChecked(mainStream);
    EndUpdate();
}
