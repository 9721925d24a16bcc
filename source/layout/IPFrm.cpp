/*
 * Lays out a small dialog of four octet boxes and three buttons and hands its result over through
 * one callback. OK passes the four values and Delete passes four zeros, and both then close the
 * dialog as accepted; Cancel rejects it and calls nothing. Without a callback set, OK and Delete
 * merely close it.
 */
#include "IPFrm.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

TIPFrm::TIPFrm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("IP设置"));
    auto* column = new QVBoxLayout(this);
    auto* octets = new QHBoxLayout;
    // Addresses of the member pointers, so that the loop can fill each member with the box it
    // creates.
    QSpinBox** boxes[4] = {&se1, &se2, &se3, &se4};
    const int initial[4] = {192, 168, 1, 90};
    for (int i = 0; i < 4; ++i) {
        auto* box = new QSpinBox(this);
        box->setRange(0, 255);
        box->setValue(initial[i]);
        *boxes[i] = box;
        octets->addWidget(box);
        if (i < 3)
            octets->addWidget(new QLabel(QStringLiteral("."), this));
    }
    column->addLayout(octets);
    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnDelete = new QPushButton(QStringLiteral("删除"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnDelete);
    buttons->addWidget(btnCancel);
    column->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The size is settled before it is fixed, and the centring below relies on that final size.
    adjustSize();
    setFixedSize(size());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TIPFrm::btnOKClick()
{
    if (OnAddress)
        OnAddress(se1->value(), se2->value(), se3->value(), se4->value());
    accept();
}

void TIPFrm::btnDeleteClick()
{
    if (OnAddress)
        OnAddress(0, 0, 0, 0);
    accept();
}
