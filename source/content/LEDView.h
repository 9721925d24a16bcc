#pragma once
// The screen: root node of the content tree, holding the programs, with its stored record.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "LEDControl.h"

struct TLEDViewRec {
    QString Name = QStringLiteral("显示屏");
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    QString BackgroundFile;
    int32_t BackgroundFit = 0;
    uint32_t BackgroundColor = 0;
    int32_t Reserved1 = 0;
    uint8_t Reserved2 = 0;
    uint8_t Reserved3 = 0;
    uint8_t Reserved4 = 0;
    uint8_t Empty = 1;  // not stored
    uint8_t Selected = 0;
    float CropLeft = 0;
    float CropTop = 0;
    float CropRight = 1;
    float CropBottom = 1;
    bool operator==(const TLEDViewRec&) const = default;
};

// True when the 32-bit length at the stream's position announces a block that the remaining bytes
// hold whole. The position is left where it was.
bool NextBlockComplete(TStream& stream);

class TLEDView : public TInterfacedObjectEx, public IStreamPersist, public ILEDDraw {
public:
    TLEDView();
    ~TLEDView() override;

    // The shell reads and writes the record as a whole.
    TLEDViewRec Rec;

    // Tree operations
    void AddItem(ILEDDrawPtr item);
    ILEDDrawPtr NewItem();
    void RemoveItem(const ILEDDrawPtr& item);
    void ClearItems();
    TLEDItem* GetItem(int32_t index);
    int32_t GetItemCount() { return m_items->GetCount(); }
    ILEDDrawListPtr GetItems() { return m_items; }
    void SetItemIndex(int32_t value);
    int32_t ItemIndex() const { return m_itemIndex; }
    int32_t ItemCounter() const { return m_itemCounter; }
    // The first program that is node, holds it as a window, or holds it in a window's contents.
    ILEDDrawPtr FindOwnerItem(const ILEDDrawPtr& node);
    int32_t IndexOfOwnerItem(const ILEDDrawPtr& node);

    // IStreamPersist: the screen's entry of the program file (the reader has taken the tag).
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

    // ILEDDraw
    void GoToFrame(TBitmap32&, int32_t) override {}
    int32_t GetLength() override { return 0; }
    uint8_t GetLevel() override { return 1; }
    QString GetName() override { return Rec.Name; }
    void SetState(int32_t value) override;
    void SetActive(bool value) override;
    void SetMarked(bool) override {}
    bool GetSelected() override { return Rec.Selected != 0; }
    void SetSelected(bool value) override { Rec.Selected = value ? 1 : 0; }
    void RenumberNames() override;

    void WritePropertyBlock(TStream& stream);
    void ReadPropertyBlock(TStream& stream);

private:
    TLEDDrawType m_drawType;
    int32_t m_itemCounter = 1;
    int32_t m_itemIndex = 0;
    std::shared_ptr<TLEDDrawList> m_items;
};
