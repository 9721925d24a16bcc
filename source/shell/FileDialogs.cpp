/*
 * Turns the program's filter strings into translated Qt dialog filters and runs the save dialog
 * with a default suffix that follows the chosen filter. DialogFilters accepts two notations,
 * splits either into caption and patterns, and lets OneFilter build each entry. AskSaveFileName
 * takes filters already in Qt's form and uses FilterSuffix to keep the suffix in step with the
 * selection.
 */
#include "FileDialogs.h"

#include <QFileDialog>
#include <QRegularExpression>
#include <QStringList>

#include "LanguageManager.h"

namespace glimora {

QString FilterSuffix(const QString& filter)
{
    // The class excludes the asterisk, so "*.*" does not match and yields no suffix.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9_]+)"));
    const qsizetype open = filter.lastIndexOf(u'(');
    const QRegularExpressionMatch m = pattern.match(filter, open < 0 ? 0 : open);
    return m.hasMatch() ? m.captured(1) : QString();
}

namespace {
QString OneFilter(QString caption, QString patterns)
{
    // A caption may carry its patterns, closed or not: "视频文件(*.avi,*.mp4".
    const qsizetype star = caption.indexOf(QLatin1Char('*'));
    if (star >= 0) {
        // In the example the bracket is at 4 and the star at 5, so the caption is cut to its first
        // four characters.
        const qsizetype open = caption.lastIndexOf(QLatin1Char('('), star);
        caption.truncate(open >= 0 ? open : star);
    }
    caption = caption.trimmed();
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    patterns = patterns.simplified();
    if (caption.isEmpty())
        return patterns;
    const QString text = TLanguageManager::Text(QStringLiteral("Filter.#") + caption, caption);
    return patterns.isEmpty() ? text : text + QStringLiteral(" (") + patterns + QLatin1Char(')');
}
}  // namespace

QString DialogFilters(const QString& filter)
{
    QStringList out;
    if (filter.contains(QLatin1Char('|'))) {
        const QStringList parts = filter.split(QLatin1Char('|'));
        // Parts are taken in pairs; a last caption without patterns is dropped, so "A|*.a|B" gives
        // only the entry for A.
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
            out << OneFilter(parts[i], parts[i + 1]);
        return out.join(QStringLiteral(";;"));
    }
    for (const QString& entry : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        // The patterns are the last bracketed list: "caption (*.a *.b)".
        const qsizetype close = entry.lastIndexOf(QLatin1Char(')'));
        const qsizetype open = close < 0 ? -1 : entry.lastIndexOf(QLatin1Char('('), close);
        if (open < 0) {
            out << OneFilter(entry, QString());
            continue;
        }
        const QString patterns = entry.mid(open + 1, close - open - 1);
        QString caption = entry.left(open);
        // Brackets without an asterisk belong to the caption: "Files (old)" stays whole and gets
        // no patterns.
        if (!patterns.contains(QLatin1Char('*')))
            caption = entry;
        out << OneFilter(caption, patterns.contains(QLatin1Char('*')) ? patterns : QString());
    }
    return out.join(QStringLiteral(";;"));
}

QString AskSaveFileName(QWidget* parent, const QString& folder, const QString& filters, int* filterIndex)
{
    const QStringList list = filters.split(QStringLiteral(";;"));
    QFileDialog dialog(parent, QString(), folder, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The caller's index counts from 1; a null pointer or a value out of range selects the first
    // filter.
    const int first = filterIndex && *filterIndex >= 1 && *filterIndex <= list.size() ? *filterIndex - 1 : 0;
    dialog.selectNameFilter(list.value(first));
    // The dialog adds its default suffix to a name without one; it follows the chosen filter, so
    // that also the overwrite question names the file that will be written.
    dialog.setDefaultSuffix(FilterSuffix(list.value(first)));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { dialog.setDefaultSuffix(FilterSuffix(filter)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // A cancelled dialog has returned above, so the caller's index changes only on acceptance. It
    // becomes 0 if the selected filter is not in the list.
    if (filterIndex)
        *filterIndex = static_cast<int>(list.indexOf(dialog.selectedNameFilter())) + 1;
    return dialog.selectedFiles().first();
}

}  // namespace glimora
