#pragma once
// The content tree's shared pieces: kind tags, the child list, programs and windows, and the small
// routines other units share (tag level, PNG loading, aspect fitting, time-of-day comparison).
#include <QString>
#include <memory>
#include <vector>

#include "Bitmap32.h"
#include "LEDControlIntf.h"
#include "StreamUtils.h"

// 4-byte kind tag of a node, one byte per tree level (byte 3 screen ... byte 0 content kind).
class TLEDDrawType {
public:
    void SetViewKind(uint8_t value) { Set(3, value); }
    void SetItemKind(uint8_t value) { Set(2, value); }
    void SetWindowKind(uint8_t value) { Set(1, value); }
    void SetDisplayKind(uint8_t value) { Set(0, value); }
    uint8_t GetDisplayKind() const { return m_bytes[0]; }
    uint8_t GetLevel() const;
    uint32_t Value() const;
    void ReadFromStream(TStream& stream);
    void WriteToStream(TStream& stream) const;

private:
    void Set(int index, uint8_t value);
    uint8_t m_bytes[4] = {0, 0, 0, 0};
};

// The four levels of the content tree as GetLevel numbers them: the screen, its programs, their
// windows, and the content items in a window.
enum class TLEDLevel : uint8_t { None = 0, View = 1, Item = 2, Window = 3, Display = 4 };

// The level of a node; None for null.
TLEDLevel NodeLevel(const ILEDDrawPtr& node);

constexpr uint32_t kViewTag = 0x01000000;
constexpr uint32_t kItemTag = 0x00010000;
constexpr uint32_t kWindowTag = 0x00000100;

uint8_t DrawTypeLevel(uint32_t tag);
// Bounds holds left, top, width, height.
TRect BoundsToRect(const int32_t bounds[4]);
bool TimeOfDayLater(double a, double b);
TRect AspectFitRect(const TRect& area, int32_t width, int32_t height);
// Decodes a PNG into the bitmap with its transparency. Throws EFOpenError when the file cannot be
// opened and Exception when the data is not a valid PNG. hasAlpha is left alone for pictures whose
// transparency is neither a single colour nor an alpha channel.
void PngStreamToBitmap32(TBitmap32& bitmap, TStream& stream, bool& hasAlpha);
void PngFileToBitmap32(TBitmap32& bitmap, const QString& fileName, bool& hasAlpha);

// The node behind an interface pointer.
template <typename T, typename I>
T* NodeObject(const std::shared_ptr<I>& p)
{
    return p ? dynamic_cast<T*>(p.get()) : nullptr;
}

class TLEDDrawList : public TInterfacedObjectEx, public ILEDDrawList {
public:
    ~TLEDDrawList() override { Clear(); }

    ILEDDrawPtr Get(int32_t index) override;
    int32_t GetCapacity() override { return static_cast<int32_t>(m_items.capacity()); }
    int32_t GetCount() override { return static_cast<int32_t>(m_items.size()); }
    void Put(int32_t index, ILEDDrawPtr item) override;
    void SetCapacity(int32_t value) override;
    void SetCount(int32_t value) override;
    void Clear() override;
    void Delete(int32_t index) override;
    void Exchange(int32_t index1, int32_t index2) override;
    ILEDDrawPtr First() override;
    int32_t IndexOf(const ILEDDrawPtr& item) override;
    int32_t Add(ILEDDrawPtr item) override;
    void Insert(int32_t index, ILEDDrawPtr item) override;
    ILEDDrawPtr Last() override;
    int32_t Remove(const ILEDDrawPtr& item) override;
    void Lock() override {}
    void Unlock() override {}

    // The objects behind all nodes, in list order (not owned by the result).
    std::vector<TInterfacedObjectEx*> ToObjectList();
    const std::vector<ILEDDrawPtr>& Items() const { return m_items; }

private:
    void CheckIndex(int32_t index, int32_t limit) const;
    std::vector<ILEDDrawPtr> m_items;
};

// Creates the content item of a kind (1..8); null for any other kind.
ILEDDrawPtr CreateDisplayByKind(uint8_t kind);

class TLEDItem : public TInterfacedObjectEx, public ILEDItem, public IStreamPersist, public ILEDDraw {
public:
    TLEDItem();
    ~TLEDItem() override;

