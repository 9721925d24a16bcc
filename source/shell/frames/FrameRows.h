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
