// A program that loops over a picture item whose PNG is damaged (an iTXt chunk that claims 1.9 GB
// in a 623-byte file): the region plays on to the next item at every pass, the damaged file never
// reaches the decoder, and it is not read again while it stays as it was.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>

#include "LEDDisplay.h"
#include "PlayWindow.h"
#include "PlayerFakes.h"
#include "TestSupport.h"

namespace {

constexpr TColor32 kGood = 0xFF0A3CDC;

void WriteStamped(const QString& path, const QByteArray& bytes, const QDateTime& modified)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
    ASSERT_TRUE(f.flush());
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

std::shared_ptr<TLEDDisplayBitmap> PictureItem(const QString& file)
{
    auto picture = std::make_shared<TLEDDisplayBitmap>();
    EXPECT_TRUE(picture->SetFileName(file));
    TDisplayBmpRec rec = picture->GetDisplayRec();
    rec.EnterEffect = 0;
    rec.ExitEffect = 0;
    rec.HoldBeats = 2;
    picture->SetDisplayRec(rec);
    return picture;
}

TEST(PictureLoop, ADamagedPictureIsSkippedCheaplyAtEveryPassAndNotReadAgain)
{
    TempHome home;
    const QString damaged = home.File("damaged.png");
    const QDateTime stamp = QDateTime::currentDateTime().addSecs(-60);
    WriteStamped(damaged, PngWithOverlongChunk(), stamp);
    const QString good = home.File("good.png");
    QImage solid(64, 16, QImage::Format_RGB32);
    solid.fill(QColor::fromRgba(kGood));
    ASSERT_TRUE(solid.save(good));

    TPlayWindow region;
    fakes::PlayForm form{64, 16};
    TBitmap32 frame{64, 16};
    region.Rect = {0, 0, 64, 16};
    region.ResetState();
    region.LoadPlaylist(fakes::NewWindow({PictureItem(damaged), PictureItem(good)}, region.Rect));
    region.SetPlayForm(&form);
    region.SetRunning(true);
    auto passes = [&](int count) {
        int goodFrames = 0;
        for (int tick = 0; tick < count * 8; ++tick) {
            region.Render(frame);
            goodFrames += frame.Pixel(10, 5) == kGood;
        }
        return goodFrames;
    };
    const int64_t grewMB = PeakMemoryGrowthMB([&] { passes(3); });
    ASSERT_GE(grewMB, 0);
    EXPECT_LT(grewMB, 64);
    EXPECT_GT(passes(3), 0);

    // The damaged file's bytes become a good picture, with the same size and time: not read.
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray redPng;
    {
        QBuffer buffer(&redPng);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(red.save(&buffer, "PNG"));
    }
    redPng.resize(623, '\0');
    WriteStamped(damaged, redPng, stamp);
    int redFrames = 0;
    for (int tick = 0; tick < 48; ++tick) {
        region.Render(frame);
        redFrames += frame.Pixel(10, 5) == 0xFFFF0000;
    }
    EXPECT_EQ(redFrames, 0);
    region.SetRunning(false);
    region.SetPlayForm(nullptr);
}

}  // namespace
