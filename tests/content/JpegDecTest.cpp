// Our decoder against libjpeg-turbo on pictures that libjpeg-turbo encodes here, plus the files
// the decoder must refuse.
#include "jpegdec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// Rows follow each other without padding, so sample c of pixel (x, y) sits at (y * Width + x) *
// Channels + c. In a 10 pixel wide RGB picture, pixel (2, 1) starts at index 36.
struct TRaster {
    int Width = 0, Height = 0, Channels = 3;
    std::vector<uint8_t> Samples; // interleaved RGB or grey
};

// Photo-like content: smooth waves with sensor-like noise. The hard-edged patch makes blocks with
// many coefficients; it is left out of pictures with subsampled chroma, because there the two
// decoders differ by design (libjpeg-turbo upsamples with a triangle filter across blocks, ours
// inside each block's transform) and a hard colour edge is where they differ most.
TRaster TestPicture(int w, int h, int channels, bool hardEdge = true)
{
    TRaster r{w, h, channels, std::vector<uint8_t>(size_t(w) * h * channels)};
    // The constant seed gives the same noise in each run, so a failing picture can be produced
    // again. The unsigned arithmetic below wraps modulo 2^32, which the language defines.
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, shifted to -7.5 to 7.5 so that the noise is centred
            // on zero. The low bits of such a generator repeat after short periods and would show
            // as a pattern.
            const double noise = double(seed >> 28) - 7.5;
            // The patch spans a third to half of the width and a quarter to half of the height: x
            // 5 to 7 and y 3 to 5 in a 17x13 picture, nothing in a 1x1 one. It touches the third
            // channel alone, so grey pictures are the same with or without hardEdge.
            const bool patch = hardEdge && x >= w / 3 && x < w / 2 && y >= h / 4 && y < h / 2;
            const double v[3] = {
                128 + 90 * std::sin(x * 0.21 + y * 0.05) + noise,
                128 + 80 * std::cos(x * 0.07 - y * 0.17) + noise,
                patch ? 40.0 : 128 + 60 * std::sin((x + y) * 0.11),
            };
            for (int c = 0; c < channels; ++c) {
                const double s = channels == 1 ? (v[0] + v[1]) / 2 : v[c];
                // Waves and noise stay between 30.5 and 225.5, so the clamp cuts nothing with
                // these amplitudes. With larger ones it would keep the conversion to a byte from
                // wrapping around.
                r.Samples[(size_t(y) * w + x) * channels + c] = uint8_t(std::lround(std::fmin(255, std::fmax(0, s))));
            }
        }
    }
    return r;
}

// Mgr has to stay the first member: libjpeg hands back a pointer to it, and JumpOut casts that
// pointer to the whole struct to reach Jump.
struct TJmpError {
    jpeg_error_mgr Mgr;
    jmp_buf Jump;
};

// libjpeg requires that error_exit does not return. The jump lands at the setjmp in Encode or
// ReferenceDecode, whose frame still holds the TJmpError, and makes that setjmp return 1.
void JumpOut(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<TJmpError*>(cinfo->err)->Jump, 1);
}

// H and V are sampling factors in component order, luma first. Left at 1 they give chroma at full
// resolution, because Encode writes them over the library's own default of 2x2 luma.
struct TEncodeOptions {
    int H[3] = {1, 1, 1};
    int V[3] = {1, 1, 1};
    int Quality = 90;
    int RestartInterval = 0; // MCUs
    bool Progressive = false;
    bool Arithmetic = false;
    bool SeparateScans = false; // one sequential scan per component
    bool Cmyk = false;
    bool OptimizedTables = false; // code tables fitted to the picture: codes of many lengths
    std::vector<std::pair<int, std::string>> Markers; // written after the headers
};

