#pragma once
// Typed little-endian stream used by every node of the content tree for its block of the program
// file, and the length-prefixed block helpers.
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "Streams.h"

// A rectangle as stored: Left, Top, Right, Bottom (Right and Bottom exclusive).
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    // Sides come from files and may lie anywhere in the 32-bit range: differences wrap as 32-bit
    // values instead of overflowing.
    static int32_t Span(int32_t from, int32_t to)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
    }
    static int32_t Add(int32_t a, int32_t b)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    }
    int32_t Width() const { return Span(Left, Right); }
    int32_t Height() const { return Span(Top, Bottom); }
    QRect ToQRect() const { return QRect(QPoint(Left, Top), QPoint(Span(1, Right), Span(1, Bottom))); }
    static TRect FromQRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
    bool operator==(const TRect&) const = default;
};

class TXwlStream : public TStream {
public:
    int32_t Seek32(int32_t offset, uint16_t origin) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;  // -1: cannot seek
    void SetSize(int64_t) override {}
    void SetSize32(int32_t newSize) override { SetSize(static_cast<int64_t>(newSize)); }

    virtual int64_t CopyFrom(TStream& source, int32_t chunkSize);
    virtual void LoadFromFile(const QString& fileName, int32_t chunkSize);
    virtual int64_t CopyTo(TStream& dest, int32_t chunkSize);
    virtual void SaveToFile(const QString& fileName, int32_t chunkSize);
};

// The one base of every stream that wraps another: the typed stream of the program file, the
// block-compressing stream and the buffered stream. It passes reading, writing, seeking and sizing
// to the inner stream; decorators that hold data back (a block, a buffer) override them and write
// it out in Finish, so that a caller learns there whether the inner stream took everything.
class TStreamDecorator : public TXwlStream {
public:
    using TNotify = std::function<void(TStreamDecorator* Sender, int32_t Value)>;

    TStreamDecorator(TStream* inner, bool ownsInner) : m_inner(inner), m_ownsInner(ownsInner) {}
    ~TStreamDecorator() override;
    TStreamDecorator(const TStreamDecorator&) = delete;
    TStreamDecorator& operator=(const TStreamDecorator&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // The 32-bit form always moves the inner stream itself, also where a decorator keeps a
    // position of its own in the 64-bit form.
    int32_t Seek32(int32_t offset, uint16_t origin) override;
    void SetSize(int64_t newSize) override;
    TStream* Inner() const { return m_inner; }

    // Raise the notification when one is set. Decorators with data of their own extend them:
    // Finish writes out what is still held and raises EWriteError when the inner stream fails.
    virtual void Restart(int32_t Value);
    virtual void Finish(int32_t Value);
    TNotify OnRestart;
    TNotify OnFinish;

    // Fixed-width reads keep the variable's value for the bytes that are not there.
    void ReadBoolean(bool& value);
    void ReadByte(uint8_t& value);
    void ReadInteger(int32_t& value);
    void ReadColor(uint32_t& value);
    void ReadSingle(float& value);
    void ReadDouble(double& value);
    // Raises EReadError for a value that is no number or lies outside the years 100 to 9999.
    void ReadDateTime(double& value);
    void ReadRect(TRect& value);
    void ReadString(QString& value);
    void ReadWideString(QString& value);
    // A new memory stream holding the blob, positioned at 0.
    std::unique_ptr<TMemoryStream> ReadStream();

    void WriteBoolean(bool value);
    void WriteByte(uint8_t value);
    void WriteInteger(int32_t value);
    void WriteColor(uint32_t value);
    void WriteSingle(float value);
    void WriteDouble(double value);
    void WriteRect(const TRect& value);
    void WriteString(const QString& value);
    void WriteWideString(const QString& value);
    void WriteStream(TMemoryStream& stream);  // the whole content, whatever its position
    void WriteBytes(const void* data, int32_t count);

private:
    // Reads a count prefix; 0 when it cannot be read.
    int32_t ReadCount();

    TStream* m_inner;
    bool m_ownsInner;
};

class TGlimStream : public TStreamDecorator {
public:
    using TStreamDecorator::TStreamDecorator;
};

// A 32-bit length, then that many bytes, as a new memory stream positioned at 0. A length that is
// 0, negative or larger than the bytes that remain gives an empty stream; in the last case the
// rest of Stream is consumed, so a damaged block cannot be mistaken for the data after it.
std::unique_ptr<TMemoryStream> ReadBlock(TStream& stream);
void WriteBlock(TStream& stream, TMemoryStream& block);
