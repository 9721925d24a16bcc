/*
 * Turns the server's loosely typed JSON into checked values. Both readers parse through
 * ReplyObject and take fields through Text and Integer, which replace a missing or unusable field
 * with an empty string or 0. ReadOrderReply then decides whether enough is left to make an order.
 * The remaining functions map order codes to display values and build the picture's address; no
 * state is kept between calls.
 */
#include "OrderData.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <limits>

namespace glimora::order {

namespace {

QString Text(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers are written digit by digit: 123456789 would otherwise become "1.23457e+08"
        // and be useless as an order id. Below 1e15 a double holds every integer exactly, so the
        // conversion loses nothing.
        if (std::floor(d) == d && std::abs(d) < 1e15)
            return QString::number(static_cast<int64_t>(d));
        return QString::number(d);
    }
    // Null, booleans, arrays, objects and a missing key all read as empty.
    return {};
}

int32_t Integer(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    double d = 0;
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        // Text must be a whole number once trimmed: " 42 " gives 42, while "2.5" gives 0. A JSON
        // number 2.5 is cut to 2 instead.
        const qlonglong n = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            return 0;
        d = static_cast<double>(n);
    } else if (v.isBool()) {
        return v.toBool() ? 1 : 0;
    }
    // Converting a double outside the int32_t range is undefined, so the range is tested first:
    // 3000000000 gives 0.
    if (!std::isfinite(d) || d > std::numeric_limits<int32_t>::max() || d < std::numeric_limits<int32_t>::min())
        return 0;
    return static_cast<int32_t>(d);
}

std::optional<QJsonObject> ReplyObject(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // A JSON array is valid JSON but is refused here, since the callers look fields up by name.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

}  // namespace

std::optional<int32_t> ReplyStatus(const QByteArray& body)
{
    const auto object = ReplyObject(body);
    if (!object)
        return std::nullopt;
    return Integer(*object, "status");
}

std::optional<TOrderData> ReadOrderReply(const QByteArray& body, const QString& dataKey)
{
    const auto object = ReplyObject(body);
    // A missing status reads as 0 and is refused; 1, "1" and true are all accepted.
    if (!object || Integer(*object, "status") != 1)
        return std::nullopt;
    const QJsonValue data = object->value(dataKey);
    if (!data.isObject())
        return std::nullopt;
    const QJsonObject o = data.toObject();
    TOrderData order;
    order.order_id = Text(o, "order_id");
    order.order_sn = Text(o, "order_sn");
    order.img = Text(o, "img");
    order.mobile = Text(o, "mobile");
    order.username = Text(o, "username");
    order.goods_id = Integer(o, "goods_id");
    order.goodstype = Integer(o, "goodstype");
    order.goods_name = Text(o, "goods_name");
    order.goods_time = Integer(o, "goods_time");
    order.r_id = Integer(o, "r_id");
    order.goodsimg = Text(o, "goodsimg");
    order.text_content = Text(o, "text_content");
    order.text_roll = Integer(o, "text_roll");
    order.font_type = Integer(o, "font_type");
    order.font_size = Integer(o, "font_size");
    order.font_color = Integer(o, "font_color");
    order.order_time = Integer(o, "order_time");
    order.scene = Integer(o, "scene");
    // The id is needed to give the order back, and without a name or a text there is nothing to
    // present.
    if (order.order_id.isEmpty() || (order.goods_name.isEmpty() && order.text_content.isEmpty()))
        return std::nullopt;
    // Goods id 0 means that no order is held: such an order would never be announced, so it
    // would never be shown, given back or followed by another fetch.
    if (order.goods_id == 0)
        return std::nullopt;
    return order;
}

QString OrderFontName(int32_t fontType)
{
    // A missing code reads as 0 and lands in the default, as it does for size and colour below.
    switch (fontType) {
    case 1:
        return QStringLiteral("宋体");
    case 2:
        return QStringLiteral("楷体");
    default:
        return QStringLiteral("黑体");
    }
}

int32_t OrderSizeClass(int32_t fontSize) { return fontSize == 2 || fontSize == 3 ? fontSize : 1; }

uint32_t OrderColor(int32_t fontColor)
{
    // Red is the lowest byte, so 0x00FFFF is green plus red, which shows as yellow.
    switch (fontColor) {
    case 2:
        return 0x00FF00;
    case 3:
        return 0xFF00FF;
    case 4:
        return 0x00FFFF;
    case 5:
        return 0xFFFFFF;
    case 6:
        return 0xFF0000;
    default:
        return 0x0000FF;
    }
}

std::optional<QUrl> ResolvePictureUrl(const QString& baseUrl, const QString& path)
{
    // The base is checked as strictly as the result, since the comparison below is worth nothing
    // against a base without a host. A base with a user name or password is refused too.
    const QUrl base(baseUrl, QUrl::StrictMode);
    if (!base.isValid() || base.host().isEmpty() || !base.userInfo().isEmpty() ||
        (base.scheme() != QLatin1String("http") && base.scheme() != QLatin1String("https")))
        return std::nullopt;
    // Refusing "//" also rejects a full address given as the path, and '@' could turn the text
    // before it into user information.
    if (path.isEmpty() || path.contains(QLatin1Char('@')) || path.contains(QLatin1Char('\\')) ||
        path.contains(QLatin1String("//")))
        return std::nullopt;
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.isSpace())
            return std::nullopt;
    // Exactly one slash must join the two. With none, "host" and "pic.png" would run together into
    // the host name "hostpic.png"; with two, "host/" and "/pic.png" would give a double slash.
    QString joined = baseUrl;
    if (!joined.endsWith(QLatin1Char('/')) && !path.startsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    else if (joined.endsWith(QLatin1Char('/')) && path.startsWith(QLatin1Char('/')))
        joined.chop(1);
    const QUrl url(joined + path, QUrl::StrictMode);
    // The parsed result is compared with the base, so the decision rests on how QUrl reads the
    // joined text and not just on the character tests.
    if (!url.isValid() || url.scheme() != base.scheme() || url.host() != base.host() ||
        url.port() != base.port() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

}  // namespace glimora::order
