#include "FFDecImport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <QFile>
#include <QFileInfo>

#include "UserFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

int32_t StrideOf(int32_t width) { return (width * 3 + 3) & ~3; }

// swscale's vector code may store a few bytes past the last row it writes.
constexpr size_t kBufferSlack = 64;

// Frame buffers this large start on a huge-page boundary.
constexpr size_t kHugePage = size_t(2) << 20;

struct TFFFile {
    AVFormatContext* Format = nullptr;
    AVCodecContext* Codec = nullptr;
    AVStream* Stream = nullptr;
    int StreamIndex = -1;
    AVFrame* Frame = nullptr;
    AVPacket* Packet = nullptr;
    SwsContext* Scaler = nullptr;
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t DefaultDuration = 0;
    int64_t NextTimeStamp = AV_NOPTS_VALUE;
    bool Draining = false;
    bool Finished = false;
    // After a seek the decoder may hand out pictures that lean on frames before the key frame
    // (open groups of pictures); they are dropped until the first key frame comes out.
    bool WaitForKey = false;
    bool HasFrame = false;

    ~TFFFile()
    {
        sws_freeContext(Scaler);
        av_packet_free(&Packet);
        av_frame_free(&Frame);
        avcodec_free_context(&Codec);
        avformat_close_input(&Format);
    }
};

bool IsKeyPicture(const AVFrame* frame)
{
    return frame->key_frame != 0 || frame->pict_type == AV_PICTURE_TYPE_I;
}

int64_t FrameDurationOf(const AVFrame* frame)
{
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 2, 100)
    return frame->duration;
#else
    return frame->pkt_duration;
#endif
}

class TFFmpegLibrary final : public TFrameDecoderLibrary {
public:
    TFFmpegLibrary()
    {
        // Damaged files are expected input; their warnings would only flood the log.
        av_log_set_level(AV_LOG_ERROR);
    }

    QString Version() override { return QString::fromLatin1(av_version_info()); }

