#pragma once
// Controllers of the unit VrLEDChipUnit: the model codes, the controller classes with their
// records, and the dotted-address helpers shared by controllers and their users.
//
// Ownership: a document owns its controllers, a master owns its sub-controllers, a controller
// with own ports owns them through its TComs. Port lists handed out by GetComs never own.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "FrameDataUnit.h"
#include "RecordIO.h"
#include "VrLEDChipPorts.h"

class TMasterControl;
class TSDFenControl;

// Stored record kinds.
enum : uint8_t { ckPlain = 0, ckOwnPorts = 1, ckMaster = 3 };

struct TModelLayout {
    int32_t PortCount = 0;
    int32_t PixelsPerPort = 0;
};
// Ports of a model code; {0, 0} for masters, code 24 and unknown codes.
TModelLayout ModelLayout(uint8_t code);
bool IsMasterModel(uint8_t code);
// The short product text that starts a controller's display name; empty for unused codes.
QString ModelDesignation(uint8_t code);

class TLEDControl {
public:
    TLEDControl();
    virtual ~TLEDControl();
    TLEDControl(const TLEDControl&) = delete;
    TLEDControl& operator=(const TLEDControl&) = delete;

    uint8_t ModelCode = 0;
    uint16_t Version = 1;
    uint8_t Kind = ckPlain;
    std::function<void(TLEDControl*)> OnChange;  // a master's port list changed
    uint8_t Enabled = 1;                           // not stored
    uint8_t Expanded = 1;
    uint8_t Selected = 0;  // the editor's tree mark; not stored
    int32_t ColorOrder = 0;
    uint8_t Invert = 0;
    int32_t ChipIndex = 0;
    uint8_t HasPins = 0;
    TPinofArray Pins;
    int64_t ChipKey = 0;
    uint8_t ShowChipName = 0;
    uint8_t WhiteMode = 0;
    uint8_t CopyMode = 0;
    uint8_t Option = 0;
    uint8_t Gamma = 0;  // not stored
    QString DisplayName;
    QString Name;           // "C1", "C2" ...; a sub-controller's "1", "2" ...
    uint8_t LinkState = 0;  // 0 not probed, 1 answered, 2 no answer; not stored

    virtual void SetModel(uint8_t code);
    virtual void UpdateDisplayName();
    virtual void WriteBody(glimora::rec::TBlockWriter& body) const;
    virtual void SetExpanded(uint8_t value);
    virtual void WriteFrame(const TFrameData& frame, TStream& stream);
    virtual void WriteLayers(const TArrayofFrameData& frames, const TArrayofPixelRGBType& types, TStream& stream);
    virtual TCom* GetSelectedCom() const;
    virtual void ClearComSelection();
    virtual void FreeBuffers();
    virtual const TComList& GetComs() const;
    virtual void ReadBody(glimora::rec::TBlockReader& body);
    // The record after its kind byte, which the reader of the enclosing list has taken. False
    // when the stream had ended before the record began.
    virtual bool LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream) const;
    virtual void WriteChipCodes(TStream& stream) const;
    virtual void SetColorOrder(int32_t value);
    virtual void SetInvert(uint8_t value);
    virtual void SetGamma(uint8_t value);
    virtual void SetChipIndex(int32_t value);
    virtual void SetChipKey(int64_t key);
    virtual void SetCopyMode(uint8_t value);
    virtual bool HasChip() const;
    virtual bool HasColorOrder() const;
    virtual void SetPins(const TPinofArray& pins);
    virtual void SetWhiteMode(uint8_t value);
    virtual void SetOption(uint8_t value);
    virtual void SetShowChipName(uint8_t value);
    virtual void SetEnabled(uint8_t value);
    virtual void SetPixelsPerPort(int32_t n);
    virtual void SnapNodes(float stepX, float stepY);
    virtual void RenumberComs();

    void DoChange();
    QString GetCaptionText() const;
    void GetCaptionText(QString& text) const { text = GetCaptionText(); }
    int32_t GetBlockCount() const;
    int32_t GetDefaultChipCode() const;
    int32_t GetChipCode() const;
    void ReadPendingData(TStream& stream);
    void FreePendingData();

protected:
    TLEDControl(TLEDControl&&) = default;
    // Version, body and display name; false when not even the version could be read.
    bool LoadBase(TStream& stream);
    void SaveBase(TStream& stream) const;

    // Where a value set on this controller goes on to: the ports it holds itself, and its
    // sub-controllers, which pass it on to theirs. A master's ports are its sub-controllers';
    // a plain controller has neither.
    virtual const TComList& OwnComs() const;
    virtual const std::vector<TSDFenControl*>& SubControls() const;
    // Field := Value on every own port.
    template <typename T, typename V>
    void SetOnOwnComs(T TCom::*Field, V Value);
    // Setter(Value) on every sub-controller.
    template <typename V>
    void PassToSubs(void (TLEDControl::*Setter)(V), std::type_identity_t<V> Value);
    // Own := Value, then the value passes down: as the field Port on every own port (none for
    // nullptr), through Setter on every sub-controller.
    template <typename T>
    void PassDown(T TLEDControl::*Own, std::type_identity_t<T TCom::*> Port, void (TLEDControl::*Setter)(T),
                  std::type_identity_t<T> Value);

private:
    std::vector<uint8_t> m_pending;
    bool m_hasPending = false;
    QString m_designation;  // kept when the model code has none
};

class TCustomSDControl : public TLEDControl {
public:
    TCustomSDControl();

    TComs& Coms() { return *m_coms; }
    const TComs& Coms() const { return *m_coms; }

