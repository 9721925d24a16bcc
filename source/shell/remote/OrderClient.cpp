/*
 * Takes one order at a time through a cycle driven by Tick: fetch, picture download, announcement
 * to the window and, once OrderPlayed has marked it finished, return to the server. The requests
 * block the calling thread in a local event loop, while other threads set the flags and read the
 * order. m_lock guards that shared state and is held for short copies and updates, not across a
 * request. It is not recursive, so code that holds it must not call a method that locks it again.
 * Cancelling works through an atomic flag that a running request watches.
 */
#include "OrderClient.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "DebugUtils.h"
#include "PictureLimits.h"

using namespace glimora::order;

namespace {

// Takes no lock itself: the caller must hold m_lock while the order is read.
void FillTextData(const TOrderData& order, TTextDataRec& rec)
{
    rec.Text = order.text_content;
    rec.Roll = order.text_roll;
    rec.FontName = OrderFontName(order.font_type);
    rec.SizeClass = OrderSizeClass(order.font_size);
    rec.Color = OrderColor(order.font_color);
    rec.Scene = order.scene;
}

}  // namespace

THttpData::THttpData(const QString& baseUrl, const QString& signKey) : m_signKey(signKey) { SetBaseUrl(baseUrl); }

void THttpData::SetBaseUrl(const QString& url)
{
    std::lock_guard lock(m_lock);
    // The second test lets an address set be built even when the base matches but nothing has been
    // built yet.
    if (url == m_baseUrl && !m_orderUrl.isEmpty())
        return;
    m_baseUrl = url;
    if (url.isEmpty()) {
        // Empty addresses make PostSigned fail before it touches the network.
        m_orderUrl = m_returnUrl = m_heartBeatUrl = QUrl();
        return;
    }
    m_orderUrl = QUrl(url + QStringLiteral("/api/index/order"));
    m_returnUrl = QUrl(url + QStringLiteral("/api/index/Returnorder"));
    m_heartBeatUrl = QUrl(url + QStringLiteral("/api/index/HeartBeat"));
}

QString THttpData::OrderUrl() const
{
    std::lock_guard lock(m_lock);
    return m_orderUrl.toString();
}

void THttpData::SetWindow(QObject* window)
{
    // NotifyWindow posts under this same lock, so once SetWindow(nullptr) returns no further event
    // is posted to the old window.
    std::lock_guard lock(m_lock);
    m_window = window;
}

void THttpData::SetPlaying(bool value)
{
    std::lock_guard lock(m_lock);
    m_playing = value;
}

bool THttpData::IsPlaying() const
{
    std::lock_guard lock(m_lock);
    return m_playing;
}

void THttpData::SetBusy(bool value)
{
    std::lock_guard lock(m_lock);
    m_busy = value;
}

bool THttpData::IsBusy() const
{
    std::lock_guard lock(m_lock);
    return m_busy;
}

void THttpData::SetRegionId(const QString& id)
{
    std::lock_guard lock(m_lock);
    m_regionId = id;
}

QString THttpData::RegionId() const
{
    std::lock_guard lock(m_lock);
    return m_regionId;
}

// The flag stays set until Resume; until then PostForm and Get fail at once.
void THttpData::Cancel() { m_cancelled = true; }

void THttpData::Resume() { m_cancelled = false; }

// --- the polling tick ----------------------------------------------------------------------------

void THttpData::Tick()
{
    bool finished;
    QString orderId;
    {
        // One lock for all three values, so the finished flag and the order id belong together; it
        // is released before any request, which would otherwise hold up the main thread's getters.
        std::lock_guard lock(m_lock);
        if (!m_playing)
            return;
        finished = m_finished;
        orderId = m_order.order_id;
    }
    if (finished) {
        SetBusy(true);
        if (!orderId.isEmpty())
            ReturnOrder(orderId);
        SetBusy(false);
        // The id is needed for the return, so the order is cleared after it. This tick then ends,
        // and the next order is fetched by a later one.
        ClearOrder();
        XwLogger().Send(QStringLiteral("order"), QStringLiteral("em"));
        return;
    }
    // Announcing comes before fetching, so an order fetched in this tick is announced in the next
    // one at the earliest, when its picture is already loaded.
    NotifyWindow();
    CountHeartBeat();
    if (CurrentOrderId().isEmpty())
        FetchOrder();
}

void THttpData::ClearOrder()
{
    // Goods id 0 silences NotifyWindow and the empty current id lets Tick fetch again, so both
    // must be reset together.
    std::lock_guard lock(m_lock);
    m_order = TOrderData();
    m_currentOrderId.clear();
    m_finished = false;
    m_picture = QImage();
}

void THttpData::NotifyWindow()
{
    std::lock_guard lock(m_lock);
    // Posted again at every tick until the order is shown; the window ignores the repeats.
    if (m_window && m_order.goods_id != 0 && !m_busy)
        QCoreApplication::postEvent(m_window, new TWebOrderEvent(m_order.goods_id));
}

