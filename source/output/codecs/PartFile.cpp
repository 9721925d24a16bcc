/*
 * Runs the caller's writer on a temporary-file stream and folds each way it can end, committed,
 * cancelled or failed, into one result, so errors derived from the two caught exception types do
 * not reach the caller.
 */
#include "PartFile.h"

#include <exception>

#include "Exceptions.h"
#include "SafeFiles.h"

namespace glimora {

TPartFileResult WriteThroughPartFile(const QString& fileName, const std::function<void(TStream& file)>& write,
                                     const std::atomic<bool>& cancel)
{
    TPartFileResult result;
    try {
        TAtomicFileStream file(fileName);
        if (!file.IsOpen())
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.ErrorString()));
        write(file);
        // Looked at only once write has returned; leaving without Commit drops the temporary file.
        if (cancel) {
            result.Cancelled = true;
        } else if (!file.Commit()) {
            throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.ErrorString()));
        } else {
            result.Ok = true;
        }
    } catch (const Exception& e) {
        result.Error = e.Message();
    } catch (const std::exception& e) {
        result.Error = QString::fromUtf8(e.what());
    }
    return result;
}

}  // namespace glimora
