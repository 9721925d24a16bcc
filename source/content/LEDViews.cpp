#include "LEDViews.h"

#include <QFile>
#include <cstring>
#include <sys/stat.h>

#include "SafeFiles.h"

TLEDViews::TLEDViews() : m_list(std::make_shared<TLEDDrawList>()) {}

TLEDViews::~TLEDViews() = default;

int32_t TLEDViews::Add(std::shared_ptr<TLEDView> view) { return m_list->Add(std::move(view)); }

void TLEDViews::Clear() { m_list->Clear(); }

std::shared_ptr<TLEDView> TLEDViews::CreateViewByTag(uint32_t tag)
{
    if ((tag >> 24) != 1)
        return nullptr;
    return std::make_shared<TLEDView>();
}

TLEDView* TLEDViews::Get(int32_t index)
{
    if (index < 0 || index >= m_list->GetCount())
        return nullptr;
    return NodeObject<TLEDView>(m_list->Get(index));
}

void TLEDViews::SaveToStream(TStream& stream)
{
    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, kMagic, 4);
    std::memcpy(header + 4, &kVersion, 4);
    stream.WriteBuffer(header, kHeaderSize);
    const int32_t reserved = 0;
    stream.WriteBuffer(&reserved, 4);
    const auto& views = m_list->Items();
    int32_t count = 0;
    for (const auto& v : views)
        if (Supports<IStreamPersist>(v))
            ++count;
    stream.WriteBuffer(&count, 4);
    for (const auto& v : views)
        if (auto p = Supports<IStreamPersist>(v))
            p->SaveToStream(stream);
}

bool TLEDViews::LoadFromStream(TStream& stream)
{
    uint8_t header[kHeaderSize] = {};
    if (stream.Read(header, kHeaderSize) != kHeaderSize)
        return false;
    uint32_t version = 0;
    std::memcpy(&version, header + 4, 4);
    if (std::memcmp(header, kMagic, 4) != 0 || version != kVersion)
        return false;
    Clear();
    ReadBlock(stream);  // reserved
    int32_t count = 0;
    stream.Read(&count, 4);
    // Screen entries are not framed as blocks: after a tag that is no screen's, nothing tells
    // where the next entry starts, so reading stops there. A screen whose property block is cut
    // off by the end of the data is left out.
    for (int32_t i = 0; i < count && stream.Remaining() >= 4; ++i) {
        int32_t tag = 0;
        stream.Read(&tag, 4);
        auto view = CreateViewByTag(static_cast<uint32_t>(tag));
        if (!view || !NextBlockComplete(stream))
            break;
        view->LoadFromStream(stream);
        Add(view);
    }
    return true;
}

TLEDViews::TFileRead TLEDViews::ReadFile(const QString& fileName, TMemoryStream& data)
{
    data.Clear();
    TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
    // The header first: a file that is no program is not read any further, whatever its size.
    uint8_t header[kHeaderSize] = {};
    const int64_t got = f.Read(header, kHeaderSize);
    data.Write(header, got);
    uint32_t version = 0;
    std::memcpy(&version, header + 4, 4);
    if (got != kHeaderSize || std::memcmp(header, kMagic, 4) != 0 || version != kVersion)
        return TFileRead::NotAProgram;
    const int64_t size = f.GetSize();
    if (size > kMaxFileSize)
        return TFileRead::TooLarge;
    data.SetSize(size);
    const int64_t rest = f.Read(data.Memory() + kHeaderSize, size - kHeaderSize);
    if (rest != size - kHeaderSize)
        throw EFOpenError(QStringLiteral("Cannot read file \"%1\"").arg(fileName));
    data.SetPosition(0);
    return TFileRead::Read;
}

bool TLEDViews::LoadFromFile(const QString& fileName)
{
    TMemoryStream data;
    switch (ReadFile(fileName, data)) {
    case TFileRead::Read: return LoadFromStream(data);
    case TFileRead::NotAProgram: return false;
    case TFileRead::TooLarge: break;
    }
    throw EReadError(QStringLiteral("File \"%1\" is larger than any program file").arg(fileName));
}

void TLEDViews::SaveToFile(const QString& fileName)
{
    TMemoryStream data;
    SaveToStream(data);
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.Memory()),
                                                     static_cast<qsizetype>(data.Size()));
    // The file may hold camera passwords: the owner's alone, whatever it was before.
    glimora::SaveFileAtomic(fileName, bytes, S_IRUSR | S_IWUSR, true);
}
