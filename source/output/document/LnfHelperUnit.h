#pragma once
// Lamp nodes: one pixel of the installation on the layout's canvas, and the ordered node list
// whose order is the wiring order of a port's cable.
//
// Nodes are shared objects: the editor's selections, clipboard and undo lists hold the same
// nodes as the ports, so a list only ever drops its own reference. OwnsObjects is kept because
// the editor reads and toggles it, but no list frees a node another holder still uses.
#include <QPoint>
#include <cstdint>
#include <memory>
#include <vector>

#include "StreamUtils.h"

class TLnfData;
using TLnfDataPtr = std::shared_ptr<TLnfData>;

class TLnfData {
public:
    // Size of the node record's block as written.
    static constexpr int32_t RecordSize = 28;

    uint8_t Selected = 0;  // the editor's selection mark; not stored
    int32_t Column = 0;
    int32_t Row = 0;
    float X = 0.0f;
    float Y = 0.0f;
    float ViewX = 0.0f;
    float ViewY = 0.0f;
    int32_t PixelCode = -1;  // -1: the port's pixel code applies
    int32_t Extra = 1;       // the editor's spare integer; starts at 1, not stored

    static TLnfDataPtr Create() { return std::make_shared<TLnfData>(); }
    TLnfDataPtr Clone() const;

    bool IsAt(int32_t x, int32_t y) const { return Column == x && Row == y; }
    void GetPoint(bool oneBased, QPoint& p) const;
    void SnapToGrid(float stepX, float stepY);
    void Offset(int32_t dx, int32_t dy);
    void SetViewScale(float scale);

    void SaveToStream(TStream& stream) const;
    // False when not even the block size could be read (the stream had ended); the node then
    // keeps all its values.
    bool LoadFromStream(TStream& stream);
};

class TLnfDataList {
public:
    TLnfDataList() = default;
    explicit TLnfDataList(bool ownsObjects) : OwnsObjects(ownsObjects) {}
    virtual ~TLnfDataList() = default;
    TLnfDataList(const TLnfDataList&) = delete;
    TLnfDataList& operator=(const TLnfDataList&) = delete;

    static std::unique_ptr<TLnfDataList> Create() { return std::make_unique<TLnfDataList>(true); }
    static std::unique_ptr<TLnfDataList> CreateOwning(bool ownsObjects)
    {
        return std::make_unique<TLnfDataList>(ownsObjects);
    }

    bool OwnsObjects = true;

    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    int32_t Add(TLnfDataPtr node);
    void Insert(int32_t index, TLnfDataPtr node);
    // Index errors raise EListError.
    const TLnfDataPtr& GetItem(int32_t index) const;
    void SetItem(int32_t index, TLnfDataPtr node);
    void Delete(int32_t index);
    // Takes the node out and hands it back.
    TLnfDataPtr Extract(int32_t index);
    int32_t Remove(const TLnfData* node);
    int32_t IndexOf(const TLnfData* node) const;
    void Exchange(int32_t a, int32_t b);
    void Move(int32_t from, int32_t to);
    void Clear() { m_items.clear(); }
    void SetCapacity(int32_t capacity);
    int32_t Capacity() const { return static_cast<int32_t>(m_items.capacity()); }
    // Drops the nodes for which drop() is true; the others keep their order.
    template <typename Pred>
    void RemoveIf(Pred drop)
    {
        std::erase_if(m_items, [&](const TLnfDataPtr& n) { return drop(*n); });
    }

    void AppendList(const TLnfDataList& src, bool cloneItems);
    void CopyFrom(const TLnfDataList* src);
    std::unique_ptr<TLnfDataList> Clone() const;
    void GetBounds(TRect& r) const;
    TRect CalcBoundsRect() const;
    void Offset(int32_t dx, int32_t dy);
    void Reverse();
    void SetViewScale(float scale);

    void SaveToStream(TStream& stream) const;
    // Appends the nodes read; the list is not emptied first.
    void LoadFromStream(TStream& stream);

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    void CheckIndex(int32_t index) const;

    std::vector<TLnfDataPtr> m_items;
};
