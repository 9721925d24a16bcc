// Decode speed of a 1920x1080 4:2:0 picture: our decoder against libjpeg-turbo on the same bytes.
#include "jpegdec.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Photo-like content: broad gradients, finer detail and sensor-like noise, quality 90.
const std::vector<uint8_t>& Picture()
{
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
        uint32_t seed = 987654321u;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const double noise = double(seed >> 28) - 7.5;
                const double detail = 20 * std::sin(x * 0.31) * std::cos(y * 0.23);
                const double v[3] = {120 + 80 * std::sin(x * 0.004 + y * 0.002) + detail + noise,
                                     110 + 70 * std::cos(x * 0.003 - y * 0.005) + detail + noise,
                                     100 + 60 * std::sin((x + y) * 0.006) + noise};
                for (int c = 0; c < 3; ++c)
                    rgb[(size_t(y) * kWidth + x) * 3 + c] = uint8_t(std::lround(std::fmin(255, std::fmax(0, v[c]))));
            }
        }
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr err{};
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &out, &size);
        cinfo.image_width = kWidth;
        cinfo.image_height = kHeight;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 90, TRUE); // defaults give 4:2:0
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = rgb.data() + size_t(cinfo.next_scanline) * kWidth * 3;
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::vector<uint8_t> bytes(out, out + size);
        std::free(out);
        return bytes;
    }();
    return file;
}

void BM_Ours(benchmark::State& state)
{
    const std::vector<uint8_t>& file = Picture();
    for (auto _ : state) {
        auto image = DecodeJpeg(file.data(), int32_t(file.size()));
        if (!image) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(image->constBits());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.counters["MP/s"] = benchmark::Counter(double(state.iterations()) * kWidth * kHeight / 1e6,
                                                benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(file.size());
}

// Same output shape as ours: 4 bytes a pixel (B, G, R, X) into a freshly allocated picture.
// fancy: libjpeg's triangle filter as a pass of its own (its default) or its box upsampling
// merged into the colour conversion; wholeImage: every row pointer handed over at once, or one
// row a call.
void DecodeWithLibjpegTurbo(benchmark::State& state, bool fancy, bool wholeImage)
{
    const std::vector<uint8_t>& file = Picture();
    std::vector<JSAMPROW> rows;
    for (auto _ : state) {
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr err{};
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_EXT_BGRX;
        cinfo.do_fancy_upsampling = fancy ? TRUE : FALSE;
        jpeg_start_decompress(&cinfo);
        QImage image(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
        rows.resize(cinfo.output_height);
        for (JDIMENSION y = 0; y < cinfo.output_height; ++y)
            rows[y] = image.scanLine(int(y));
        while (cinfo.output_scanline < cinfo.output_height) {
            const JDIMENSION left = cinfo.output_height - cinfo.output_scanline;
            jpeg_read_scanlines(&cinfo, rows.data() + cinfo.output_scanline, wholeImage ? left : 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.counters["MP/s"] = benchmark::Counter(double(state.iterations()) * kWidth * kHeight / 1e6,
                                                benchmark::Counter::kIsRate);
}

// libjpeg-turbo as it decodes by default: triangle-filter upsampling, one row a call.
void BM_LibjpegTurbo(benchmark::State& state) { DecodeWithLibjpegTurbo(state, true, false); }

// The like-for-like yardstick: ours upsamples inside the transform with no pass of its own, so
// libjpeg-turbo upsamples inside its colour conversion (do_fancy_upsampling off) and fills the
// whole picture in as few calls as it takes.
void BM_LibjpegTurboMergedUpsamplingWholeImage(benchmark::State& state)
{
    DecodeWithLibjpegTurbo(state, false, true);
}

// The default filter with whole-image reads, to show what the read size alone is worth.
void BM_LibjpegTurboWholeImage(benchmark::State& state) { DecodeWithLibjpegTurbo(state, true, true); }

} // namespace

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurbo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurboWholeImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurboMergedUpsamplingWholeImage)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
