#pragma once
// Controllers of the wiring document as the tests build them.
#include <cstdint>
#include <memory>

#include "VrLEDChipControls.h"

// A stand-alone controller of the given model.
inline std::unique_ptr<TSDControl> Plain(uint8_t model)
{
    auto c = std::make_unique<TSDControl>();
    c->SetModel(model);
    return c;
}