    TFFHandle OpenFile(const QString& fileName, TFFStreamInfo& info) override
    {
        auto file = std::make_unique<TFFFile>();
        // Regular local files only: a FIFO, a device or a network address ("udp://...") can
        // block the open for ever, and the decoder is opened on the main thread.
        if (!glimora::IsRegularLocalFile(fileName))
            return 0;
        const QByteArray path = "file:" + QFile::encodeName(QFileInfo(fileName).absoluteFilePath());
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const int opened = avformat_open_input(&file->Format, path.constData(), nullptr, &options);
        av_dict_free(&options);
        if (opened < 0)
            return 0;
        if (avformat_find_stream_info(file->Format, nullptr) < 0)
            return 0;
        const AVCodec* codec = nullptr;
        file->StreamIndex = av_find_best_stream(file->Format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (file->StreamIndex < 0 || codec == nullptr)
            return 0;
        file->Stream = file->Format->streams[file->StreamIndex];
        file->Codec = avcodec_alloc_context3(codec);
        if (file->Codec == nullptr ||
            avcodec_parameters_to_context(file->Codec, file->Stream->codecpar) < 0)
            return 0;
        file->Codec->pkt_timebase = file->Stream->time_base;
        if (avcodec_open2(file->Codec, codec, nullptr) < 0)
            return 0;
        file->Width = file->Codec->width;
        file->Height = file->Codec->height;
        if (file->Width <= 0 || file->Height <= 0 || file->Width > 16384 || file->Height > 16384)
            return 0;
        file->Frame = av_frame_alloc();
        file->Packet = av_packet_alloc();
        if (file->Frame == nullptr || file->Packet == nullptr)
            return 0;

        const AVRational tb = file->Stream->time_base;
        AVRational rate = file->Stream->avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = file->Stream->r_frame_rate;
        if (rate.num > 0 && rate.den > 0)
            file->DefaultDuration = av_rescale_q(1, av_inv_q(rate), tb);

        info = TFFStreamInfo{};
        info.StartTime = file->Stream->start_time != AV_NOPTS_VALUE ? file->Stream->start_time : 0;
        int64_t duration = file->Stream->duration;
        if (duration == AV_NOPTS_VALUE || duration <= 0)
            duration = ProbeEnd(*file) - info.StartTime;
        if (duration <= 0 && file->Stream->nb_frames > 0)
            duration = file->Stream->nb_frames * file->DefaultDuration;
        info.Duration = std::max<int64_t>(duration, 0);
        info.Width = file->Width;
        info.Height = file->Height;
        return reinterpret_cast<TFFHandle>(file.release());
    }

    void Close(TFFHandle handle) override { delete File(handle); }

    bool Read(TFFHandle handle, TFFPacket& packet) override
    {
        TFFFile* f = File(handle);
        if (f == nullptr || f->Finished)
            return false;
        for (;;) {
            const int r = avcodec_receive_frame(f->Codec, f->Frame);
            if (r == 0) {
                if (f->WaitForKey && !IsKeyPicture(f->Frame))
                    continue;
                f->WaitForKey = false;
                f->HasFrame = true;
                Describe(*f, packet);
                return true;
            }
            if (r != AVERROR(EAGAIN) || f->Draining) {
                f->Finished = true;
                f->HasFrame = false;
                return false;
            }
            if (av_read_frame(f->Format, f->Packet) < 0) {
                avcodec_send_packet(f->Codec, nullptr);
                f->Draining = true;
                continue;
            }
            if (f->Packet->stream_index == f->StreamIndex)
                avcodec_send_packet(f->Codec, f->Packet);  // a damaged packet is skipped
            av_packet_unref(f->Packet);
        }
    }

    void Decode(TFFHandle handle, const TFFPacket&, uint8_t* buffer, int32_t length,
                int32_t& decodedSize) override
    {
        decodedSize = 0;
        TFFFile* f = File(handle);
        if (f == nullptr || !f->HasFrame || buffer == nullptr)
            return;
        const AVFrame* frame = f->Frame;
        const int32_t stride = StrideOf(f->Width);
        if (frame->width <= 0 || frame->height <= 0 || int64_t(length) < int64_t(stride) * f->Height)
            return;
        f->Scaler = sws_getCachedContext(f->Scaler, frame->width, frame->height,
                                         AVPixelFormat(frame->format), f->Width, f->Height,
                                         AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (f->Scaler == nullptr)
            return;
        uint8_t* planes[4] = {buffer, nullptr, nullptr, nullptr};
        int strides[4] = {stride, 0, 0, 0};
        sws_scale(f->Scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        decodedSize = stride * f->Height;
    }

    void Seek(TFFHandle handle, int64_t target, int32_t flags) override
    {
        TFFFile* f = File(handle);
        if (f == nullptr)
            return;
        // Both flags land on the key frame at or before the target; decoding on from there is
        // what makes every frame reachable.
        if (avformat_seek_file(f->Format, f->StreamIndex, INT64_MIN, target, target, 0) < 0)
            av_seek_frame(f->Format, f->StreamIndex, target, AVSEEK_FLAG_BACKWARD);
        Reset(handle);
        f->WaitForKey = true;
    }

    void Reset(TFFHandle handle) override
    {
        TFFFile* f = File(handle);
        if (f == nullptr)
            return;
        avcodec_flush_buffers(f->Codec);
        f->Draining = false;
        f->Finished = false;
        f->HasFrame = false;
        f->WaitForKey = false;
        f->NextTimeStamp = AV_NOPTS_VALUE;
    }

private:
    static TFFFile* File(TFFHandle handle) { return reinterpret_cast<TFFFile*>(handle); }

    // The end of the video in stream time. Containers differ in what their own duration counts
    // from, so without a stream duration the packets after the last key frame tell the end.
    static int64_t ProbeEnd(TFFFile& f)
    {
        const AVRational tb = f.Stream->time_base;
        int64_t end = AV_NOPTS_VALUE;
        if (av_seek_frame(f.Format, f.StreamIndex, INT64_MAX, AVSEEK_FLAG_BACKWARD) >= 0) {
            while (av_read_frame(f.Format, f.Packet) >= 0) {
                if (f.Packet->stream_index == f.StreamIndex && f.Packet->pts != AV_NOPTS_VALUE) {
                    const int64_t d = f.Packet->duration > 0 ? f.Packet->duration : f.DefaultDuration;
                    end = std::max(end == AV_NOPTS_VALUE ? INT64_MIN : end, f.Packet->pts + d);
                }
                av_packet_unref(f.Packet);
            }
        }
        if (avformat_seek_file(f.Format, f.StreamIndex, INT64_MIN, INT64_MIN, INT64_MIN, 0) < 0)
            av_seek_frame(f.Format, f.StreamIndex, 0, AVSEEK_FLAG_BACKWARD);
        if (end == AV_NOPTS_VALUE && f.Format->duration != AV_NOPTS_VALUE && f.Format->duration > 0)
            end = av_rescale_q(f.Format->duration, AV_TIME_BASE_Q, tb);
        return end == AV_NOPTS_VALUE ? 0 : end;
    }


    static void Describe(TFFFile& f, TFFPacket& packet)
    {
        const AVFrame* frame = f.Frame;
        int64_t duration = FrameDurationOf(frame);
        if (duration <= 0)
            duration = f.DefaultDuration;
        int64_t ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            ts = frame->pts;
        if (ts == AV_NOPTS_VALUE)
            ts = f.NextTimeStamp != AV_NOPTS_VALUE ? f.NextTimeStamp : 0;
        f.NextTimeStamp = ts + duration;
        packet = TFFPacket{};
        packet.TimeStamp = ts;
        packet.Duration = duration;
        packet.Flags = IsKeyPicture(frame) ? 1 : 0;
    }
};

}  // namespace

size_t FrameMappingBytes(size_t bytes)
{
    const size_t rest = (kHugePage - bytes % kHugePage) % kHugePage;
    if (bytes < kHugePage || rest > bytes / 8 || bytes > SIZE_MAX - rest)
        return bytes;
    return bytes + rest;
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Four pixels from the low twelve bytes of twelve.
__attribute__((target("ssse3"))) inline void PutFourPixels(TColor32* to, __m128i twelve)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_or_si128(_mm_shuffle_epi8(twelve, spread), alpha));
}

// Sixteen pixels a step: their 48 bytes in three loads, each group of twelve spread into four
// pixels by one byte shuffle, the alpha set by an or. Reads nothing past the row's pixels.
__attribute__((target("ssse3"))) size_t RowTo32Ssse3(const uint8_t* src, TColor32* dst, size_t n)
{
    size_t x = 0;
    for (; x + 16 <= n; x += 16, src += 48, dst += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
        PutFourPixels(dst, a);
        PutFourPixels(dst + 4, _mm_alignr_epi8(b, a, 12));
        PutFourPixels(dst + 8, _mm_alignr_epi8(c, b, 8));
        PutFourPixels(dst + 12, _mm_srli_si128(c, 4));
    }
    return x;
}
#endif

}  // namespace

