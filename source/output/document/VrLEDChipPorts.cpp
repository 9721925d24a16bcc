/*
 * Turns a port's lamp nodes into the bytes it sends, and stores the port's settings and nodes as a
 * record. Sampling looks up a frame colour by each node's row and column, optionally inverts it,
 * writes its channels in the port's colour order into a buffer padded to 512-byte blocks, then
 * remaps channels and applies gamma across the whole buffer. That buffer is the state shared
 * between sampling and output: it is created on first use, refilled by each sampling pass, and
 * must be filled before it is written to a stream. The port collection runs these steps over its
 * ports in list order.
 */
#include "VrLEDChipPorts.h"

#include <algorithm>

#include "RecordIO.h"
#include "ResourceStrings.h"

using namespace glimora;

// Indexed by the channel value, one entry per possible byte. Inputs 0 to 32 give 0, 128 gives 39
// and 255 stays 255, so dark levels collapse to black while full brightness is kept.
const std::array<uint8_t, 256> PortGammaTable = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    //
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    //
    0,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   2,   2,   2,   2,   2,    //
    2,   2,   3,   3,   3,   3,   3,   4,   4,   4,   4,   4,   5,   5,   5,   5,    //
    6,   6,   6,   6,   7,   7,   7,   8,   8,   8,   9,   9,   9,   10,  10,  10,   //
    11,  11,  11,  12,  12,  13,  13,  14,  14,  14,  15,  15,  16,  16,  17,  17,   //
    18,  18,  19,  19,  20,  21,  21,  22,  22,  23,  23,  24,  25,  25,  26,  27,   //
    27,  28,  29,  29,  30,  31,  32,  32,  33,  34,  35,  35,  36,  37,  38,  39,   //
    39,  40,  41,  42,  43,  44,  45,  46,  46,  47,  48,  49,  50,  51,  52,  53,   //
    54,  55,  56,  57,  59,  60,  61,  62,  63,  64,  65,  66,  68,  69,  70,  71,   //
    72,  74,  75,  76,  77,  79,  80,  81,  83,  84,  85,  87,  88,  89,  91,  92,   //
    94,  95,  97,  98,  100, 101, 103, 104, 106, 107, 109, 110, 112, 114, 115, 117,  //
    119, 120, 122, 124, 125, 127, 129, 131, 133, 134, 136, 138, 140, 142, 144, 146,  //
    147, 149, 151, 153, 155, 157, 159, 161, 163, 165, 167, 169, 172, 174, 176, 178,  //
    180, 182, 185, 187, 189, 191, 194, 196, 198, 200, 203, 205, 208, 210, 212, 215,  //
    217, 220, 222, 225, 227, 230, 232, 235, 237, 240, 243, 245, 248, 250, 253, 255,
};

// Order 6 and any value outside 1 to 6 are both sent as plain RGB by Ordered, but only 6 has a
// text here; 0, for example, gives an empty string.
QString ColorOrderLetters(int32_t order)
{
    static const char* const letters[] = {"RBG", "GRB", "GBR", "BRG", "BGR", "RGB"};
    if (order >= 1 && order <= 6)
        return QString::fromLatin1(letters[order - 1]);
    return QString();
}

QString WhiteModeLetters(int32_t whiteMode)
{
    static const char* const letters[] = {"W", "FW", "WY"};
    if (whiteMode >= 1 && whiteMode <= 3)
        return QString::fromLatin1(letters[whiteMode - 1]);
    return QString();
}

namespace {

struct TRgb {
    uint8_t r, g, b;
};

// Red sits in the lowest byte of a TColor, then green, then blue, so 0x0000FF is pure red.
TRgb Split(TColor c) { return {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)}; }

// The mask keeps the result to the three colour bytes; red 0x0000FF becomes 0xFFFF00.
TColor Inverted(TColor c) { return (~c) & 0xFFFFFF; }

