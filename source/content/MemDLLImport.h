#pragma once
// Loads a shared library whose file image lies in memory, without writing it to disk, and finds
// its exported functions. The image goes into an anonymous memory file (memfd_create) that the
// system loader opens through /proc/self/fd, so nothing ever appears in a folder.
#include <cstddef>
#include <cstdint>

// A loaded module; null when nothing is loaded.
using HMEMMODULE = struct TMemModule*;

// The module, or null when the image is no shared library for this system or cannot be loaded.
// The caller may free the image after the call.
HMEMMODULE MemLoadLibrary(const void* image, size_t size);
// The address of the exported function, or null for an unknown name. Names are compared with
// case. Windows-style ordinals (values below 0x10000 in place of a name) name nothing here.
void* MemGetProcAddress(HMEMMODULE module, const char* name);
// True when the module was unloaded; false for null or for anything MemLoadLibrary did not give.
bool MemFreeLibrary(HMEMMODULE module);
