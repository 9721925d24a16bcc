/*
 * Declares the contracts and plain settings records through which programs, windows and content
 * items deal with one another. A node travels as an ILEDDrawPtr, and code that needs another side
 * of it crosses over with Supports. Settings travel by value: a getter returns a copy of the
 * record, and edits to that copy take effect only when it is handed back through the setter.
 * Changes below a window are reported upwards by calling Update on it.
 */
#pragma once
// Interfaces of the content tree. Nodes are shared objects reached through these abstract classes;
// parents hold std::shared_ptr to their children, children hold std::weak_ptr to their parents,
// so a child never keeps its parent alive and never reaches a freed one.
#include <QString>
#include <cstdint>
#include <memory>

#include "StreamUtils.h"

class TBitmap32;
class TStream;
class ILEDDraw;
class ILEDDrawList;
class ILEDWindow;
class TInterfacedObjectEx;

using ILEDDrawPtr = std::shared_ptr<ILEDDraw>;
using ILEDDrawListPtr = std::shared_ptr<ILEDDrawList>;
using ILEDWindowPtr = std::shared_ptr<ILEDWindow>;

// Gives the object behind any interface of a node.
class IObjectAccess {
public:
    virtual ~IObjectAccess() = default;
    // The pointer carries no ownership, so the caller must keep a shared_ptr to the node for as
    // long as it uses the result.
    virtual TInterfacedObjectEx* GetObject() = 0;
};

// Base of every node and list. Create nodes with std::make_shared.
class TInterfacedObjectEx : public IObjectAccess, public std::enable_shared_from_this<TInterfacedObjectEx> {
public:
    TInterfacedObjectEx() = default;
    // A node is known by its address: lists and owner links refer to the object itself, so a copy
    // would be a separate node that no parent holds.
    TInterfacedObjectEx(const TInterfacedObjectEx&) = delete;
    TInterfacedObjectEx& operator=(const TInterfacedObjectEx&) = delete;
    TInterfacedObjectEx* GetObject() override { return this; }
};

// Objects that save to and load from a stream (the node's entry of the program file).
class IStreamPersist {
public:
    virtual ~IStreamPersist() = default;
    // TCustomDisplay starts reading behind the type tag that its SaveToStream writes, so the
    // caller must have consumed the tag before calling this.
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
};

class ILEDDraw {
public:
    virtual ~ILEDDraw() = default;
    virtual void GoToFrame(TBitmap32& target, int32_t frame) = 0;
    // Counted in the same units as the frame argument of GoToFrame; items without a timeline of
    // their own return 0.
    virtual int32_t GetLength() = 0;
    virtual uint8_t GetLevel() = 0;
    virtual QString GetName() = 0;
    virtual void SetState(int32_t value) = 0;
    virtual void SetActive(bool value) = 0;
    virtual void SetMarked(bool value) = 0;
    virtual bool GetSelected() = 0;
    virtual void SetSelected(bool value) = 0;
    // Derives the automatic name again. Text and camera items replace their name with the current
    // language's default, whatever it was before.
    virtual void RenumberNames() = 0;
};