// Returns a whole JPEG file in memory. When libjpeg reports an error the test is marked as failed
// and the result is empty, but the caller keeps running and has to cope with an empty file.
std::vector<uint8_t> Encode(const TRaster& picture, const TEncodeOptions& o)
{
    jpeg_compress_struct cinfo{};
    TJmpError err{};
    cinfo.err = jpeg_std_error(&err.Mgr);
    err.Mgr.error_exit = JumpOut;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    std::vector<uint8_t> cmyk;
    // cinfo keeps only a pointer to this array, so it has to live until the compression is
    // finished and cannot move into the block that fills it. It has room for three components,
    // which rules out SeparateScans together with Cmyk.
    jpeg_scan_info scans[3];
    // Set before the first library call, so that an error in any of them lands here. The zeroed
    // cinfo lets jpeg_destroy_compress run even when creation got nowhere.
    if (setjmp(err.Jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        ADD_FAILURE() << "encoder failed";
        return {};
    }
    jpeg_create_compress(&cinfo);
    // With a null buffer and size 0 the library allocates the memory itself and enlarges it as
    // needed. The final address and size are stored when compression finishes, and freeing the
    // buffer is left to this function.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(picture.Width);
    cinfo.image_height = JDIMENSION(picture.Height);
    const uint8_t* rows = picture.Samples.data();
    int stride = picture.Width * picture.Channels;
    if (o.Cmyk) {
        // Takes the RGB samples as the first three inks and adds a constant fourth. The step of 3
        // requires a picture with three channels.
        for (size_t i = 0; i < picture.Samples.size(); i += 3)
            cmyk.insert(cmyk.end(), {picture.Samples[i], picture.Samples[i + 1], picture.Samples[i + 2], 200});
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_CMYK;
        // Taken after the loop, since a growing vector moves its data.
        rows = cmyk.data();
        stride = picture.Width * 4;
    } else {
        cinfo.input_components = picture.Channels;
        cinfo.in_color_space = picture.Channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    }
    // The defaults depend on the input colour space set above and overwrite quality, sampling
    // factors and scan layout, so all the options have to be applied after this call.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, o.Quality, TRUE);
    cinfo.optimize_coding = o.OptimizedTables ? TRUE : FALSE;
    // num_components now counts the components of the file: 1 for grey, 3 for RGB input, 4 for
    // CMYK. The second condition keeps the index inside H and V, so a fourth component keeps its
    // default factors.
    for (int c = 0; c < cinfo.num_components && c < 3; ++c) {
        cinfo.comp_info[c].h_samp_factor = o.H[c];
        cinfo.comp_info[c].v_samp_factor = o.V[c];
    }
    cinfo.restart_interval = unsigned(o.RestartInterval);
    cinfo.arith_code = o.Arithmetic ? TRUE : FALSE;
    if (o.Progressive)
        jpeg_simple_progression(&cinfo);
    if (o.SeparateScans) {
        // Each scan holds the single component c with all coefficients, 0 to 63, at full
        // precision, so the file stays sequential although it has several scans.
        for (int c = 0; c < cinfo.num_components; ++c)
            scans[c] = jpeg_scan_info{1, {c, 0, 0, 0}, 0, 63, 0, 0};
        cinfo.scan_info = scans;
        cinfo.num_scans = cinfo.num_components;
    }
    jpeg_start_compress(&cinfo, TRUE);
    // The library accepts extra markers only between the start of compression and the first
    // scanline. It writes the length field itself; the text is the bare payload.
    for (const auto& [marker, text] : o.Markers)
        jpeg_write_marker(&cinfo, marker, reinterpret_cast<const JOCTET*>(text.data()), unsigned(text.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows + size_t(cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The bytes are copied while the library's buffer still exists; destroying cinfo does not
    // release it.
    std::vector<uint8_t> bytes(out, out + outSize);
    std::free(out);
    return bytes;
}

// libjpeg-turbo's own decode with its defaults (accurate integer transform, smooth upsampling).
TRaster ReferenceDecode(const std::vector<uint8_t>& file)
{
    jpeg_decompress_struct cinfo{};
    TJmpError err{};
    cinfo.err = jpeg_std_error(&err.Mgr);
    err.Mgr.error_exit = JumpOut;
    TRaster r;
    // On an error the caller gets an empty raster next to the recorded test failure.
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&cinfo);
        ADD_FAILURE() << "reference decoder failed";
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    // The output colour space has to be chosen after the header is read and before decompression
    // starts. Limiting it to grey or RGB leaves 1 or 3 channels, the two layouts Compare can read.
    cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // The output dimensions are valid once decompression has started, so the buffer cannot be
    // sized earlier.
    r.Width = int(cinfo.output_width);
    r.Height = int(cinfo.output_height);
    r.Channels = cinfo.output_components;
    r.Samples.resize(size_t(r.Width) * r.Height * r.Channels);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = r.Samples.data() + size_t(cinfo.output_scanline) * r.Width * r.Channels;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return r;
}

// MaxLevels is the largest difference of a single channel, which catches one bad pixel; Psnr
// averages over the picture and forgives a few large differences at colour edges.
struct TDifference {
    int MaxLevels = 0;
    double Psnr = 0;
};

// Walks the reference's size over our rows as 32-bit pixels, so the image must be at least as
// large as the reference. Callers that cannot be sure of that check width and height first.
TDifference Compare(const QImage& ours, const TRaster& ref)
{
    TDifference d;
    double squared = 0;
    for (int y = 0; y < ref.Height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(ours.constScanLine(y));
        for (int x = 0; x < ref.Width; ++x) {
            const uint8_t* s = &ref.Samples[(size_t(y) * ref.Width + x) * ref.Channels];
            // Grey references have one sample per pixel, which is expected in red, green and blue
            // alike.
            const int want[3] = {s[0], s[ref.Channels == 3 ? 1 : 0], s[ref.Channels == 3 ? 2 : 0]};
            const int got[3] = {qRed(line[x]), qGreen(line[x]), qBlue(line[x])};
            for (int c = 0; c < 3; ++c) {
                const int diff = std::abs(want[c] - got[c]);
                d.MaxLevels = std::max(d.MaxLevels, diff);
                squared += double(diff) * diff;
            }
            EXPECT_EQ(qAlpha(line[x]), 255);
        }
    }
    const double mse = squared / (3.0 * ref.Width * ref.Height);
    // Identical pictures would divide by zero, so 99 stands for a perfect match. A constant error
    // of 2 levels gives a mean square of 4 and about 42.1 dB; the tests' limit of 40 dB
    // corresponds to a root mean square error of 2.55 levels.
    d.Psnr = mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
    return d;
}

std::unique_ptr<QImage> Decode(const std::vector<uint8_t>& file)
{
    return DecodeJpeg(file.data(), int32_t(file.size()));
}

// Besides returning the result it checks a rule of the interface: a context is handed out exactly
// when the result is jrDecoded. The context itself is released on return.
TJpegResult DecodeResult(const std::vector<uint8_t>& file)
{
    TJpegContextPtr context;
    const TJpegResult result = JpegDecodeContext(file.data(), int32_t(file.size()), context);
    EXPECT_EQ(result == jrDecoded, context != nullptr);
    return result;
}

// Offset of the byte after the first marker `code` (its length field), or npos.
size_t FindMarker(const std::vector<uint8_t>& file, uint8_t code)
{
    // A plain byte search that does not step over segments, so a payload holding the same two
    // bytes would be found first. Writing the bound as i + 1 < size keeps it correct for an empty
    // file, where size - 1 would wrap.
    for (size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == code)
            return i + 2;
    return std::string::npos;
}

// Name becomes part of the test's name, so it may hold only letters, digits and underscores. The
// grey cases leave the later factors at 0, which Encode does not read because it stops at the
// file's component count.
struct TSamplingCase {
    const char* Name;
    int Channels;
    int H[3], V[3];
    bool Subsampled; // chroma upsampled: compared by PSNR instead of per level
};

// The two long names cover chroma with more than one block per MCU. Both have 4 + 2 + 2 = 8
// blocks, in an MCU of 32x8 pixels for the first and 16x16 for the second, and chroma is halved in
// one direction only.
const TSamplingCase kSamplingCases[] = {
    {"444", 3, {1, 1, 1}, {1, 1, 1}, false},
    {"422", 3, {2, 1, 1}, {1, 1, 1}, true},
    {"420", 3, {2, 1, 1}, {2, 1, 1}, true},
    {"440", 3, {1, 1, 1}, {2, 1, 1}, true},
    {"Y4x1_C2x1", 3, {4, 2, 2}, {1, 1, 1}, true},
    {"Y2x2_C2x1", 3, {2, 2, 2}, {2, 1, 1}, true},
    {"grey", 1, {1}, {1}, false},
    {"grey2x2", 1, {2}, {2}, false}, // one block per MCU all the same
};

struct TSize {
    int W, H;
};
// A mix of exact block multiples and sizes that leave partial blocks at the right and bottom
// edges. At 4:2:0 a 17x13 picture needs two MCUs, the second with a single visible column.
const TSize kSizes[] = {{17, 13}, {1, 1}, {8, 8}, {16, 16}, {33, 7}, {5, 40}, {127, 65}};

} // namespace

class JpegSampling : public testing::TestWithParam<TSamplingCase> {};

TEST_P(JpegSampling, MatchesLibjpegTurboAtEverySize)
{
    const TSamplingCase& c = GetParam();
    for (const TSize size : kSizes) {
        // 0 writes no restart markers and 1 puts one between all neighbouring MCUs. With 3, a 33x7
        // picture at 4:4:4 has five MCUs, so the last interval is cut short at two.
        for (const int restart : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << size.W << "x" << size.H << " restart " << restart);
            TEncodeOptions o;
            std::copy(c.H, c.H + 3, o.H);
            std::copy(c.V, c.V + 3, o.V);
            o.RestartInterval = restart;
            const std::vector<uint8_t> file = Encode(TestPicture(size.W, size.H, c.Channels, !c.Subsampled), o);
            const auto ours = Decode(file);
            ASSERT_NE(ours, nullptr);
            EXPECT_EQ(ours->format(), QImage::Format_RGB32);
            // These have to stop the test, because Compare indexes our rows by the reference's
            // size.
            ASSERT_EQ(ours->width(), size.W);
            ASSERT_EQ(ours->height(), size.H);
            const TDifference d = Compare(*ours, ReferenceDecode(file));
            if (c.Subsampled)
                EXPECT_GE(d.Psnr, 40.0);
            else
                EXPECT_LE(d.MaxLevels, 2);
        }
    }
}

// The last argument builds readable names, such as
// Modes/JpegSampling.MatchesLibjpegTurboAtEverySize/420, instead of numbered ones.
INSTANTIATE_TEST_SUITE_P(Modes, JpegSampling, testing::ValuesIn(kSamplingCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(JpegDec, LargerPictureAtLowQualityStaysClose)
{
    // Low quality gives long runs and many flat blocks; high quality nearly full blocks. Tables
    // fitted to the picture give codes of many more lengths than the standard ones.
    for (const int quality : {30, 100}) {
        for (const bool subsampled : {false, true}) {
            for (const bool optimized : {false, true}) {
                SCOPED_TRACE(testing::Message() << "quality " << quality << " subsampled " << subsampled
                                                << " optimized tables " << optimized);
                TEncodeOptions o;
                o.Quality = quality;
                o.OptimizedTables = optimized;
                // Chroma stays at 1x1, so doubling luma both ways gives 4:2:0. The 301x203 picture
                // then takes 19 x 13 MCUs with partial ones along both edges.
                o.H[0] = o.V[0] = subsampled ? 2 : 1;
                const std::vector<uint8_t> file = Encode(TestPicture(301, 203, 3, !subsampled), o);
                const auto ours = Decode(file);
                ASSERT_NE(ours, nullptr);
                const TDifference d = Compare(*ours, ReferenceDecode(file));
                if (subsampled)
                    EXPECT_GE(d.Psnr, 40.0);
                else
                    EXPECT_LE(d.MaxLevels, 2);
            }
        }
    }
}

TEST(JpegDec, SkipsApplicationAndCommentSegmentsOfAnyContent)
{
    TEncodeOptions o;
    // The payload imitates an end of image, a scan header and a progressive frame header, and ends
    // in a lone FF right before the next segment's marker. The explicit length is needed because
    // the literal contains a zero byte.
    const std::string nasty("\xFF\xD9\xFF\xDA\x00\x02\xFF\xC2\xFF", 9);
    o.Markers = {{JPEG_COM, nasty}, {JPEG_APP0 + 1, nasty}, {JPEG_APP0 + 15, std::string()}};
    const std::vector<uint8_t> file = Encode(TestPicture(40, 24, 3), o);
    const auto ours = Decode(file);
    ASSERT_NE(ours, nullptr);
    EXPECT_LE(Compare(*ours, ReferenceDecode(file)).MaxLevels, 2);
}

TEST(JpegDec, RefusesFilesOutsideTheSubset)
{
    const TRaster picture = TestPicture(24, 16, 3);
    TEncodeOptions progressive, arithmetic, separate, fourToOne, cmyk;
    progressive.Progressive = true;
    arithmetic.Arithmetic = true;
    // This one keeps the ordinary baseline frame marker, so only its scan header, naming one
    // component of three, tells it from a supported file.
    separate.SeparateScans = true;
    fourToOne.H[0] = 4;
    cmyk.Cmyk = true;
    const std::pair<const char*, TEncodeOptions> cases[] = {
        {"progressive", progressive},
        {"arithmetic", arithmetic},
        {"one scan per component", separate},
        {"luma sampled 4:1 against chroma", fourToOne},
        {"four components", cmyk},
    };
    for (const auto& [name, options] : cases) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file = Encode(picture, options);
        // An encoder failure gives an empty file, whose refusal would prove nothing about the
        // option.
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(DecodeResult(file), jrUnsupported);
        EXPECT_EQ(Decode(file), nullptr);
    }
}

TEST(JpegDec, RefusesDamagedHeaders)
{
    const std::vector<uint8_t> grey = Encode(TestPicture(16, 16, 1), {});
    const std::vector<uint8_t> colour = Encode(TestPicture(16, 16, 3), {});
    // Offsets count from the length field. In the frame header, precision is at +2, height at +3,
    // width at +5, the component count at +7 and the first component's sampling byte at +9. In a
    // table segment the 16 code counts start at +3.
    const size_t greySof = FindMarker(grey, 0xC0);
    const size_t colourSof = FindMarker(colour, 0xC0);
    const size_t dht = FindMarker(colour, 0xC4);
    ASSERT_NE(greySof, std::string::npos);
    ASSERT_NE(colourSof, std::string::npos);
    ASSERT_NE(dht, std::string::npos);

    // Base is a reference, so the two encoded files have to outlive the table. The patch {3, 0, 3}
    // replaces the standard DC table's first counts 0, 1, 5; both add up to 6, so the segment
    // length still agrees and only the code itself is impossible. 65535 x 65535 is 4294836225
    // pixels, more than a signed 32-bit product can hold.
    struct TCase {
        const char* Name;
        const std::vector<uint8_t>& Base;
        size_t Offset;
        std::vector<uint8_t> Patch;
    } cases[] = {
        // 5 and 7 components would read as 1 and 3 if only the low bits counted.
        {"five components", grey, greySof + 7, {5}},
        {"seven components", colour, colourSof + 7, {7}},
        {"two components", colour, colourSof + 7, {2}},
        {"zero height", colour, colourSof + 3, {0, 0}},
        {"zero width", colour, colourSof + 5, {0, 0}},
        {"precision 16", colour, colourSof + 2, {16}},
        {"zero sampling factor", colour, colourSof + 9, {0x10}},
        {"65535 x 65535 pixels", colour, colourSof + 3, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"over 100 megapixels", colour, colourSof + 3, {0x08, 0x00, 0xEA, 0x60}}, // 2048 x 60000
        {"wider than any screen", colour, colourSof + 5, {0x40, 0x01}},  // 16385 x 16
        {"higher than any screen", colour, colourSof + 3, {0x40, 0x01}},
        // Three codes of length 1 cannot exist.
        {"over-full Huffman code", colour, dht + 3, {3, 0, 3}},
        // 16 counts of 255 claim far more than 256 symbols.
        {"more than 256 symbols", colour, dht + 3,
         std::vector<uint8_t>(16, 0xFF)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> file = c.Base;
        // Patches overwrite bytes in a copy and leave the file's length alone, so the cases do not
        // affect each other.
        std::copy(c.Patch.begin(), c.Patch.end(), file.begin() + ptrdiff_t(c.Offset));
        EXPECT_EQ(DecodeResult(file), jrUnsupported);
        EXPECT_EQ(Decode(file), nullptr);
    }
}

TEST(JpegDec, EveryTruncationGivesNothing)
{
    TEncodeOptions colour;
    colour.H[0] = colour.V[0] = 2;
    colour.RestartInterval = 2;
    const std::vector<uint8_t> files[] = {Encode(TestPicture(17, 13, 3), colour),
                                          Encode(TestPicture(17, 13, 1), {})};
    for (const std::vector<uint8_t>& file : files) {
        // Shows that the uncut file decodes, so the refusals below come from the cut alone. The
        // loop ends one byte short of the full size, where just the last byte of the end marker is
        // gone.
        ASSERT_NE(Decode(file), nullptr);
        for (size_t cut = 0; cut < file.size(); ++cut) {
            const std::vector<uint8_t> prefix(file.begin(), file.begin() + ptrdiff_t(cut));
            ASSERT_EQ(DecodeJpeg(prefix.data(), int32_t(prefix.size())), nullptr) << "cut at " << cut;
        }
    }
}

TEST(JpegDec, ScanEndingAtAnEarlyEoiIsAFailure)
{
    // Keep the file up to its second restart marker and close it there: the later MCUs are missing.
    TEncodeOptions o;
    o.RestartInterval = 1;
    // 48x8 at 4:4:4 makes six MCUs in a row with a restart marker between each two. Cutting at the
    // second marker keeps two MCUs of six.
    std::vector<uint8_t> file = Encode(TestPicture(48, 8, 3), o);
    const size_t sos = FindMarker(file, 0xDA);
    size_t rst = std::string::npos;
    for (size_t i = sos, seen = 0; i + 1 < file.size(); ++i) {
        // Inside the scan data an FF byte is followed by a stuffed 00, so this pattern there is a
        // real restart marker. The counter goes up only when the tests before it hold.
        if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7 && ++seen == 2) {
            rst = i;
            break;
        }
    }
    ASSERT_NE(rst, std::string::npos);
    file.resize(rst);
    file.insert(file.end(), {0xFF, 0xD9});
    EXPECT_EQ(DecodeResult(file), jrDataEnded);
}

// One 8x8 grey block by hand, 12-bit: all quantisers 1, a DC table 0 holding only size 14 (code 0)
// and an AC table 0 holding only EOB (code 0). DC 9216 = 8 * 1152, i.e. 12-bit level 2048 + 1152,
// which is 8-bit level 200. scanTables is the scan's Td << 4 | Ta byte.
std::vector<uint8_t> HandMadeTwelveBitBlock(uint8_t scanTables = 0x00)
{
    // The quantiser segment's length 0x43 is 67: two length bytes, one byte for 8-bit entries in
    // table 0, and the 64 ones added next.
    std::vector<uint8_t> file = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    file.insert(file.end(), 64, 1);
    // The 14 bits 10010000000000 are 9216, and their leading 1 marks the value as positive. The
    // resulting 12-bit level 3200 divided by 16 gives 200.
    const std::vector<uint8_t> rest = {
        0xFF, 0xC0, 0x00, 0x0B, 12, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00, // SOF0
        0xFF, 0xC4, 0x00, 0x14, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 14,
        0xFF, 0xC4, 0x00, 0x14, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,
        0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, scanTables, 0x00, 0x3F, 0x00,
        // 0 | 10010000000000 | 0, then enough spare bits for a table that took longer codes
        0x48, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xD9};
    file.insert(file.end(), rest.begin(), rest.end());
    return file;
}

TEST(JpegDec, TwelveBitSamplesComeOutAsEightBit)
{
    const auto ours = Decode(HandMadeTwelveBitBlock());
    ASSERT_NE(ours, nullptr);
    ASSERT_EQ(ours->size(), QSize(8, 8));
    // A block with only a DC value is flat, so each pixel can be compared exactly.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(ours->pixel(x, y), qRgb(200, 200, 200)) << x << "," << y;
}

// There are no default tables: a scan that names a slot no DHT filled has no codes to read by,
// whatever that slot's memory happened to hold.
TEST(JpegDec, ScanNamingAnUndefinedTableIsRefused)
{
    // The high half of the byte selects the DC table and the low half the AC table, so 0x20 means
    // DC 2 with AC 0. The same block with 0x00 decodes in the test above, which leaves the table
    // number as the only difference.
    const struct {
        const char* Name;
        uint8_t ScanTables;
    } cases[] = {{"AC table 1", 0x01}, {"AC table 3", 0x03}, {"DC table 2", 0x20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<uint8_t> file = HandMadeTwelveBitBlock(c.ScanTables);
        EXPECT_EQ(DecodeResult(file), jrUnsupported);
        EXPECT_EQ(Decode(file), nullptr);
    }
}

TEST(JpegDec, ContextHandsItsPixelsOverOnce)
{
    const std::vector<uint8_t> file = Encode(TestPicture(20, 10, 3), {});
    TJpegContextPtr context;
    ASSERT_EQ(JpegDecodeContext(file.data(), int32_t(file.size()), context), jrDecoded);
    const auto first = JpegContextToBitmap(*context);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(JpegContextToBitmap(*context), nullptr);
    context.reset();
    // The picture owns the buffer now, so it outlives the context.
    EXPECT_LE(Compare(*first, ReferenceDecode(file)).MaxLevels, 2);
}

TEST(JpegDec, RejectsNonJpegInput)
{
    const std::vector<std::vector<uint8_t>> inputs = {
        {},
        {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
        {0xFF, 0xD9, 0xFF, 0xD8},
        {0xFF, 0xD8, 0xFF, 0xD9},                         // no frame, no scan
        {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0}, // scan before any frame
        {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x01},             // segment length below 2
    };
    for (const auto& input : inputs)
        EXPECT_EQ(DecodeJpeg(input.data(), int32_t(input.size())), nullptr);
    EXPECT_EQ(DecodeJpeg(nullptr, 100), nullptr);
}

TEST(JpegDec, WideVectorCodeGivesThePlainCodesPixels)
{
    // The switch outlives this test, so the destructor turns wide vectors back on however the test
    // ends, including the skip and a failed ASSERT.
    struct TRestoreWide {
        ~TRestoreWide() { JpegUseWideVectors(true); }
    } restore;
    if (!JpegUseWideVectors(true))
        GTEST_SKIP() << "this processor has only the plain code";
    // Pixels of both ways over the whole padded buffer, or nullptr from both.
    const auto same = [](const std::vector<uint8_t>& file) {
        JpegUseWideVectors(true);
        const auto wide = Decode(file);
        JpegUseWideVectors(false);
        const auto plain = Decode(file);
        EXPECT_EQ(wide == nullptr, plain == nullptr);
        if (!wide || !plain)
            return false;
        EXPECT_EQ(wide->bytesPerLine(), plain->bytesPerLine());
        // This covers the row padding as well as the pixels, so both ways have to leave the same
        // bytes there.
        EXPECT_EQ(std::memcmp(wide->constBits(), plain->constBits(), size_t(wide->sizeInBytes())), 0);
        return true;
    };
    // Damaged copies decode to wild coefficients far outside the sample range.
    int damagedDecoded = 0;
    uint32_t seed = 777;
    for (const TSamplingCase& c : kSamplingCases) {
        for (const TSize size : {TSize{17, 13}, TSize{127, 65}, TSize{320, 240}}) {
            for (const int quality : {30, 100}) {
                SCOPED_TRACE(testing::Message() << c.Name << " " << size.W << "x" << size.H << " quality " << quality);
                TEncodeOptions o;
                std::copy(c.H, c.H + 3, o.H);
                std::copy(c.V, c.V + 3, o.V);
                o.Quality = quality;
                // The hard edge is kept for subsampled chroma too, because here our decoder is
                // compared with itself and not with libjpeg-turbo.
                std::vector<uint8_t> file = Encode(TestPicture(size.W, size.H, c.Channels), o);
                EXPECT_TRUE(same(file));
                const size_t sos = FindMarker(file, 0xDA);
                ASSERT_NE(sos, std::string::npos);
                for (int i = 0; i < 4; ++i) {
                    seed = seed * 1664525u + 1013904223u;
                    // For three components the scan header is 12 bytes long, so the damage starts
                    // at the first data byte; for grey, with 8, it starts four bytes later. The
                    // highest position is size - 3, which spares the end marker. The XOR value is
                    // 1 to 128, so each hit changes its byte. The scan must be long enough to keep
                    // the divisor above zero.
                    file[sos + 12 + (seed >> 8) % (file.size() - sos - 14)] ^= uint8_t(1 + (seed & 0x7F));
                }
                damagedDecoded += same(file);
            }
        }
    }
    // Of the 48 damaged files more than 8 must still decode, otherwise the comparison would mostly
    // be between two refusals.
    EXPECT_GT(damagedDecoded, 8);
}