void RowTo32(const uint8_t* src, TColor32* dst, size_t n)
{
    size_t x = 0;
#if defined(__x86_64__) || defined(__i386__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        x = RowTo32Ssse3(src, dst, n);
#endif
    for (src += 3 * x; x < n; ++x, src += 3)
        dst[x] = 0xFF000000u | (uint32_t(src[2]) << 16) | (uint32_t(src[1]) << 8) | src[0];
}

void* AllocateFrameBytes(size_t bytes)
{
    if (bytes < kHugePage)
        return ::operator new(bytes);
    const size_t mapped = FrameMappingBytes(bytes);
    void* p = nullptr;
    if (::posix_memalign(&p, kHugePage, mapped) != 0)
        throw std::bad_alloc();
    // Only a hint: where the system grants no huge pages the block works on small ones.
    ::madvise(p, mapped, MADV_HUGEPAGE);
    return p;
}

void FreeFrameBytes(void* bytes, size_t size)
{
    if (size < kHugePage)
        ::operator delete(bytes);
    else
        std::free(bytes);
}

TFrameDecoderLibrary& FFmpegFrameDecoder()
{
    static TFFmpegLibrary library;
    return library;
}

TFFDecode::TFFDecode(TFrameDecoderLibrary* library)
    : m_library(library != nullptr ? library : &FFmpegFrameDecoder())
{
}

TFFDecode::~TFFDecode() { Close(); }

void TFFDecode::FreePacket() { m_packet.reset(); }

void TFFDecode::Close()
{
    FreePacket();
    if (m_handle != 0)
        m_library->Close(m_handle);
    m_handle = 0;
    m_opened = false;
    m_currentIndex = 0;
    m_readIndex = -1;
    m_packetValid = false;
    m_bufferHoldsRead = false;
    ClearCache();
    m_spare.clear();
}

void TFFDecode::Open(const QString& fileName)
{
    Close();
    m_info = TFFStreamInfo{};
    m_frameCount = 0;
    m_frameDuration = 0;
    if (fileName.isEmpty())
        return;
    m_currentIndex = 0;
    try {
        m_handle = m_library->OpenFile(fileName, m_info);
    } catch (...) {
        m_handle = 0;
    }
    m_width = m_info.Width;
    m_height = m_info.Height;
    if (m_handle == 0)
        return;
    m_packet = std::make_unique<TFFPacket>();
    if (m_library->Read(m_handle, *m_packet)) {
        m_frameDuration = m_packet->Duration;
        if (m_frameDuration <= 0) {
            const int64_t first = m_packet->TimeStamp;
            if (m_library->Read(m_handle, *m_packet))
                m_frameDuration = std::max<int64_t>(m_packet->TimeStamp - first, 0);
        }
        m_frameCount = m_frameDuration > 0 ? int32_t(m_info.Duration / m_frameDuration) : 0;
        m_bitmap.SetSize(m_width, m_height);
        m_stride = StrideOf(m_width);
        m_frameBuffer->assign(size_t(m_stride) * m_height + kBufferSlack, 0);
    }
    // The reads above moved the library on; the first decode seeks back to the start.
    m_readIndex = -1;
    m_packetValid = false;
    m_opened = true;
    DecodeFrame(0);
    m_fileName = fileName;
}

