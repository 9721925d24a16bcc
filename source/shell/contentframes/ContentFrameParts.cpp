#include "ContentFrameParts.h"

#include <climits>

namespace frameparts {

QSpinBox* Spin(QWidget* parent, int min, int max, int value)
{
    auto* s = new QSpinBox(parent);
    s->setRange(min, max);
    s->setValue(value);
    return s;
}

QComboBox* Combo(QWidget* parent, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->addItems(items);
    return c;
}

// The text as a whole decimal integer; false for anything else.
bool IntegerText(const QString& text, int32_t& value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        value = v;
    return ok;
}

// The window holding the item is told its contents changed.
void UpdateOwner(TCustomDisplay* item)
{
    if (ILEDWindowPtr window = item ? item->Owner() : nullptr)
        window->Update();
}

// A spin box whose typed text reaches the handler as text, integer or not.
void OnSpinText(QSpinBox* spin, QObject* context, std::function<void(const QString&)> handler)
{
    QObject::connect(spin, &QSpinBox::textChanged, context, [handler](const QString& text) { handler(text); });
}

// Asks the host for a colour, starting from the label's, and shows the choice; false when cancelled.
bool PickLabelColor(ILEDFormHost* host, TColorLabel* label, uint32_t& color)
{
    color = label->Color();
    if (!host->ChooseColor(color))
        return false;
    label->SetColor(color);
    return true;
}

// The spins of an item's place and size, in the order X, Y, W, H.
std::array<QSpinBox*, 4> PlacementSpins(QWidget* parent)
{
    return {Spin(parent, INT_MIN / 2, INT_MAX / 2, 0), Spin(parent, INT_MIN / 2, INT_MAX / 2, 0),
            Spin(parent, 0, 5000, 200), Spin(parent, 0, 5000, 200)};
}

// A read-only file name with a "..." button beside it.
QHBoxLayout* FileRow(QWidget* parent, QLineEdit*& edit, QPushButton*& button)
{
    auto* row = new QHBoxLayout;
    edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    button = new QPushButton(QStringLiteral("..."), parent);
    button->setFixedWidth(32);
    row->addWidget(edit, 1);
    row->addWidget(button);
    return row;
}

}  // namespace frameparts
