#pragma once
// RGB frame buffers of 3 bytes a pixel and sections, ordered sequences of equally sized frames
// with their own small file format. Ports sample frames pixel by pixel; the pattern generator
// derives its own sections that render frames on demand.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Bitmap32.h"
#include "Exceptions.h"
#include "StreamUtils.h"

using TColor = uint32_t;  // Windows colour 0x00BBGGRR

enum TPixelRGBType : uint8_t { ptRGB = 0, ptRGBW = 1, ptRW = 2, ptRY = 3 };

// A colour value is 0xRRGGBB (a 32-bit ARGB pixel without alpha); TColor holds the same bytes
// with red and blue exchanged.
constexpr uint32_t ColorToValue(TColor c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
constexpr TColor ValueToColor(uint32_t v) { return ColorToValue(v); }

class TFrameData {
public:
    // Height first, unlike SetSize; negative sizes become 0, and a frame without pixels is 0 x 0.
    // The buffer starts zeroed.
    TFrameData(int32_t Height = 0, int32_t Width = 0);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    // Width first. Contents are unspecified until overwritten or cleared.
    void SetSize(int32_t Width, int32_t Height);

    void Assign(const TFrameData& Source);
    void Clear();
    TRect GetBounds() const { return {0, 0, m_width, m_height}; }

    // Outside the frame the setters do nothing and the getters read black.
    void SetPixel(int32_t Row, int32_t Col, TColor Color);
    void SetPixelValue(int32_t Row, int32_t Col, uint32_t Value);
    TColor GetColor(int32_t Row, int32_t Col) const;
    void GetPixelBytes(int32_t Row, int32_t Col, uint8_t Pixel[3]) const;

    void CopyFrom(const TFrameData& Source);
    TFrameData& FlipVertical();
    void FlipHorizontal();
    void CopyToBitmap32(TBitmap32& Bitmap, TPixelRGBType PixelType) const;
    // Orientation 0 as is, 1 mirrored left to right, 2 top to bottom, 3 as 0.
    void Draw(const TFrameData& Source, const TRect& Rect, int Orientation);
    // Mode 0 source, 1 lighter, 2 darker, 3 black source cuts out, 4 source unless it is Key.
    void DrawWithMode(const TFrameData& Source, const TRect& Rect, TColor Key, int Mode, int Orientation);

    // Pixels row by row from the top; each pixel is B, G, R.
    uint8_t* Bits() { return m_bits.data(); }
    const uint8_t* Bits() const { return m_bits.data(); }
    size_t ByteCount() const { return m_bits.size(); }
    uint8_t* PixelPtr(int32_t Row, int32_t Col) { return m_bits.data() + (static_cast<size_t>(Row) * m_width + Col) * 3; }
    const uint8_t* PixelPtr(int32_t Row, int32_t Col) const
    {
        return m_bits.data() + (static_cast<size_t>(Row) * m_width + Col) * 3;
    }
    bool Contains(int32_t Row, int32_t Col) const { return Row >= 0 && Row < m_height && Col >= 0 && Col < m_width; }

private:
    void DrawPixels(const TFrameData& Source, const TRect& Rect, int Orientation,
                    const std::function<void(uint8_t* dst, const uint8_t* src)>& combine);

    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<uint8_t> m_bits;
};

using TArrayofFrameData = std::vector<TFrameData*>;
using TArrayofPixelRGBType = std::vector<TPixelRGBType>;
using TColorArray = std::vector<TColor>;

// nullptr for nullptr.
std::unique_ptr<TFrameData> CloneFrameData(const TFrameData* Source);
void FrameDataToBitmap32(TBitmap32& Bitmap, const TFrameData& Frame);
void Bitmap32ToFrameData(const TBitmap32& Bitmap, TFrameData& Frame);

// An ordered list of objects. An owning list (the default) frees what it drops; a view list only
// refers to objects that someone else keeps alive.
template <class T>
class TKpObjectList {
public:
    explicit TKpObjectList(bool OwnsObjects = true) : m_owns(OwnsObjects) {}
    virtual ~TKpObjectList() { FreeItems(0); }
    TKpObjectList(const TKpObjectList&) = delete;
    TKpObjectList& operator=(const TKpObjectList&) = delete;

    bool OwnsObjects() const { return m_owns; }
    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }

    // The list takes Obj (when owning) even when Insert refuses the index.
    int32_t Add(T* Obj)
    {
        m_items.push_back(Obj);
        return Count() - 1;
    }
    T* Get(int32_t Index) const
    {
        CheckIndex(Index, Count() - 1);
        return m_items[static_cast<size_t>(Index)];
    }
    void Insert(int32_t Index, T* Obj)
    {
        if (Index < 0 || Index > Count()) {
            if (m_owns)
                delete Obj;
            CheckIndex(Index, Count());
        }
        m_items.insert(m_items.begin() + Index, Obj);
    }
    void Move(int32_t FromIndex, int32_t ToIndex)
    {
        if (FromIndex == ToIndex)
            return;
        CheckIndex(FromIndex, Count() - 1);
        CheckIndex(ToIndex, Count() - 1);
        T* item = m_items[static_cast<size_t>(FromIndex)];
        m_items.erase(m_items.begin() + FromIndex);
        m_items.insert(m_items.begin() + ToIndex, item);
    }
    // New entries are empty (nullptr); dropped ones are freed by an owning list.
    void SetCount(int32_t N)
    {
        if (N < 0)
            throw EListError(QStringLiteral("List count out of bounds (%1)").arg(N));
        FreeItems(static_cast<size_t>(N));
        m_items.resize(static_cast<size_t>(N), nullptr);
    }
    // Direct access for block copies.
    std::vector<T*>& GetList() { return m_items; }
    const std::vector<T*>& GetList() const { return m_items; }
    void Clear()
    {
        FreeItems(0);
        m_items.clear();
        if (OnChange)
            OnChange(this);
    }

    std::function<void(TKpObjectList* Sender)> OnChange;

protected:
    static void CheckIndex(int32_t Index, int32_t Last)
    {
        if (Index < 0 || Index > Last)
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    }

private:
    void FreeItems(size_t from)
    {
        if (!m_owns)
            return;
        for (size_t i = from; i < m_items.size(); ++i) {
            delete m_items[i];
            m_items[i] = nullptr;
        }
    }

    std::vector<T*> m_items;
    bool m_owns;
};

