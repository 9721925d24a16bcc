#pragma once
// Content items: the common base and the kinds that show media or characters (1 to 6).
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "Bitmap32.h"
#include "LEDControl.h"

class TBitmapEffect;

// The frame-accurate decoder as a kind-1 item needs it. The media layer registers a factory;
// without one a kind-1 item has no decoder, 0 frames and draws nothing.
class IFrameDecoder {
public:
    virtual ~IFrameDecoder() = default;
    virtual bool Open(const QString& fileName) = 0;
    virtual bool Opened() const = 0;
    virtual int32_t FrameCount() const = 0;
    // Frame index as a picture; null when it cannot be decoded.
    virtual const TBitmap32* DecodeFrame(int32_t index) = 0;
};

using TFrameDecoderFactory = std::function<std::unique_ptr<IFrameDecoder>()>;
// Replaces the factory; an empty one leaves new items without a decoder.
void SetFrameDecoderFactory(TFrameDecoderFactory factory);

// The stored path names a file that exists here. Stored paths are kept as written, also when they
// are Windows paths; the shell relocates media into its own folders.
bool MediaFileExists(const QString& path);

class TCustomDisplay : public TInterfacedObjectEx,
                       public IDisplayKind,
                       public ICustomDisplay,
                       public IStreamPersist,
                       public ILEDDraw {
public:
    ~TCustomDisplay() override = default;

    // IDisplayKind / ICustomDisplay
    uint8_t GetKind() override { return m_drawType.GetDisplayKind(); }
    bool IsValid() override { return true; }
    // A null owner only forgets the window; the rectangle stays.
    void SetOwnerWindow(const ILEDWindowPtr& owner) override;

    // IStreamPersist: the tag, then one block of the kind's fields.
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    // ILEDDraw defaults of an item; kinds override what they use.
    void GoToFrame(TBitmap32&, int32_t) override {}
    int32_t GetLength() override { return 0; }
    uint8_t GetLevel() override { return m_drawType.GetLevel(); }
    void SetState(int32_t) override {}
    void SetActive(bool) override {}
    void SetMarked(bool) override {}
    bool GetSelected() override { return false; }
    void SetSelected(bool) override {}
    void RenumberNames() override {}

    ILEDWindowPtr Owner() const { return m_owner.lock(); }
    TRect DisplayRect;

protected:
    explicit TCustomDisplay(uint8_t kind);
    virtual void WriteFields(TGlimStream& s) = 0;
    virtual void ReadFields(TGlimStream& s) = 0;
    void NotifyOwner();

    std::weak_ptr<ILEDWindow> m_owner;
    TLEDDrawType m_drawType;
};

// Kind 1: a video file through the frame-accurate decoder.
class TLEDDisplayMovie : public TCustomDisplay, public IMovieDisplay {
public:
    // With a decoder of the registered factory.
    TLEDDisplayMovie();
    // With the given decoder (none: 0 frames, nothing drawn).
    explicit TLEDDisplayMovie(std::unique_ptr<IFrameDecoder> decoder);
    uint8_t GetKind() override { return TCustomDisplay::GetKind(); }
    TDisplayMovieRec GetDisplayRec() override { return m_rec; }
    void SetDisplayRec(const TDisplayMovieRec& rec) override;
    bool SetFileName(const QString& fileName);

    void GoToFrame(TBitmap32& target, int32_t frame) override;
    int32_t GetLength() override;
    QString GetName() override { return m_rec.Name; }
    void SetState(int32_t value) override { m_state = value; }

    // Opens the file first when a loaded item has not opened it yet.
    IFrameDecoder* Decoder();
    const QString& ItemName() const { return m_itemName; }
    const QString& ItemFile() const { return m_itemFile; }
    int32_t State() const { return m_state; }

protected:
    void WriteFields(TGlimStream& s) override;
    void ReadFields(TGlimStream& s) override;

private:
    std::unique_ptr<IFrameDecoder> m_decoder;
    // Loading a program file opens no media: the decoder opens the file on first use.
    bool m_openPending = false;
    QString m_itemName;
    QString m_itemFile;
    TDisplayMovieRec m_rec;
    int32_t m_state = 0;
};

// Kind 2: a Flash movie. Nothing plays it here; the item keeps its settings.
class TLEDDisplaySWF : public TCustomDisplay, public ISWFDisplay {
public:
    TLEDDisplaySWF();
    uint8_t GetKind() override { return TCustomDisplay::GetKind(); }
    TDisplaySWFRec GetDisplayRec() override { return m_rec; }
    void SetDisplayRec(const TDisplaySWFRec& rec) override { m_rec = rec; }
    bool SetFileName(const QString& fileName);
    bool IsValid() override { return MediaFileExists(m_rec.FileName); }

    QString GetName() override { return m_rec.Name; }
    bool GetSelected() override { return m_rec.Selected != 0; }
    void SetSelected(bool value) override { m_rec.Selected = value ? 1 : 0; }

protected:
    void WriteFields(TGlimStream& s) override;
    void ReadFields(TGlimStream& s) override;

private:
    TDisplaySWFRec m_rec;
};

