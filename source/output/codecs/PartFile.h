#pragma once
// Large files written on a worker (the offline frames files): the content goes to a temporary
// file beside the target (SafeFiles.h), which replaces the file only once it is whole, so a failed
// or cancelled write leaves an earlier file as it was.
#include <QString>
#include <atomic>
#include <functional>

class TStream;

namespace glimora {

struct TPartFileResult {
    bool Ok = false;
    bool Cancelled = false;
    QString Error;  // empty unless a write failed
};

// Runs write on the temporary file (errors it raises become Error); when cancel is set by its end
// it is dropped, else it is renamed over fileName. It never outlives the call.
TPartFileResult WriteThroughPartFile(const QString& fileName, const std::function<void(TStream& file)>& write,
                                     const std::atomic<bool>& cancel);

}  // namespace glimora
