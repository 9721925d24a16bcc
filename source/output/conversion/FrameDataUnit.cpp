/*
 * Holds video frames in memory and stores lists of them in a stream. A TFrameData is a block of
 * three bytes per pixel in B,G,R order without row padding, and its setters, flips, drawing modes
 * and bitmap conversions all work on that layout. A TSection is a list of such frames with a
 * shared size and some option fields; its list may hold null entries, which GetFrame answers with
 * one shared black work frame. Loading and saving convert between the B,G,R bytes in memory and
 * halved R,G,B bytes in the stream, so a round trip loses the lowest bit of each channel.
 */
#include "FrameDataUnit.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The low byte goes first, so 0x112233 is stored as 33 22 11: blue, green, red. The top byte of
// value is ignored.
void StoreColorValue(uint8_t* p, uint32_t value)
{
    p[0] = value & 0xFF;
    p[1] = (value >> 8) & 0xFF;
    p[2] = (value >> 16) & 0xFF;
}

// Both sizes must have gone through NormaliseSize or a similar check, since a negative value would
// turn into a huge size_t.
size_t FrameBytes(int32_t width, int32_t height)
{
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
}

// A frame without pixels has no rows and no columns either: a width of 0 with a height of two
// billion would otherwise send every row walk through two billion empty rows.
void NormaliseSize(int32_t& width, int32_t& height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == 0 || height == 0)
        width = height = 0;
}

}  // namespace

// ---- TFrameData ----

TFrameData::TFrameData(int32_t Height, int32_t Width)
{
    NormaliseSize(Width, Height);
    m_width = Width;
    m_height = Height;
    m_bits.assign(FrameBytes(m_width, m_height), 0);
}

// Resizes the byte buffer without moving rows. After a change of width the old bytes no longer
// line up with the new rows, so a caller that needs defined content must call Clear or overwrite
// every pixel, as GetWorkFrame does.
void TFrameData::SetSize(int32_t Width, int32_t Height)
{
    NormaliseSize(Width, Height);
    m_width = Width;
    m_height = Height;
    m_bits.resize(FrameBytes(m_width, m_height));
}

void TFrameData::Assign(const TFrameData& Source)
{
    if (&Source == this)
        return;
    m_width = Source.m_width;
    m_height = Source.m_height;
    m_bits = Source.m_bits;
}

void TFrameData::Clear()
{
    std::fill(m_bits.begin(), m_bits.end(), 0);
}

// Positions outside the frame are ignored. ColorToValue brings the TColor into the red-high order
// that StoreColorValue expects, while SetPixelValue takes a value already in that order.
void TFrameData::SetPixel(int32_t Row, int32_t Col, TColor Color)
{
    if (Contains(Row, Col))
        StoreColorValue(PixelPtr(Row, Col), ColorToValue(Color));
}

void TFrameData::SetPixelValue(int32_t Row, int32_t Col, uint32_t Value)
{
    if (Contains(Row, Col))
        StoreColorValue(PixelPtr(Row, Col), Value);
}

TColor TFrameData::GetColor(int32_t Row, int32_t Col) const
{
    if (!Contains(Row, Col))
        return 0;
    const uint8_t* p = PixelPtr(Row, Col);
    // A TColor has red in its low byte, the reverse of the stored order. Stored bytes 1, 2, 3
    // (blue, green, red) give 0x010203. Outside the frame the result is 0, which cannot be told
    // apart from a black pixel.
    return static_cast<TColor>(p[2]) | (static_cast<TColor>(p[1]) << 8) | (static_cast<TColor>(p[0]) << 16);
}

void TFrameData::GetPixelBytes(int32_t Row, int32_t Col, uint8_t Pixel[3]) const
{
    if (!Contains(Row, Col)) {
        Pixel[0] = Pixel[1] = Pixel[2] = 0;
        return;
    }
    std::memcpy(Pixel, PixelPtr(Row, Col), 3);
}

