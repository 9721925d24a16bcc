// The whole program's CPU per frame while it plays: the real main window, offscreen, with one
// 1920x1080 picture window and a 512x512 Birch layout of 32 sub-controllers whose datagrams go to
// 127.0.0.1. Reports the CPU milliseconds each frame costs the process, its main thread and its
// other threads by name, measured from the kernel's per-thread counters over the run.
//
//   bench_shell_playcpu [--seconds=N]   (N defaults to 10)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

#include "../tests/shell/ShellTestUtil.h"
#include "BenchLoad.h"
#include "BitPanels.h"
#include "LEDDisplay.h"
#include "LEDView.h"
#include "Line.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MessageBoxes.h"
#include "ProgramTree.h"
#include "VrLEDChipControls.h"
#include "VrLEDChipHelper.h"

namespace {

constexpr int kScreenW = 1920, kScreenH = 1080;
constexpr int kLayoutSide = 512;
constexpr int kSubs = 32;
constexpr int kPortsPerSub = kLayoutSide / kSubs;  // one canvas row per port
constexpr uint8_t kBirchModel = 9;
int g_seconds = 10;

// CPU ticks (user + system) of every thread of this process, by thread id, with its name.
struct ThreadTicks {
    std::string Name;
    long long Ticks = 0;
};
std::map<int, ThreadTicks> SampleThreads()
{
    std::map<int, ThreadTicks> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid) + QStringLiteral("/stat"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const int open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < 0)
            continue;
        // After the name: state is field 3, utime 14 and stime 15.
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        if (rest.size() < 13)
            continue;
        out[tid.toInt()] = {stat.mid(open + 1, close - open - 1).toStdString(), rest[11].toLongLong() + rest[12].toLongLong()};
    }
    return out;
}

// The layout: one Birch master whose sub-controllers each light a band of rows of the canvas.
void BuildLayout(TLEDControlHelper& doc)
{
    doc.SetGridSize(kLayoutSide, kLayoutSide, false);
    auto master = std::make_unique<TMasterControl>();
    master->SetModel(kBirchModel);
    for (int s = 0; s < kSubs; ++s) {
        auto* sub = new TSDFenControl;
        sub->SetLayout(kPortsPerSub, kLayoutSide, false);
        sub->Coms().Clear();
        sub->Coms().Build(kPortsPerSub, kLayoutSide, sub);
        sub->SetMaster(master.get());
        for (int p = 0; p < kPortsPerSub; ++p)
            for (int x = 0; x < kLayoutSide; ++x) {
                auto node = TLnfData::Create();
                node->Column = x;
                node->Row = s * kPortsPerSub + p;
                node->X = static_cast<float>(node->Column);
                node->Y = static_cast<float>(node->Row);
                sub->Coms().Get(p)->Add(node);
            }
    }
    doc.AddControl(std::move(master));
}

void BM_PlayPictureWindowToBirch(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("GLIMORA_HOME", home.path().toLocal8Bit());
    glimora::SetMessageBoxHook([](const QString&, const QString&) { return QMessageBox::Ok; });

    const QString picture = home.filePath(QStringLiteral("picture.bmp"));
    {
        QImage image(kScreenW, kScreenH, QImage::Format_RGB32);
        for (int y = 0; y < kScreenH; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < kScreenW; ++x)
                line[x] = qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
        }
        image.save(picture);
    }

    {
        TMainFrm form;
        form.SaveOnClose = false;
        form.show();
        form.SetScreenSize(kScreenW, kScreenH);
        BuildLayout(*glimora::LineFrame()->Document());

        TProgramTree* tree = form.Shell()->Tree();
        tree->tv1->setCurrentItem(tree->tv1->topLevelItem(0));
        const ILEDDrawPtr program = tree->CurrentItem;
        const ILEDDrawPtr window = tree->NewWindowIn(program, true);
        const ILEDDrawPtr item = tree->Editor.AddMediaFile(window, picture, false);
        if (auto bitmap = Supports<IBitmapDisplay>(item)) {
            TDisplayBmpRec rec = bitmap->GetDisplayRec();
            rec.EnterEffect = 0;
            rec.ExitEffect = 0;
            rec.HoldBeats = 1000;
            bitmap->SetDisplayRec(rec);
        }
        tree->RebuildTree();
        tree->tv1->setCurrentItem(tree->tv1->topLevelItem(0));

        shelltest::Click(form.btspdpnl1);
        if (!form.Playing) {
            state.SkipWithError("the program did not start playing");
            return;
        }
        TLEDView* view = form.CurrentView();
        long long frames = 0;
        view->OnFrame.Add([&frames](TBitmap32&) { ++frames; });

        // The real event loop, idle between events as the program's own.
        auto run = [](int ms) {
            QEventLoop loop;
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            loop.exec();
        };
        run(2000);  // the output's start-up and the first frames

        const double msPerTick = 1000.0 / double(sysconf(_SC_CLK_TCK));
        for (auto _ : state) {
            const auto before = SampleThreads();
            const long long framesBefore = frames;
            QElapsedTimer elapsed;
            elapsed.start();
            run(g_seconds * 1000);
            const double seconds = double(elapsed.elapsed()) / 1000.0;
            const auto after = SampleThreads();
            const double n = double(std::max(1LL, frames - framesBefore));
            // Threads of one name (a pool's) are counted together, the main thread on its own.
            double total = 0;
            std::map<std::string, double> byName;
            for (const auto& [tid, t] : after) {
                const auto was = before.find(tid);
                const double ms = double(t.Ticks - (was == before.end() ? 0 : was->second.Ticks)) * msPerTick;
                total += ms;
                byName[tid == getpid() ? std::string("main") : t.Name] += ms;
            }
            state.counters["cpu_ms_per_frame"] = total / n;
            state.counters["fps"] = n / seconds;
            for (const auto& [name, ms] : byName)
                if (ms > 0)
                    state.counters[name + "_ms"] = ms / n;
        }
        shelltest::Click(form.btpnl7);
    }
    glimora::ReleaseLineFrame();
    glimora::SetMessageBoxHook(nullptr);
    ReportLoad(state);
}
BENCHMARK(BM_PlayPictureWindowToBirch)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            g_seconds = std::max(1, std::atoi(argv[i] + 10));
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("GLIMORA_UDP_REDIRECT").isEmpty())
        qputenv("GLIMORA_UDP_REDIRECT", "127.0.0.1");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
