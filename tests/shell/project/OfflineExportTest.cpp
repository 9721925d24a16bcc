/*
 * Checks the export of a video clip into a frames file for offline playback, together with the
 * QXJ.cfg written into the same folder. The tests set a canvas size, generate a small clip whose
 * frames carry their own number, export it through the form or through TOfflineExport directly,
 * and then examine the bytes on disk. They also cover cancelling, unreadable input, an output that
 * cannot be created and a canvas that is too large. The texts shown to the user are looked up in
 * boxes.
 */
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "../content/VideoFixtures.h"
#include "LEDDisplay.h"
#include "Line.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MainFrmTestUtil.h"
#include "OfflineExport.h"
#include "ProgramTree.h"
#include "Streams.h"
#include "VrLEDChipHelper.h"

namespace {

using namespace mainfrmtest;

// SetCanvas has to run before an export, because the size of the exported frames follows the grid
// of the line frame's document and not the size of the clip.
class OfflineExportTest : public TMainFrmFixture {
protected:
    // A 100 x 10 clip whose frames carry their index in six 16-pixel blocks along the top.
    QString MakeClip(int frames = 30)
    {
        const QString path = home.File("clip.avi");
        // WriteTestVideo returns an error text that is empty on success. It is checked with EXPECT
        // because ASSERT cannot be used in a function that returns a value.
        const std::string error = WriteTestVideo(TTestVideo{path, "mpeg4", 100, 10, frames, 25, 0, 10});
        EXPECT_EQ(error, "");
        return path;
    }
    static void SetCanvas(int32_t width, int32_t height)
    {
        TLineFrame& frame = glimora::CreateLineFrameOnce();
        frame.FDocument->GridWidth = width;
        frame.FDocument->GridHeight = height;
    }
};

// The index painted into a 100-pixel-wide RGB frame.
int FrameIndex(const QByteArray& frame)
{
    // Six bits count from 0 to 63, so a clip checked this way may have at most 64 frames.
    int index = 0;
    for (int bit = 0; bit < 6; ++bit) {
        // Samples row 5 in the middle of each 16-pixel block, three bytes per pixel: bit 1 is at
        // (500 + 24) * 3 = 1572. The middle byte of the pixel is compared with 128 and not with an
        // exact colour, since the codec is lossy.
        const int at = (5 * 100 + bit * 16 + 8) * 3;
        if (static_cast<uint8_t>(frame[at + 1]) > 128)
            index |= 1 << bit;
    }
    return index;
}

}  // namespace

TEST(OfflineConfig, TheHeadIsEightThousandBytes)
{
    // The block count passed in comes back as byte 1; apart from bytes 0, 1 and 3 the head is
    // zero.
    const std::vector<uint8_t> head = glimora::OfflineConfigHead(64);
    ASSERT_EQ(head.size(), 8000u);
    std::vector<uint8_t> expected(8000, 0);
    expected[0] = 1;
    expected[1] = 64;
    expected[3] = 2;
    EXPECT_EQ(head, expected);
}

TEST_F(OfflineExportTest, EveryClipFrameIsWrittenOnceInWholeBlocks)
{
    TMainFrm form;
    form.SaveOnClose = false;
    // 100 x 10 is 1000 pixels, or 3000 bytes. Frames are filled up to whole blocks of 2048 pixels,
    // so each takes 2048 * 3 = 6144 bytes in the file.
    SetCanvas(100, 10);
    const QString clip = MakeClip();
    const QString out = home.File("card/show.dat");
    // The export does not create the folder itself; the test after this one shows it failing in a
    // missing one.
    QDir().mkpath(home.File("card"));

    ASSERT_TRUE(form.ExportOffline({clip}, out));
    const QByteArray frames = ReadFile(out);
    ASSERT_EQ(frames.size(), 30 * 6144);
    for (int i = 0; i < 30; ++i) {
        const QByteArray frame = frames.mid(i * 6144, 6144);
        EXPECT_EQ(FrameIndex(frame), i) << "frame " << i;
        // The 3144 bytes behind the picture are the filling, 6144 - 3000, and have to be zero.
        EXPECT_EQ(frame.mid(3000), QByteArray(3144, '\0')) << "frame " << i;
    }
    EXPECT_FALSE(QFile::exists(out + ".part"));

    // The configuration: the head, then the layout image of the current layout.
    const QByteArray config = ReadFile(home.File("card/QXJ.cfg"));
    ASSERT_GT(config.size(), 8000);
    // The length is given because the literal contains a zero byte, at which it would otherwise
    // end. Byte 1 is the block count, here 1.
    EXPECT_EQ(config.left(4), QByteArray("\x01\x01\x00\x02", 4));
    EXPECT_EQ(config.mid(4, 7996), QByteArray(7996, '\0'));
    TMemoryStream layout;
    glimora::CreateLineFrameOnce().WriteLayout(layout, *glimora::CreateLineFrameOnce().FDocument);
    EXPECT_EQ(config.mid(8000), QByteArray(reinterpret_cast<const char*>(layout.Memory()), layout.Size()));
    // A layout without controllers has no parameter file; that is said, the rest is written.
    EXPECT_FALSE(QFile::exists(home.File("card/para.par")));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith("错误: ")) << boxes[0].toStdString();
}

