#pragma once
// The live picture of a network camera. The camera client contract (initialise, log in, live
// view, stop, log out, clean up) is served by libVLC reading the camera's stream address, which is
// built from the camera's address, user, password, channel and stream type by a pattern kept in
// the settings. Frames arrive in a bitmap that the camera player draws into the frame, so camera
// pictures reach the LEDs like any other content.
//
// Logging in never holds up the main thread: it reaches the camera on a thread of its own, and
// the control takes the result on its next Poll from the frame tick. The password appears in no
// log line.
#include "Bitmap32.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TVLCDec;
struct libvlc_instance_t;

// The placeholders {address}, {port}, {user}, {password}, {channel} and {stream} are filled in;
// user and password are percent-encoded.
inline constexpr const char* DefaultCameraUrlPattern =
    "rtsp://{user}:{password}@{address}:554/Streaming/Channels/{channel}0{stream}";
// The pattern in use; the shell sets it from its settings. An empty value restores the default.
void SetCameraUrlPattern(const QString& pattern);
QString CameraUrlPattern();

// The stream address of a camera, or empty when the address is not a plain host name or IP
// address (nothing else may reach the URL through it).
QString BuildCameraUrl(const QString& pattern, const QString& address, uint16_t port, const QString& user,
                       const QString& password, int32_t channel, int32_t streamType);
// The address with the password replaced by "***", for logs.
QString MaskCameraUrl(const QString& url);

// The client's reference count: every camera initialises on creation and on each login and
// cleans up on destruction; the shared libVLC instance of the cameras lives while the count is
// above 0, so one camera's cleanup never stops another's picture.
int32_t CameraClientInit();
int32_t CameraClientCleanup();
int32_t CameraClientInitCount();
// The cameras' instance: made on a login thread while the count is above 0; null before.
libvlc_instance_t* CameraClientAcquireInstance();
libvlc_instance_t* CameraClientInstance();

// How a login reaches the camera: given host, port and a time limit in ms, true when the
// camera answers. Runs on the login thread. Tests put their own in.
using TCameraReach = std::function<bool(const QString& host, uint16_t port, int32_t timeoutMs)>;
void SetCameraReach(TCameraReach reach);  // empty: a TCP connection to the stream's port

class THKWSCamera {
public:
    static constexpr uint16_t LoginPort = 8000;
    static constexpr int32_t ConnectTimeMs = 1000;
    static constexpr int32_t ReconnectMs = 1000;

    THKWSCamera();
    ~THKWSCamera();
    THKWSCamera(const THKWSCamera&) = delete;
    THKWSCamera& operator=(const THKWSCamera&) = delete;

    // Logs in with the stored user, password and address.
    bool Connect();
    // Starts a login; the handle is -2 until it ends, then 0 or more, or -1 when it failed.
    // False at once when no stream address can be built.
    bool Login(const QString& user, const QString& password, uint16_t port, const QString& address);
    // Takes the result of a login that has ended; the handle then leaves -2.
    void PollLogin();
    // Shows the stream in the live view bitmap at width x height; false when not logged in.
    bool StartLiveView(int32_t width, int32_t height);
    bool StopLiveView();
    bool Logout();

    int32_t LoginHandle() const { return m_loginHandle; }
    int32_t LiveViewHandle() const { return m_liveViewHandle; }
    bool LoginPending() const { return m_loginHandle == -2 && m_job != nullptr; }
    // The live picture (null before the first live view); read it under FrameLock.
    TBitmap32* Frame() const;
    std::unique_lock<std::recursive_mutex> FrameLock() const;
    TVLCDec* Video() const { return m_video.get(); }
    const QString& Url() const { return m_url; }

    uint16_t Port = LoginPort;
    QString Address;
    QString User;
    QString Password;
    int32_t Channel = 1;
    int32_t StreamType = 1;
    QString UrlPattern;  // empty: the settings' pattern

private:
    struct TLoginJob;
    int32_t m_loginHandle = -2;
    int32_t m_liveViewHandle = -1;
    QString m_url;
    std::shared_ptr<TLoginJob> m_job;
    std::unique_ptr<TVLCDec> m_video;
    mutable std::recursive_mutex m_noFrameLock;
};

// The control that owns one camera connection for the camera player. It is no window: its
// picture is the camera's live view bitmap at the control's size.
class THKWSControl {
public:
    THKWSControl() = default;
    ~THKWSControl();
    THKWSControl(const THKWSControl&) = delete;
    THKWSControl& operator=(const THKWSControl&) = delete;

    void SetParams(const QString& user, const QString& password, int32_t streamType, const QString& address);
    // On: log in (on the login thread) and show the live view once logged in. Off: disconnect.
    void SetActive(bool active);
    void Connect();
    void Disconnect();
    // From the frame tick: takes a finished login, starts the live view, and logs in again every
    // second when the stream has ended or failed.
    void Poll();
    void SetBounds(int32_t width, int32_t height);

    THKWSCamera* Camera() const { return m_camera.get(); }
    bool Active() const { return m_active; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }

private:
    std::unique_ptr<THKWSCamera> m_camera;
    QString m_address;
    QString m_user;
    QString m_password;
    int32_t m_streamType = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_active = false;
    int64_t m_lastAttemptMs = 0;
};
