/*
 * Converts file dialog filter strings into Qt's form, entries joined by ";;", and finds the suffix
 * a filter implies. DialogFilters accepts both "caption|patterns" pairs and Qt-style entries, and
 * passes each through OneFilter, which cleans the caption and looks up its display text.
 */
#include "FileFilters.h"

#include <QRegularExpression>
#include <QStringList>

#include "UiText.h"

namespace glimora {

QString FilterSuffix(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9_]+)"));
    // The search starts at the last bracket, so "Video (*.avi *.mp4)" gives "avi". "*.*" does not
    // match and gives an empty suffix.
    const qsizetype open = filter.lastIndexOf(u'(');
    const QRegularExpressionMatch m = pattern.match(filter, open < 0 ? 0 : open);
    return m.hasMatch() ? m.captured(1) : QString();
}

namespace {
QString OneFilter(QString caption, QString patterns)
{
    // A caption may carry its patterns, closed or not: "视频文件(*.avi,*.mp4".
    const qsizetype star = caption.indexOf(QLatin1Char('*'));
    // In the example the star is at 5 and the bracket at 4, so the first four characters remain.
    if (star >= 0) {
        const qsizetype open = caption.lastIndexOf(QLatin1Char('('), star);
        caption.truncate(open >= 0 ? open : star);
    }
    caption = caption.trimmed();
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    patterns = patterns.simplified();
    if (caption.isEmpty())
        return patterns;
    // The key is built from the shortened, trimmed caption, so changing that cleanup changes which
    // text is found.
    const QString text = UiTextOfKey(QStringLiteral("Filter.#") + caption, caption);
    return patterns.isEmpty() ? text : text + QStringLiteral(" (") + patterns + QLatin1Char(')');
}
}  // namespace

QString DialogFilters(const QString& filter)
{
    QStringList out;
    if (filter.contains(QLatin1Char('|'))) {
        const QStringList parts = filter.split(QLatin1Char('|'));
        // A last caption without patterns is dropped: "A|*.a|B" yields only A.
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
            out << OneFilter(parts[i], parts[i + 1]);
        return out.join(QStringLiteral(";;"));
    }
    for (const QString& entry : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        // The patterns are the last bracketed list: "caption (*.a *.b)".
        const qsizetype close = entry.lastIndexOf(QLatin1Char(')'));
        const qsizetype open = close < 0 ? -1 : entry.lastIndexOf(QLatin1Char('('), close);
        if (open < 0) {
            // A bare pattern list, "*.pin", is its own caption.
            out << (entry.contains(QLatin1Char('*')) ? OneFilter(QString(), entry) : OneFilter(entry, QString()));
            continue;
        }
        const QString patterns = entry.mid(open + 1, close - open - 1);
        QString caption = entry.left(open);
        // Brackets without a star belong to the caption, so "Images (old)" stays whole.
        if (!patterns.contains(QLatin1Char('*')))
            caption = entry;
        out << OneFilter(caption, patterns.contains(QLatin1Char('*')) ? patterns : QString());
    }
    return out.join(QStringLiteral(";;"));
}

}  // namespace glimora