TEST_F(OfflineExportTest, ACancelledOrFailedExportKeepsTheEarlierFiles)
{
    TMainFrm form;
    form.SaveOnClose = false;
    SetCanvas(100, 10);
    const QString clip = MakeClip(60);
    const QString out = home.File("show.dat");
    WriteFile(out, "earlier export");
    WriteFile(home.File("QXJ.cfg"), "earlier config");

    TOfflineExport cancelled(form);
    cancelled.ShowProgress = false;
    int32_t progressCalls = 0;
    // Progress is reported through this callback even with ShowProgress off, as the count checked
    // below proves.
    cancelled.OnProgress = [&](glimora::TOfflineExportJob&) { ++progressCalls; };
    cancelled.OnFrameWritten = [](glimora::TOfflineExportJob& job) {
        // The clip has 60 frames, so the request to stop comes after some frames are written and
        // long before the end.
        if (job.FramesDone == 10)
            job.Cancel = true;
    };
    EXPECT_FALSE(cancelled.Run(clip, out));
    EXPECT_EQ(ReadFile(out), "earlier export");
    EXPECT_EQ(ReadFile(home.File("QXJ.cfg")), "earlier config");
    EXPECT_FALSE(QFile::exists(out + ".part"));
    EXPECT_TRUE(boxes.empty()) << "a cancel is no failure";
    EXPECT_GE(progressCalls, 1);

    TOfflineExport broken(form);
    broken.ShowProgress = false;
    // The name says video but the content is plain text, so the failure comes from opening the
    // clip and, unlike a cancel, is reported in one message.
    WriteFile(home.File("broken.avi"), "not a video");
    EXPECT_FALSE(broken.Run(home.File("broken.avi"), out));
    EXPECT_EQ(ReadFile(out), "earlier export");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith("错误: "));

    // A frames file that cannot be created: nothing else is written.
    boxes.clear();
    EXPECT_FALSE(form.ExportOffline({clip}, home.File("missing/folder/show.dat")));
    EXPECT_FALSE(QFile::exists(home.File("missing/folder/QXJ.cfg")));
    EXPECT_EQ(boxes.size(), 1u);

    // Exporting again into the same file replaces it.
    EXPECT_TRUE(form.ExportOffline({clip}, out));
    EXPECT_EQ(ReadFile(out).size(), 60 * 6144);
}

TEST_F(OfflineExportTest, TheMenuRefusesTooLargeACanvasAndNeedsAVideoItem)
{
    TMainFrm form;
    form.SaveOnClose = false;
    const QString clip = MakeClip(5);
    auto movie = std::make_shared<TLEDVLCDisplayMovie>();
    TDisplayMovieRec rec = movie->GetDisplayRec();
    rec.FileName = clip;
    movie->SetDisplayRec(rec);

    struct Case {
        int32_t width, height;
        bool refused;
    };
    // The first two canvases have different shapes but the same 262144 pixels, which is 128
    // blocks, and are refused. 2048 x 64 is 64 blocks and passes. It has to stay last, because the
    // export after the loop uses the canvas left by the final case.
    for (const Case& c : {Case{2048, 128, true}, Case{4096, 64, true}, Case{2048, 64, false}}) {
        SetCanvas(c.width, c.height);
        boxes.clear();
        form.SelectedNode = nullptr;
        form.N21Click();
        EXPECT_TRUE(boxes.empty()) << "no node, nothing happens";
        form.SelectedNode = movie;
        EXPECT_EQ(form.OfflineBlockCount(), int64_t(c.width) * c.height / 2048);
        // An accepted canvas goes on to the save dialog, which is not driven here.
        if (c.refused) {
            form.N21Click();
            ASSERT_EQ(boxes.size(), 1u) << c.width << "x" << c.height;
            EXPECT_EQ(boxes[0], "警告: 造型大小太大");
        }
    }
    // 2048 x 64 (64 blocks) exports.
    ASSERT_TRUE(form.ExportOffline({clip}, home.File("wide.dat")));
    // Five frames of 64 blocks, 1966080 bytes in all.
    EXPECT_EQ(ReadFile(home.File("wide.dat")).size(), 5 * 64 * 6144);
    EXPECT_EQ(static_cast<uint8_t>(ReadFile(home.File("QXJ.cfg"))[1]), 64);
}