int32_t TFFDecode::IndexOf(int64_t timeStamp) const
{
    if (m_frameDuration <= 0)
        return 0;
    // Rounded, so that timestamps a tick off their grid still name their own frame.
    const double exact = double(timeStamp - m_info.StartTime) / double(m_frameDuration);
    return int32_t(std::llround(exact));
}

bool TFFDecode::ReadPacket()
{
    if (m_handle == 0 || !m_packet)
        return false;
    m_bufferHoldsRead = false;
    if (!m_library->Read(m_handle, *m_packet)) {
        *m_packet = TFFPacket{};
        m_packetValid = false;
        return false;
    }
    m_readIndex = IndexOf(m_packet->TimeStamp);
    m_packetValid = true;
    return true;
}

void TFFDecode::ConvertPacket()
{
    if (m_bufferHoldsRead || !m_packetValid || m_frameBuffer->size() <= kBufferSlack)
        return;
    const size_t length = m_frameBuffer->size() - kBufferSlack;
    // The cache keeps the picture on show in the frame buffer's own block instead of a copy of
    // it, so the new picture goes into another block.
    TFFBlock shown;
    if (m_frameBuffer.use_count() > 1) {
        shown = m_frameBuffer;
        m_frameBuffer = TakeBlock();
    }
    if (m_packet->Data != nullptr && size_t(std::max(m_packet->Size, 0)) >= length) {
        // An uncompressed frame: its bytes are the picture, cut to the buffer.
        std::memcpy(m_frameBuffer->data(), m_packet->Data, length);
    } else {
        int32_t decoded = 0;
        m_library->Decode(m_handle, *m_packet, m_frameBuffer->data(), int32_t(length), decoded);
        // What the library did not render of the picture stays as the buffer held it.
        const size_t rendered = size_t(std::clamp<int64_t>(decoded, 0, int64_t(length)));
        if (rendered < length && shown)
            std::memcpy(m_frameBuffer->data() + rendered, shown->data() + rendered, length - rendered);
    }
    m_bufferHoldsRead = true;
}

bool TFFDecode::ReadFrame()
{
    if (!ReadPacket())
        return false;
    ConvertPacket();
    return true;
}

void TFFDecode::CacheBuffer()
{
    if (!CacheFrames || !m_bufferHoldsRead || CachedFrame(m_readIndex) != nullptr)
        return;
    const size_t length = m_frameBuffer->size() - kBufferSlack;
    if (length > CacheLimitBytes)
        return;
    while (!m_cache.empty() && m_cacheBytes + length > CacheLimitBytes) {
        m_cacheBytes -= m_cache.front().Bytes->size() - kBufferSlack;
        ReleaseBlock(std::move(m_cache.front().Bytes));
        m_cache.pop_front();
    }
    // The entry shares the frame buffer's block: a copy of every frame read in order would cost
    // as much as rendering it.
    TFFData data;
    data.Index = m_readIndex;
    data.Bytes = m_frameBuffer;
    m_cache.push_back(std::move(data));
    m_cacheBytes += length;
}

// Frames of a size the kernel hands out page by page: reusing the blocks of dropped entries saves
// the page faults of a fresh block per frame.
TFFBlock TFFDecode::TakeBlock()
{
    if (m_spare.empty())
        return std::make_shared<TFFBytes>(m_frameBuffer->size());
    TFFBlock block = std::move(m_spare.back());
    m_spare.pop_back();
    return block;
}

// A block still held elsewhere (the frame buffer, another entry) is not free for reuse yet.
void TFFDecode::ReleaseBlock(TFFBlock block)
{
    if (block.use_count() == 1)
        m_spare.push_back(std::move(block));
}

void TFFDecode::RenderFrame() { RenderBytes(m_frameBuffer->data()); }

void TFFDecode::RenderBytes(const uint8_t* bytes)
{
    if (!Output32 || m_bitmap.Empty() || bytes == nullptr)
        return;
    for (int32_t y = 0; y < m_height; ++y)
        RowTo32(bytes + size_t(y) * m_stride, m_bitmap.ScanLine(y), size_t(m_width));
}

