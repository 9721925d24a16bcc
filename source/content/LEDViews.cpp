#include "LEDViews.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool TLEDViews::LoadFromFile(const QString& fileName)
{
    TMemoryStream data;
    {
        TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
        data.LoadFromStream(f);
    }
    return LoadFromStream(data);
}

namespace {

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

}  // namespace

void TLEDViews::SaveToFile(const QString& fileName)
{
    TMemoryStream data;
    SaveToStream(data);

    QByteArray target = QFile::encodeName(fileName);
    QByteArray temp = target + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\": %2").arg(fileName, ErrnoText(errno)));
    auto fail = [&](int err) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.constData());
        throw EWriteError(QStringLiteral("Cannot write file \"%1\": %2").arg(fileName, ErrnoText(err)));
    };
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        fail(errno);
    const uint8_t* p = data.Memory();
    int64_t left = data.Size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n < 0 ? errno : ENOSPC);
        p += n;
        left -= n;
    }
    if (::fsync(fd) != 0)
        fail(errno);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        fail(errno);
    if (::rename(temp.constData(), target.constData()) != 0)
        fail(errno);
}
