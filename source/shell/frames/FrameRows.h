#pragma once
// The rows that the property frames of a multimedia window and of a screen share: the name, the
// rectangle and the background picture with its fit.
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

QSpinBox* NewFrameSpin(QWidget* owner, int min, int max, int value);

QLineEdit* AddNameRow(QFormLayout* form, QWidget* owner, const QString& name);

// Left and top up to 100000 from 0; width and height up to maxSize from 200.
void AddRectRows(QFormLayout* form, QWidget* owner, int maxSize, QSpinBox*& left, QSpinBox*& top, QSpinBox*& width,
                 QSpinBox*& height);

// The picture's file with its browse button, then how it fits (centre, stretch, tile).
void AddPictureRows(QFormLayout* form, QWidget* owner, int fit, QLineEdit*& file, QPushButton*& browse, QComboBox*& fitBox);

// Connects the shared rows of a frame to its handlers of the same names: the name to edt1Change,
// the rectangle to se1Change .. se4Change, the picture's file to edt2Change and its browse button
// to btpnl1Click. The frames befriend it for their private handlers.
template <class TFrame>
void ConnectFrameRows(TFrame* frame)
{
    QObject::connect(frame->edt1, &QLineEdit::textChanged, frame, &TFrame::edt1Change);
    QObject::connect(frame->se1, &QSpinBox::valueChanged, frame, &TFrame::se1Change);
    QObject::connect(frame->se2, &QSpinBox::valueChanged, frame, &TFrame::se2Change);
    QObject::connect(frame->se3, &QSpinBox::valueChanged, frame, &TFrame::se3Change);
    QObject::connect(frame->se4, &QSpinBox::valueChanged, frame, &TFrame::se4Change);
    QObject::connect(frame->edt2, &QLineEdit::textChanged, frame, &TFrame::edt2Change);
    QObject::connect(frame->btpnl1, &QPushButton::clicked, frame, &TFrame::btpnl1Click);
}