class TSection : public TKpObjectList<TFrameData> {
public:
    TSection();
    ~TSection() override = default;

    uint8_t Option1 = 1;
    uint16_t Option2 = 0;
    int32_t Version = 1;
    int32_t Width = 0;
    int32_t Height = 0;
    uint8_t Option3 = 0;

    static constexpr int32_t HeaderSize = 12;
    // Bounds for sizes read from a file, far above any installation's canvas.
    static constexpr int64_t MaxFramePixels = int64_t(1) << 26;
    static constexpr int32_t MaxEmptyFrames = 1 << 20;

    virtual void ReadHeader(TStream& Stream);
    virtual void WriteHeader(TStream& Stream);
    virtual TFrameData* GetFrame(int32_t Index);
    virtual void MoveFrame(int32_t FromIndex, int32_t ToIndex);
    // The section takes the frame.
    virtual int32_t AddFrame(TFrameData* Frame);
    virtual void Assign(TSection& Source);
    virtual std::unique_ptr<TSection> Clone();
    virtual std::unique_ptr<TSection> CloneEmpty();
    virtual void InsertFrame(int32_t Index, TFrameData* Frame);
    virtual void InsertAfter(int32_t Index, TFrameData* Frame);
    virtual void LoadFromStream(TStream& Stream);
    virtual void ReservedA(int32_t A, int32_t B) {}
    virtual void SaveToStream(TStream& Stream);
    virtual void ReservedB(int32_t Value) {}
    virtual int32_t ReservedC() { return 0; }
    // A view: its entries are this section's frames, N times over, and stay valid only while
    // this section keeps them. Freeing the view frees no frame.
    virtual std::unique_ptr<TSection> RepeatFrames(int32_t N, bool Reverse);
    virtual int32_t MapIndex(int32_t Index) { return Index; }
    virtual void ReservedD() {}

    TFrameData* GetWorkFrame();

protected:
    explicit TSection(bool OwnsObjects);

private:
    std::unique_ptr<TFrameData> m_workFrame;
};

using TSectionArray = std::vector<TSection*>;

bool SectionIsEmpty(const TSection* Section);
