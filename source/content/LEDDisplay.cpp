/*
 * Saves and loads content items of kinds 1 to 6 and draws the frames of kinds 1 and 3.
 * TCustomDisplay handles the tag and the block, while a kind's WriteFields and ReadFields must
 * pass through the same values in the same order. A video item scales decoder frames into its
 * rectangle. A picture item first needs an engine from AttachEffect; GoToFrame then runs through
 * StepFrame and PhaseFrame, which picks entry, hold or exit, to PhaseStep, which sets the engine
 * up once per phase and renders. The phase flags persist between frames, so attaching again
 * restarts the run.
 */
#include "LEDDisplay.h"

#include <QFileInfo>
#include <QPainter>
#include <algorithm>

#include "AppPaths.h"
#include "DebugUtils.h"
#include "Effect.h"
#include "Exceptions.h"
#include "Injectables.h"
#include "ResourceStrings.h"

namespace {

// The current language's text: names follow a language switch.
const QString& kMovieName() { return glimora::ResString(rs::SDisplayMovieName); }
const QString& kFontName() { return glimora::ResString(rs::SFont); }
const QString& kCameraName() { return glimora::ResString(rs::SNetCamera); }
constexpr TRect kDefaultRect{0, 0, 200, 200};

// The static is built on the first call, so a factory can be registered even from another file's
// static initialiser. Returning a reference lets SetFrameDecoderFactory assign to it.
TFrameDecoderFactory& DecoderFactory()
{
    static TFrameDecoderFactory factory;
    return factory;
}

// The engine takes a byte; values that are no effect index must not wrap onto one.
uint8_t EffectByte(int32_t effect) { return effect < 0 || effect > 255 ? 255 : static_cast<uint8_t>(effect); }

// The order is the stored format: ReadMovieTail expects the values after the two names exactly so,
// and one inserted in between would shift all that follow. Name and file come from the item's own
// members, not from the record.
void WriteMovieFields(TGlimStream& s, const QString& itemName, const QString& itemFile, const TDisplayMovieRec& r)
{
    s.WriteString(itemName);
    s.WriteString(itemFile);
    s.WriteInteger(r.Reserved1);
    s.WriteSingle(r.Reserved2);
    s.WriteInteger(r.Reserved3);
    s.WriteInteger(r.Reserved4);
    s.WriteInteger(r.Reserved5);
    s.WriteRect(r.CropInsets);
    s.WriteInteger(r.StartTime);
    s.WriteInteger(r.EndTime);
    s.WriteInteger(r.PlayCount);
    s.WriteInteger(r.Reserved6);
    s.WriteByte(r.ReservedFlag);
}

// Values 3 to 13 of a video block; the names come first and are handled by the kind.
void ReadMovieTail(TGlimStream& s, TDisplayMovieRec& r)
{
    s.ReadInteger(r.Reserved1);
    s.ReadSingle(r.Reserved2);
    s.ReadInteger(r.Reserved3);
    s.ReadInteger(r.Reserved4);
    s.ReadInteger(r.Reserved5);
    s.ReadRect(r.CropInsets);
    s.ReadInteger(r.StartTime);
    s.ReadInteger(r.EndTime);
    s.ReadInteger(r.PlayCount);
    s.ReadInteger(r.Reserved6);
    s.ReadByte(r.ReservedFlag);
}

}  // namespace

// Items built earlier keep the decoder they have, because the factory is asked only in the
// constructor.
void SetFrameDecoderFactory(TFrameDecoderFactory factory) { DecoderFactory() = std::move(factory); }

// A directory does not count as a media file; a link to a file does. The disk is asked on each
// call, so the answer can change while the program runs.
bool MediaFileExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// --- TCustomDisplay ----------------------------------------------------------------------------

TCustomDisplay::TCustomDisplay(uint8_t kind) { m_drawType.SetDisplayKind(kind); }

