#include "SetupToolServices.h"

#include <atomic>

namespace {
std::atomic<IParamForm*> g_paramForm{nullptr};
std::atomic<IIDSetupForm*> g_idSetupForm{nullptr};
}  // namespace

namespace glimora {

IParamForm* ParamForm() { return g_paramForm.load(); }
void SetParamForm(IParamForm* form) { g_paramForm.store(form); }
IIDSetupForm* IDSetupForm() { return g_idSetupForm.load(); }
void SetIDSetupForm(IIDSetupForm* form) { g_idSetupForm.store(form); }

}  // namespace glimora