// Copies the top left area common to both frames and leaves the rest of this frame as it was.
// Unlike Assign, it never changes the size.
void TFrameData::CopyFrom(const TFrameData& Source)
{
    const int32_t w = std::min(m_width, Source.m_width);
    const int32_t h = std::min(m_height, Source.m_height);
    if (w <= 0 || &Source == this)
        return;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(PixelPtr(y, 0), Source.PixelPtr(y, 0), static_cast<size_t>(w) * 3);
}

TFrameData& TFrameData::FlipVertical()
{
    const size_t rowBytes = static_cast<size_t>(m_width) * 3;
    std::vector<uint8_t> row(rowBytes);
    // Swaps rows from the outside inwards through a one-row buffer. With 5 rows, 0 and 4 then 1
    // and 3 change places, and the middle row stays.
    for (int32_t i = 0; i < m_height / 2 && rowBytes > 0; ++i) {
        uint8_t* a = PixelPtr(i, 0);
        uint8_t* b = PixelPtr(m_height - 1 - i, 0);
        std::memcpy(row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row.data(), rowBytes);
    }
    return *this;
}

void TFrameData::FlipHorizontal()
{
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t j = 0; j < m_width / 2; ++j)
            std::swap_ranges(PixelPtr(y, j), PixelPtr(y, j) + 3, PixelPtr(y, m_width - 1 - j));
}

void TFrameData::CopyToBitmap32(TBitmap32& Bitmap, TPixelRGBType PixelType) const
{
    Bitmap.SetSize(m_width, m_height);
    for (int32_t y = 0; y < m_height; ++y) {
        TColor32* dst = Bitmap.ScanLine(y);
        for (int32_t x = 0; x < m_width; ++x) {
            const uint8_t* p = PixelPtr(y, x);
            const uint8_t b = p[0], g = p[1], r = p[2];
            // Only the red channel is used by the two special types: ptRW shows it as grey and
            // ptRY as yellow. The frame itself is not changed.
            switch (PixelType) {
            case ptRW:
                dst[x] = Color32(r, r, r, 0);
                break;
            case ptRY:
                dst[x] = Color32(r, r, 0, 0);
                break;
            default:
                dst[x] = Color32(r, g, b, 0);
                break;
            }
        }
    }
}

// Walks the target pixels and looks up the source pixel for each, passing both to combine.
// Orientation 1 mirrors left to right and 2 top to bottom; other values draw straight. Source must
// be a different frame, because pixels are written while others are still to be read; Draw and
// DrawWithMode copy it first where needed.
void TFrameData::DrawPixels(const TFrameData& Source, const TRect& Rect, int Orientation,
                            const std::function<void(uint8_t* dst, const uint8_t* src)>& combine)
{
    static const uint8_t black[3] = {0, 0, 0};
    // Only the part of Rect inside this frame is visited, so a huge or hostile rectangle costs
    // no more than the frame itself.
    const int32_t top = std::max(Rect.Top, 0);
    const int32_t bottom = std::min(Rect.Bottom, m_height);
    const int32_t left = std::max(Rect.Left, 0);
    const int32_t right = std::min(Rect.Right, m_width);
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
            // Source positions are worked out in 64 bits, as Rect may reach far outside the frame
            // and a 32-bit difference could overflow. They count from the edge of Rect, not from
            // the clipped area, so clipping does not shift the picture.
            int64_t sy = int64_t(y) - Rect.Top;
            int64_t sx = int64_t(x) - Rect.Left;
            if (Orientation == 1)
                sx = int64_t(Rect.Right) - 1 - x;
            else if (Orientation == 2)
                sy = int64_t(Rect.Bottom) - 1 - y;
            const bool inside = sy >= 0 && sy < Source.m_height && sx >= 0 && sx < Source.m_width;
            // Where Rect is larger than Source, combine still runs and gets black. A plain draw
            // thus blackens that area, and each mode applies its own rule to black there.
            combine(PixelPtr(y, x), inside ? Source.PixelPtr(int32_t(sy), int32_t(sx)) : black);
        }
    }
}