// The rectangle is copied once. A window that is moved later does not carry the item along until
// this is called again.
void TCustomDisplay::SetOwnerWindow(const ILEDWindowPtr& owner)
{
    m_owner = owner;
    if (owner)
        DisplayRect = owner->GetWindowRec().Rect;
}

void TCustomDisplay::NotifyOwner()
{
    // The lock keeps the window alive during Update; without an owner, or after the window is
    // gone, nothing happens.
    if (auto owner = m_owner.lock())
        owner->Update();
}

void TCustomDisplay::SaveToStream(TStream& stream)
{
    // The tag stays outside the block, so a reader can learn the kind and create the right class
    // before it touches the fields.
    m_drawType.WriteToStream(stream);
    TMemoryStream block;
    {
        // The fields are gathered in memory, and the inner scope ends the writer before the
        // finished block is passed on.
        TGlimStream s(&block, false);
        WriteFields(s);
    }
    WriteBlock(stream, block);
}

// The stream must stand behind the tag. It is advanced only by ReadBlock, so where ReadFields
// stops inside the block does not affect the entry that follows.
void TCustomDisplay::LoadFromStream(TStream& stream)
{
    auto block = ReadBlock(stream);
    TGlimStream s(block.get(), false);
    ReadFields(s);
}

// --- kind 1 ------------------------------------------------------------------------------------

TLEDDisplayMovie::TLEDDisplayMovie()
    : TLEDDisplayMovie(DecoderFactory() ? DecoderFactory()() : std::unique_ptr<IFrameDecoder>())
{
}

TLEDDisplayMovie::TLEDDisplayMovie(std::unique_ptr<IFrameDecoder> decoder)
    : TCustomDisplay(1), m_decoder(std::move(decoder))
{
    // An item without a file saves an empty item name and keeps this default after loading, in the
    // language then in use.
    m_rec.Name = kMovieName();
    DisplayRect = kDefaultRect;
}

void TLEDDisplayMovie::SetDisplayRec(const TDisplayMovieRec& rec)
{
    // Taken before the assignment overwrites it. On a new file, SetFileName opens it at once and
    // replaces the record's Name with the file's own name, so a Name set by the caller lasts only
    // while the file stays the same.
    QString oldFile = m_rec.FileName;
    m_rec = rec;
    if (rec.FileName != oldFile) {
        SetFileName(rec.FileName);
        NotifyOwner();
    }
}

IFrameDecoder* TLEDDisplayMovie::Decoder()
{
    if (m_openPending) {
        // Cleared before the attempt, so a file that fails to open is tried once and not again on
        // each frame.
        m_openPending = false;
        if (m_decoder)
            m_decoder->Open(m_itemFile);
    }
    return m_decoder.get();
}

bool TLEDDisplayMovie::SetFileName(const QString& fileName)
{
    // The file is opened right here, so an open still pending from loading must not repeat it
    // later.
    m_openPending = false;
    bool opened = m_decoder && m_decoder->Open(fileName);
    // The path is kept even when opening failed or there is no decoder, so saving the program does
    // not lose it. These members and the record's copies must stay equal, as saving uses the
    // former and callers see the latter.
    m_itemFile = fileName;
    m_itemName = glimora::ExtractFileName(fileName);
    m_rec.Name = m_itemName;
    m_rec.FileName = fileName;
    return opened;
}

// The first call after loading may open the file and so take its time.
int32_t TLEDDisplayMovie::GetLength()
{
    IFrameDecoder* decoder = Decoder();
    return decoder && decoder->Opened() ? decoder->FrameCount() : 0;
}

