/*
 * Keeps a level, a hold counter and a clip position for each floor cell and paints the marked
 * cells over an output frame. SetTriggers raises idle cells to 255; Draw then either fades them in
 * one colour or steps a clip at their place until they are idle again. Both take the same lock, so
 * a reply is never applied halfway through a frame. Nothing is drawn before SetControllers has
 * sized the cells and SetPorts has given a list. TBlueToothQuery shares none of this state: it
 * sends the queries and takes its targets through atomics.
 */
#include "BlueToothUnit.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstring>

#include "Convert.h"
#include "FFDecImport.h"
#include "Resamplers.h"
#include "StreamEx.h"
#include "UdpSocketClient.h"

using namespace bluetooth;

namespace {

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// 50 x 4 pixels of four bytes: 800 bytes a frame.
constexpr int32_t kFrameBytes = ClipWidth * ClipHeight * 4;

// The colour with each of its four channels scaled by level / 256.
TColor32 Faded(TColor32 Color, int32_t Level)
{
    TColor32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t channel = (Color >> shift) & 0xFF;
        // Dividing by 256 means that a full level of 255 still dims slightly: a channel of 255
        // becomes 254, and at level 128 it becomes 127. Alpha is scaled like the colours.
        out |= ((channel * static_cast<uint32_t>(Level)) >> 8) << shift;
    }
    return out;
}

}  // namespace

uint32_t BlueToothAddress(const QString& Text)
{
    in_addr a{};
    return ParseIPv4(Text.trimmed(), a) ? ntohl(a.s_addr) : 0;
}

QString BlueToothAddressText(uint32_t Address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(Address >> 24)
        .arg((Address >> 16) & 0xFF)
        .arg((Address >> 8) & 0xFF)
        .arg(Address & 0xFF);
}

// ---------------------------------------------------------------------------------------------
// TBlueTooth

TBlueTooth::TBlueTooth(TTickSource Ticks) : m_ticks(std::move(Ticks))
{
    if (!m_ticks)
        m_ticks = SteadyMs;
}

void TBlueTooth::SetControllers(uint32_t BaseAddress, int32_t Count)
{
    std::lock_guard lock(m_lock);
    m_base = BaseAddress;
    m_count = std::max(Count, 0);
    const size_t cells = static_cast<size_t>(m_count) * CellsPerController;
    m_levels.assign(cells, 0);
    m_holds.assign(cells, 0);
    m_positions.assign(cells, 0);
}

void TBlueTooth::SetLevel(int32_t Value)
{
    // Whole division: 32 gives a step of 8, 10 gives 25. Zero and negative values keep the present
    // step and avoid a division by zero.
    if (Value > 0)
        m_fadeStep = 256 / Value;
}

void TBlueTooth::SetCount(int32_t Value)
{
    if (Value < 0)
        Value = 1;
    if (Value > 0)
        m_holdFrames = Value;
}

int32_t TBlueTooth::Level(int32_t Cell) const
{
    std::lock_guard lock(m_lock);
    return Cell >= 0 && Cell < static_cast<int32_t>(m_levels.size()) ? m_levels[static_cast<size_t>(Cell)] : 0;
}

int32_t TBlueTooth::ClipPosition(int32_t Cell) const
{
    std::lock_guard lock(m_lock);
    return Cell >= 0 && Cell < static_cast<int32_t>(m_positions.size()) ? m_positions[static_cast<size_t>(Cell)] : 0;
}

void TBlueTooth::Reset()
{
    std::lock_guard lock(m_lock);
    std::fill(m_levels.begin(), m_levels.end(), 0);
}

void TBlueTooth::SetTriggers(uint32_t Address, const TBlueToothWords& Words)
{
    std::lock_guard lock(m_lock);
    // Tested before the subtraction below, which is unsigned and would wrap for a lower address.
    if (Address < m_base)
        return;
    // In 64 bits: an address far past the base must index nothing, not wrap into the cells.
    const int64_t first = int64_t(Address - m_base) * CellsPerController;
    if (first >= static_cast<int64_t>(m_levels.size()))
        return;
    for (int32_t g = 0; g < GroupsPerController; ++g) {
        const uint16_t w = Words[static_cast<size_t>(g)];
        // All four bits must be set: 0x00F0 marks cells 0-4, 0x0070 marks none.
        const bool low = (w & 0xF0) == 0xF0;   // cells 0-4
        const bool high = (w & 0x0F) == 0x0F;  // cells 5-9
        for (int32_t c = 0; c < CellsPerGroup; ++c) {
            if (!(c < 5 ? low : high))
                continue;
            const size_t cell = static_cast<size_t>(first + g * CellsPerGroup + c);
            // A cell still lit is left alone, so repeated replies do not restart its fade or clip.
            if (cell < m_levels.size() && m_levels[cell] == 0)
                m_levels[cell] = 255;
        }
    }
}

