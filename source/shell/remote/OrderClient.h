#pragma once
// The order-server client: polls the server for a customer's order (text, picture or both) every
// 100 ms from its own thread while the order feature is on, fetches the order's picture, tells the
// main window that an order is ready (event 0x414) and, once the order has been shown, gives it
// back to the server. A heartbeat goes out every tenth tick.
//
// The signing key and the customers' phone numbers are never logged.
#include <QByteArray>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "OrderData.h"
#include "ShellServices.h"

class THttpData {
public:
    static constexpr QEvent::Type WM_WEBORDER = static_cast<QEvent::Type>(0x414);
    // The event posted to the window; GoodsId is the current order's goods id.
    class TWebOrderEvent : public QEvent {
    public:
        explicit TWebOrderEvent(int32_t goodsId) : QEvent(WM_WEBORDER), GoodsId(goodsId) {}
        int32_t GoodsId;
    };

    THttpData(const QString& baseUrl, const QString& signKey);

    // Builds the three request addresses; an empty base means no server: nothing is requested.
    void SetBaseUrl(const QString& url);
    QString OrderUrl() const;
    void SetWindow(QObject* window);
    void SetPlaying(bool value);
    bool IsPlaying() const;
    void SetBusy(bool value);
    bool IsBusy() const;
    void SetRegionId(const QString& id);
    QString RegionId() const;

    // One period of the polling thread.
    void Tick();
    // The overlay of the current order has ended.
    void OrderPlayed();
    // Ends a request in progress and refuses new ones (the feature is being switched off).
    void Cancel();
    void Resume();

    // The current order as the main thread reads it, under the lock.
    QString CurrentOrderId() const;
    QString GetOrderCaption() const;
    void GetTextData(TTextDataRec& rec) const;
    int32_t OrderTime() const;
    int32_t GoodsId() const;
    // A copy of the order's picture; null when it has none.
    QImage Picture() const;

    // The requests; false when they fail (no answer, time-out, HTTP error, bad reply).
    bool FetchOrder();
    bool ReturnOrder(const QString& orderId);
    bool HeartBeat(const QString& regionId);
    bool DownloadPicture(const QString& path);
    // A multipart form POST; reply gets the body.
    bool PostForm(const QUrl& url, const std::vector<std::pair<QString, QString>>& form, int32_t readTimeoutMs,
                  QByteArray& reply);

    // Read time-outs of the requests (ms) and the largest picture accepted (bytes).
    int32_t OrderTimeoutMs = 300;
    int32_t ReturnTimeoutMs = 300;
    int32_t HeartBeatTimeoutMs = 200;
    int32_t PictureTimeoutMs = 120000;
    int64_t MaxPictureBytes = 32 * 1024 * 1024;
    // A picture download that gets no data for this long is given up (the server stalled).
    static constexpr int32_t kPictureStallMs = 10000;
    int32_t PictureStallMs = kPictureStallMs;

    // JPEG, BMP or PNG by the address's name, else whatever format the bytes hold.
    static QImage LoadPicture(const QString& url, const QByteArray& bytes);

private:
    void NotifyWindow();
    void CountHeartBeat();
    void ClearOrder();
    // Posts "sign" and one more field to one of the three addresses.
    bool PostSigned(QUrl THttpData::*address, const QString& idField, const QString& id, int32_t readTimeoutMs,
                    QByteArray& reply);
    bool Get(const QUrl& url, int32_t readTimeoutMs, QByteArray& reply);
    // Waits for the reply: given up after stallMs without data, after four read time-outs in all,
    // or as soon as the body is declared or found larger than maxBytes.
    bool Exchange(class QNetworkReply* reply, int32_t stallMs, int32_t readTimeoutMs, int64_t maxBytes,
                  QByteArray& body);

    mutable std::mutex m_lock;
    QString m_baseUrl;
    QUrl m_orderUrl, m_returnUrl, m_heartBeatUrl;
    QString m_signKey;
    const QString m_jsonKey = QStringLiteral("data");
    QObject* m_window = nullptr;
    bool m_playing = false;
    bool m_busy = false;
    bool m_finished = false;
    int32_t m_heartBeatCount = 0;
    QString m_regionId = QStringLiteral("20");
    QString m_currentOrderId;
    TOrderData m_order;
    QImage m_picture;
    std::atomic<bool> m_cancelled{false};
};
