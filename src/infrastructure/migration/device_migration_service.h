#pragma once

#include "core/utils/ordered_json.h"
#include "infrastructure/migration/i_data_snapshot_service.h"
#include "infrastructure/migration/migration_http_server.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tarnu {

// The host's role in a migration: upload, the peer sends its snapshot and this device
// imports it; download, this device serves its snapshot once.
enum class DeviceMigrationMode { upload, download };

// "upload" / "download".
QString deviceMigrationModeWireText(DeviceMigrationMode mode);

// What the QR code carries; set when the session starts and never changed.
struct DeviceMigrationPayload
{
    DeviceMigrationMode mode = DeviceMigrationMode::upload;
    QString url; // http://<primary IPv4>:<port>/Tarnu-migration, no query
    QString token;
    QString deviceName;
    qint64 expiresAt = 0; // epoch ms
    QStringList candidates;

    // type, version, mode, url, token, deviceName, expiresAt and, when there are any,
    // candidates, in this order.
    OrderedJsonObject toJson() const;
    // The compact JSON text of toJson(): what the QR code encodes.
    QString toQrData() const;
    // Strictly after expiresAt.
    bool isExpired() const;
};

// A network interface as the address choice sees it.
struct NetworkInterfaceAddresses
{
    QString name;
    QList<QHostAddress> addresses;
};

struct MigrationAddresses
{
    QString primary;
    QStringList candidates;
};

namespace detail {
class HostSession;
}

// A running session as the host screen holds it. The server lives while the session
// is open and at most until the last copy of this handle is gone.
class DeviceMigrationHostSession
{
public:
    DeviceMigrationHostSession() = default;

    bool isValid() const { return m_session != nullptr; }
    DeviceMigrationPayload payload() const;
    QString qrData() const { return payload().toQrData(); }
    // Stops the server at once, dropping any open connection. Safe to call more than once.
    void close() const;
    bool isClosed() const;
    // Ties the session to its screen: closed at once when the screen is already gone
    // (a start that completed after its screen was left), else when it is destroyed.
    // The session's callbacks are not called once the screen is gone.
    void bindToScreen(const QPointer<QObject> &screen) const;

private:
    friend class DeviceMigrationService;
    explicit DeviceMigrationHostSession(std::shared_ptr<detail::HostSession> session)
        : m_session(std::move(session))
    {}
    std::shared_ptr<detail::HostSession> m_session;
};

// The host side of moving data between two copies of the app on one local network:
// a one-shot HTTP server on every IPv4 interface, announced by a QR code. The exchange
// is plain HTTP (the other copy speaks nothing else); the token in the QR code is what
// keeps strangers out.
class DeviceMigrationService
{
public:
    static inline const QString path = QStringLiteral("/Tarnu-migration");
    static constexpr qint64 sessionLifetimeMs = 10 * 60 * 1000;

    // This device receives: the first valid POST is imported with the mode, on a worker.
    // onProgress reports the rows written so far while it runs; onCompleted runs once
    // after the successful import has been answered; onError runs after each failed
    // import with its text. Throws when the server cannot be bound.
    static DeviceMigrationHostSession startUploadSession(DataImportMode importMode, std::function<void()> onCompleted,
                                                         std::function<void(const QString &error)> onError,
                                                         SnapshotProgress onProgress = {});
    // This device sends: the snapshot is exported now and served to the first valid GET.
    // Throws when the export or the bind fails.
    static DeviceMigrationHostSession startDownloadSession();

    // 24 random bytes from a cryptographically secure source, URL-safe Base64 without
    // padding: 32 characters.
    static QString newToken();
    // 10/8, 172.16/12 and 192.168/16, read from the dotted text.
    static bool isPrivateIPv4(const QString &address);
    // The primary address and the other usable ones in preference order: private
    // before public, wireless before wired; virtual interfaces, loopback and non-IPv4
    // addresses left out. 127.0.0.1 and no candidates when nothing is left.
    static MigrationAddresses chooseAddresses(const QList<NetworkInterfaceAddresses> &interfaces);
    // The machine's running interfaces with their addresses, loopback and link-local
    // addresses left out.
    static QList<NetworkInterfaceAddresses> listInterfaces();

    // Limits of the servers started from now on.
    static void setServerLimits(const HttpServerLimits &limits);
    static HttpServerLimits serverLimits();

    // The one snapshot service of the process, made on first use.
    static IDataSnapshotService &snapshotService();

    DeviceMigrationService() = delete;
};

} // namespace tarnu
