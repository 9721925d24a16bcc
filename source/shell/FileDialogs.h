#pragma once
// The save dialogs of the program. A name typed without an extension gets the extension of the
// filter the operator chose, so that a file always carries the extension of what it holds.
#include <QString>

class QWidget;

namespace glimora {

// The first extension of a dialog filter "caption (*.a *.b)": "a"; empty when the filter takes
// any name ("*", "*.*") or names none.
QString FilterSuffix(const QString& filter);

// The filters of a file dialog in the interface language: "caption|*.a;*.b|caption|*.c" or
// "caption (*.a *.b);;caption (*.c)" as "caption (*.a *.b);;caption (*.c)". Each caption is
// translated by "Filter.#<caption>", without the list of patterns a caption may carry
// ("节目文件(*.gmv)"), so that the patterns show once.
QString DialogFilters(const QString& filter);

// A modal save dialog in folder over filters "caption (*.a);;caption (*.b)". filterIndex (1-based)
// picks the filter shown first and receives the one chosen. The name is empty when cancelled.
QString AskSaveFileName(QWidget* parent, const QString& folder, const QString& filters, int* filterIndex = nullptr);

}  // namespace glimora