const TFFData* TFFDecode::CachedFrame(int32_t index) const
{
    if (m_cache.empty())
        return nullptr;
    const int64_t offset = int64_t(index) - m_cache.front().Index;
    if (offset >= 0 && offset < int64_t(m_cache.size()) && m_cache[size_t(offset)].Index == index)
        return &m_cache[size_t(offset)];
    for (const TFFData& data : m_cache)
        if (data.Index == index)
            return &data;
    return nullptr;
}

void TFFDecode::ClearCache()
{
    for (TFFData& data : m_cache)
        ReleaseBlock(std::move(data.Bytes));
    m_cache.clear();
    m_cacheBytes = 0;
}

// Reads on until the frame index (or the first later one, when the file skips it) has been
// read; frames on the way are cached when caching is on. False when the file ended first.
bool TFFDecode::ReadForwardTo(int32_t index, bool cache)
{
    while (!m_packetValid || m_readIndex < index) {
        if (!ReadPacket())
            return false;
        if (m_packet->IsKeyFrame()) {
            m_keyFrameIndex = m_readIndex;
            ClearCache();
        }
        if (cache && CacheFrames && m_readIndex < index) {
            ConvertPacket();
            CacheBuffer();
        }
    }
    return true;
}

// Shows the frame last read, or, when the file ended, what the frame buffer still holds.
void TFFDecode::ShowRead(bool cache)
{
    ConvertPacket();
    RenderFrame();
    if (cache)
        CacheBuffer();
}

void TFFDecode::DecodeFrame(int32_t index)
{
    if (!m_opened || index < 0 || index >= m_frameCount)
        return;
    if (const TFFData* cached = CachedFrame(index)) {
        m_currentIndex = index;
        RenderBytes(cached->Bytes->data());
        return;
    }
    if (m_packetValid && index >= m_readIndex && index - m_readIndex <= ForwardReadLimit) {
        ReadForwardTo(index, true);
        ShowRead(true);
        m_currentIndex = index;
        return;
    }
    SeekTo(index);
    m_currentIndex = index;
}

void TFFDecode::SeekTo(int32_t index)
{
    const int64_t target = int64_t(index) * m_frameDuration + m_info.StartTime;
    // A seek can land after the target when the file's index names key frames by decoding time;
    // then it goes back further, and finally to the start.
    int64_t back = 0;
    for (;;) {
        const int64_t to = std::max(target - back * m_frameDuration, m_info.StartTime);
        m_library->Seek(m_handle, to, to == 0 ? ffSeekToStart : ffSeekBackward);
        ClearCache();
        if (!ReadPacket())
            return;
        if (m_readIndex > index && to > m_info.StartTime) {
            back = back == 0 ? 8 : back * 4;
            continue;
        }
        break;
    }
    m_keyFrameIndex = m_readIndex;
    if (m_readIndex < index && CacheFrames) {
        ConvertPacket();
        CacheBuffer();
    }
    ReadForwardTo(index, true);
    ShowRead(true);
}

TBitmap32& TFFDecode::GetFrameBitmap(int32_t index)
{
    DecodeFrame(index);
    return m_bitmap;
}

void TFFDecode::Advance(int32_t count)
{
    if (!m_opened)
        return;
    count = std::min(count, m_frameCount - 1 - m_currentIndex);
    if (count <= 0)
        return;
    const int32_t target = m_currentIndex + count;
    if (!m_packetValid || m_readIndex != m_currentIndex) {
        // The library is not where the current frame is (a step back came from the cache).
        DecodeFrame(target);
        return;
    }
    ReadForwardTo(target, false);
    ShowRead(false);
    m_currentIndex = target;
}

void TFFDecode::Rewind()
{
    if (!m_opened || m_frameCount <= 0)
        return;
    const int64_t start = m_info.StartTime;
    m_library->Seek(m_handle, start, start == 0 ? ffSeekToStart : ffSeekBackward);
    ClearCache();
    m_currentIndex = 0;
    if (ReadFrame())
        m_keyFrameIndex = m_readIndex;
    m_currentIndex = m_packetValid ? std::max(m_readIndex, 0) : 0;
}

bool TFFFrameDecoder::Open(const QString& fileName)
{
    m_decode.Open(fileName);
    return m_decode.Opened();
}

const TBitmap32* TFFFrameDecoder::DecodeFrame(int32_t index)
{
    if (!m_decode.Opened() || index < 0 || index >= m_decode.FrameCount())
        return nullptr;
    m_decode.DecodeFrame(index);
    return &m_decode.Bitmap();
}

void RegisterFFFrameDecoder()
{
    SetFrameDecoderFactory([] { return std::make_unique<TFFFrameDecoder>(); });
}
