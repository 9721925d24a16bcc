/*
 * Holds one process-wide provider pointer, not owned, atomic so threads can read it during
 * registration.
 */
#include "LayoutServices.h"

#include <atomic>

namespace {
std::atomic<ILayoutProvider*> g_layout{nullptr};
}  // namespace

namespace glimora {

ILayoutProvider* LayoutProvider() { return g_layout.load(); }
void SetLayoutProvider(ILayoutProvider* provider) { g_layout.store(provider); }

}  // namespace glimora
