/*
 * Shows a modal message box or, while a hook is set, returns the hook's answer without making a
 * box.
 */
#include "MessageBoxes.h"

namespace glimora {

namespace {
// The function-local static is built on first call, so a hook can be set even during static
// initialisation.
TMessageBoxHook& Hook()
{
    static TMessageBoxHook hook;
    return hook;
}
}  // namespace

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const QString& text, const QString& caption,
                                           QMessageBox::StandardButtons buttons, QMessageBox::Icon icon)
{
    if (Hook())
        return Hook()(text, caption);
    QMessageBox box(icon, caption, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void SetMessageBoxHook(TMessageBoxHook hook) { Hook() = std::move(hook); }

}  // namespace glimora
