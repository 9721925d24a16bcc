// The order server's replies and the picture paths they carry: whatever the reply says, the
// picture is fetched from the order server and nowhere else.
#include "OrderData.h"

using namespace glimora::order;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ReplyStatus(bytes);
    QString path = QString::fromUtf8(bytes);
    if (const auto order = ReadOrderReply(bytes)) {
        if (order->order_id.isEmpty())
            __builtin_trap();
        path = order->img;
    }
    const QString base = QStringLiteral("http://10.1.2.3:8080/shop");
    if (const auto url = ResolvePictureUrl(base, path)) {
        if (url->host() != QLatin1String("10.1.2.3") || url->port() != 8080 || url->scheme() != QLatin1String("http") ||
            !url->userInfo().isEmpty())
            __builtin_trap();
    }
    return 0;
}