void TLEDDisplayMovie::GoToFrame(TBitmap32& target, int32_t frame)
{
    IFrameDecoder* decoder = Decoder();
    if (!decoder || !decoder->Opened() || target.Empty())
        return;
    const TBitmap32* picture = decoder->DecodeFrame(frame);
    // A frame that cannot be decoded leaves the target untouched, so the previous picture stays
    // visible.
    if (!picture || picture->Empty())
        return;
    // With a display rectangle of 0, 0, 200, 200 and insets of 10, 20, 10, 20, the picture is
    // scaled into 10, 20, 190, 180.
    const TRect& c = m_rec.CropInsets;
    // Insets come from the file; far values wrap instead of overflowing.
    TRect dest{TRect::Add(DisplayRect.Left, c.Left), TRect::Add(DisplayRect.Top, c.Top),
               TRect::Span(c.Right, DisplayRect.Right), TRect::Span(c.Bottom, DisplayRect.Bottom)};
    // Nothing is copied back after painting, so this image has to be a view of the target's own
    // pixels.
    QImage image = target.Image();
    QPainter painter(&image);
    // Replaces the pixels, alpha included, instead of blending with the frame before.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Negative insets make dest larger than the item; the clip keeps the overhang out of
    // neighbouring windows.
    painter.setClipRect(DisplayRect.ToQRect());
    painter.drawImage(dest.ToQRect(), picture->ConstImage());
}

void TLEDDisplayMovie::WriteFields(TGlimStream& s) { WriteMovieFields(s, m_itemName, m_itemFile, m_rec); }

void TLEDDisplayMovie::ReadFields(TGlimStream& s)
{
    s.ReadString(m_itemName);
    s.ReadString(m_itemFile);
    if (!m_itemFile.isEmpty()) {
        // As SetFileName names the item, but the file is opened on first use: a name that is a
        // FIFO or a network address must not hold up the loading of the program file.
        m_itemName = glimora::ExtractFileName(m_itemFile);
        m_rec.Name = m_itemName;
        m_rec.FileName = m_itemFile;
        m_openPending = m_decoder != nullptr;
    }
    // Runs without a file name too, since the remaining values are in the block either way.
    ReadMovieTail(s, m_rec);
}

// --- kind 2 ------------------------------------------------------------------------------------

TLEDDisplaySWF::TLEDDisplaySWF() : TCustomDisplay(2) {}

// An empty name is refused and the current file stays.
bool TLEDDisplaySWF::SetFileName(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    m_rec.FileName = fileName;
    m_rec.Name = glimora::ExtractFileName(fileName);
    return true;
}

void TLEDDisplaySWF::WriteFields(TGlimStream& s)
{
    s.WriteString(m_rec.Name);
    s.WriteString(m_rec.FileName);
    s.WriteInteger(m_rec.Reserved1);
    s.WriteByte(m_rec.Selected);
}

void TLEDDisplaySWF::ReadFields(TGlimStream& s)
{
    s.ReadString(m_rec.Name);
    // Read into a local because SetFileName refuses an empty name; the direct assignment below
    // then clears a path held before. With a path, the stored name gives way to the file's own.
    QString file = m_rec.FileName;
    s.ReadString(file);
    if (!file.isEmpty())
        SetFileName(file);
    else
        m_rec.FileName = file;
    s.ReadInteger(m_rec.Reserved1);
    s.ReadByte(m_rec.Selected);
}

// --- kind 3 ------------------------------------------------------------------------------------

TLEDDisplayBitmap::TLEDDisplayBitmap() : TCustomDisplay(3) {}

// Must follow each replacement of the record, as GetLength and PhaseFrame use these flags. A
// random effect of -1 counts as on.
void TLEDDisplayBitmap::DerivePhases()
{
    m_enterOn = m_rec.EnterEffect != 0;
    m_exitOn = m_rec.ExitEffect != 0;
}

void TLEDDisplayBitmap::SetDisplayRec(const TDisplayBmpRec& rec)
{
    // Compared before the record is replaced. A new picture goes into the running engine without
    // resetting the phase flags, so the current phase carries on with it.
    bool fileChanged = rec.FileName != m_rec.FileName;
    m_rec = rec;
    DerivePhases();
    NotifyOwner();
    if (fileChanged && m_effect)
        m_effect->LoadPicture(m_rec.FileName);
}

