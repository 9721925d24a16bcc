#pragma once
// The pieces the content property frames are built from: spins and combo boxes, file rows,
// the place-and-size spins and the small reactions they share.
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <array>
#include <functional>

#include "CustomLEDForm.h"
#include "LEDDisplay.h"

namespace frameparts {

QSpinBox* Spin(QWidget* parent, int min, int max, int value);

QComboBox* Combo(QWidget* parent, const QStringList& items);

// The text as a whole decimal integer; false for anything else.
bool IntegerText(const QString& text, int32_t& value);

// The window holding the item is told its contents changed.
void UpdateOwner(TCustomDisplay* item);

// A spin box whose typed text reaches the handler as text, integer or not.
void OnSpinText(QSpinBox* spin, QObject* context, std::function<void(const QString&)> handler);

// Asks the host for a colour, starting from the label's, and shows the choice; false when cancelled.
bool PickLabelColor(ILEDFormHost* host, TColorLabel* label, uint32_t& color);

// The spins of an item's place and size, in the order X, Y, W, H.
std::array<QSpinBox*, 4> PlacementSpins(QWidget* parent);

// The item's X, Y, W or H by the tag of its spin.
template <typename T>
int32_t& PlacementField(T& item, int tag)
{
    int32_t* fields[4] = {&item.X, &item.Y, &item.W, &item.H};
    return *fields[tag];
}

// A read-only file name with a "..." button beside it.
QHBoxLayout* FileRow(QWidget* parent, QLineEdit*& edit, QPushButton*& button);

}  // namespace frameparts
