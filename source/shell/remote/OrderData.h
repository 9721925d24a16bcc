#pragma once
// The order server's replies: the order object under "data" of a JSON reply whose "status" is 1,
// the overlay text record made from an order, and where the order's picture may be fetched from.
// Qt Core only, so the readers run under the fuzzers. Nothing here logs an order's fields: the
// customer's phone number must never reach a log.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>

struct TOrderData {
    QString order_id;
    QString order_sn;
    QString img;
    QString mobile;
    QString username;
    int32_t goods_id = 0;
    int32_t goodstype = 0;
    QString goods_name;
    int32_t goods_time = 0;
    int32_t r_id = 0;
    QString goodsimg;
    QString text_content;
    int32_t text_roll = 0;
    int32_t font_type = 0;
    int32_t font_size = 0;
    int32_t font_color = 0;
    int32_t order_time = 0;
    int32_t scene = 0;
    bool operator==(const TOrderData&) const = default;
};

namespace glimora::order {

// The order of a fetch reply: a JSON object with "status" 1 and an object under dataKey that has
// an "order_id", a "goods_id" other than 0, and a "goods_name" or "text_content". Texts may come as
// JSON numbers and integers as numeric text.
std::optional<TOrderData> ReadOrderReply(const QByteArray& body, const QString& dataKey = QStringLiteral("data"));
// "status" of a reply; nothing when the reply is no JSON object.
std::optional<int32_t> ReplyStatus(const QByteArray& body);

// "宋体" for 1, "楷体" for 2, "黑体" otherwise.
QString OrderFontName(int32_t fontType);
// 2 and 3 stand, anything else is 1.
int32_t OrderSizeClass(int32_t fontSize);
// Windows colour 0x00BBGGRR: 2 green, 3 magenta, 4 yellow, 5 white, 6 blue, otherwise red.
uint32_t OrderColor(int32_t fontColor);

// The address of an order's picture: the path appended to the base address. Nothing unless the
// result keeps the base's scheme (http or https), host and port: paths with '@', '\', "//" or
// control characters are refused, so a reply cannot send the client to another server.
std::optional<QUrl> ResolvePictureUrl(const QString& baseUrl, const QString& path);

}  // namespace glimora::order
