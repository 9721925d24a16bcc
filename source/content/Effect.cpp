#include "Effect.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include "Exceptions.h"
#include "Injectables.h"
#include "LEDControl.h"
#include "Numbers.h"
#include "PictureLimits.h"
#include "Resamplers.h"
#include "Streams.h"
#include "jpegdec.h"

using glimora::MulDiv;

const std::array<TEffect, 47>& EffectTable()
{
    static const std::array<TEffect, 47> table = [] {
        static const char* const names[47] = {
            "",
            "上移", "下移", "左移", "右移", "左上角移", "右上角移", "左下角移", "右下角移",
            "淡入淡出", "中间缩放", "左上角缩放", "右上角缩放", "左下角缩放", "右下角缩放",
            "上覆盖", "下覆盖", "左覆盖", "右覆盖",
            "左上角覆盖(斜角)", "右上角覆盖(斜角)", "左下角覆盖(斜角)", "右下角覆盖(斜角)",
            "左上角覆盖(直角)", "右上角覆盖(直角)", "左下角覆盖(直角)", "右下角覆盖(直角)",
            "正时针360度", "逆时针360度", "正时针180度", "逆时针180度", "正时针90度", "逆时针90度",
            "左右对开", "左右闭合", "上下对开", "上下闭合", "水平百叶窗", "垂直百叶窗",
            "矩形展开", "矩形收缩", "菱形展开", "菱形收缩", "十字展开", "十字收缩",
            "椭圆形展开", "椭圆收缩",
        };
        std::array<TEffect, 47> t;
        for (int i = 0; i < 47; ++i)
            t[static_cast<size_t>(i)] = {QString::fromUtf8(names[i]), TransitionProcedure(i)};
        return t;
    }();
    return table;
}

void LoadPngFromStream(TBitmap32& Bitmap, TStream& Stream, bool& AlphaUsed)
{
    // The colour type sits in the header chunk, which every PNG starts with (byte 25).
    const int64_t start = Stream.GetPosition();
    uint8_t header[26] = {};
    const bool haveHeader = Stream.Read(header, sizeof header) == static_cast<int64_t>(sizeof header);
    Stream.SetPosition(start);
    PngStreamToBitmap32(Bitmap, Stream, AlphaUsed);
    const uint8_t colourType = haveHeader ? header[25] : 0;
    if (colourType == 4 || colourType == 6)
        Bitmap.DrawMode = dmBlend;
}

void LoadPngFromFile(TBitmap32& Bitmap, const QString& FileName, bool& AlphaUsed)
{
    TFileStream stream(FileName, fmOpenRead | fmShareDenyNone);
    LoadPngFromStream(Bitmap, stream, AlphaUsed);
}

TBitmapEffect::TBitmapEffect()
{
    SetSteps(200);
    m_stepIncrement = 4;
    m_effectIndex = 1;
    SetWidth(100);
    SetHeight(100);
}

TBitmapEffect::~TBitmapEffect() = default;

void TBitmapEffect::SetSize(int W, int H)
{
    if (W == m_width && H == m_height)
        return;
    m_outputShowsNew = false;
    ++m_outputRevision;
    m_output.SetSize(W, H);
    m_oldPicture.SetSize(W, H);
    m_oldPicture.Clear(clBlack32);
    m_width = W;
    m_height = H;
    FitNewPicture();
    m_pictureRect = QRect(0, 0, W, H);
}

void TBitmapEffect::SetWidth(int Value)
{
    if (Value != m_width)
        SetSize(Value, m_height);
}

void TBitmapEffect::SetHeight(int Value)
{
    if (Value != m_height)
        SetSize(m_width, Value);
}

void TBitmapEffect::FitNewPicture()
{
    if (m_newPicture.Width() == m_width && m_newPicture.Height() == m_height)
        return;
    TBitmap32 copy;
    copy.Assign(m_newPicture);
    // Pixels travel with their alpha; the draw mode only matters when the picture is shown.
    copy.DrawMode = dmOpaque;
    copy.Resampler = m_newPicture.Resampler;
    m_newPicture.SetSize(m_width, m_height);
    StretchTransfer(m_newPicture, copy);
}

void TBitmapEffect::SetSteps(int Value)
{
    // One step is the shortest run: fewer would leave no step to show the new picture.
    Value = std::max(Value, 1);
    if (Value == m_steps)
        return;
    m_steps = Value;
    m_step = std::min(m_step, m_steps);
}

