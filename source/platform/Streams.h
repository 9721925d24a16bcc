#pragma once
// Byte streams with the semantics the file formats were written against: a plain Read may return
// fewer bytes than asked (and is never an error), ReadBuffer/WriteBuffer insist on the full count,
// and positions are 64-bit with a 32-bit seek kept for callers that use it.
#include <QString>
#include <cstdint>
#include <vector>

#include "Exceptions.h"

enum TSeekOrigin : uint16_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
public:
    virtual ~TStream() = default;

    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Returns the new position, or -1 when the stream cannot seek there.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    // 32-bit seek: origin 0..2; forwards to the 64-bit form.
    virtual int32_t Seek32(int32_t offset, uint16_t origin);
    virtual void SetSize(int64_t newSize);
    virtual void SetSize32(int32_t newSize) { SetSize(static_cast<int64_t>(newSize)); }

    int64_t GetPosition() { return Seek(0, soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
    virtual int64_t GetSize();
    // Bytes between the position and the end; never negative.
    int64_t Remaining();

    void ReadBuffer(void* buffer, int64_t count);         // EReadError unless all bytes arrive
    void WriteBuffer(const void* buffer, int64_t count);  // EWriteError unless all bytes are taken
    // Copies count bytes from source (count 0: all of source from its beginning).
    int64_t CopyFrom(TStream& source, int64_t count);
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    int64_t GetSize() override { return static_cast<int64_t>(m_data.size()); }

    uint8_t* Memory() { return m_data.data(); }
    const uint8_t* Memory() const { return m_data.data(); }
    int64_t Size() const { return static_cast<int64_t>(m_data.size()); }
    void Clear();
    void LoadFromStream(TStream& source);  // whole source from its beginning, position 0
    void SaveToStream(TStream& dest);      // whole content, whatever the position
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName);  // written to a temporary file and renamed
    std::vector<uint8_t>& Bytes() { return m_data; }

private:
    std::vector<uint8_t> m_data;
    int64_t m_pos = 0;
};

// File modes as combinations of an access mode and a share mode.
enum : uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

class TFileStream : public TStream {
public:
    // Raises EFOpenError (EFCreateError for fmCreate) when the file cannot be opened.
    TFileStream(const QString& fileName, uint16_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    const QString& FileName() const { return m_fileName; }

private:
    int m_fd = -1;
    QString m_fileName;
};
