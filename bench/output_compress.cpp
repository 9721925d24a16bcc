// Codec A (the block codec of the undo snapshots, package files and compressed streams) against
// zlib level 1 on 64 KB blocks of text-like data, measured in the same run so that both see the
// same machine. Codec A exists to be cheap: it should encode at least 3 and decode at least 4
// times as fast as zlib's fastest level. Codec B is shown for comparison.
#include "LzoCodec.h"
#include "HashCodec.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

// Every raw block has exactly this length, and the decoders' output buffers are sized by it. One
// pass over the corpus is 16 x 65536 = 1,048,576 bytes.
constexpr int32_t kBlock = 65536;
constexpr int kBlocks = 16;
constexpr double kEncodeGoal = 3.0;
constexpr double kDecodeGoal = 4.0;

// Text-like data: sentences over a vocabulary of 4096 made-up words whose frequencies fall off
// with their rank as in natural language (Zipf), with capitals, numbers, punctuation and line
// ends. It compresses like prose without being a copy of any real text.
std::vector<uint8_t> TextLikeBlock(uint32_t seed)
{
    // Built once from a fixed seed, so all blocks draw on the same words and the seed argument
    // changes only their choice and order. It must stay ahead of zipf, which reads its size.
    static const std::vector<std::string> vocabulary = [] {
        static const char* const syllables[] = {"an", "ber", "co", "da", "el", "fi", "gra", "hu", "in",
                                                "jo",  "ka",  "li", "mo", "ne", "or", "pa",  "qui", "ro",
                                                "se",  "ti",  "un", "ve", "wa", "xe", "ya",  "zo",  "st",
                                                "th",  "ch",  "ou", "ea", "ing"};
        std::mt19937 rng(1234);
        std::vector<std::string> words;
        while (words.size() < 4096) {
            std::string w;
            // The start value is drawn once, giving 1 to 4 syllables. Nothing rejects a word that
            // came up before, so the list can hold duplicates.
            for (uint32_t k = 1 + rng() % 4; k > 0; --k)
                w += syllables[rng() % std::size(syllables)];
            words.push_back(w);
        }
        return words;
    }();
    // Running totals of 1/rank, divided by their sum so that the last entry is exactly 1. The sum
    // over 4096 ranks is about 8.9, so the first entries are about 0.112 and 0.169.
    static const std::vector<double> zipf = [] {
        std::vector<double> cumulative;
        double sum = 0;
        for (size_t rank = 1; rank <= vocabulary.size(); ++rank)
            cumulative.push_back(sum += 1.0 / static_cast<double>(rank));
        for (double& c : cumulative)
            c /= sum;
        return cumulative;
    }();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::string text;
    bool sentenceStart = true;
    while (static_cast<int32_t>(text.size()) < kBlock) {
        std::string word;
        if (rng() % 20 == 0)
            word = std::to_string(rng() % 10000);
        else
            word = vocabulary[static_cast<size_t>(std::lower_bound(zipf.begin(), zipf.end(), uniform(rng)) - zipf.begin())];
        if (sentenceStart)
            word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        text += word;
        // Decided before the separator is added, since it both ends this sentence and capitalises
        // the next word. One word in 12 ends a sentence, and a quarter of those end the line too.
        sentenceStart = rng() % 12 == 0;
        text += sentenceStart ? (rng() % 4 == 0 ? ".\n" : ". ") : (rng() % 10 == 0 ? ", " : " ");
    }
    // The loop stops at or just past kBlock characters; the surplus is cut off, so the last word
    // may be incomplete.
    return std::vector<uint8_t>(text.begin(), text.begin() + kBlock);
}

// The four lists run in parallel: entry i of each packed list is made from raw[i], and its size is
// the exact compressed length.
struct Corpus {
    std::vector<std::vector<uint8_t>> raw;
    std::vector<std::vector<uint8_t>> codecA;
    std::vector<std::vector<uint8_t>> codecB;
    std::vector<std::vector<uint8_t>> zlib1;
};