void TBitmapEffect::SetStepIncrement(uint16_t Value)
{
    if (Value > m_steps)
        Value = static_cast<uint16_t>(m_steps - 1);
    // Checked after the cap: with one step the cap gives 0, which would stall every run.
    if (Value == 0)
        Value = 1;
    m_stepIncrement = Value;
}

int TBitmapEffect::FrameCount() const
{
    return m_stepIncrement == 0 ? 0 : m_steps / m_stepIncrement;
}

const TBitmap32& TBitmapEffect::RenderFrame(int Frame)
{
    if (Frame >= 0 && Frame <= FrameCount())
        SetStep(Frame * m_stepIncrement);
    return m_output;
}

void TBitmapEffect::SetStep(int Value)
{
    Value = std::clamp(Value, 0, m_steps);
    if (Value != m_step) {
        m_step = Value;
        RenderStep();
    } else if (m_steps == 1 && m_step == 1) {
        RenderStep();
    }
}

void TBitmapEffect::SetEffect(uint8_t Index)
{
    if (Index != m_effectIndex && Index <= 46)
        m_effectIndex = Index;
}

void TBitmapEffect::SetRandomEffect()
{
    SetEffect(static_cast<uint8_t>(glimora::Random().Next(45) + 1));
}

void TBitmapEffect::SetLinearResampling(bool Value)
{
    if (Value == m_linearResampling)
        return;
    m_linearResampling = Value;
    // Naming no resampler leaves the bitmaps with the one they have, so turning the option off
    // keeps them bilinear.
    const QString name = Value ? QStringLiteral("TLinearResampler") : QString();
    SetResamplerClassName(m_newPicture, name);
    SetResamplerClassName(m_oldPicture, name);
    SetResamplerClassName(m_output, name);
}

void TBitmapEffect::RenderStep()
{
    const int W = m_pictureRect.width();
    const int H = m_pictureRect.height();
    // The new picture alone (the last step, or any step without a transition): an opaque one of
    // the output's size hides the background and the old picture, which need not be drawn first.
    const bool newOnly = m_step == m_steps || (m_step != 0 && m_effectIndex == 0);
    if (newOnly && m_newPicture.DrawMode == dmOpaque && m_newPicture.Width() == m_output.Width() &&
        m_newPicture.Height() == m_output.Height() && m_pictureRect == m_output.BoundsRect()) {
        if (!m_outputShowsNew) {
            m_output.Draw(0, 0, m_newPicture);
            ++m_outputRevision;
        }
        m_outputShowsNew = true;
        return;
    }
    m_outputShowsNew = false;
    ++m_outputRevision;
    // An opaque old picture of the output's size covers every pixel, so the black background
    // would be overwritten at once.
    const bool oldCoversAll = m_oldPicture.DrawMode == dmOpaque && m_oldPicture.Width() == m_output.Width() &&
                              m_oldPicture.Height() == m_output.Height() && m_pictureRect == m_output.BoundsRect();
    if (!oldCoversAll)
        m_output.Clear(clBlack32);
    StretchTransfer(m_output, m_pictureRect, m_oldPicture, m_oldPicture.BoundsRect());

    if (m_step == m_steps) {
        StretchTransfer(m_output, m_pictureRect, m_newPicture, m_newPicture.BoundsRect());
        return;
    }
    if (m_step == 0)
        return;
    if (m_effectIndex > 0) {
        int X, Y;
        if (W >= H) {
            X = MulDiv(W, m_step, m_steps);
            Y = MulDiv(X, H, W);
        } else {
            Y = MulDiv(H, m_step, m_steps);
            X = MulDiv(Y, W, H);
        }
        EffectTable()[m_effectIndex].Proc(m_output, m_newPicture, W, H, X, Y, m_step, m_steps);
    } else {
        m_output.Draw(0, 0, m_newPicture);
    }
}

void TBitmapEffect::SetPicture(const TBitmap32& Bitmap)
{
    m_outputShowsNew = false;
    m_pictureRect = QRect(0, 0, m_width, m_height);
    // Transparent and all of the outer colour: the old picture leaves the black background.
    m_oldPicture.Clear(0);
    m_oldPicture.OuterColor = 0;
    m_oldPicture.DrawMode = dmTransparent;
    m_newPicture.SetSize(m_width, m_height);
    StretchTransfer(m_newPicture, Bitmap);
}

void TBitmapEffect::PrepareExit()
{
    m_outputShowsNew = false;
    m_oldPicture.Assign(m_newPicture);
    m_newPicture.Clear(clBlack32);
}

