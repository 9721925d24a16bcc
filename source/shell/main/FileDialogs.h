#pragma once
// The save dialogs of the program. A name typed without an extension gets the extension of the
// filter the operator chose, so that a file always carries the extension of what it holds. The
// filters themselves are built by FileFilters.h, which the windows below the shell share.
#include <QString>

#include "FileFilters.h"

class QWidget;

namespace glimora {

// A modal save dialog in folder over filters "caption (*.a);;caption (*.b)". filterIndex (1-based)
// picks the filter shown first and receives the one chosen. The name is empty when cancelled.
QString AskSaveFileName(QWidget* parent, const QString& folder, const QString& filters, int* filterIndex = nullptr);

}  // namespace glimora