class ILEDDrawList {
public:
    virtual ~ILEDDrawList() = default;
    virtual ILEDDrawPtr Get(int32_t index) = 0;  // null at or beyond the count
    virtual int32_t GetCapacity() = 0;
    virtual int32_t GetCount() = 0;
    virtual void Put(int32_t index, ILEDDrawPtr item) = 0;
    virtual void SetCapacity(int32_t value) = 0;
    virtual void SetCount(int32_t value) = 0;
    virtual void Clear() = 0;
    virtual void Delete(int32_t index) = 0;
    virtual void Exchange(int32_t index1, int32_t index2) = 0;
    virtual ILEDDrawPtr First() = 0;
    virtual int32_t IndexOf(const ILEDDrawPtr& item) = 0;
    virtual int32_t Add(ILEDDrawPtr item) = 0;
    virtual void Insert(int32_t index, ILEDDrawPtr item) = 0;
    virtual ILEDDrawPtr Last() = 0;
    virtual int32_t Remove(const ILEDDrawPtr& item) = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

struct TLEDItemRec {
    QString Name = QStringLiteral("节目");
    int32_t Spare1 = 0;
    int32_t Spare2 = 0;
    bool SpareFlags[4] = {false, false, false, false};
    bool PlayOnDate = false;
    double StartTime = 0;
    double PlayDate = 0;
    // QDate::dayOfWeek() runs from 1 for Monday to 7 for Sunday, so subtract 1 to index here:
    // Wednesday, 3, is Weekdays[2].
    bool Weekdays[7] = {false, false, false, false, false, false, false};  // Monday first
    bool PlayOnWeekdays = false;
    QString SpareText;
    bool Selected = false;
    int32_t Brightness = 100;
    int32_t Speed = 20;
    bool SinglePlay = false;
    bool Loop = false;
    // Compares member by member, so a field added later takes part by itself. The two doubles are
    // compared exactly, without tolerance.
    bool operator==(const TLEDItemRec&) const = default;
};

struct TWindowRec {
    TRect Rect{0, 0, 200, 200};
    QString Name = QStringLiteral("多媒体窗口");
    uint8_t Transparency = 255;
    bool SpareFlag = false;
    QString BackgroundPicture;
    int32_t BackgroundMode = 0;
    uint32_t BackgroundColor = 0;
    int32_t BorderMode = 1;
    uint32_t BorderColor = 0xFFFF0000;
    int32_t PlayOption = 0;
    int32_t PlayValue = 0;
    bool LockPosition = false;
    bool IsEmpty = true;
    bool Selected = false;
    bool operator==(const TWindowRec&) const = default;
};

class ILEDItem {
public:
    virtual ~ILEDItem() = default;
    virtual ILEDDrawListPtr GetWindows() = 0;
    virtual void Reserved(int32_t value) = 0;
    virtual void AddWindow(ILEDDrawPtr window) = 0;
    virtual void RemoveWindow(const ILEDDrawPtr& window) = 0;
    virtual TLEDItemRec GetItemRec() = 0;
    virtual void SetItemRec(const TLEDItemRec& rec) = 0;
    virtual ILEDDrawPtr NewWindow() = 0;
    virtual void Update() = 0;
};

// A class that implements both this and ILEDWindow needs just one GetWindowRec, since the
// signatures match and one override serves both.
class ILEDWindowRec {
public:
    virtual ~ILEDWindowRec() = default;
    virtual TWindowRec GetWindowRec() = 0;
    virtual void StoreWindowRec(const TWindowRec& rec) = 0;
};

class ILEDWindow {
public:
    virtual ~ILEDWindow() = default;
    virtual ILEDDrawListPtr GetContents() = 0;
    virtual void SetOwnerItem(const ILEDDrawPtr& item) = 0;
    virtual void AddContent(ILEDDrawPtr item) = 0;
    virtual void RemoveContent(const ILEDDrawPtr& item) = 0;
    virtual TWindowRec GetWindowRec() = 0;
    virtual void SetWindowRec(const TWindowRec& rec) = 0;
    // Content items call this after a change, and a picture item also while it is being attached,
    // so it can run before the caller of SetOwnerWindow has finished.
    virtual void Update() = 0;
};

// TCustomDisplay sets the kind in its constructor, from 1 to 6 according to the class.
class IDisplayKind {
public:
    virtual ~IDisplayKind() = default;
    virtual uint8_t GetKind() = 0;
};

class ICustomDisplay {
public:
    virtual ~ICustomDisplay() = default;
    virtual void SetOwnerWindow(const ILEDWindowPtr& window) = 0;
    // Whether the item can play (a file that exists, a text that is not empty ...).
    virtual bool IsValid() = 0;
};

// Settings of a video item (kinds 1 and 5).
struct TDisplayMovieRec {
    QString Name;
    QString FileName;
    int32_t Reserved1 = 0;
    float Reserved2 = 0;
    int32_t Reserved3 = 0;
    int32_t Reserved4 = 0;
    int32_t Reserved5 = 0;
    // Four distances from the edges of the item's rectangle, not a position. Positive values move
    // an edge inwards; negative ones push it outside, where the overhang is clipped away.
    TRect CropInsets;
    int32_t StartTime = 0;
    int32_t EndTime = 0;
    int32_t PlayCount = 0;
    int32_t Reserved6 = 0;
    uint8_t ReservedFlag = 0;
    // Only kind 5 stores this field, FileLength and FrameRate; loading a kind-1 item leaves all
    // three as they were.
    uint8_t Selected = 0;
    int32_t FileLength = 0;
    int32_t FrameRate = 0;
    bool operator==(const TDisplayMovieRec&) const = default;
};

struct TDisplaySWFRec {
    QString Name;
    QString FileName;
    int32_t Reserved1 = 0;
    uint8_t Selected = 0;
    bool operator==(const TDisplaySWFRec&) const = default;
};

struct TDisplayBmpRec {
    QString Name;
    QString FileName;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t FitMode = 0;
    // 0 switches the phase off, a negative value picks an effect at random when the phase starts,
    // and a positive one names the effect. ExitEffect follows the same rule.
    int32_t EnterEffect = -1;
    int32_t EnterBeats = 100;
    int32_t HoldEffect = 0;
    // One beat is one frame index. At 0 or below there is no hold phase.
    int32_t HoldBeats = 0;
    int32_t ExitEffect = -1;
    int32_t ExitBeats = 100;
    uint8_t Invert = 0;
    int32_t Speed = 25;
    bool operator==(const TDisplayBmpRec&) const = default;
};

// One media file of a program.
struct TFileInfo {
    uint8_t Kind = 0;  // 1 libVLC video, 2 Flash movie, 3 picture
    QString Path;
};

// Shared by kinds 1 and 5, so GetKind is needed to tell which player an item belongs to.
class IMovieDisplay {
public:
    virtual ~IMovieDisplay() = default;
    virtual uint8_t GetKind() = 0;
    virtual TDisplayMovieRec GetDisplayRec() = 0;
    virtual void SetDisplayRec(const TDisplayMovieRec& rec) = 0;
};

class ISWFDisplay {
public:
    virtual ~ISWFDisplay() = default;
    virtual uint8_t GetKind() = 0;
    virtual TDisplaySWFRec GetDisplayRec() = 0;
    virtual void SetDisplayRec(const TDisplaySWFRec& rec) = 0;
};

class IBitmapDisplay {
public:
    virtual ~IBitmapDisplay() = default;
    virtual uint8_t GetKind() = 0;
    virtual TDisplayBmpRec GetDisplayRec() = 0;
    virtual void SetDisplayRec(const TDisplayBmpRec& rec) = 0;
};

// The interface of a node, or null when it does not implement it.
template <typename I>
std::shared_ptr<I> Supports(const std::shared_ptr<ILEDDraw>& node)
{
    // Casts across to a sibling base of the same object and shares its ownership. A null node
    // gives null, and so does a text item asked for IBitmapDisplay.
    return std::dynamic_pointer_cast<I>(node);
}
