#pragma once
// The interactive floor: every controller carries sensors that report, in groups of ten cells,
// where someone stands. The program asks each controller for its sensor state every few sent
// frames; the cells a reply marks light up over the output frame, either in a colour that fades
// out or as a short clip at their place.
//
// Geometry: 4 groups of 10 cells per controller, 40 LEDs per cell. Group g of controller k is
// entry 8k + g of the layout's list of all ports, whatever the controllers' real port counts; the
// LEDs of cell c of a group are the lamps 40c .. 40c + 39 of that port, in wiring order.
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "BirchWire.h"
#include "Bitmap32.h"
#include "VrLEDChipPorts.h"

class TSendData;

namespace bluetooth {
inline constexpr int32_t CellsPerGroup = 10;
inline constexpr int32_t GroupsPerController = birch::sensor::Groups;
inline constexpr int32_t CellsPerController = CellsPerGroup * GroupsPerController;
inline constexpr int32_t LedsPerCell = 40;
inline constexpr int32_t PortsPerController = 8;

inline constexpr uint16_t QueryPort = birch::Port;
// The controllers of this family answer on the port their setup replies come to.
inline constexpr uint16_t ReplyPort = 60000;

inline constexpr int32_t ClipWidth = 50;
inline constexpr int32_t ClipHeight = 4;
inline constexpr int64_t ClipSwitchMs = 10 * 60 * 1000;

inline constexpr int32_t QueryLeadUs = 350;  // before the first query of a round
inline constexpr int32_t QueryGapUs = 275;   // after every query
}  // namespace bluetooth

// Dotted IPv4 text as a number with the first octet highest; 0 for anything else.
uint32_t BlueToothAddress(const QString& Text);
QString BlueToothAddressText(uint32_t Address);

class TBlueTooth {
public:
    // Milliseconds of a monotonic clock: the clips switch on it, so a change of the time of day
    // (or midnight) never stops the switching.
    using TTickSource = std::function<int64_t()>;

    explicit TBlueTooth(TTickSource Ticks = {});

    // Makes the per-cell state Count x 40 long, all idle.
    void SetControllers(uint32_t BaseAddress, int32_t Count);
    uint32_t BaseAddress() const { return m_base; }
    int32_t ControllerCount() const { return m_count; }
    // The layout's list of all ports; not owned, read while drawing.
    void SetPorts(const TComList* Ports) { m_ports = Ports; }
    void SetColor(TColor32 Value) { m_color = Value; }
    TColor32 Color() const { return m_color; }
    // "BlueToothLevel": a positive value makes the fade step 256 div value.
    void SetLevel(int32_t Value);
    int32_t FadeStep() const { return m_fadeStep; }
    // "BlueToothCount": a negative value counts as 1; a positive one sets the hold frames.
    void SetCount(int32_t Value);
    int32_t HoldFrames() const { return m_holdFrames; }
    void SetClipMode(bool Value) { m_clipMode = Value; }
    bool ClipMode() const { return m_clipMode; }

    // Marks the cells of the controller at Address that the words name (bits 4-7 all set: cells
    // 0-4 of the group, bits 0-3 all set: cells 5-9). Only idle cells start; an address below the
    // base or past the last controller marks nothing.
    void SetTriggers(uint32_t Address, const TBlueToothWords& Words);
    void Draw(TBitmap32& Bitmap);
    // Every cell idle.
    void Reset();

    // Every "*.avi" of FileName's folder becomes a clip of 50 x 4 pixels, when the name differs
    // from the one loaded last and the file exists.
    void LoadClips(const QString& FileName);
    int32_t ClipCount() const { return static_cast<int32_t>(m_clips.size()); }
    int32_t CurrentClip() const { return m_clipIndex; }
    int32_t ClipFrameCount() const { return m_frameCount; }

    int32_t CellCount() const { return static_cast<int32_t>(m_levels.size()); }
    int32_t Level(int32_t Cell) const;
    int32_t ClipPosition(int32_t Cell) const;

private:
    void SelectClip(int32_t Index);
    void DrawColours(TBitmap32& Bitmap);
    void DrawClips(TBitmap32& Bitmap);
    // The port of a cell, or null.
    const TCom* PortOf(int32_t Cell) const;

    TTickSource m_ticks;
    mutable std::mutex m_lock;
    std::vector<int32_t> m_levels;
    std::vector<int32_t> m_holds;
    std::vector<int32_t> m_positions;
    uint32_t m_base = 0;
    int32_t m_count = 0;
    const TComList* m_ports = nullptr;
    TColor32 m_color = 0xFFFFFFFF;
    int32_t m_fadeStep = 8;
    int32_t m_holdFrames = 1;
    bool m_clipMode = false;

    QString m_clipFile;
    // Each clip: its frames, compressed as one checked block, the compressed length in front.
    std::vector<std::vector<uint8_t>> m_clips;
    int32_t m_clipIndex = -1;
    std::vector<uint8_t> m_frames;  // the current clip, decompressed
    int32_t m_frameCount = 0;
    TBitmap32 m_frame;
    int64_t m_nextSwitch = 0;
};

// The queries of the sending thread. The targets are set on the main thread when the effect
// starts, so the sending thread never reads a settings file or the layout.
class TBlueToothQuery {
public:
    // Main thread.
    void SetTargets(uint32_t BaseAddress, int32_t Count);
    // "BlueToothSendCount": a negative value counts as 1, 0 leaves the period as it is.
    void SetPeriod(int32_t Value);
    int32_t Period() const { return m_period; }
    // The next sent frame counts as the first.
    void Restart() { m_counter = 0; }

    // Sending thread, after every sent frame: with the first frame and then every Period-th one,
    // one query to each controller, the first at the base address, each next one at the address
    // after it.
    void Refresh(TSendData& Sender);
    std::function<void(int32_t Microseconds)> Delay;

private:
    std::atomic<uint32_t> m_base{0};
    std::atomic<int32_t> m_count{0};
    std::atomic<int32_t> m_period{5};
    std::atomic<int32_t> m_counter{0};
};