void THttpData::CountHeartBeat()
{
    // Counting goes on while busy and only the sending waits: if ticks 10 to 14 are busy, the
    // heartbeat goes out at tick 15. The count restarts whether or not the server answered.
    ++m_heartBeatCount;
    if (m_heartBeatCount >= 10 && !IsBusy()) {
        HeartBeat(RegionId());
        m_heartBeatCount = 0;
    }
}

void THttpData::OrderPlayed()
{
    // Both flags change under one lock. Finished sends the next tick to the return branch; busy
    // keeps a tick that has already passed that test from announcing the order again. The order id
    // must stay, as Tick still has to return it, but the phone number is dropped at once.
    std::lock_guard lock(m_lock);
    m_finished = true;
    m_busy = true;
    m_order.mobile.clear();
    XwLogger().Send(QStringLiteral("order"), QStringLiteral("reset"));
}

// --- the current order ---------------------------------------------------------------------------

QString THttpData::CurrentOrderId() const
{
    std::lock_guard lock(m_lock);
    return m_currentOrderId;
}

QString THttpData::GetOrderCaption() const
{
    std::lock_guard lock(m_lock);
    return m_currentOrderId.isEmpty() ? m_order.goods_name : m_currentOrderId;
}

void THttpData::GetTextData(TTextDataRec& rec) const
{
    std::lock_guard lock(m_lock);
    FillTextData(m_order, rec);
}

int32_t THttpData::OrderTime() const
{
    std::lock_guard lock(m_lock);
    return m_order.order_time;
}

int32_t THttpData::GoodsId() const
{
    std::lock_guard lock(m_lock);
    return m_order.goods_id;
}

QImage THttpData::Picture() const
{
    std::lock_guard lock(m_lock);
    return m_picture;
}

// --- requests ------------------------------------------------------------------------------------

bool THttpData::FetchOrder()
{
    QByteArray reply;
    // A failed request or an unusable reply leaves the held order untouched, so the next tick
    // simply tries again.
    if (!PostSigned(&THttpData::m_orderUrl, QStringLiteral("r_id"), RegionId(), OrderTimeoutMs, reply))
        return false;
    const auto order = ReadOrderReply(reply, m_jsonKey);
    if (!order)
        return false;
    XwLogger().Send(QStringLiteral("order_id"), order->order_id);
    {
        std::lock_guard lock(m_lock);
        // Id, order and picture change together, so a reader cannot pair the new order with the
        // previous picture. The non-empty id also stops Tick from fetching another order.
        m_currentOrderId = order->order_id;
        m_order = *order;
        m_picture = QImage();
    }
    if (!order->img.isEmpty() && !DownloadPicture(order->img)) {
        // The order goes back unseen.
        ReturnOrder(order->order_id);
        ClearOrder();
        return false;
    }
    return true;
}

bool THttpData::PostSigned(QUrl THttpData::*address, const QString& idField, const QString& id, int32_t readTimeoutMs,
                           QByteArray& reply)
{
    // Address and key are copied under the lock and the request runs on the copies, so SetBaseUrl
    // may be called meanwhile.
    QUrl url;
    QString sign;
    {
        std::lock_guard lock(m_lock);
        url = this->*address;
        sign = m_signKey;
    }
    return !url.isEmpty() && PostForm(url, {{"sign", sign}, {idField, id}}, readTimeoutMs, reply);
}

bool THttpData::ReturnOrder(const QString& orderId)
{
    QByteArray reply;
    // ReplyStatus gives nothing for a reply that is no JSON object, and nothing does not equal 1,
    // so a garbled answer counts as failure.
    return PostSigned(&THttpData::m_returnUrl, QStringLiteral("id"), orderId, ReturnTimeoutMs, reply) &&
           ReplyStatus(reply) == 1;
}

bool THttpData::HeartBeat(const QString& regionId)
{
    QByteArray reply;
    return PostSigned(&THttpData::m_heartBeatUrl, QStringLiteral("id"), regionId, HeartBeatTimeoutMs, reply) &&
           ReplyStatus(reply) == 1;
}

bool THttpData::DownloadPicture(const QString& path)
{
    QString base;
    {
        std::lock_guard lock(m_lock);
        // The old picture goes first, so every failure below leaves a null picture rather than an
        // earlier order's.
        m_picture = QImage();
        base = m_baseUrl;
    }
    const auto url = ResolvePictureUrl(base, path);
    if (!url) {
        XwLogger().Send(QStringLiteral("file"), QStringLiteral("refused picture path"));
        return false;
    }
    XwLogger().Send(QStringLiteral("file"), url->toString());
    QByteArray bytes;
    if (!Get(*url, PictureTimeoutMs, bytes))
        return false;
    // Only the path is passed on, so an extension inside a query string does not choose the
    // format.
    const QImage picture = LoadPicture(url->path(), bytes);
    if (picture.isNull())
        return false;
    std::lock_guard lock(m_lock);
    m_picture = picture;
    return true;
}