bool TLEDDisplayBitmap::SetFileName(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    // Loading comes first: if it throws, the record still names the old picture.
    if (m_effect)
        m_effect->LoadPicture(fileName);
    m_rec.FileName = fileName;
    m_rec.Name = glimora::ExtractFileName(fileName);
    return true;
}

void TLEDDisplayBitmap::SetOwnerWindow(const ILEDWindowPtr& owner)
{
    // The base call must come first, because it sets the rectangle from which Width and Height are
    // taken. They replace whatever was loaded from the program file.
    TCustomDisplay::SetOwnerWindow(owner);
    if (!owner)
        return;
    m_rec.Width = DisplayRect.Width();
    m_rec.Height = DisplayRect.Height();
    owner->Update();
}

void TLEDDisplayBitmap::AttachEffect(TBitmapEffect* engine)
{
    m_effect = engine;
    m_enterStarted = m_holdStarted = m_exitStarted = false;
    // Forces a fresh inversion: a new engine may sit at the address of an old one and report the
    // same revision.
    m_invertedEngine = nullptr;
    if (!engine)
        return;
    // A picture that cannot be decoded plays its time showing what the engine held, as a missing
    // file does: the program goes on to its next item instead of stalling on this one.
    if (MediaFileExists(m_rec.FileName)) {
        try {
            engine->LoadPicture(m_rec.FileName);
        } catch (const Exception& e) {
            XwLogger().Send(QStringLiteral("picture not shown"), e.Message());
        }
    }
    // A random entry goes in as 255 here; PhaseStep chooses the actual effect when the entry
    // begins.
    engine->SetEffect(EffectByte(m_rec.EnterEffect));
}

int32_t TLEDDisplayBitmap::GetLength()
{
    // Entry 100, hold 50 and exit 100 give 250, or 150 with the entry off. A negative hold counts
    // as 0, just as PhaseFrame skips it. The sum is made in 64 bits because loaded values may be
    // large.
    int64_t length = (m_enterOn ? m_rec.EnterBeats : 0) + static_cast<int64_t>(std::max(m_rec.HoldBeats, 0)) +
                     (m_exitOn ? m_rec.ExitBeats : 0);
    return static_cast<int32_t>(std::clamp<int64_t>(length, INT32_MIN, INT32_MAX));
}

// The flag belongs to the phase and is passed by reference, so effect and step count are set on
// its first frame only. A random effect thus stays the same throughout the phase.
const TBitmap32* TLEDDisplayBitmap::PhaseStep(bool& started, int32_t effect, int32_t steps, int32_t index)
{
    if (!started) {
        // One generator for the whole program, so windows that start together differ.
        if (effect < 0)
            m_effect->SetEffect(static_cast<uint8_t>(glimora::Random().Next(46) + 1));
        else
            m_effect->SetEffect(EffectByte(effect));
        m_effect->SetSteps(steps);
        started = true;
    }
    const TBitmap32& output = m_effect->RenderFrame(index);
    if (!m_rec.Invert)
        return &output;
    // Inverts only when the engine or its revision has changed; otherwise the buffer already holds
    // this picture.
    if (m_invertedEngine != m_effect || m_invertedRevision != m_effect->OutputRevision()) {
        // Works on a copy, since inverting in place would alter the engine's own output.
        m_invertBuffer.Assign(output);
        TColor32* p = m_invertBuffer.Bits();
        // Each 32-bit pixel is flipped whole, top byte included: 0xFF102030 becomes 0x00EFDFCF.
        for (size_t i = 0, n = m_invertBuffer.ByteCount() / 4; i < n; ++i)
            p[i] = ~p[i];
        m_invertedEngine = m_effect;
        m_invertedRevision = m_effect->OutputRevision();
    }
    return &m_invertBuffer;
}

// Draws at the target's corner and not at DisplayRect, so the target has to be the item's own
// area.
void TLEDDisplayBitmap::GoToFrame(TBitmap32& target, int32_t frame)
{
    const TShownPicture shown = StepFrame(frame);
    if (shown.Picture)
        target.Draw(0, 0, *shown.Picture);
}

