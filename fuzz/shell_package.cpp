// The package reader over outside input: every entry it hands on must have passed the checks,
// and no input may read past the bytes given or allocate beyond them.
#include "ProjectPackage.h"
#include "Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMemoryStream stored;
    stored.WriteBuffer(data, static_cast<int64_t>(size));
    stored.SetPosition(0);
    int64_t total = 0;
    glimora::ReadPackage(stored, [&](glimora::TPackageEntry& e) {
        if (!glimora::IsBarePackageName(e.Name) || e.Kind > glimora::pkPicture)
            __builtin_trap();
        if (e.Kind == glimora::pkProject && !glimora::PackageProjectNames().contains(e.Name))
            __builtin_trap();
        total += e.Bytes.size();
        return true;
    });
    // Raw entries carry at most the bytes given; compressed ones expand by a bounded factor.
    if (total > static_cast<int64_t>(size) * 256)
        __builtin_trap();
    return 0;
}
