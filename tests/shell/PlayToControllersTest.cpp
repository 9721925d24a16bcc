// A program with a picture window played through a Birch layout: the packets that reach the
// controller's port on 127.0.0.1 carry the picture's pixels in wiring order.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <chrono>
#include <thread>

#include "../output/PipelineFakes.h"
#include "Convert.h"
#include "FakeShell.h"
#include "OutputPipeline.h"
#include "TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Within 64 by 32 pixels no channel overflows its byte: red reaches 4*63+1 = 253, green 7*31+3 =
// 220, blue 63. Red alone gives the column and green alone the row, so a misplaced pixel shows;
// (5, 2) gives 21, 17, 7.
TColor32 PixelAt(int x, int y)
{
    return Color32(static_cast<uint8_t>(4 * x + 1), static_cast<uint8_t>(7 * y + 3), static_cast<uint8_t>(x ^ y));
}

// The shell with the real output pipeline behind its play and stop.
class PipelineShell : public FakeShell {
public:
    explicit PipelineShell(TOutputPipeline& out) : Out(out) {}
    bool SetOutputActive(bool active) override
    {
        // The request is noted before the pipeline is asked, so a start that fails is recorded
        // too.
        OutputSwitches.push_back(active);
        return Out.SetOutputActive(active);
    }
    void SetQuickStop(bool v) override
    {
        FakeShell::SetQuickStop(v);
        Out.SetQuickStop(v);
    }
    // Held by reference, so the pipeline has to outlive the shell.
    TOutputPipeline& Out;
};

TEST(PlayToControllers, PictureWindowThroughABirchLayout)
{
    TempHome home;
    // The port is taken before anything plays, so that early packets are not missed, and before
    // the layout provider is set, so that a skip leaves no global pointing at a local.
    PortListener rx(birch::Port);
    if (!rx.Bound())
        GTEST_SKIP() << "port " << birch::Port << " is held by another program";

    FakeLayout layout;
    glimora::SetLayoutProvider(&layout);
    layout.Doc.SetGridSize(64, 32, false);
    AddMaster(layout.Doc, 9, 2, 1024, 64, 64);

    QImage picture(64, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            picture.setPixel(x, y, PixelAt(x, y));
    const QString file = home.File("pattern.bmp");
    ASSERT_TRUE(picture.save(file));

    FakeMainForm main;
    TOutputPipeline out(main);
    out.ThreadStartDelayMs = 0;
    {
        // The inner block destroys the shell while the pipeline it refers to still exists.
        PipelineShell shell(out);
        shell.OutW = 64;
        shell.OutH = 32;
        shell.tree.NewProgram(true);
        TLEDView* view = shell.CurrentView();
        view->Rec.Width = 64;
        view->Rec.Height = 32;
        ILEDDrawPtr program = shell.tree.CurrentItem;
        ILEDDrawPtr window = shell.tree.NewWindowIn(program, true);
        ILEDDrawPtr item = shell.tree.AddMediaFile(window, file, false);
        auto bitmap = Supports<IBitmapDisplay>(item);
        TDisplayBmpRec rec = bitmap->GetDisplayRec();
        rec.EnterEffect = 0;  // the picture at once, held, no transitions
        rec.ExitEffect = 0;
        rec.HoldBeats = 1000;
        rec.FitMode = 1;
        bitmap->SetDisplayRec(rec);
        shell.tree.RebuildTree();

        TplayFrm& form = shell.EnsureForm();
        glimora::SetPlayForm(&form);
        main.SetCurrentView(view);
        main.SetCurrentItem(program);

        const auto started = Clock::now();
        shell.playback.btspdpnl1Click();
        ASSERT_TRUE(shell.playback.Playing);
        ASSERT_TRUE(out.Running()) << out.LastError().toStdString();

        // Slice 0 of a Birch frame: the first 256 canvas pixels in raster order, as R, G, B.
        std::vector<uint8_t> expected;
        // With 64 pixels to a row, 256 pixels are the top four rows, 768 bytes in all. Pixel 130
        // is x = 2, y = 2 and adds 9, 17, 0.
        for (int p = 0; p < 256; ++p) {
            const TColor32 c = PixelAt(p % 64, p / 64);
            expected.insert(expected.end(), {RedComponent(c), GreenComponent(c), BlueComponent(c)});
        }
        bool matched = false;
        int packets = 0;
        std::vector<uint8_t> last;
        // Play and this loop share one thread, so events are pumped by hand between short waits
        // for a packet. A first slice without the picture is counted and the loop goes on, up to
        // ten seconds from the click.
        while (!matched && Clock::now() - started < std::chrono::seconds(10)) {
            QCoreApplication::processEvents();
            PortListener::Datagram d = rx.Receive(5);
            // The size is tested first, so the header bytes are read only from a packet of full
            // length.
            const bool firstSlice = d.Bytes.size() == birch::PacketSize && d.Bytes[0] == birch::DataCommand &&
                                    d.Bytes[1] == 0 && d.Bytes[2] == 0;
            if (!firstSlice)
                continue;
            ++packets;
            last = d.Bytes;
            matched = std::equal(expected.begin(), expected.end(),
                                 d.Bytes.begin() + static_cast<std::ptrdiff_t>(birch::DataOffset));
        }
        EXPECT_TRUE(matched) << "none of " << packets << " first slices carried the picture, last "
                             << HexString(last.data(), std::min<size_t>(last.size(), 32)).toStdString();

        shell.playback.SetPlaying(false, false, true);
        EXPECT_FALSE(out.Running());
        // The global pointer is cleared while the form still exists, so it never dangles.
        glimora::SetPlayForm(nullptr);
    }
    glimora::SetLayoutProvider(nullptr);
}

}  // namespace
