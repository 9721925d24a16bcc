/*
 * Implements lamp nodes and the ordered list that shares them with other holders. A node has three
 * coordinate sets: X and Y are rounded to Column and Row, and these are scaled to ViewX and ViewY,
 * but a change reaches the next set only when the matching method is called. List entries must not
 * be null, since copying, bounds and saving dereference them. The stored form is a count followed
 * by one length-prefixed record per node.
 */
#include "LnfHelperUnit.h"

#include <algorithm>
#include <cstring>

#include "RecordIO.h"

using namespace glimora;

// Extra is not copied, so the clone starts with 1 there; the selection mark is.
TLnfDataPtr TLnfData::Clone() const
{
    auto n = std::make_shared<TLnfData>();
    n->Selected = Selected;
    n->Column = Column;
    n->Row = Row;
    n->X = X;
    n->Y = Y;
    n->ViewX = ViewX;
    n->ViewY = ViewY;
    n->PixelCode = PixelCode;
    return n;
}

void TLnfData::GetPoint(bool oneBased, QPoint& p) const
{
    int32_t add = oneBased ? 1 : 0;
    p = QPoint(Column + add, Row + add);
}

// X 27 with a step of 10 gives 2.7 and so Column 3. X and Y keep their unrounded values.
void TLnfData::SnapToGrid(float stepX, float stepY)
{
    Column = rec::RoundToInt32(static_cast<double>(X) / static_cast<double>(stepX));
    Row = rec::RoundToInt32(static_cast<double>(Y) / static_cast<double>(stepY));
}

void TLnfData::Offset(int32_t dx, int32_t dy)
{
    Column += dx;
    Row += dy;
}

// Works from Column and Row, so it has to be called again after Offset or SnapToGrid. Column 3 at
// scale 10 gives ViewX 30.
void TLnfData::SetViewScale(float scale)
{
    ViewX = static_cast<float>(Column) * scale;
    ViewY = static_cast<float>(Row) * scale;
}

void TLnfData::SaveToStream(TStream& stream) const
{
    // Four bytes of length, then the 28 bytes it announces. The field order must match the reads
    // in LoadFromStream, which skips whatever follows the fields it knows.
    uint8_t buf[4 + RecordSize];
    int32_t size = RecordSize;
    std::memcpy(buf, &size, 4);
    std::memcpy(buf + 4, &Column, 4);
    std::memcpy(buf + 8, &Row, 4);
    std::memcpy(buf + 12, &X, 4);
    std::memcpy(buf + 16, &Y, 4);
    std::memcpy(buf + 20, &ViewX, 4);
    std::memcpy(buf + 24, &ViewY, 4);
    std::memcpy(buf + 28, &PixelCode, 4);
    stream.WriteBuffer(buf, sizeof buf);
}

bool TLnfData::LoadFromStream(TStream& stream)
{
    int32_t size = 0;
    if (!rec::ReadValue(stream, size))
        return false;
    // An empty block is still a record: the node keeps its values and the list goes on to the next
    // one.
    if (size <= 0)
        return true;
    // The known fields come from the head of the block; the rest of it is consumed unread.
    uint8_t head[RecordSize] = {};
    int64_t want = std::min<int64_t>(size, RecordSize);
    int64_t got = 0;
    // Read may deliver less than asked for, so it is repeated until the head is full or the stream
    // ends.
    while (got < want) {
        int64_t n = stream.Read(head + got, want - got);
        if (n <= 0)
            break;
        got += n;
    }
    // Leaves the stream at the next record: of a 40-byte block, 28 bytes are read and 12 skipped.
    if (got == want && size > RecordSize)
        rec::SkipUpTo(stream, static_cast<int64_t>(size) - RecordSize);

    rec::TBlockReader r(head, static_cast<size_t>(got));
    r.Get(Column);
    r.Get(Row);
    struct {
        float a, b;
    } pair;
    if (r.Get(pair)) {
        X = pair.a;
        Y = pair.b;
    }
    // A block that ends here holds no view position, so one is derived at 10 units a cell, one
    // cell in: Column 2 gives ViewX 30.
    if (r.AtEnd()) {
        ViewX = static_cast<float>((static_cast<double>(Column) + 1.0) * 10.0);
        ViewY = static_cast<float>((static_cast<double>(Row) + 1.0) * 10.0);
    } else if (r.Get(pair)) {
        ViewX = pair.a;
        ViewY = pair.b;
    }
    // Reset first, so a block without this field leaves -1 and not the value from before the load.
    PixelCode = -1;
    r.Get(PixelCode);
    return true;
}

int32_t TLnfDataList::Add(TLnfDataPtr node)
{
    m_items.push_back(std::move(node));
    return Count() - 1;
}

