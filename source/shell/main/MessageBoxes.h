#pragma once
// Every message box of the program goes through here, so that tests can answer it instead of a
// person and a headless run never blocks on one.
#include <QMessageBox>
#include <QString>
#include <functional>

namespace glimora {

// Shows a modal box with caption and text; returns the button pressed.
QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const QString& text, const QString& caption,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QMessageBox::Icon icon = QMessageBox::Warning);

// A hook that answers in place of the box (nullptr shows real boxes again).
using TMessageBoxHook = std::function<QMessageBox::StandardButton(const QString& text, const QString& caption)>;
void SetMessageBoxHook(TMessageBoxHook hook);

}  // namespace glimora