TLEDDisplayBitmap::TShownPicture TLEDDisplayBitmap::StepFrame(int32_t frame)
{
    // PhaseFrame and PhaseStep use the engine without checking it and rely on this test.
    if (!m_effect || GetLength() <= 0)
        return {};
    // Rendered in a statement of its own, so the revision read next belongs to this frame. With
    // Invert on, the picture's address stays the same, and only the revision shows a change.
    const TBitmap32* picture = PhaseFrame(frame);
    return {picture, m_effect, m_effect->OutputRevision()};
}

const TBitmap32* TLEDDisplayBitmap::PhaseFrame(int32_t frame)
{
    int64_t i = frame;
    // The entry includes its end frame. With entry 100, hold 50 and exit 100, frames 0 to 100 are
    // entry, frame 101 is hold index 1, frame 149 is hold index 49 and frame 150 is exit index 0.
    if (m_enterOn && i <= m_rec.EnterBeats)
        return PhaseStep(m_enterStarted, m_rec.EnterEffect, m_rec.EnterBeats, static_cast<int32_t>(i));
    if (m_enterOn)
        i -= m_rec.EnterBeats;
    if (m_rec.HoldBeats > 0) {
        if (i < m_rec.HoldBeats)
            return PhaseStep(m_holdStarted, 0, m_rec.HoldBeats, static_cast<int32_t>(i));
        i -= m_rec.HoldBeats;
    }
    // After the hold with no exit phase, null means that nothing is drawn.
    if (!m_exitOn)
        return nullptr;
    // Called once, before PhaseStep selects the exit effect and sets the flag.
    if (!m_exitStarted)
        m_effect->PrepareExit();
    return PhaseStep(m_exitStarted, m_rec.ExitEffect, m_rec.ExitBeats,
                     static_cast<int32_t>(std::clamp<int64_t>(i, INT32_MIN, INT32_MAX)));
}

void TLEDDisplayBitmap::WriteFields(TGlimStream& s)
{
    s.WriteString(m_rec.Name);
    s.WriteString(m_rec.FileName);
    s.WriteInteger(m_rec.Width);
    s.WriteInteger(m_rec.Height);
    s.WriteInteger(m_rec.FitMode);
    s.WriteInteger(m_rec.EnterEffect);
    s.WriteInteger(m_rec.EnterBeats);
    s.WriteInteger(m_rec.HoldEffect);
    s.WriteInteger(m_rec.HoldBeats);
    s.WriteInteger(m_rec.ExitEffect);
    s.WriteInteger(m_rec.ExitBeats);
    s.WriteByte(m_rec.Invert);
    s.WriteInteger(m_rec.Speed);
}

void TLEDDisplayBitmap::ReadFields(TGlimStream& s)
{
    s.ReadString(m_rec.Name);
    s.ReadString(m_rec.FileName);
    s.ReadInteger(m_rec.Width);
    s.ReadInteger(m_rec.Height);
    s.ReadInteger(m_rec.FitMode);
    s.ReadInteger(m_rec.EnterEffect);
    s.ReadInteger(m_rec.EnterBeats);
    s.ReadInteger(m_rec.HoldEffect);
    s.ReadInteger(m_rec.HoldBeats);
    s.ReadInteger(m_rec.ExitEffect);
    s.ReadInteger(m_rec.ExitBeats);
    s.ReadByte(m_rec.Invert);
    s.ReadInteger(m_rec.Speed);
    // The flags are not stored, so they are worked out from the effects just read. SetFileName
    // then names the item after its file and loads the picture if an engine is attached.
    DerivePhases();
    if (!m_rec.FileName.isEmpty())
        SetFileName(m_rec.FileName);
}

// --- kind 4 ------------------------------------------------------------------------------------

TLEDFont::TLEDFont() : TCustomDisplay(4), Name(kFontName()) { DisplayRect = kDefaultRect; }