void TLnfDataList::Insert(int32_t index, TLnfDataPtr node)
{
    if (index < 0 || index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    m_items.insert(m_items.begin() + index, std::move(node));
}

void TLnfDataList::CheckIndex(int32_t index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

const TLnfDataPtr& TLnfDataList::GetItem(int32_t index) const
{
    CheckIndex(index);
    return m_items[static_cast<size_t>(index)];
}

void TLnfDataList::SetItem(int32_t index, TLnfDataPtr node)
{
    CheckIndex(index);
    m_items[static_cast<size_t>(index)] = std::move(node);
}

void TLnfDataList::Delete(int32_t index)
{
    CheckIndex(index);
    m_items.erase(m_items.begin() + index);
}

TLnfDataPtr TLnfDataList::Extract(int32_t index)
{
    CheckIndex(index);
    TLnfDataPtr n = std::move(m_items[static_cast<size_t>(index)]);
    m_items.erase(m_items.begin() + index);
    return n;
}

// Compares addresses, not contents: a clone is not found, and of a node listed twice the first
// entry counts.
int32_t TLnfDataList::IndexOf(const TLnfData* node) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == node)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TLnfDataList::Remove(const TLnfData* node)
{
    int32_t i = IndexOf(node);
    if (i >= 0)
        m_items.erase(m_items.begin() + i);
    return i;
}

void TLnfDataList::Exchange(int32_t a, int32_t b)
{
    CheckIndex(a);
    CheckIndex(b);
    std::swap(m_items[static_cast<size_t>(a)], m_items[static_cast<size_t>(b)]);
}

// The target is the position in the finished list: moving 0 to 2 turns A, B, C into B, C, A. Equal
// indices return before the range checks.
void TLnfDataList::Move(int32_t from, int32_t to)
{
    if (from == to)
        return;
    CheckIndex(from);
    CheckIndex(to);
    TLnfDataPtr n = std::move(m_items[static_cast<size_t>(from)]);
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, std::move(n));
}

void TLnfDataList::SetCapacity(int32_t capacity)
{
    if (capacity > 0)
        m_items.reserve(static_cast<size_t>(capacity));
}

void TLnfDataList::AppendList(const TLnfDataList& src, bool cloneItems)
{
    if (&src == this) {
        // Appending a list to itself doubles it; copy the entries first so growth cannot move
        // them under the loop.
        std::vector<TLnfDataPtr> copy = m_items;
        for (auto& n : copy)
            m_items.push_back(cloneItems ? n->Clone() : n);
        return;
    }
    m_items.reserve(m_items.size() + src.m_items.size());
    for (const auto& n : src.m_items)
        m_items.push_back(cloneItems ? n->Clone() : n);
}

// A null source leaves the list as it is. Copying from itself replaces the entries by clones,
// which detaches them from other holders; clearing first would lose them.
void TLnfDataList::CopyFrom(const TLnfDataList* src)
{
    if (!src || src == this) {
        if (src == this)
            for (auto& n : m_items)
                n = n->Clone();
        return;
    }
    m_items.clear();
    AppendList(*src, true);
}

std::unique_ptr<TLnfDataList> TLnfDataList::Clone() const
{
    auto list = Create();
    list->AppendList(*this, true);
    return list;
}

// Right and bottom lie one past the last cell: nodes at columns 2 and 5 in row 3 give left 2, top
// 3, right 6, bottom 4.
void TLnfDataList::GetBounds(TRect& r) const
{
    r = TRect{};
    if (m_items.empty())
        return;
    int32_t minC = m_items[0]->Column, maxC = minC;
    int32_t minR = m_items[0]->Row, maxR = minR;
    for (const auto& n : m_items) {
        minC = std::min(minC, n->Column);
        maxC = std::max(maxC, n->Column);
        minR = std::min(minR, n->Row);
        maxR = std::max(maxR, n->Row);
    }
    r = TRect{minC, minR, maxC + 1, maxR + 1};
}

TRect TLnfDataList::CalcBoundsRect() const
{
    TRect r;
    GetBounds(r);
    return r;
}

// Moves the shared nodes themselves, so other lists holding them see the change.
void TLnfDataList::Offset(int32_t dx, int32_t dy)
{
    for (auto& n : m_items)
        n->Offset(dx, dy);
}

void TLnfDataList::Reverse()
{
    std::reverse(m_items.begin(), m_items.end());
}

void TLnfDataList::SetViewScale(float scale)
{
    for (auto& n : m_items)
        n->SetViewScale(scale);
}

void TLnfDataList::SaveToStream(TStream& stream) const
{
    rec::WriteValue(stream, Count());
    for (const auto& n : m_items)
        n->SaveToStream(stream);
}

void TLnfDataList::LoadFromStream(TStream& stream)
{
    int32_t count = 0;
    if (!rec::ReadValue(stream, count) || count <= 0)
        return;
    // A stored count is only a claim: nodes are taken while the stream still delivers records,
    // so a damaged count cannot make a billion empty nodes.
    std::vector<TLnfDataPtr> read;
    for (int32_t i = 0; i < count; ++i) {
        auto node = std::make_shared<TLnfData>();
        if (!node->LoadFromStream(stream))
            break;
        read.push_back(std::move(node));
    }
    // Nodes join the list only after reading has ended, so an exception from the stream leaves it
    // unchanged.
    m_items.reserve(m_items.size() + read.size());
    for (auto& n : read)
        m_items.push_back(std::move(n));
}