// Kind 3: a picture with entry, hold and exit phases drawn by a transition engine that the
// picture player lends it.
class TLEDDisplayBitmap : public TCustomDisplay, public IBitmapDisplay {
public:
    TLEDDisplayBitmap();
    uint8_t GetKind() override { return TCustomDisplay::GetKind(); }
    TDisplayBmpRec GetDisplayRec() override { return m_rec; }
    void SetDisplayRec(const TDisplayBmpRec& rec) override;
    bool SetFileName(const QString& fileName);
    bool IsValid() override { return MediaFileExists(m_rec.FileName); }
    void SetOwnerWindow(const ILEDWindowPtr& owner) override;
    // The engine stays the player's; null detaches it.
    void AttachEffect(TBitmapEffect* engine);
    TBitmapEffect* Effect() const { return m_effect; }

    void GoToFrame(TBitmap32& target, int32_t frame) override;
    // What GoToFrame draws: the run moved to frame, and the picture to show (null where nothing is
    // drawn), with the engine it comes from and that engine's output revision.
    struct TShownPicture {
        const TBitmap32* Picture = nullptr;
        const TBitmapEffect* Engine = nullptr;
        uint64_t Revision = 0;
        bool operator==(const TShownPicture&) const = default;
    };
    TShownPicture StepFrame(int32_t frame);
    int32_t GetLength() override;
    QString GetName() override { return m_rec.Name; }

    bool EnterOn() const { return m_enterOn; }
    bool ExitOn() const { return m_exitOn; }

protected:
    void WriteFields(TGlimStream& s) override;
    void ReadFields(TGlimStream& s) override;

private:
    void DerivePhases();
    const TBitmap32* PhaseFrame(int32_t frame);
    const TBitmap32* PhaseStep(bool& started, int32_t effect, int32_t steps, int32_t index);

    TBitmapEffect* m_effect = nullptr;
    TDisplayBmpRec m_rec;
    bool m_enterOn = false;
    bool m_exitOn = false;
    bool m_enterStarted = false;
    bool m_holdStarted = false;
    bool m_exitStarted = false;
    TBitmap32 m_invertBuffer;
    // The engine output the buffer was inverted from, so an unchanged picture is not inverted again.
    const TBitmapEffect* m_invertedEngine = nullptr;
    uint64_t m_invertedRevision = 0;
};

// Kind 4: lines of characters scrolling in one direction.
class TLEDFont : public TCustomDisplay {
public:
    TLEDFont();
    bool IsValid() override { return !Text.isEmpty(); }
    QString GetName() override { return Name; }
    void SetActive(bool value) override { Active = value; }
    bool GetSelected() override { return Selected; }
    void SetSelected(bool value) override { Selected = value; }
    void RenumberNames() override;

    QString Name;
    bool Active = false;
    bool Selected = false;
    QString Text;
    int32_t Direction = 0;  // 0 left, 1 right, 2 up, 3 down
    int32_t FontSize = 0;
    QString FontName = QStringLiteral("宋体");
    QString FileName;
    uint8_t FontStyle = 0;  // bold, italic, underline, strike-out as bits 0..3
    TColor32 Color = 0xFFFF0000;
    TColor32 BackColor = 0;
    bool Reverse = false;
    bool Transparent = true;
    int32_t Speed = 25;
    int32_t Extra = 100;

protected:
    void WriteFields(TGlimStream& s) override;
    void ReadFields(TGlimStream& s) override;
};

// Kind 5: a video file through libVLC. It keeps no owner window.
class TLEDVLCDisplayMovie : public TCustomDisplay, public IMovieDisplay {
public:
    TLEDVLCDisplayMovie();
    uint8_t GetKind() override { return TCustomDisplay::GetKind(); }
    TDisplayMovieRec GetDisplayRec() override { return m_rec; }
    void SetDisplayRec(const TDisplayMovieRec& rec) override;
    bool SetFileName(const QString& fileName);
    bool IsValid() override { return MediaFileExists(m_rec.FileName); }
    void SetOwnerWindow(const ILEDWindowPtr&) override {}

    QString GetName() override { return m_rec.Name; }
    void SetActive(bool value) override { m_active = value; }
    bool GetSelected() override { return m_rec.Selected != 0; }
    void SetSelected(bool value) override { m_rec.Selected = value ? 1 : 0; }

    const QString& ItemName() const { return m_itemName; }
    const QString& ItemFile() const { return m_itemFile; }
    bool Active() const { return m_active; }

protected:
    void WriteFields(TGlimStream& s) override;
    void ReadFields(TGlimStream& s) override;

private:
    QString m_itemName;
    QString m_itemFile;
    TDisplayMovieRec m_rec;
    bool m_active = false;
};

// Kind 6: the live view of a network camera. The password is kept because the program file
// carries it; it is never written anywhere else.
class TLEDHKNetCamera : public TCustomDisplay {
public:
    TLEDHKNetCamera();
    QString GetName() override { return Name; }
    void SetActive(bool value) override { Active = value; }
    bool GetSelected() override { return Selected; }
    void SetSelected(bool value) override { Selected = value; }
    void RenumberNames() override;

    QString Name;
    bool Active = false;
    bool Selected = false;
    QString Address;
    QString UserName;
    QString Password;
    int32_t StreamType = 0;  // 0 main stream, 1 sub-stream

protected:
    void WriteFields(TGlimStream& s) override;
    void ReadFields(TGlimStream& s) override;
};