const TCom* TBlueTooth::PortOf(int32_t Cell) const
{
    if (!m_ports)
        return nullptr;
    const int64_t k = Cell / CellsPerController;
    const int64_t g = (Cell % CellsPerController) / CellsPerGroup;
    // Cell 57 is controller 1, group 1, hence entry 9. A list too short for the cell gives null,
    // which both drawing methods check.
    const int64_t index = k * PortsPerController + g;
    return index < static_cast<int64_t>(m_ports->size()) ? (*m_ports)[static_cast<size_t>(index)] : nullptr;
}

void TBlueTooth::Draw(TBitmap32& Bitmap)
{
    std::lock_guard lock(m_lock);
    if (!m_ports || m_ports->empty())
        return;
    if (m_clipMode)
        DrawClips(Bitmap);
    else
        DrawColours(Bitmap);
}

void TBlueTooth::DrawColours(TBitmap32& Bitmap)
{
    for (size_t i = 0; i < m_levels.size(); ++i) {
        int32_t& level = m_levels[i];
        if (level <= 0)
            continue;
        if (const TCom* port = PortOf(static_cast<int32_t>(i))) {
            const TColor32 colour = Faded(m_color, level);
            const int32_t first = static_cast<int32_t>(i % CellsPerGroup) * LedsPerCell;
            // Cell 3 covers lamps 120 to 159; a shorter port cuts the range, possibly to nothing.
            const int32_t last = std::min(first + LedsPerCell, port->Count());
            // A lamp outside the frame (a layout larger than the screen) is skipped.
            for (int32_t l = first; l < last; ++l) {
                const TLnfData& node = *port->GetItem(l);
                Bitmap.SetPixelS(node.Column, node.Row, colour);
            }
        }
        int32_t& hold = m_holds[i];
        // Each level is shown for m_holdFrames + 1 frames. With a hold of 1 and a step of 8, a
        // cell goes from 255 to idle in 32 steps, or 64 frames. This also runs for a cell without
        // a port, so that it becomes idle too.
        if (hold < m_holdFrames) {
            ++hold;
        } else {
            hold = 0;
            level = std::max(level - m_fadeStep, 0);
        }
    }
}

void TBlueTooth::DrawClips(TBitmap32& Bitmap)
{
    const int64_t now = m_ticks();
    if (now >= m_nextSwitch) {
        m_nextSwitch = now + ClipSwitchMs;
        if (!m_clips.empty())
            SelectClip(m_clipIndex + 1);
    }
    int32_t previous = -1;
    for (size_t i = 0; i < m_levels.size(); ++i) {
        if (m_levels[i] <= 0)
            continue;
        int32_t& position = m_positions[i];
        const TCom* port = PortOf(static_cast<int32_t>(i));
        const int32_t lamp = static_cast<int32_t>(i % CellsPerGroup) * LedsPerCell;
        // A cell without its first lamp has no place to play at; it would stay marked for good.
        if (!port || lamp >= port->Count()) {
            m_levels[i] = 0;
            position = -1;
            continue;
        }
        // Clips sit on a grid of 50-pixel blocks: a first lamp in column 120 gives block 2, drawn
        // from x = 100.
        const int32_t block = port->GetItem(lamp)->Column / ClipWidth;
        // Cells whose first lamps share a block would play over each other, so one that follows a
        // playing cell of the same block is made idle.
        if (block == previous) {
            m_levels[i] = 0;
            position = -1;
            continue;
        }
        // A position above 0 is a clip under way; 0 or -1 starts at 1. Past the last frame the
        // cell becomes idle and can be marked again. With no clip loaded m_frameCount is 0, so a
        // cell ends on its second draw.
        if (position > 0) {
            ++position;
            if (position > m_frameCount) {
                m_levels[i] = 0;
                position = -1;
            }
        } else {
            position = 1;
        }
        // Keeps the copy inside m_frames, both for a cell just ended at -1 and after a switch to a
        // shorter clip.
        if (position >= 0 && position < m_frameCount) {
            std::memcpy(m_frame.Bits(), m_frames.data() + static_cast<size_t>(position) * kFrameBytes, kFrameBytes);
            Bitmap.Draw(ClipWidth * block, 0, m_frame);
        }
        previous = block;
    }
}

