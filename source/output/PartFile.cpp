/*
 * Output goes to a temporary name beside the target and is renamed over it only when the writer
 * returned normally and cancel is unset; failures come back as text in the result.
 */
#include "PartFile.h"

#include <QFile>
#include <cstdio>
#include <exception>

#include "Exceptions.h"
#include "Streams.h"

namespace glimora {

TPartFileResult WriteThroughPartFile(const QString& fileName, const std::function<void(TStream& file)>& write,
                                     const std::atomic<bool>& cancel)
{
    TPartFileResult result;
    const QString part = fileName + QStringLiteral(".part");
    bool partMade = false;
    try {
        {
            TFileStream file(part, fmCreate);
            // Set only after the constructor succeeds, so a part that could not be created is not
            // removed below.
            partMade = true;
            write(file);
        }
        // The stream's scope has ended, so its destructor runs before the rename.
        if (cancel) {
            result.Cancelled = true;
        } else if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(fileName).constData()) != 0) {
            throw EWriteError(QStringLiteral("Cannot write file \"%1\"").arg(fileName));
        } else {
            partMade = false;
            result.Ok = true;
        }
    } catch (const Exception& e) {
        result.Error = e.Message();
    } catch (const std::exception& e) {
        result.Error = QString::fromUtf8(e.what());
    }
    if (partMade)
        QFile::remove(part);
    return result;
}

}  // namespace glimora
