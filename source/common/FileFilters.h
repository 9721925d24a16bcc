#pragma once
// The filters of the program's file dialogs. The program writes a filter as
// "caption|*.a;*.b|caption|*.c" (the caption may carry its own pattern list) or as Qt does,
// "caption (*.a *.b);;caption (*.c)"; every window below and in the shell turns it into Qt's form
// here, so that the captions follow the interface language alike everywhere.
#include <QString>

namespace glimora {

// The first extension of a dialog filter "caption (*.a *.b)": "a"; empty when the filter takes
// any name ("*", "*.*") or names none.
QString FilterSuffix(const QString& filter);

// The filters of a file dialog in the interface language: "caption|*.a;*.b|caption|*.c" or
// "caption (*.a *.b);;caption (*.c)" as "caption (*.a *.b);;caption (*.c)". Each caption is
// translated by "Filter.#<caption>", without the list of patterns a caption may carry
// ("节目文件(*.gmv)"), so that the patterns show once.
QString DialogFilters(const QString& filter);

}  // namespace glimora
