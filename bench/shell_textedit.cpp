// Closing the page editor: the page's rich text is written as RTF and the page picture rendered,
// for a 1920x1080 text item holding 40 lines of Chinese text. The goal is under 30 ms. The page's
// picture is kept from one close to the next, as it is for a page edited again; the NewPicture
// case closes onto a page without one each time, as for a page drawn for the first time.
#include <QApplication>
#include <benchmark/benchmark.h>

#include "RichText.h"
#include "TextEdit.h"

namespace {

// The editor only asks its host for dialogs, which closing never opens.
class NoHost : public ILEDFormHost {
public:
    void SetSelectedNodeText(const QString&) override {}
    TLEDView* CurrentView() override { return nullptr; }
    bool IsCommOutput() override { return false; }
    int32_t ClampToRange(int32_t v, int32_t, int32_t) override { return v; }
    int32_t DesktopWidth() override { return 1920; }
    int32_t DesktopHeight() override { return 1080; }
    int32_t PlayWindowWidth() override { return 1920; }
    int32_t PlayWindowHeight() override { return 1080; }
    void SetPlayWindowLeft(int32_t) override {}
    void SetPlayWindowTop(int32_t) override {}
    void SetPlayWindowWidth(int32_t) override {}
    void SetPlayWindowHeight(int32_t) override {}
    void SetPlayBackground(const QString&, uint32_t, int32_t, bool) override {}
    void PaintPlayBackground() override {}
    void SetPlayWindowRec(const TWindowRec&) override {}
    void SetPlayCropRect(const TRect&) override {}
    void RedrawCrop() override {}
    void SetOutputWidth(int32_t) override {}
    void SetOutputHeight(int32_t) override {}
    void ResizePlayBitmap(int32_t, int32_t) override {}
    void ClearPlayBitmap() override {}
    int32_t OutputMode() override { return 2; }
    int32_t BriBirch() override { return 100; }
    void SetOutputBrightness(int32_t) override {}
    void BuildTimingList() override {}
    void ResetItemPrepared() override {}
    bool ShowNetCameraPassword() override { return false; }
    bool ChoosePictureFile(QString&) override { return false; }
    bool ChooseColor(uint32_t&) override { return false; }
    bool ChooseFont(TFont&) override { return false; }
    bool ChooseOpenFile(const QString&, QString&) override { return false; }
    bool ChooseSaveFile(const QString&, const QString&, QString&) override { return false; }
};

void BM_CloseEditorOn40LinePage(benchmark::State& state)
{
    const bool newPicture = state.range(0) != 0;
    NoHost host;
    TTextEdit editor(&host);
    TTextData page;
    page.BackColor = Color32(0, 0, 0);
    TRichDocument doc;
    for (int i = 0; i < 40; ++i) {
        TRichParagraph p;
        p.Align = i % 3 == 0 ? TRichAlign::Center : TRichAlign::Left;
        TRichRun r;
        r.Text = QStringLiteral("第%1行 欢迎光临 LED 显示屏 文字测试").arg(i + 1);
        r.FontName = QStringLiteral("宋体");
        r.HalfPoints = 30;
        r.Color = Color32(255, 255, 255);
        r.Bold = i % 2 == 0;
        p.Runs.push_back(r);
        doc.Paragraphs.push_back(p);
    }
    const QByteArray rtf = glimora::WriteRtf(doc);
    page.RichText->Write(rtf.constData(), rtf.size());
    editor.LoadPage(&page, QSize(1920, 1080));
    editor.se2->setValue(2);
    for (auto _ : state) {
        if (newPicture) {
            state.PauseTiming();
            page.Image = TBitmap32();  // its buffer goes too, as for a page never drawn
            state.ResumeTiming();
        }
        editor.btpnl14Click();
        benchmark::DoNotOptimize(page.Image.Bits());
    }
    state.counters["lines"] = 40;
}
BENCHMARK(BM_CloseEditorOn40LinePage)->ArgName("NewPicture")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
