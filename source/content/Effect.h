#pragma once
// The picture transition engine: an outgoing and an incoming picture of one size, drawn as step
// n of Steps of one of 46 transitions into an output bitmap, with a cache of loaded pictures.
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "Bitmap32.h"
#include "PSEffect.h"

class TStream;

struct TEffect {
    QString Name;
    TTransitionProc Proc = nullptr;
};

// Entries 1..46; entry 0 stands for no transition and has no procedure.
const std::array<TEffect, 47>& EffectTable();

// Loads a PNG with its transparency; a picture with an alpha channel (colour types 4 and 6) is
// set to blend. Throws when the file cannot be opened or the data is not a PNG.
void LoadPngFromStream(TBitmap32& Bitmap, TStream& Stream, bool& AlphaUsed);
void LoadPngFromFile(TBitmap32& Bitmap, const QString& FileName, bool& AlphaUsed);

class TBitmapEffect {
public:
    TBitmapEffect();
    ~TBitmapEffect();
    TBitmapEffect(const TBitmapEffect&) = delete;
    TBitmapEffect& operator=(const TBitmapEffect&) = delete;

    // The next transition leads from the current incoming picture to the file's picture. Files
    // are decoded once and then served from the cache, scaled to the present size.
    void LoadPicture(const QString& FileName);
    // The next transition leads from nothing (black) to Bitmap; the cache is not used.
    void SetPicture(const TBitmap32& Bitmap);
    // The next transition leads from the picture now shown to black.
    void PrepareExit();
    // Both pictures and the output become black: the next transition leads from black, and
    // nothing shown so far is drawn again.
    void ForgetPictures();
    void ClearCache();

    // Frame 0..FrameCount shows step Frame x StepIncrement; other frames leave Output as it is.
    const TBitmap32& RenderFrame(int Frame);
    int FrameCount() const;
    void SetStep(int Value);

    void SetEffect(uint8_t Index);  // 0 none, 1..46; 47 and above are ignored
    void SetRandomEffect();         // 1..45 from the injectable random source
    void SetSteps(int Value);       // values below 1 count as 1
    void SetStepIncrement(uint16_t Value);
    void SetWidth(int Value);
    void SetHeight(int Value);
    void SetSize(int W, int H);
    void SetLinearResampling(bool Value);

    uint8_t EffectIndex() const { return m_effectIndex; }
    uint16_t StepIncrement() const { return m_stepIncrement; }
    int Step() const { return m_step; }
    int Steps() const { return m_steps; }
    QRect PictureRect() const { return m_pictureRect; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool LinearResampling() const { return m_linearResampling; }
    // A caller may draw on it: the next step then draws all of it again.
    TBitmap32& Output()
    {
        m_outputShowsNew = false;
        ++m_outputRevision;
        return m_output;
    }
    // Changes whenever Output may have changed: a copy taken at one revision is still whole.
    uint64_t OutputRevision() const { return m_outputRevision; }
    const TBitmap32& OldPicture() const { return m_oldPicture; }
    const TBitmap32& NewPicture() const { return m_newPicture; }

private:
    void RenderStep();
    // Gives NewPicture the engine size, stretching what it holds.
    void FitNewPicture();
    void LoadPngPicture(const QString& FileName);
    // False when the data is no picture the decoder takes.
    bool LoadJpegPicture(const QString& FileName);
    void LoadOtherPicture(const QString& FileName);

    uint8_t m_effectIndex = 1;
    uint16_t m_stepIncrement = 4;
    int m_step = 0;
    QRect m_pictureRect;
    int m_width = 0;
    int m_height = 0;
    TBitmap32 m_oldPicture;
    TBitmap32 m_newPicture;
    bool m_linearResampling = false;
    int m_steps = 0;
    std::map<QString, std::unique_ptr<TBitmap32>> m_cache;
    // Files that gave no picture, with the modification time and size they had then and the
    // message of the failure (empty for a JPEG the decoder refused, which throws nothing).
    struct TFailedPicture {
        QDateTime Modified;
        int64_t Size = -1;
        QString Error;
    };
    std::map<QString, TFailedPicture> m_failed;
    TBitmap32 m_output;
    // Output holds the opaque new picture as a step without transition drew it, unchanged since:
    // a picture that stands for many steps is copied once, not at every step.
    bool m_outputShowsNew = false;
    uint64_t m_outputRevision = 0;
};