void TBitmapEffect::ForgetPictures()
{
    m_outputShowsNew = false;
    ++m_outputRevision;
    m_oldPicture.Clear(clBlack32);
    m_newPicture.Clear(clBlack32);
    m_output.Clear(clBlack32);
}

void TBitmapEffect::ClearCache()
{
    m_cache.clear();
    m_failed.clear();
}

void TBitmapEffect::LoadPicture(const QString& FileName)
{
    m_outputShowsNew = false;
    m_pictureRect = QRect(0, 0, m_width, m_height);
    m_oldPicture.Assign(m_newPicture);

    auto hit = m_cache.find(FileName);
    if (hit != m_cache.end()) {
        if (hit->second) {
            const TResamplerKind resampler = m_newPicture.Resampler;
            m_newPicture.Assign(*hit->second);
            m_newPicture.Resampler = resampler;
            // Pictures are cached at the size of their first load; the engine may have changed
            // size since, and every transition expects both pictures at its size.
            FitNewPicture();
        }
        return;
    }

    // A picture that failed is not read again while its file stays as it was: a program plays
    // its pictures in a loop, and a damaged one would cost a full read at every pass. A repaired
    // (rewritten) file is read again.
    const QFileInfo info(FileName);
    const TFailedPicture stamp{info.lastModified(), info.exists() ? info.size() : -1, QString()};
    if (auto failed = m_failed.find(FileName); failed != m_failed.end()) {
        if (failed->second.Modified == stamp.Modified && failed->second.Size == stamp.Size) {
            if (!failed->second.Error.isEmpty())
                throw Exception(failed->second.Error);
            return;
        }
        m_failed.erase(failed);
    }
    try {
        if (FileName.contains(QLatin1String(".png"))) {
            LoadPngPicture(FileName);
        } else if (FileName.contains(QLatin1String(".jpg"))) {
            // A picture the decoder refuses leaves the previous one showing.
            if (!LoadJpegPicture(FileName)) {
                m_failed[FileName] = stamp;
                return;
            }
        } else {
            LoadOtherPicture(FileName);
        }
    } catch (const Exception& e) {
        TFailedPicture failed = stamp;
        failed.Error = e.Message();
        m_failed[FileName] = failed;
        throw;
    }
    auto copy = std::make_unique<TBitmap32>();
    copy->Assign(m_newPicture);
    m_cache[FileName] = std::move(copy);
}

void TBitmapEffect::LoadPngPicture(const QString& FileName)
{
    TBitmap32 picture;
    bool alphaUsed = false;
    LoadPngFromFile(picture, FileName, alphaUsed);
    const TDrawMode mode = picture.DrawMode;
    picture.DrawMode = dmOpaque;
    picture.Resampler = m_newPicture.Resampler;
    m_newPicture.SetSize(m_width, m_height);
    StretchTransfer(m_newPicture, picture);
    m_newPicture.DrawMode = mode;
}

bool TBitmapEffect::LoadJpegPicture(const QString& FileName)
{
    TMemoryStream stream;
    stream.LoadFromFile(FileName);
    if (stream.Size() > std::numeric_limits<int32_t>::max())
        return false;
    std::unique_ptr<QImage> decoded = DecodeJpeg(stream.Memory(), static_cast<int32_t>(stream.Size()));
    if (!decoded || decoded->isNull())
        return false;
    TBitmap32 picture;
    picture.AssignImage(*decoded);
    picture.ResetAlpha(255);
    picture.Resampler = m_newPicture.Resampler;
    m_newPicture.SetSize(m_width, m_height);
    StretchTransfer(m_newPicture, picture);
    m_newPicture.DrawMode = dmOpaque;
    return true;
}

void TBitmapEffect::LoadOtherPicture(const QString& FileName)
{
    QString why;
    const QImage image = glimora::ReadBoundedPictureFile(FileName, &why);
    if (image.isNull())
        throw Exception(QStringLiteral("Cannot load picture \"%1\": %2").arg(FileName, why));
    // Transparent parts of the picture show the black it is drawn on.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::black);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    TBitmap32 picture;
    picture.AssignImage(flat);
    picture.Resampler = m_newPicture.Resampler;
    m_newPicture.SetSize(m_width, m_height);
    m_newPicture.Clear(clBlack32);
    StretchTransfer(m_newPicture, picture);
    m_newPicture.DrawMode = dmOpaque;
}