// The three colour bytes in the order a port sends them.
std::array<uint8_t, 3> Ordered(TRgb c, int32_t order)
{
    // The cases must stay in step with the texts in ColorOrderLetters; order 2, GRB, turns (10,
    // 20, 30) into 20, 10, 30.
    switch (order) {
    case 1: return {c.r, c.b, c.g};
    case 2: return {c.g, c.r, c.b};
    case 3: return {c.g, c.b, c.r};
    case 4: return {c.b, c.r, c.g};
    case 5: return {c.b, c.g, c.r};
    default: return {c.r, c.g, c.b};
    }
}

}  // namespace

// The cursor is taken by reference and moved past the bytes written. No bounds are checked here,
// so the caller must know that the space exists.
void Put3Bytes(uint8_t a, uint8_t b, uint8_t c, uint8_t*& p)
{
    p[0] = a;
    p[1] = b;
    p[2] = c;
    p += 3;
}

void Put4Bytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t*& p)
{
    p[0] = a;
    p[1] = b;
    p[2] = c;
    p[3] = d;
    p += 4;
}

// An entry of -1 marks an output channel without a source. The remaining count is the number of
// source bytes per group in ApplyPinMap.
int32_t CountUsedPins(const TPinofArray& pins)
{
    return static_cast<int32_t>(std::count_if(pins.begin(), pins.end(), [](int32_t v) { return v != -1; }));
}

void AppendComs(TComList& dest, const TComList& src)
{
    dest.reserve(dest.size() + src.size());
    dest.insert(dest.end(), src.begin(), src.end());
}

TCom::TCom() : TLnfDataList(true) {}

QString TCom::GetCaptionText() const
{
    QString text = QStringLiteral("%1%2 %3 %4")
                       .arg(Caption, glimora::ResString(rs::SPortPointCount).arg(Count()), ColorOrderLetters(ColorOrder),
                            WhiteModeLetters(WhiteMode));
    // Mode 4 has no letters of its own; the suffix shows the low four bits of ColorOrder counted
    // from 1, so a ColorOrder of 5 appears as "(D 6)".
    if (WhiteMode == 4)
        text = QStringLiteral("%1 (D %2)").arg(text).arg((ColorOrder & 15) + 1);
    return text;
}

void TCom::SetPixelCount(int32_t n)
{
    // A value that is not above the current node count is ignored, so this setter cannot push the
    // pixel count below the nodes the port holds.
    if (Count() < n)
        PixelCount = n;
}

void TCom::SetPins(const TPinofArray& pins)
{
    Pins = pins;
    HasPins = pins.empty() ? 0 : 1;
    // The count of used pins is cached; -1 makes ApplyPinMap count again for the new map.
    m_usedPins = -1;
}

void TCom::SnapNodes(float stepX, float stepY)
{
    for (const auto& n : *this)
        n->SnapToGrid(stepX, stepY);
}

size_t TCom::BufferSizeFor(int32_t pixelCount)
{
    if (pixelCount <= 0)
        return 0;
    size_t bytes = static_cast<size_t>(pixelCount) * 3;
    // Rounds up to whole 512-byte blocks: 170 pixels need 510 bytes and get 512, while 171 need
    // 513 and get 1024.
    return (bytes + 511) / 512 * 512;
}

void TCom::EnsureBuffer()
{
    // The flag, not an empty buffer, tells whether sizing has happened, because a port with no
    // pixels has a valid buffer of size 0. Once sized, the buffer keeps its length until it is
    // freed or allocated again, even if PixelCount changes.
    if (!m_bufferSized)
        AllocBuffer();
}

void TCom::AllocBuffer()
{
    Buffer.assign(BufferSizeFor(PixelCount), 0);
    m_bufferSized = true;
}

void TCom::FreeBuffer()
{
    // Swapping with an empty temporary gives the memory back, which clear() would not do.
    TByteArray().swap(Buffer);
    m_bufferSized = false;
}