QImage THttpData::LoadPicture(const QString& url, const QByteArray& bytes)
{
    const QString lower = url.toLower();
    const char* format = nullptr;
    if (lower.contains(QLatin1String(".jpg")) || lower.contains(QLatin1String(".jpeg")))
        format = "JPG";
    else if (lower.contains(QLatin1String(".bmp")))
        format = "BMP";
    else if (lower.contains(QLatin1String(".png")))
        format = "PNG";
    // The same checks as a picture item's: a PNG chunk that runs past the body, or a picture larger
    // than any screen, is refused before the decoder allocates for it.
    QImage image;
    if (format)
        image = glimora::ReadBoundedPicture(bytes, format);
    // The name is just a hint: a PNG stored as "a.jpg" fails as JPG and is read again with no
    // format given. If that fails too, the result is null.
    if (image.isNull())
        image = glimora::ReadBoundedPicture(bytes);
    return image;
}

bool THttpData::PostForm(const QUrl& url, const std::vector<std::pair<QString, QString>>& form,
                         int32_t readTimeoutMs, QByteArray& reply)
{
    reply.clear();
    if (m_cancelled)
        return false;
    // A manager belongs to the thread that creates it, so each request makes its own. Exchange
    // deletes the reply before the manager goes out of scope.
    QNetworkAccessManager manager;
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& [name, value] : form) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(name));
        part.setBody(value.toUtf8());
        multi->append(part);
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(readTimeoutMs);
    QNetworkReply* r = manager.post(request, multi);
    // The form's body must live as long as the upload; as the reply's child it is deleted with it.
    multi->setParent(r);
    // These replies are short JSON, so the body is capped at 1 << 20 = 1048576 bytes. With a read
    // time-out of 300 ms the whole exchange may take 4 * 300 = 1200 ms.
    return Exchange(r, readTimeoutMs, readTimeoutMs, 1 << 20, reply);
}

bool THttpData::Get(const QUrl& url, int32_t readTimeoutMs, QByteArray& reply)
{
    reply.clear();
    if (m_cancelled)
        return false;
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // A picture's body that stops coming is given up after PictureStallMs, not after the whole
    // read time-out: the polling thread sends no heartbeat and fetches no order while it waits.
    const int32_t stallMs = std::min(readTimeoutMs, PictureStallMs);
    request.setTransferTimeout(stallMs);
    return Exchange(manager.get(request), stallMs, readTimeoutMs, MaxPictureBytes, reply);
}

bool THttpData::Exchange(QNetworkReply* reply, int32_t stallMs, int32_t readTimeoutMs, int64_t maxBytes,
                         QByteArray& body)
{
    QEventLoop loop;
    bool tooLarge = false;
    auto refuse = [&] {
        // Set before abort, which can emit finished and end the loop straight away.
        tooLarge = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A declared length over the cap is refused as soon as the headers are in, before any of the
    // body is taken.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        bool ok = false;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && declared > maxBytes)
            refuse();
    });
    // Data arrives without progress reports when it comes fast; what is buffered is checked too.
    QTimer stall;
    stall.setSingleShot(true);
    QObject::connect(&stall, &QTimer::timeout, &loop, [reply] { reply->abort(); });
    stall.start(std::max(stallMs, 1));
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        stall.start();
        // Nothing is read before the end, so the buffered bytes are the whole body so far.
        if (reply->bytesAvailable() > maxBytes)
            refuse();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        stall.start();
        // A total of -1 means an unknown length and passes; the received count still catches an
        // oversized body.
        if (received > maxBytes || total > maxBytes)
            refuse();
    });
    // Switching the feature off ends a long download at once.
    QTimer cancelWatch;
    // Cancel only sets a flag, because the reply may be touched only on this thread; polling it
    // every 50 ms brings the abort here.
    QObject::connect(&cancelWatch, &QTimer::timeout, &loop, [&] {
        if (m_cancelled)
            reply->abort();
    });
    cancelWatch.start(50);
    // The stall timer covers a server that stops; this one a server that trickles forever.
    QTimer::singleShot(std::max(readTimeoutMs, 1) * 4, &loop, [reply] { reply->abort(); });
    // A reply that has already finished will not signal again, so entering the loop would wait for
    // a timer instead.
    if (!reply->isFinished())
        loop.exec();
    cancelWatch.stop();
    stall.stop();
    // The flag is tested once more in case Cancel came just as the reply completed. On failure
    // body is left as the caller cleared it.
    const bool ok = reply->error() == QNetworkReply::NoError && !tooLarge && !m_cancelled;
    if (ok)
        body = reply->readAll();
    // The lambdas above hold this pointer, but their context is the loop, which runs no more
    // events and disconnects them when it goes out of scope.
    delete reply;
    return ok;
}