    // ILEDItem
    ILEDDrawListPtr GetWindows() override { return m_windows; }
    void Reserved(int32_t) override {}
    void AddWindow(ILEDDrawPtr window) override;
    void RemoveWindow(const ILEDDrawPtr& window) override;
    TLEDItemRec GetItemRec() override { return m_rec; }
    void SetItemRec(const TLEDItemRec& rec) override { m_rec = rec; }
    ILEDDrawPtr NewWindow() override;
    void Update() override;

    // IStreamPersist
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

    // ILEDDraw
    void GoToFrame(TBitmap32& target, int32_t frame) override;
    int32_t GetLength() override { return m_length; }
    uint8_t GetLevel() override { return m_drawType.GetLevel(); }
    QString GetName() override { return m_rec.Name; }
    void SetState(int32_t value) override;
    void SetActive(bool value) override;
    void SetMarked(bool value) override;
    bool GetSelected() override { return m_rec.Selected; }
    void SetSelected(bool value) override { m_rec.Selected = value; }
    void RenumberNames() override;

    void SetName(const QString& name) { m_rec.Name = name; }
    bool IsPlayDay(double day) const;
    bool HasValidContent();
    std::vector<int32_t> GetStepDurations();
    int32_t GetStepCount();
    ILEDDrawPtr CreateWindowByTag(uint32_t tag);
    const std::vector<int32_t>& WindowLengths() const { return m_windowLengths; }
    int32_t State() const { return m_state; }

    void WritePropertyBlock(TStream& stream);
    void ReadPropertyBlock(TStream& stream);

private:
    std::shared_ptr<TLEDDrawList> m_windows;
    TLEDDrawType m_drawType;
    int32_t m_length = 0;
    std::vector<int32_t> m_windowLengths;
    TLEDItemRec m_rec;
    int32_t m_windowCounter = 1;
    int32_t m_state = 0;
};

class TLEDWindow : public TInterfacedObjectEx,
                   public ILEDWindowRec,
                   public ILEDWindow,
                   public IStreamPersist,
                   public ILEDDraw {
public:
    TLEDWindow();
    ~TLEDWindow() override;

    // ILEDWindowRec / ILEDWindow
    TWindowRec GetWindowRec() override { return m_rec; }
    void StoreWindowRec(const TWindowRec& rec) override { m_rec = rec; }
    ILEDDrawListPtr GetContents() override { return m_contents; }
    void SetOwnerItem(const ILEDDrawPtr& item) override { m_owner = item; }
    void AddContent(ILEDDrawPtr item) override;
    void RemoveContent(const ILEDDrawPtr& item) override;
    void SetWindowRec(const TWindowRec& rec) override;
    void Update() override;

    // IStreamPersist
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

    // ILEDDraw
    void GoToFrame(TBitmap32&, int32_t) override {}
    int32_t GetLength() override { return m_length; }
    uint8_t GetLevel() override { return m_drawType.GetLevel(); }
    QString GetName() override { return m_rec.Name; }
    void SetState(int32_t) override {}
    void SetActive(bool) override {}
    void SetMarked(bool) override {}
    bool GetSelected() override { return m_rec.Selected; }
    void SetSelected(bool value) override { m_rec.Selected = value; }
    void RenumberNames() override;

    bool HasValidContent();
    std::vector<int32_t> GetContentDurations();
    int32_t GetContentCount() { return m_contents->GetCount(); }
    ILEDDrawPtr CreateContentByTag(uint32_t tag);
    ILEDDrawPtr OwnerItem() const { return m_owner.lock(); }
    const QString& StoredName() const { return m_storedName; }
    void SetStoredName(const QString& name) { m_storedName = name; }
    // The shown name only; the program renumbers its windows through it.
    void SetShownName(const QString& name) { m_rec.Name = name; }

    void WritePropertyBlock(TStream& stream);
    void ReadPropertyBlock(TStream& stream);

private:
    std::shared_ptr<TLEDDrawList> m_contents;
    TLEDDrawType m_drawType;
    int32_t m_length = 0;
    std::weak_ptr<ILEDDraw> m_owner;
    TWindowRec m_rec;
    QString m_storedName;
};