// Keeps one level 1 zlib stream for many blocks, so its memory is allocated in the constructor and
// not in the timed passes. Hand it on by reference, as ZlibEncodePass does: a copy would end the
// same stream a second time.
class Deflater {
public:
    Deflater() { deflateInit(&m_z, 1); }
    ~Deflater() { deflateEnd(&m_z); }
    // Returns the compressed length.
    size_t Run(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
    {
        // Starts a new independent stream with the memory and level already set up; without it the
        // next block would go to a stream that has finished.
        deflateReset(&m_z);
        // zlib declares next_in without const by default, but deflate only reads from it.
        m_z.next_in = const_cast<Bytef*>(in.data());
        m_z.avail_in = static_cast<uInt>(in.size());
        m_z.next_out = out.data();
        m_z.avail_out = static_cast<uInt>(out.size());
        // Z_FINISH asks for the whole block in one call, so out needs room for the worst case; the
        // callers size it with compressBound.
        deflate(&m_z, Z_FINISH);
        // out keeps its size; the length is what deflate used of it, the full size less the space
        // left over.
        return out.size() - m_z.avail_out;
    }

private:
    z_stream m_z{};
};

// Decoding counterpart of Deflater, with the same reuse of one stream. Run returns the unpacked
// length, and out must hold a complete block.
class Inflater {
public:
    Inflater() { inflateInit(&m_z); }
    ~Inflater() { inflateEnd(&m_z); }
    size_t Run(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
    {
        inflateReset(&m_z);
        m_z.next_in = const_cast<Bytef*>(in.data());
        m_z.avail_in = static_cast<uInt>(in.size());
        m_z.next_out = out.data();
        m_z.avail_out = static_cast<uInt>(out.size());
        inflate(&m_z, Z_FINISH);
        return out.size() - m_z.avail_out;
    }

private:
    z_stream m_z{};
};

// Built at the first call and shared by all benchmarks. Each of them calls it before its loop, so
// generating and packing the blocks is not timed.
const Corpus& TheCorpus()
{
    static const Corpus corpus = [] {
        Corpus c;
        Deflater deflater;
        for (int i = 0; i < kBlocks; ++i) {
            c.raw.push_back(TextLikeBlock(static_cast<uint32_t>(i + 1)));
            std::vector<uint8_t> a(static_cast<size_t>(LzoBound(kBlock)));
            // The buffer starts at the codec's upper bound and shrinks to the length returned; the
            // decoders later take that size as their input length.
            a.resize(static_cast<size_t>(LzoCompress(c.raw.back().data(), kBlock, a.data())));
            c.codecA.push_back(std::move(a));
            std::vector<uint8_t> b(static_cast<size_t>(HashBound(kBlock)));
            b.resize(static_cast<size_t>(HashCompress(c.raw.back().data(), kBlock, b.data())));
            c.codecB.push_back(std::move(b));
            std::vector<uint8_t> z(compressBound(kBlock));
            // Run is evaluated before resize, so it still sees the buffer at its full bound.
            z.resize(deflater.Run(c.raw.back(), z));
            c.zlib1.push_back(std::move(z));
        }
        return c;
    }();
    return corpus;
}

// Packed size over raw size, so smaller is better: 524,288 packed bytes in total give 0.5.
double CompressedRatio(const std::vector<std::vector<uint8_t>>& packed)
{
    size_t total = 0;
    for (const auto& p : packed)
        total += p.size();
    return static_cast<double>(total) / (static_cast<double>(kBlock) * kBlocks);
}

void ZlibEncodePass(Deflater& d, std::vector<uint8_t>& out)
{
    for (const auto& block : TheCorpus().raw)
        benchmark::DoNotOptimize(d.Run(block, out));
}

void ZlibDecodePass(Inflater& f, std::vector<uint8_t>& out)
{
    for (const auto& packed : TheCorpus().zlib1)
        benchmark::DoNotOptimize(f.Run(packed, out));
}

// The processor time of this thread: on a shared machine, time spent waiting for a core does not
// count against either side.
double ThreadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Every iteration times one pass of codec A and one of zlib level 1 over the corpus, one after
// the other, so that both see the same machine; the fastest pass of each gives its MB/s.
template <typename Pass, typename ZlibPass>
void RunAgainstZlib(benchmark::State& state, Pass pass, ZlibPass zlibPass, double goal)
{
    // Far longer than any pass takes, so the first iteration replaces it.
    double best = 1e9;
    double bestZlib = 1e9;
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        pass();
        // One reading both ends the codec's pass and starts zlib's, so nothing falls between the
        // two.
        double t1 = ThreadSeconds();
        zlibPass();
        double t2 = ThreadSeconds();
        // The minimum drops passes slowed by cold caches or interruptions, which a mean would
        // include.
        best = std::min(best, t1 - t0);
        bestZlib = std::min(bestZlib, t2 - t1);
    }
    // Megabytes of 10^6 bytes, 1.048576 per pass; a best pass of 2 ms gives about 524 MB/s.
    constexpr double mb = static_cast<double>(kBlock) * kBlocks / 1e6;
    // Counts the codec's bytes only, while the framework's time spans both passes, so its own byte
    // rate comes out below MB_per_s.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBlock) * kBlocks);
    state.counters["MB_per_s"] = mb / best;
    state.counters["zlib1_MB_per_s"] = mb / bestZlib;
    // Above 1 means faster than zlib: 8 ms against 2 ms gives 4. The goal is reported beside it
    // and not enforced.
    state.counters["x_zlib1"] = bestZlib / best;
    state.counters["goal_x"] = goal;
}

void BM_CodecA_Encode64K(benchmark::State& state)
{
    const Corpus& c = TheCorpus();
    // Allocated once, ahead of the timing, and overwritten by every block, so it needs the
    // worst-case size.
    std::vector<uint8_t> out(static_cast<size_t>(LzoBound(kBlock)));
    Deflater deflater;
    std::vector<uint8_t> zout(compressBound(kBlock));
    RunAgainstZlib(
        state,
        [&] {
            for (const auto& block : c.raw)
                benchmark::DoNotOptimize(LzoCompress(block.data(), kBlock, out.data()));
        },
        [&] { ZlibEncodePass(deflater, zout); }, kEncodeGoal);
    state.counters["size_ratio"] = CompressedRatio(c.codecA);
    state.counters["zlib1_size_ratio"] = CompressedRatio(c.zlib1);
}
BENCHMARK(BM_CodecA_Encode64K)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CodecA_Decode64K(benchmark::State& state)
{
    const Corpus& c = TheCorpus();
    std::vector<uint8_t> out(kBlock);
    Inflater inflater;
    std::vector<uint8_t> zout(kBlock);
    RunAgainstZlib(
        state,
        [&] {
            for (const auto& packed : c.codecA) {
                int32_t n = LzoDecompress(packed.data(), static_cast<int32_t>(packed.size()), out.data(), kBlock);
                // A wrong length stops the program, so a failing decoder cannot show up as a fast
                // one.
                if (n != kBlock)
                    std::abort();
                benchmark::DoNotOptimize(out.data());
            }
        },
        [&] { ZlibDecodePass(inflater, zout); }, kDecodeGoal);
}
BENCHMARK(BM_CodecA_Decode64K)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CodecB_Encode64K(benchmark::State& state)
{
    const Corpus& c = TheCorpus();
    std::vector<uint8_t> out(static_cast<size_t>(HashBound(kBlock)));
    // No zlib pass here, so the framework's own time and byte rate describe codec B alone. One
    // iteration covers all 16 blocks, not a single one.
    for (auto _ : state)
        for (const auto& block : c.raw)
            benchmark::DoNotOptimize(HashCompress(block.data(), kBlock, out.data()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBlock) * kBlocks);
    state.counters["size_ratio"] = CompressedRatio(c.codecB);
}
BENCHMARK(BM_CodecB_Encode64K)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CodecB_Decode64K(benchmark::State& state)
{
    const Corpus& c = TheCorpus();
    std::vector<uint8_t> out(kBlock);
    for (auto _ : state)
        for (const auto& packed : c.codecB)
            benchmark::DoNotOptimize(HashDecompress(packed.data(), static_cast<int32_t>(packed.size()), out.data(), kBlock));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBlock) * kBlocks);
}
BENCHMARK(BM_CodecB_Decode64K)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
