/*
 * Turns DMX packets into a program choice. ProcessPacket lists the channels whose value is 128 or
 * more, Update compares that list with the previous one and moves Index, and the handlers are told
 * through events. Pressed and Index belong together: the chosen program is the channel at
 * Pressed[Index], and Index is -1 when nothing is pressed.
 */
#include "DmxConsole.h"

#include <algorithm>

namespace {

constexpr uint8_t kPressedValue = 128;

int32_t PositionOf(const std::vector<int32_t>& list, int32_t channel)
{
    const auto it = std::find(list.begin(), list.end(), channel);
    return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

}  // namespace

void TDMXConsole::ProcessPacket(const QByteArray& data)
{
    if (data.size() < 2) {
        Update({});
        return;
    }
    std::vector<int32_t> pressed;
    // Channels start at byte 2, so a 6-byte packet yields 4 of them even with ProgramCount at 10.
    const int64_t channels = std::min<int64_t>(std::max(ProgramCount, 0), data.size() - 2);
    for (int32_t ch = 0; ch < channels; ++ch)
        if (static_cast<uint8_t>(data[2 + ch]) >= kPressedValue)
            pressed.push_back(ch);
    Update(pressed);
    if (!pressed.empty()) {
        const auto level = static_cast<uint8_t>(data[0]);
        const bool changed = level != Level;
        Level = level;
        if (changed)
            Raise(OnLevel);
    }
}

void TDMXConsole::Update(const std::vector<int32_t>& pressed)
{
    if (pressed.empty()) {
        Pressed.clear();
        Index = -1;
        Raise(OnNone);
        return;
    }
    if (pressed == Pressed)
        return;
    if (Index < 0) {
        Index = 0;
        Pressed = pressed;
        Raise(OnSelect);
        return;
    }
    // The last entry, from the current one on, that stays pressed decides: the current one keeps
    // playing undisturbed, a later one takes over. Releasing the current channel while others stay
    // pressed selects the next without stopping in between.
    const auto end = std::min<int64_t>(static_cast<int64_t>(Pressed.size()), std::max(ProgramCount, 0));
    int32_t last = -1;
    for (int64_t j = Index; j < end; ++j)
        if (PositionOf(pressed, Pressed[static_cast<size_t>(j)]) >= 0)
            last = static_cast<int32_t>(j);
    // Nothing from the current entry on is still pressed, so the choice starts again at the lowest
    // pressed channel.
    if (last < 0) {
        Index = 0;
        Pressed = pressed;
        Raise(OnSelect);
        return;
    }
    const int32_t channel = Pressed[static_cast<size_t>(last)];
    const bool current = last == Index;
    // The channel can sit elsewhere in the new list: with 4 current, going from {4} to {2, 4}
    // moves Index from 0 to 1 without an event.
    Index = PositionOf(pressed, channel);
    Pressed = pressed;
    if (!current)
        Raise(OnSelect);
}

int32_t TDMXConsole::GetCurrentProgram() const
{
    return Index >= 0 && Index < static_cast<int32_t>(Pressed.size()) ? Pressed[static_cast<size_t>(Index)] : -1;
}

bool TDMXConsole::NextPressed()
{
    if (Pressed.empty())
        return false;
    // Wraps from the last entry to the first and raises no event.
    Index = Index + 1 >= static_cast<int32_t>(Pressed.size()) ? 0 : Index + 1;
    return true;
}

void TDMXConsole::Raise(const TEvent& event)
{
    if (event)
        event(*this);
}
