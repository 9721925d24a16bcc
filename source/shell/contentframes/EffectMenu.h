#pragma once
#include <QMenu>
#include <functional>

// The transition effects grouped under captions; an entry carries its effect tag.
class TEffectMenu : public QMenu {
public:
    explicit TEffectMenu(QWidget* parent = nullptr);
    // The caption of the first entry with the tag, searched depth-first in menu order; empty when
    // no entry has it.
    QString CaptionOf(int32_t tag) const;
    // Pops up at the button's bottom-right corner; the menu remembers menuTag for the choice.
    void PopupAt(QWidget* button, int32_t menuTag);
    // Chooses the entry with the tag as a click would; false when there is none.
    bool Choose(int32_t tag);

    int32_t Tag = 0;
    // An entry was chosen (menu Tag in Tag).
    std::function<void(int32_t effect, const QString& caption)> OnEffect;
};