void TBlueTooth::LoadClips(const QString& FileName)
{
    std::lock_guard lock(m_lock);
    if (FileName == m_clipFile)
        return;
    m_clipFile = FileName;
    const QFileInfo info(FileName);
    // The clips already loaded stay in use when the new name is empty or no file.
    if (FileName.isEmpty() || !info.isFile())
        return;
    m_clips.clear();
    // Index -1 makes the SelectClip(0) at the end unpack the first new clip; with the old index at
    // 0 it would return early.
    m_clipIndex = -1;
    m_frames.clear();
    m_frameCount = 0;
    TBitmap32 small(ClipWidth, ClipHeight);
    // Sorted by name, which is also the order the clips take turns in.
    const QStringList names = info.dir().entryList({QStringLiteral("*.avi")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        TFFDecode decoder;
        decoder.Open(info.dir().filePath(name));
        // A video that cannot be opened or has no frames is left out, and the others still load.
        if (!decoder.Opened() || decoder.FrameCount() < 1)
            continue;
        std::vector<uint8_t> frames;
        frames.reserve(static_cast<size_t>(decoder.FrameCount()) * kFrameBytes);
        for (int32_t f = 0; f < decoder.FrameCount(); ++f) {
            decoder.DecodeFrame(f);
            small.Clear(0);
            StretchTransfer(small, decoder.Bitmap());
            const auto* bytes = reinterpret_cast<const uint8_t*>(small.Bits());
            frames.insert(frames.end(), bytes, bytes + kFrameBytes);
        }
        std::vector<uint8_t> packed;
        const int32_t n = CompressBufferChecked(frames.data(), static_cast<int32_t>(frames.size()), packed);
        if (n <= 0)
            continue;
        // The length goes in front, low byte first: 1000 is stored as E8 03 00 00.
        std::vector<uint8_t> clip(4 + static_cast<size_t>(n));
        const uint32_t le = static_cast<uint32_t>(n);
        for (int b = 0; b < 4; ++b)
            clip[static_cast<size_t>(b)] = static_cast<uint8_t>(le >> (8 * b));
        std::memcpy(clip.data() + 4, packed.data(), static_cast<size_t>(n));
        m_clips.push_back(std::move(clip));
    }
    SelectClip(0);
    m_nextSwitch = m_ticks() + ClipSwitchMs;
}

// Unpacks one clip into m_frames; the caller holds m_lock. An index past the end wraps to 0, which
// is how DrawClips returns from the last clip to the first. A single clip is therefore not
// unpacked again at each switch.
void TBlueTooth::SelectClip(int32_t Index)
{
    if (Index >= static_cast<int32_t>(m_clips.size()) || Index < 0)
        Index = 0;
    if (Index == m_clipIndex || m_clips.empty())
        return;
    m_clipIndex = Index;
    const std::vector<uint8_t>& clip = m_clips[static_cast<size_t>(Index)];
    const int32_t n = DecompressBufferChecked(clip.data() + 4, static_cast<int32_t>(clip.size() - 4), m_frames);
    // 8000 bytes give 10 frames. A failed unpacking gives 0, and DrawClips then copies nothing.
    m_frameCount = n > 0 ? n / kFrameBytes : 0;
    m_frame.SetSize(ClipWidth, ClipHeight);
    m_frame.DrawMode = dmBlend;
}

// ---------------------------------------------------------------------------------------------
// TBlueToothQuery

void TBlueToothQuery::SetTargets(uint32_t BaseAddress, int32_t Count)
{
    m_base = BaseAddress;
    m_count = std::max(Count, 0);
}

void TBlueToothQuery::SetPeriod(int32_t Value)
{
    if (Value < 0)
        Value = 1;
    // The period must stay above 0, because Refresh divides by it.
    if (Value > 0)
        m_period = Value;
}

void TBlueToothQuery::Refresh(TSendData& Sender)
{
    try {
        const auto wait = [this](int32_t us) { Delay ? Delay(us) : DelayMicroseconds(us); };
        // With a period of 5 the queries go out after frames 1, 6, 11 and so on, since the counter
        // starts at 0 and is set back to 0 in each round.
        if (m_counter % m_period == 0) {
            wait(QueryLeadUs);
            m_counter = 0;
            // Copied once, so the loop keeps its bounds if the main thread sets new targets
            // meanwhile.
            const uint32_t base = m_base;
            const int32_t count = m_count;
            // A base of 0 is what BlueToothAddress returns for text that is no address; nothing is
            // sent then.
            if (base != 0 && count != 0) {
                static const TBirchPacket query = BuildBlueToothQuery();
                // The sender's own client, on the thread that owns it; a socket a failed send
                // closed is opened again for the round.
                TUdpSocketClient& socket = Sender.DefaultSocket();
                if (!socket.Active())
                    socket.SetActive(true);
                for (int32_t i = 0; i < count; ++i) {
                    socket.SendTo(query, BlueToothAddressText(base + static_cast<uint32_t>(i)), 0, QueryPort);
                    // The gaps hold up the sending thread: a round for 4 controllers waits 350 + 4
                    // x 275 = 1450 microseconds in all.
                    wait(QueryGapUs);
                }
            }
        }
        ++m_counter;
    } catch (...) {
        // A failed round is not counted; the next frame tries again.
    }
}