void TCom::WriteRGB(TColor color, int32_t order, uint8_t*& p)
{
    auto b = Ordered(Split(color), order);
    Put3Bytes(b[0], b[1], b[2], p);
}

void TCom::WriteRGBW(TColor color, int32_t order, uint8_t*& p) const
{
    // Without a valid white position nothing is written and the cursor stays where it is.
    if (WhitePosition < 1 || WhitePosition > 4)
        return;
    TRgb c = Split(color);
    uint8_t w = 0;
    switch (WhiteAlgorithm) {
    case 0:
        // Moves the part common to the three colours into white: (200, 150, 100) becomes (100, 50,
        // 0) with white 100.
        w = std::min({c.r, c.g, c.b});
        c.r -= w;
        c.g -= w;
        c.b -= w;
        break;
    case 1:
        // Only exact greys go to the white channel; every other colour is sent unchanged with
        // white 0.
        if (c.r == c.g && c.g == c.b) {
            w = c.r;
            c = {0, 0, 0};
        }
        break;
    case 2:
        // Only equal red and green without blue are moved to the extra channel, so (80, 80, 0)
        // becomes (0, 0, 0) with 80.
        if (c.r == c.g && c.b == 0) {
            w = c.r;
            c.r = c.g = 0;
        }
        break;
    default:
        break;
    }
    // White is inserted after the colour order is applied, so WhitePosition counts bytes as sent.
    // With order 2, position 2, colour (100, 50, 0) and white 100, the output is 50, 100, 100, 0.
    auto o = Ordered(c, order);
    uint8_t out[4];
    int k = 0;
    for (int i = 0; i < 3; ++i) {
        if (WhitePosition == i + 1)
            out[k++] = w;
        out[k++] = o[static_cast<size_t>(i)];
    }
    if (WhitePosition == 4)
        out[k++] = w;
    Put4Bytes(out[0], out[1], out[2], out[3], p);
}

void TCom::SampleFrame(const TFrameData& frame)
{
    EnsureBuffer();
    // Clears the previous frame, so the padding and pixels without a node go out as zero.
    std::fill(Buffer.begin(), Buffer.end(), 0);
    uint8_t* p = Buffer.data();
    // A port may hold more nodes than its pixel count (files from other editors); the pixels
    // beyond the buffer are not sent rather than written past its end.
    size_t fit = std::min(static_cast<size_t>(Count()), Buffer.size() / 3);
    for (auto it = begin(); fit > 0; ++it, --fit) {
        const TLnfData& n = **it;
        TColor c = frame.GetColor(n.Row, n.Column);
        if (Invert)
            c = Inverted(c);
        WriteRGB(c, ColorOrder, p);
    }
    // The map works on bytes already in send order, so its entries refer to positions after
    // ColorOrder was applied.
    ApplyPinMap(Buffer);
    ApplyGamma(Buffer);
}

// Writes the layers of one node next to each other before moving to the next node: ptRGB followed
// by ptRW takes 4 bytes per node. Frames and types are paired by index, and surplus entries of the
// longer list are ignored.
void TCom::SampleLayers(const TArrayofFrameData& frames, const TArrayofPixelRGBType& types)
{
    EnsureBuffer();
    std::fill(Buffer.begin(), Buffer.end(), 0);
    uint8_t* p = Buffer.data();
    uint8_t* const end = Buffer.data() + Buffer.size();
    size_t layers = std::min(frames.size(), types.size());
    bool full = false;
    for (const auto& node : *this) {
        for (size_t i = 0; i < layers && !full; ++i) {
            const TFrameData* f = frames[i];
            // A missing frame counts as black, which Invert then turns into white.
            TColor c = f ? f->GetColor(node->Row, node->Column) : 0;
            if (Invert)
                c = Inverted(c);
            switch (types[i]) {
            case ptRGB:
                // The break leaves only the switch, so the flag is what ends both loops once a
                // layer no longer fits.
                if (end - p < 3) {
                    full = true;
                    break;
                }
                WriteRGB(c, ColorOrder, p);
                break;
            case ptRGBW:
                if (end - p < 4) {
                    full = true;
                    break;
                }
                WriteRGBW(c, ColorOrder, p);
                break;
            // Single-channel layers take their level from the low, red byte of the colour.
            case ptRW:
            case ptRY:
                if (end - p < 1) {
                    full = true;
                    break;
                }
                *p++ = static_cast<uint8_t>(c);
                break;
            }
        }
        if (full)
            break;
    }
    ApplyPinMap(Buffer);
    ApplyGamma(Buffer);
}

