// Package save and open in memory: a 256 MB video that does not compress (as real video does not)
// and 20 pictures of 512 KB, the size of a backup of a typical show. The goal is 200 MB/s writing
// and 300 MB/s reading, so that a backup of a full show takes seconds, not minutes.
#include "BenchLoad.h"
#include "ProjectPackage.h"
#include "Streams.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr qsizetype kVideoSize = 256 << 20;
constexpr qsizetype kPictureSize = 512 << 10;
constexpr int kPictures = 20;
constexpr qsizetype kProjectFileSize = 4096;

struct TShow {
    QByteArray Video;
    std::vector<QByteArray> Pictures;
    // Every entry's bytes: the three project files, the video and the pictures.
    int64_t Bytes() const { return 3 * kProjectFileSize + Video.size() + kPictures * kPictureSize; }
};

const TShow& Show()
{
    static const TShow show = [] {
        TShow s;
        std::mt19937_64 rng(7);
        s.Video.resize(kVideoSize);
        auto* words = reinterpret_cast<uint64_t*>(s.Video.data());
        for (qsizetype i = 0; i < kVideoSize / 8; ++i)
            words[i] = rng();
        for (int p = 0; p < kPictures; ++p) {
            QByteArray picture(kPictureSize, Qt::Uninitialized);
            for (qsizetype i = 0; i < kPictureSize; ++i)
                picture[i] = static_cast<char>((i * (p + 3)) >> 4);
            s.Pictures.push_back(picture);
        }
        return s;
    }();
    return show;
}

// The package's bytes kept in memory as a file keeps them: a buffer sized once, written in place,
// never cleared before it is written.
class TMemorySink : public TStream {
public:
    explicit TMemorySink(int64_t capacity) : m_data(new uint8_t[static_cast<size_t>(capacity)]), m_capacity(capacity) {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* buffer, int64_t count) override
    {
        count = std::min(count, m_capacity - m_pos);
        std::memcpy(m_data.get() + m_pos, buffer, static_cast<size_t>(count));
        m_pos += count;
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        m_pos = origin == soBeginning ? offset : origin == soCurrent ? m_pos + offset : m_pos + offset;
        return m_pos;
    }
    const uint8_t* Memory() const { return m_data.get(); }

private:
    std::unique_ptr<uint8_t[]> m_data;
    int64_t m_capacity;
    int64_t m_pos = 0;
};

void WriteShow(TStream& out)
{
    const TShow& show = Show();
    glimora::WritePackageHead(out, 3 + 1 + kPictures);
    for (const char* name : {"Tessivox.gmv", "Tessivox.cfg", "Tessivox.ini"})
        glimora::WritePackageEntry(out, glimora::pkProject, QString::fromLatin1(name), QByteArray(kProjectFileSize, 'p'));
    glimora::WritePackageEntry(out, glimora::pkVideo, QStringLiteral("show.mp4"), show.Video);
    for (int p = 0; p < kPictures; ++p)
        glimora::WritePackageEntry(out, glimora::pkPicture, QStringLiteral("p%1.bmp").arg(p), show.Pictures[p]);
    glimora::WritePackageTrailer(out);
}

// A sink of capacity bytes with every page touched once, as a file's pages are the kernel's: the
// time of fresh pages is not the package's.
TMemorySink& TouchedSink(int64_t capacity)
{
    auto* sink = new TMemorySink(capacity);
    std::vector<uint8_t> zeros(1 << 20);
    for (int64_t done = 0; done < capacity; done += static_cast<int64_t>(zeros.size()))
        sink->Write(zeros.data(), static_cast<int64_t>(zeros.size()));
    return *sink;
}

void BM_PackageWrite(benchmark::State& state)
{
    const TShow& show = Show();
    static TMemorySink& out = TouchedSink(show.Bytes() + show.Bytes() / 8 + (1 << 20));
    for (auto _ : state) {
        out.SetPosition(0);
        WriteShow(out);
        benchmark::DoNotOptimize(out.Memory());
    }
    state.SetBytesProcessed(state.iterations() * show.Bytes());
    ReportLoad(state);
}
BENCHMARK(BM_PackageWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening writes every entry to its file as it arrives; here the files are one touched sink.
class TSinkTarget : public glimora::TPackageTarget {
public:
    explicit TSinkTarget(TMemorySink& sink) : m_sink(sink) {}
    bool Begin(const glimora::TPackageEntry&, int64_t) override { return true; }
    bool Append(const char* data, int64_t count) override { return m_sink.Write(data, count) == count; }
    bool Finish() override { return true; }

private:
    TMemorySink& m_sink;
};

void BM_PackageRead(benchmark::State& state)
{
    const TShow& show = Show();
    TMemoryStream stored;
    WriteShow(stored);
    static TMemorySink& files = TouchedSink(show.Bytes());
    TSinkTarget target(files);
    for (auto _ : state) {
        stored.SetPosition(0);
        files.SetPosition(0);
        const auto r = glimora::ReadPackage(stored, target);
        if (r.Status != glimora::TPackageStatus::Ok || files.GetPosition() != show.Bytes())
            state.SkipWithError("package did not read");
        benchmark::DoNotOptimize(files.Memory());
    }
    state.SetBytesProcessed(state.iterations() * show.Bytes());
    ReportLoad(state);
}
BENCHMARK(BM_PackageRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
