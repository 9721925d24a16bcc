/*
 * Holds one process-wide pointer to the parameter dialog, which is not owned here.
 */
#include "SetupToolServices.h"

#include <atomic>

namespace {
std::atomic<IParamForm*> g_paramForm{nullptr};
}  // namespace

namespace glimora {

IParamForm* ParamForm() { return g_paramForm.load(); }
void SetParamForm(IParamForm* form) { g_paramForm.store(form); }

}  // namespace glimora
