#pragma once
// The DMX lighting desk: each desk channel stands for one program and a channel at 128 or more
// presses it; the desk's master level sets the output brightness. The console keeps the pressed
// programs and the one playing and raises events that the main form turns into stop,
// select-and-play and brightness. Widget-free; the packets reach it on the main thread.
#include <QByteArray>
#include <cstdint>
#include <functional>
#include <vector>

class TDMXConsole {
public:
    using TEvent = std::function<void(TDMXConsole& sender)>;

    // Desk data: byte 0 master level, byte 1 not used, from byte 2 one value per channel.
    void ProcessPacket(const QByteArray& data);
    // The channel at Index, or -1.
    int32_t GetCurrentProgram() const;
    // Moves Index to the next pressed channel, from the last back to the first; false when
    // nothing is pressed.
    bool NextPressed();

    uint8_t Level = 0;
    int32_t Index = -1;
    std::vector<int32_t> Pressed;  // 0-based channels, ascending
    // The screen's number of programs; only that many channels count.
    int32_t ProgramCount = 0;

    TEvent OnNone;    // no program pressed
    TEvent OnSelect;  // GetCurrentProgram is to play
    TEvent OnLevel;   // Level changed

private:
    void Update(const std::vector<int32_t>& pressed);
    void Raise(const TEvent& event);
};