// Expands groups of U source bytes into groups of L output bytes. With pins {2, 0, 1, -1}, L is 4
// and U is 3, and the bytes 10, 20, 30 become 30, 10, 20, 0.
void TCom::ApplyPinMap(TByteArray& data)
{
    if (!HasPins || Pins.empty())
        return;
    if (m_usedPins < 0)
        m_usedPins = CountUsedPins(Pins);
    const size_t L = Pins.size();
    const size_t U = static_cast<size_t>(m_usedPins);
    const size_t groups = data.size() / L;
    // The copy is needed because output groups can be longer than source groups; writing in place
    // would overwrite bytes that later groups still have to read.
    const TByteArray source = data;
    for (size_t g = 0; g < groups; ++g) {
        const uint8_t* src = source.data() + g * U;
        uint8_t* dst = data.data() + g * L;
        for (size_t j = 0; j < L; ++j) {
            int32_t pin = Pins[j];
            // An entry that points past the source group takes no byte.
            dst[j] = (pin >= 0 && static_cast<size_t>(pin) < U) ? src[pin] : 0;
        }
    }
}

void TCom::ApplyGamma(TByteArray& data) const
{
    if (!Gamma)
        return;
    for (uint8_t& v : data)
        v = PortGammaTable[v];
}

void TCom::WriteBytes(TStream& stream) const
{
    if (!Buffer.empty())
        stream.WriteBuffer(Buffer.data(), static_cast<int64_t>(Buffer.size()));
}

// Returns false only when the size itself cannot be read. A size of zero or less counts as success
// and leaves the settings as they are.
bool TCom::ReadSettings(TStream& stream)
{
    int32_t size = 0;
    if (!rec::ReadValue(stream, size))
        return false;
    if (size <= 0)
        return true;
    // The block is taken from the stream before it is parsed, so extra bytes at its end do not
    // shift the node list that follows.
    const std::vector<uint8_t> block = rec::ReadUpTo(stream, size);
    rec::TBlockReader r(block);
    // Ports carry at most what a 16-bit pixel count on the wire can address; a larger stored
    // count is damage and would size the port buffer in gigabytes.
    int32_t pixelCount = PixelCount;
    if (r.Get(pixelCount) && pixelCount >= 0 && pixelCount <= MaxPortPixels)
        PixelCount = pixelCount;
    r.Get(Selected);
    r.Get(ColorOrder);
    r.Get(ChipIndex);
    r.Get(Invert);
    if (r.Get(HasPins)) {
        // A pin count the block cannot hold leaves no map: the entries could not be placed.
        TPinofArray pins;
        if (HasPins && !r.GetIntArray(pins))
            pins.clear();
        Pins = std::move(pins);
        m_usedPins = -1;
    }
    r.Get(WhitePosition);
    r.Get(WhiteAlgorithm);
    r.Get(ChipKey);
    r.Get(Enabled);
    r.Get(WhiteMode);
    r.Get(CopyMode);
    r.Get(Option);
    return true;
}

