#include "FileDialogs.h"

#include <QFileDialog>
#include <QStringList>

namespace glimora {

QString AskSaveFileName(QWidget* parent, const QString& folder, const QString& filters, int* filterIndex)
{
    const QStringList list = filters.split(QStringLiteral(";;"));
    QFileDialog dialog(parent, QString(), folder, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const int first = filterIndex && *filterIndex >= 1 && *filterIndex <= list.size() ? *filterIndex - 1 : 0;
    dialog.selectNameFilter(list.value(first));
    // The dialog adds its default suffix to a name without one; it follows the chosen filter, so
    // that also the overwrite question names the file that will be written.
    dialog.setDefaultSuffix(FilterSuffix(list.value(first)));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { dialog.setDefaultSuffix(FilterSuffix(filter)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    if (filterIndex)
        *filterIndex = static_cast<int>(list.indexOf(dialog.selectedNameFilter())) + 1;
    return dialog.selectedFiles().first();
}

}  // namespace glimora