void TFrameData::Draw(const TFrameData& Source, const TRect& Rect, int Orientation)
{
    // A mirrored draw needs a Rect of exactly the source's size; otherwise nothing is drawn. The
    // other orientations accept any size, and DrawWithMode makes no such check.
    if (Orientation == 1 && (Source.m_width != Rect.Width() || Source.m_height != Rect.Height()))
        return;
    // Drawing a frame onto itself would read pixels that this same draw has already overwritten,
    // so it reads from a copy. The second call gets a different object and cannot recurse again.
    if (&Source == this) {
        const TFrameData copy = Source;
        Draw(copy, Rect, Orientation);
        return;
    }
    DrawPixels(Source, Rect, Orientation, [](uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 3); });
}

void TFrameData::DrawWithMode(const TFrameData& Source, const TRect& Rect, TColor Key, int Mode, int Orientation)
{
    if (&Source == this) {
        const TFrameData copy = Source;
        DrawWithMode(copy, Rect, Key, Mode, Orientation);
        return;
    }
    // The key is laid out as B,G,R like the pixels, so that mode 4 can compare the bytes directly.
    // A red key of 0x0000FF becomes 0, 0, 255.
    const uint8_t key[3] = {uint8_t((Key >> 16) & 0xFF), uint8_t((Key >> 8) & 0xFF), uint8_t(Key & 0xFF)};
    switch (Mode) {
    case 1:
        // Keeps the brighter value per channel, so black source pixels, including the area outside
        // Source, leave the target unchanged.
        DrawPixels(Source, Rect, Orientation, [](uint8_t* d, const uint8_t* s) {
            for (int i = 0; i < 3; ++i)
                d[i] = std::max(d[i], s[i]);
        });
        break;
    case 2:
        // Keeps the darker value per channel, so a white source pixel leaves the target unchanged
        // and the area outside Source turns black.
        DrawPixels(Source, Rect, Orientation, [](uint8_t* d, const uint8_t* s) {
            for (int i = 0; i < 3; ++i)
                d[i] = std::min(d[i], s[i]);
        });
        break;
    case 3:
        // Uses Source as a mask: where it is fully black the target turns black, and any other
        // colour leaves the target as it is.
        DrawPixels(Source, Rect, Orientation, [](uint8_t* d, const uint8_t* s) {
            if (s[0] == 0 && s[1] == 0 && s[2] == 0)
                d[0] = d[1] = d[2] = 0;
        });
        break;
    case 4:
        // Only an exact match in all three channels counts as transparent. The area outside Source
        // is painted black unless the key itself is black.
        DrawPixels(Source, Rect, Orientation, [&key](uint8_t* d, const uint8_t* s) {
            if (std::memcmp(s, key, 3) != 0)
                std::memcpy(d, s, 3);
        });
        break;
    default:
        DrawPixels(Source, Rect, Orientation, [](uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 3); });
        break;
    }
}

std::unique_ptr<TFrameData> CloneFrameData(const TFrameData* Source)
{
    if (!Source)
        return nullptr;
    auto frame = std::make_unique<TFrameData>();
    frame->Assign(*Source);
    return frame;
}