void TLEDFont::RenumberNames() { Name = kFontName(); }

// Active and Selected are left out, so they do not survive saving and loading.
void TLEDFont::WriteFields(TGlimStream& s)
{
    s.WriteString(Name);
    s.WriteString(FileName);
    s.WriteInteger(FontSize);
    s.WriteColor(Color);
    s.WriteColor(BackColor);
    s.WriteString(FontName);
    s.WriteByte(FontStyle);
    s.WriteString(Text);
    s.WriteInteger(Direction);
    s.WriteBoolean(Reverse);
    s.WriteBoolean(Transparent);
    s.WriteInteger(Speed);
    s.WriteInteger(Extra);
}

void TLEDFont::ReadFields(TGlimStream& s)
{
    s.ReadString(Name);
    s.ReadString(FileName);
    s.ReadInteger(FontSize);
    s.ReadColor(Color);
    s.ReadColor(BackColor);
    s.ReadString(FontName);
    s.ReadByte(FontStyle);
    s.ReadString(Text);
    s.ReadInteger(Direction);
    s.ReadBoolean(Reverse);
    s.ReadBoolean(Transparent);
    s.ReadInteger(Speed);
    s.ReadInteger(Extra);
}

// --- kind 5 ------------------------------------------------------------------------------------

TLEDVLCDisplayMovie::TLEDVLCDisplayMovie() : TCustomDisplay(5)
{
    m_rec.Name = kMovieName();
    DisplayRect = kDefaultRect;
}

// Unlike kind 1 it tells no window, as this kind keeps no owner. A changed file also resets the
// Name given in the record.
void TLEDVLCDisplayMovie::SetDisplayRec(const TDisplayMovieRec& rec)
{
    QString oldFile = m_rec.FileName;
    m_rec = rec;
    if (rec.FileName != oldFile)
        SetFileName(rec.FileName);
}

// Only notes the path and opens nothing, so it succeeds even for a missing file; IsValid checks
// the disk.
bool TLEDVLCDisplayMovie::SetFileName(const QString& fileName)
{
    m_itemFile = fileName;
    m_itemName = glimora::ExtractFileName(fileName);
    m_rec.Name = m_itemName;
    m_rec.FileName = fileName;
    return true;
}

void TLEDVLCDisplayMovie::WriteFields(TGlimStream& s)
{
    // The block is that of kind 1 followed by three more values.
    WriteMovieFields(s, m_itemName, m_itemFile, m_rec);
    s.WriteByte(m_rec.Selected);
    s.WriteInteger(m_rec.FileLength);
    s.WriteInteger(m_rec.FrameRate);
}

void TLEDVLCDisplayMovie::ReadFields(TGlimStream& s)
{
    s.ReadString(m_itemName);
    s.ReadString(m_itemFile);
    if (!m_itemFile.isEmpty())
        SetFileName(m_itemFile);
    ReadMovieTail(s, m_rec);
    s.ReadByte(m_rec.Selected);
    s.ReadInteger(m_rec.FileLength);
    s.ReadInteger(m_rec.FrameRate);
}

// --- kind 6 ------------------------------------------------------------------------------------

TLEDHKNetCamera::TLEDHKNetCamera() : TCustomDisplay(6), Name(kCameraName()) { DisplayRect = kDefaultRect; }

void TLEDHKNetCamera::RenumberNames() { Name = kCameraName(); }

void TLEDHKNetCamera::WriteFields(TGlimStream& s)
{
    s.WriteString(Name);
    s.WriteString(Address);
    s.WriteString(UserName);
    s.WriteString(Password);
    s.WriteInteger(StreamType);
}

// Four strings follow one another, so a swapped pair would still load without an error and end up
// in the wrong fields.
void TLEDHKNetCamera::ReadFields(TGlimStream& s)
{
    s.ReadString(Name);
    s.ReadString(Address);
    s.ReadString(UserName);
    s.ReadString(Password);
    s.ReadInteger(StreamType);
}