    void SetModel(uint8_t code) override;
    void WriteFrame(const TFrameData& frame, TStream& stream) override;
    void WriteLayers(const TArrayofFrameData& frames, const TArrayofPixelRGBType& types, TStream& stream) override;
    TCom* GetSelectedCom() const override;
    void ClearComSelection() override;
    void FreeBuffers() override;
    const TComList& GetComs() const override;
    bool LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    void SetPixelsPerPort(int32_t n) override;
    void RenumberComs() override;

    // Port count 1, 2..4 or 5..8 and pixels 1..512 or 513..1024 pick the model code; other
    // values do nothing.
    void SetLayout(int32_t portCount, int32_t pixelsPerPort, bool alt);

protected:
    TCustomSDControl(TCustomSDControl&&) = default;
    // Bytes after the ports of every frame; none by default.
    virtual void WriteTrailer(TStream&) const {}
    const TComList& OwnComs() const override;

private:
    template <typename F>
    void ForEachCom(F f)
    {
        for (TCom* c : m_coms->Items())
            f(*c);
    }

    std::unique_ptr<TComs> m_coms;
};

class TSDControl : public TCustomSDControl {
public:
    TSDControl() = default;

protected:
    TSDControl(TSDControl&&) = default;
};

// A stand-alone controller that expects a block of zeros after every frame.
class TSDSpruceControl : public TSDControl {
public:
    static constexpr int32_t TrailerSize = 3072;
    static constexpr uint8_t Model = 18;

    TSDSpruceControl();
    // Takes over a controller read from a record (the record does not tell the two apart).
    explicit TSDSpruceControl(TSDControl&& read);

    const std::vector<uint8_t>& Trailer() const { return m_trailer; }

protected:
    void WriteTrailer(TStream& stream) const override;

private:
    std::vector<uint8_t> m_trailer;
};

class TSDFenControl : public TCustomSDControl {
public:
    TMasterControl* Master = nullptr;

    void SetChipIndex(int32_t value) override;
    void SetChipKey(int64_t key) override;

    // The new master takes ownership of this sub-controller (a previous master lets it go);
    // nullptr hands it back to the caller.
    void SetMaster(TMasterControl* master);
    int32_t GetIndex() const;
};

class TMasterControl : public TLEDControl {
public:
    TMasterControl();
    ~TMasterControl() override;

    int32_t SubPortCount = 4;
    int32_t SubPixelsPerPort = 512;
    int32_t Number = 0;
    uint8_t HasAddress = 0;
    int32_t Address = 0;  // first octet in the lowest byte
    uint8_t SubsFromZero = 1;

    int32_t SubCount() const { return static_cast<int32_t>(m_subs.size()); }
    TSDFenControl* Sub(int32_t index) const;  // nullptr outside
    const std::vector<TSDFenControl*>& Subs() const { return m_subView; }
    const TComList& AllComs() const { return m_allComs; }

    void SetModel(uint8_t code) override;
    void UpdateDisplayName() override;
    void WriteBody(glimora::rec::TBlockWriter& body) const override;
    void ReadBody(glimora::rec::TBlockReader& body) override;
    void SetExpanded(uint8_t value) override;
    const TComList& GetComs() const override;
    bool LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    void WriteChipCodes(TStream& stream) const override;
    bool HasChip() const override;
    bool HasColorOrder() const override;

    void SetSubLayout(int32_t portCount, int32_t pixelsPerPort);
    void SetAddress(int32_t addr);
    QString GetAddressText() const;
    void GetAddressText(QString& text) const { text = GetAddressText(); }
    // The master takes ownership of newSub; nothing happens (and newSub stays the caller's) when
    // either is nullptr or before is not one of this master's sub-controllers.
    bool InsertSubControl(TSDFenControl* before, TSDFenControl* newSub);
    void ExchangeSubControls(TSDFenControl* a, TSDFenControl* b);
    bool IsFirstSubControl(const TSDFenControl* sub) const;
    void RebuildComList();
    // Removes and frees a sub-controller.
    void RemoveSubControl(TSDFenControl* sub);

protected:
    // Frames, settings and port work pass on to these (TLEDControl).
    const std::vector<TSDFenControl*>& SubControls() const override { return m_subView; }

private:
    friend class TSDFenControl;
    void AppendSub(TSDFenControl* sub);
    // Hands a sub-controller back without freeing it.
    TSDFenControl* ReleaseSub(TSDFenControl* sub);
    void SyncSubView();

    std::vector<std::unique_ptr<TSDFenControl>> m_subs;
    std::vector<TSDFenControl*> m_subView;
    TComList m_allComs;
};

bool IsNetworkMaster(const TLEDControl* control);

// Creates the controller of a stored kind byte (1 or 3) and reads its record; nullptr for any
// other kind byte (such a record has no length and cannot be skipped). A kind-1 record of model
// 18 comes back as the TSDSpruceControl that wrote it.
std::unique_ptr<TLEDControl> ReadControlRecord(TStream& stream, uint8_t kind);

// a.b.c.d with a in the lowest byte; 0 unless there are exactly four parts. A part that is not
// an integer from 0 to 255 raises EConvertError.
int32_t IPStrToInt(const QString& text);
QString IntToIPStr(int32_t value);
inline void IntToIPStr(int32_t value, QString& text) { text = IntToIPStr(value); }
// The address offset further on, carrying from the last octet into the ones before it.
QString IncIPStr(const QString& text, int32_t offset);
inline void IncIPStr(const QString& text, int32_t offset, QString& result) { result = IncIPStr(text, offset); }
// Count consecutive addresses from baseIP, carrying into the third octet after .255; nullptr
// unless baseIP is a dotted address. The caller owns the list.
std::unique_ptr<QStringList> MakeIPList(const QString& baseIP, int32_t count);
