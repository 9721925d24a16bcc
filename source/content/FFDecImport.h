#pragma once
// Frame-accurate video decoding: TFFDecode reads a video file frame by frame, decodes any frame by
// its index and delivers it as a 32-bit bitmap. It talks to a small decoder library contract
// (open, read, decode, seek, reset, close); the library that serves it runs in-process on
// FFmpeg, so no decoder is ever loaded by name from the current folder.
#include "Bitmap32.h"
#include "LEDDisplay.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

// The fields of the library's packet record that the decoder reads. The in-process library hands
// out decoded pictures in presentation order, one per read, so a "packet" here is one frame.
struct TFFPacket {
    int64_t TimeStamp = 0;          // library time units
    const uint8_t* Data = nullptr;  // raw frame bytes, when the file stores them uncompressed
    int32_t Size = 0;
    int32_t Flags = 0;     // bit 0: a key frame
    int64_t Duration = 0;  // library time units; 0 when unknown

    bool IsKeyFrame() const { return (Flags & 1) != 0; }
};

// Stream information filled by the library when it opens a file.
struct TFFStreamInfo {
    int64_t StartTime = 0;  // library time units
    int64_t Duration = 0;   // library time units
    int32_t Width = 0;
    int32_t Height = 0;
};

// Seek flags of the library contract.
inline constexpr int32_t ffSeekBackward = 1;
inline constexpr int32_t ffSeekToStart = 4;

using TFFHandle = intptr_t;  // 0: no file

// The decoder library contract. Its time unit is the library's own (the in-process library uses
// the video stream's time base, so frame durations are exact integers).
class TFrameDecoderLibrary {
public:
    virtual ~TFrameDecoderLibrary() = default;
    virtual QString Version() = 0;
    // 0 when the file cannot be opened or holds no video.
    virtual TFFHandle OpenFile(const QString& fileName, TFFStreamInfo& info) = 0;
    virtual void Close(TFFHandle handle) = 0;
    // The next frame of the video; false at the end or on a read error.
    virtual bool Read(TFFHandle handle, TFFPacket& packet) = 0;
    // Renders the frame last read into buffer: 24-bit pixels blue, green, red, rows from the top,
    // each row (width*3 + 3) and not 3 bytes.
    virtual void Decode(TFFHandle handle, const TFFPacket& packet, uint8_t* buffer, int32_t length,
                        int32_t& decodedSize) = 0;
    // Positions the file so that the next read returns the key frame at or before target.
    virtual void Seek(TFFHandle handle, int64_t target, int32_t flags) = 0;
    virtual void Reset(TFFHandle handle) = 0;
};

// The in-process library on libavformat, libavcodec and libswscale; always present.
TFrameDecoderLibrary& FFmpegFrameDecoder();

// One row of n 24-bit pixels (blue, green, red) as opaque 32-bit pixels.
void RowTo32(const uint8_t* src, TColor32* dst, size_t n);

// Memory for frame buffers. Each decode writes a buffer whole, so a buffer sized without a value
// is left unwritten: no pass over megabytes about to be overwritten. Large buffers lie on huge
// pages where the system grants them: a 1080p buffer on small pages takes 1,500 page faults when
// the cache first fills it and misses the address cache all through each decode.
void* AllocateFrameBytes(size_t bytes);
void FreeFrameBytes(void* bytes, size_t size);
// What AllocateFrameBytes takes from the system for a buffer. The kernel puts a huge page only
// where the whole page lies in the range marked for them, so a large buffer is rounded up to
// whole huge pages when that costs at most an eighth of its size; otherwise its tail stays on
// small pages. A 1080p buffer ends 70 KB short of its third huge page: without the rounding
// that page's 495 small pages miss the address cache on every decode into a block the cache
// last used frames ago.
size_t FrameMappingBytes(size_t bytes);