// The field order must match ReadSettings exactly, and the pin array is present only when HasPins
// is set; a field inserted in the middle would shift all those after it.
void TCom::WriteSettings(TStream& stream) const
{
    rec::TBlockWriter w;
    w.Put(PixelCount);
    w.Put(Selected);
    w.Put(ColorOrder);
    w.Put(ChipIndex);
    w.Put(Invert);
    w.Put(HasPins);
    if (HasPins)
        w.PutIntArray(Pins);
    w.Put(WhitePosition);
    w.Put(WhiteAlgorithm);
    w.Put(ChipKey);
    w.Put(Enabled);
    w.Put(WhiteMode);
    w.Put(CopyMode);
    w.Put(Option);
    w.WriteSizedTo(stream);
}

bool TCom::LoadFromStream(TStream& stream)
{
    // If the settings cannot be read, the node list is left untouched.
    if (!ReadSettings(stream))
        return false;
    TLnfDataList::LoadFromStream(stream);
    return true;
}

void TCom::SaveToStream(TStream& stream) const
{
    WriteSettings(stream);
    TLnfDataList::SaveToStream(stream);
}

// Packs the port's settings into one number: colour order 2 with WhiteMode 1 and CopyMode 2 gives
// 2 | 0x10 | 0x80 = 0x92.
int32_t PortPixelCode(const TCom& com)
{
    int32_t code = com.ColorOrder;
    switch (com.WhiteMode) {
    case 1: code |= 0x10; break;
    case 2: code |= 0x100; break;
    case 3: code |= 0x200; break;
    default: break;
    }
    if (com.CopyMode == 1)
        code |= 0x40;
    else if (com.CopyMode == 2)
        code |= 0x80;
    return code;
}

void BuildPixelCodes(const TCom& com, bool allSame, std::vector<int32_t>& codes)
{
    const int32_t portCode = PortPixelCode(com);
    codes.resize(static_cast<size_t>(com.Count()));
    size_t i = 0;
    // A node code of -1 means the node follows its port; allSame makes every node do so.
    for (const auto& n : com)
        codes[i++] = (allSame || n->PixelCode == -1) ? portCode : n->PixelCode;
}

TCom* TComs::Get(int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[static_cast<size_t>(index)];
}

// The collection keeps ownership in one list and the working order as plain pointers in another;
// the returned pointer stays valid until the port is released.
TCom* TComs::Add(std::unique_ptr<TCom> com)
{
    TCom* raw = com.get();
    m_owned.push_back(std::move(com));
    m_items.push_back(raw);
    return raw;
}

void TComs::Clear()
{
    // The plain pointers go first, so none of them is left pointing at a destroyed port.
    m_items.clear();
    m_owned.clear();
}

void TComs::Build(int32_t count, int32_t pixelsPerPort, TLEDControl* owner)
{
    // Besides skipping useless work, this return keeps front() below from being called on an empty
    // list.
    if (count <= 0)
        return;
    m_owned.reserve(m_owned.size() + static_cast<size_t>(count));
    for (int32_t n = 1; n <= count; ++n) {
        auto com = TCom::Create();
        com->Enabled = 1;
        com->PixelCount = pixelsPerPort;
        com->Owner = owner;
        com->Caption = glimora::ResString(rs::SPort) + QString::number(n);
        com->Name = QStringLiteral("p%1").arg(n);
        Add(std::move(com));
    }
    PortCount = count;
    PixelsPerPort = pixelsPerPort;
    m_items.front()->Selected = 1;
}

void TComs::FreeBuffers()
{
    for (TCom* c : m_items)
        c->FreeBuffer();
}

void TComs::ClearSelection()
{
    for (TCom* c : m_items)
        c->Selected = 0;
}

void TComs::SampleFrame(const TFrameData& frame)
{
    for (TCom* c : m_items)
        c->SampleFrame(frame);
}

// Concatenates the port buffers in list order, each a multiple of 512 bytes; a port whose buffer
// is empty or freed adds nothing.
void TComs::WriteBytes(TStream& stream) const
{
    for (TCom* c : m_items)
        c->WriteBytes(stream);
}
