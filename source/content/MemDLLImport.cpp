#include "MemDLLImport.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

struct TMemModule {
    void* Handle = nullptr;
};

namespace {

// The live modules, so that a stray pointer handed to MemFreeLibrary is refused instead of being
// read as a module.
std::mutex& ModulesLock()
{
    static std::mutex lock;
    return lock;
}
std::set<TMemModule*>& Modules()
{
    static std::set<TMemModule*> modules;
    return modules;
}

bool IsLive(TMemModule* module)
{
    std::lock_guard lock(ModulesLock());
    return Modules().count(module) != 0;
}

bool LooksLikeElf(const void* image, size_t size)
{
    static const unsigned char kMagic[4] = {0x7F, 'E', 'L', 'F'};
    return image && size >= 64 && std::memcmp(image, kMagic, 4) == 0;
}

bool WriteAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

HMEMMODULE MemLoadLibrary(const void* image, size_t size)
{
    if (!LooksLikeElf(image, size))
        return nullptr;
    const int fd = ::memfd_create("glimora-module", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    void* handle = nullptr;
    if (WriteAll(fd, static_cast<const unsigned char*>(image), size)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        // Local binding: two modules loaded from memory never see each other's symbols.
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    // The loader has mapped what it needs; the memory file goes when its last mapping does.
    ::close(fd);
    if (!handle)
        return nullptr;
    auto* module = new TMemModule{handle};
    std::lock_guard lock(ModulesLock());
    Modules().insert(module);
    return module;
}

void* MemGetProcAddress(HMEMMODULE module, const char* name)
{
    if (!module || !name || reinterpret_cast<uintptr_t>(name) < 0x10000 || !IsLive(module))
        return nullptr;
    return ::dlsym(module->Handle, name);
}

bool MemFreeLibrary(HMEMMODULE module)
{
    {
        std::lock_guard lock(ModulesLock());
        if (!module || Modules().erase(module) == 0)
            return false;
    }
    const bool closed = ::dlclose(module->Handle) == 0;
    delete module;
    return closed;
}