// The first three bytes of a bitmap pixel have the same order as a frame pixel and are copied as
// they are. The fourth byte is not written, so it keeps whatever the bitmap held, whereas
// CopyToBitmap32 sets it through Color32.
void FrameDataToBitmap32(TBitmap32& Bitmap, const TFrameData& Frame)
{
    if (Bitmap.Width() != Frame.Width() || Bitmap.Height() != Frame.Height())
        Bitmap.SetSize(Frame.Width(), Frame.Height());
    for (int32_t y = 0; y < Frame.Height(); ++y) {
        uint8_t* dst = reinterpret_cast<uint8_t*>(Bitmap.ScanLine(y));
        const uint8_t* src = Frame.PixelPtr(y, 0);
        for (int32_t x = 0; x < Frame.Width(); ++x, dst += 4, src += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
}

void Bitmap32ToFrameData(const TBitmap32& Bitmap, TFrameData& Frame)
{
    // Resizing only on a difference is enough, as the loops below overwrite every pixel of the
    // frame. The fourth byte of each bitmap pixel is dropped.
    if (Bitmap.Width() != Frame.Width() || Bitmap.Height() != Frame.Height())
        Frame.SetSize(Bitmap.Width(), Bitmap.Height());
    for (int32_t y = 0; y < Frame.Height(); ++y) {
        const uint8_t* src = reinterpret_cast<const uint8_t*>(Bitmap.ScanLine(y));
        uint8_t* dst = Frame.PixelPtr(y, 0);
        for (int32_t x = 0; x < Frame.Width(); ++x, dst += 3, src += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
}

// ---- TSection ----

TSection::TSection() : TSection(true) {}

// The work frame is created here and never left null, since GetWorkFrame dereferences it without a
// check. Its starting size of 1 x 1 is corrected on first use.
TSection::TSection(bool OwnsObjects)
    : TKpObjectList<TFrameData>(OwnsObjects), m_workFrame(std::make_unique<TFrameData>(1, 1))
{
}

// The fields are read one at a time because they are packed in the stream: 1 + 2 + 4 + 4 + 1 = 12
// bytes. The order must match WriteHeader and the offsets used in LoadFromStream.
void TSection::ReadHeader(TStream& Stream)
{
    Stream.ReadBuffer(&Option1, 1);
    Stream.ReadBuffer(&Option2, 2);
    Stream.ReadBuffer(&Width, 4);
    Stream.ReadBuffer(&Height, 4);
    Stream.ReadBuffer(&Option3, 1);
}

void TSection::WriteHeader(TStream& Stream)
{
    Stream.WriteBuffer(&Option1, 1);
    Stream.WriteBuffer(&Option2, 2);
    Stream.WriteBuffer(&Width, 4);
    Stream.WriteBuffer(&Height, 4);
    Stream.WriteBuffer(&Option3, 1);
}

// The section keeps ownership of the returned frame. For a null entry it is the shared work frame,
// so anything drawn into it would show up in every other null entry too.
TFrameData* TSection::GetFrame(int32_t Index)
{
    // An entry without a frame of its own (empty frames read from a file, or SetCount) is a
    // black frame of the section's size, as SaveToStream writes it.
    TFrameData* frame = Get(Index);
    return frame ? frame : GetWorkFrame();
}

void TSection::MoveFrame(int32_t FromIndex, int32_t ToIndex)
{
    Move(FromIndex, ToIndex);
}

int32_t TSection::AddFrame(TFrameData* Frame)
{
    return Add(Frame);
}

void TSection::Assign(TSection& Source)
{
    if (&Source == this)
        return;
    Clear();
    Width = Source.Width;
    Height = Source.Height;
    Option1 = Source.Option1;
    Option2 = Source.Option2;
    // The result holds a separate copy of each frame. Null entries of Source become real black
    // frames, because GetFrame never passes on the null.
    Option3 = Source.Option3;
    // Through GetFrame, so a section that renders on demand is rendered once here.
    for (int32_t i = 0; i < Source.Count(); ++i)
        AddFrame(CloneFrameData(Source.GetFrame(i)).release());
}

std::unique_ptr<TSection> TSection::Clone()
{
    auto section = std::make_unique<TSection>();
    section->Assign(*this);
    return section;
}

std::unique_ptr<TSection> TSection::CloneEmpty()
{
    auto section = std::make_unique<TSection>();
    section->Width = Width;
    section->Height = Height;
    section->Option1 = Option1;
    section->Option2 = Option2;
    section->Option3 = Option3;
    return section;
}

void TSection::InsertFrame(int32_t Index, TFrameData* Frame)
{
    Insert(Index, Frame);
}

// In a list of three, index 0 inserts at position 1, while index 2 is already the last and
// appends.
void TSection::InsertAfter(int32_t Index, TFrameData* Frame)
{
    // -1 (no frame chosen) puts the frame first; other indexes outside the list append.
    if (Count() > 0 && Index >= -1 && Index < Count() - 1)
        Insert(Index + 1, Frame);
    else
        Add(Frame);
}

// Appends the stored frames to those already in the section; nothing is cleared first. The stream
// holds a version, the header size, the header, the frame count and then the pixels.
void TSection::LoadFromStream(TStream& Stream)
{
    int32_t version = 0;
    int32_t headerSize = 0;
    Stream.ReadBuffer(&version, 4);
    Stream.ReadBuffer(&headerSize, 4);

    // The header is read into local copies that start from the present values, so fields missing
    // from a short header keep them and a rejected header changes nothing.
    uint8_t option1 = Option1;
    uint16_t option2 = Option2;
    int32_t width = Width;
    int32_t height = Height;
    uint8_t option3 = Option3;
    if (headerSize > 0) {
        // Checked before the buffer is made, so a false size cannot cause a large allocation. A
        // header longer than 12 bytes is read in full and its extra bytes ignored, which leaves
        // the stream at the frame count.
        if (headerSize > Stream.Remaining())
            throw EReadError(QStringLiteral("Section header of %1 bytes exceeds the stream").arg(headerSize));
        std::vector<uint8_t> header(static_cast<size_t>(headerSize));
        Stream.ReadBuffer(header.data(), headerSize);
        // A shorter header leaves the fields it does not cover unchanged.
        const uint8_t* p = header.data();
        if (headerSize >= 1)
            option1 = p[0];
        if (headerSize >= 3)
            std::memcpy(&option2, p + 1, 2);
        if (headerSize >= 7)
            std::memcpy(&width, p + 3, 4);
        if (headerSize >= 11)
            std::memcpy(&height, p + 7, 4);
        if (headerSize >= 12)
            option3 = p[11];
    }
    int32_t count = 0;
    Stream.ReadBuffer(&count, 4);

    // The product needs 64 bits: 70000 x 70000 is 4.9 billion and would wrap in 32. The signs are
    // tested separately because two negative sizes give a positive product.
    const int64_t pixels = int64_t(width) * int64_t(height);
    if (width < 0 || height < 0 || pixels > MaxFramePixels)
        throw EReadError(QStringLiteral("Section frame size %1 x %2 is not valid").arg(width).arg(height));
    const int64_t frameBytes = pixels * 3;
    if (frameBytes == 0 && count > MaxEmptyFrames)
        throw EReadError(QStringLiteral("Section frame count %1 is not valid").arg(count));

    // The size has passed its checks by now, so the fields can take the new values together.
    Version = version;
    Option1 = option1;
    Option2 = option2;
    Width = width;
    Height = height;
    Option3 = option3;

    // Frames without pixels hold no bytes in the file: they stay entries without a frame object
    // (GetFrame answers them with the empty work frame), so a count claimed by a few bytes costs
    // one list of pointers, not a million frames built and freed one by one.
    if (frameBytes == 0) {
        if (count > 0) {
            if (int64_t(Count()) + count > std::numeric_limits<int32_t>::max())
                throw EReadError(QStringLiteral("Section frame count %1 is not valid").arg(count));
            SetCount(Count() + count);
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        // A frame is made only when the stream holds all of its bytes: a short stream keeps the
        // whole frames before its end, and neither a hostile count nor a frame size claimed by a
        // few bytes (up to 192 MiB) costs more memory than the file itself holds.
        if (Stream.Remaining() < frameBytes)
            break;
        auto frame = std::make_unique<TFrameData>(height, width);
        const int64_t got = Stream.Read(frame->Bits(), frameBytes);
        // If the read comes up short after all, the partial frame is freed by its unique_ptr and
        // not added.
        if (got < frameBytes)
            break;
        uint8_t* b = frame->Bits();
        for (int64_t k = 0; k + 2 < frameBytes; k += 3) {
            const uint8_t r = b[k];
            // Swaps red and blue while doubling each byte, the reverse of SaveToStream. A stored
            // 100 becomes 200, and the largest stored value 127 becomes 254, not 255. The mask
            // drops the top bit, so doubling cannot overflow the byte.
            b[k] = uint8_t((b[k + 2] & 0x7F) << 1);
            b[k + 1] = uint8_t((b[k + 1] & 0x7F) << 1);
            b[k + 2] = uint8_t((r & 0x7F) << 1);
        }
        AddFrame(frame.release());
    }
}

void TSection::SaveToStream(TStream& Stream)
{
    const int32_t headerSize = HeaderSize;
    Stream.WriteBuffer(&Version, 4);
    Stream.WriteBuffer(&headerSize, 4);
    WriteHeader(Stream);
    const int32_t count = Count();
    Stream.WriteBuffer(&count, 4);

    // Every frame is written at the header's size, so the file always reads back: a frame of
    // another size is cropped or padded with black, a missing one is black.
    const int32_t width = std::max(Width, 0);
    const int32_t height = std::max(Height, 0);
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // No frames, no frame buffer: a header may claim a frame size of up to 192 MiB.
    std::vector<uint8_t> buffer(count > 0 ? rowBytes * static_cast<size_t>(height) : 0);
    // Frames without pixels write no bytes; nothing to visit them for.
    for (int32_t i = 0; i < count && !buffer.empty(); ++i) {
        // The buffer is reused for each frame, so without this a smaller frame would be padded
        // with pixels of the one before it.
        std::fill(buffer.begin(), buffer.end(), 0);
        if (const TFrameData* frame = GetFrame(i)) {
            const int32_t w = std::min(width, frame->Width());
            const int32_t h = std::min(height, frame->Height());
            for (int32_t y = 0; y < h && w > 0; ++y)
                std::memcpy(buffer.data() + y * rowBytes, frame->PixelPtr(y, 0), static_cast<size_t>(w) * 3);
        }
        // B,G,R in memory become R,G,B in the file, each byte halved.
        uint8_t* b = buffer.data();
        for (size_t k = 0; k + 2 < buffer.size(); k += 3) {
            // Blue is saved first because its byte is overwritten with red on the next line.
            const uint8_t blue = b[k];
            b[k] = b[k + 2] >> 1;
            b[k + 1] = b[k + 1] >> 1;
            b[k + 2] = blue >> 1;
        }
        Stream.WriteBuffer(buffer.data(), static_cast<int64_t>(buffer.size()));
    }
}

// Builds a list of N passes over the same frames, each pass backwards if Reverse is set; three
// frames with N = 2 give six entries. The view does not own the frames, so this section must keep
// them alive while the view is in use. N of 0 or less gives an empty view.
std::unique_ptr<TSection> TSection::RepeatFrames(int32_t N, bool Reverse)
{
    std::unique_ptr<TSection> view(new TSection(false));
    const std::vector<TFrameData*>& frames = GetList();
    for (int32_t pass = 0; pass < N; ++pass) {
        if (Reverse)
            for (auto it = frames.rbegin(); it != frames.rend(); ++it)
                view->Add(*it);
        else
            for (TFrameData* f : frames)
                view->Add(f);
    }
    return view;
}

// Clears the frame only when its size changes, because SetSize keeps old bytes. It is one object
// for the whole section: a later call after a change of Width or Height resizes the frame behind a
// pointer handed out earlier.
TFrameData* TSection::GetWorkFrame()
{
    const int32_t w = std::max(Width, 0);
    const int32_t h = std::max(Height, 0);
    if (m_workFrame->Width() != w || m_workFrame->Height() != h) {
        m_workFrame->SetSize(w, h);
        m_workFrame->Clear();
    }
    return m_workFrame.get();
}

// Null counts as empty. A section of null entries does not, because only the number of entries is
// tested.
bool SectionIsEmpty(const TSection* Section)
{
    return Section == nullptr || Section->Count() == 0;
}