template <class T>
struct TFrameAllocator {
    using value_type = T;
    TFrameAllocator() = default;
    template <class U>
    TFrameAllocator(const TFrameAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(AllocateFrameBytes(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { FreeFrameBytes(p, n * sizeof(T)); }
    template <class U>
    void construct(U* p) { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A>
    void construct(U* p, A&&... args) { ::new (static_cast<void*>(p)) U(std::forward<A>(args)...); }
    template <class U>
    bool operator==(const TFrameAllocator<U>&) const { return true; }
};

// A 24-bit frame buffer: the picture's rows and the slack behind them.
using TFFBytes = std::vector<uint8_t, TFrameAllocator<uint8_t>>;
using TFFBlock = std::shared_ptr<TFFBytes>;

// One cached frame: the block its picture was decoded into, shared with the frame buffer while
// that still shows it.
class TFFData {
public:
    int32_t Index = 0;
    TFFBlock Bytes;
};

class TFFDecode {
public:
    // Decoded frames kept since the last key frame, in bytes; the oldest go first when it is full.
    static constexpr size_t DefaultCacheLimitBytes = size_t(64) << 20;
    // Forward steps up to this many frames read on instead of seeking.
    static constexpr int32_t ForwardReadLimit = 16;

    explicit TFFDecode(TFrameDecoderLibrary* library = nullptr);
    ~TFFDecode();
    TFFDecode(const TFFDecode&) = delete;
    TFFDecode& operator=(const TFFDecode&) = delete;

    void Open(const QString& fileName);
    void Close();
    // Makes frame index current and renders it into Bitmap(); out of range does nothing.
    void DecodeFrame(int32_t index);
    TBitmap32& GetFrameBitmap(int32_t index);
    // Reads on by count frames (at most to the last frame) and renders the last one; nothing is
    // cached.
    void Advance(int32_t count);
    // Back to the first frame, which is read but not rendered.
    void Rewind();

    bool Opened() const { return m_opened; }
    int32_t FrameCount() const { return m_frameCount; }
    // The frame made current last.
    int32_t CurrentIndex() const { return m_currentIndex; }
    int64_t FrameDuration() const { return m_frameDuration; }
    int32_t KeyFrameIndex() const { return m_keyFrameIndex; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    int64_t StartTime() const { return m_info.StartTime; }
    const QString& FileName() const { return m_fileName; }
    TBitmap32& Bitmap() { return m_bitmap; }
    const TBitmap32& Bitmap() const { return m_bitmap; }
    size_t CachedFrames() const { return m_cache.size(); }
    size_t CachedBytes() const { return m_cacheBytes; }

    bool Output32 = true;
    bool CacheFrames = true;
    size_t CacheLimitBytes = DefaultCacheLimitBytes;

private:
    bool ReadPacket();
    void ConvertPacket();
    bool ReadFrame();
    void CacheBuffer();
    void ShowRead(bool cache);
    void RenderFrame();
    void RenderBytes(const uint8_t* bytes);
    const TFFData* CachedFrame(int32_t index) const;
    TFFBlock TakeBlock();
    void ReleaseBlock(TFFBlock block);
    void ClearCache();
    void SeekTo(int32_t index);
    bool ReadForwardTo(int32_t index, bool cache);
    int32_t IndexOf(int64_t timeStamp) const;
    void FreePacket();

    TFrameDecoderLibrary* m_library;
    TFFHandle m_handle = 0;
    TFFStreamInfo m_info;
    std::unique_ptr<TFFPacket> m_packet;
    // Never null; a block of its own unless the cache keeps the picture it holds.
    TFFBlock m_frameBuffer = std::make_shared<TFFBytes>();
    int32_t m_frameCount = 0;
    int32_t m_currentIndex = 0;
    int64_t m_frameDuration = 0;
    TBitmap32 m_bitmap;
    int32_t m_stride = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_opened = false;
    std::deque<TFFData> m_cache;
    size_t m_cacheBytes = 0;
    // Blocks of dropped cache entries for the next pictures; with the cache never more than its
    // limit.
    std::vector<TFFBlock> m_spare;
    int32_t m_keyFrameIndex = 0;
    QString m_fileName;
    // The frame the library read last (valid while m_packetValid) and whether the frame buffer
    // holds its picture.
    int32_t m_readIndex = -1;
    bool m_packetValid = false;
    bool m_bufferHoldsRead = false;
};

// The decoder of kind-1 video items: TFFDecode behind the items' decoder interface.
class TFFFrameDecoder final : public IFrameDecoder {
public:
    bool Open(const QString& fileName) override;
    bool Opened() const override { return m_decode.Opened(); }
    int32_t FrameCount() const override { return m_decode.FrameCount(); }
    const TBitmap32* DecodeFrame(int32_t index) override;
    TFFDecode& Decode() { return m_decode; }

private:
    TFFDecode m_decode;
};

// Makes every kind-1 item made from now on decode with TFFFrameDecoder; the program calls it once
// at start-up.
void RegisterFFFrameDecoder();
