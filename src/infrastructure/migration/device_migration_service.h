#pragma once

#include "core/utils/ordered_json.h"
#include "database/app_database.h"
#include "infrastructure/migration/data_snapshot_service.h"
#include "infrastructure/migration/i_data_snapshot_service.h"
#include "infrastructure/migration/migration_http_server.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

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
    // Strictly after expiresAt: now, or at the given time (epoch ms).
    bool isExpired() const;
    bool isExpiredAt(qint64 ms) const { return ms > expiresAt; }

    // The other device's code read back (surrounding blanks ignored). Throws
    // MigrationPeerError (notMigrationCode, unsupportedVersion) for anything else.
    static DeviceMigrationPayload fromQrData(const QString &text);
    // What a user typed instead: the address ("192.168.1.5:40123", with or without
    // "http://" and the path), the token and the other device's role. Throws
    // MigrationPeerError (invalidAddress, invalidToken).
    static DeviceMigrationPayload fromTypedAddress(const QString &address, const QString &token,
                                                   DeviceMigrationMode mode);
    // Where the peer tries to reach the host, in order: `url`, then the candidates.
    QStringList urls() const;
};

// Why the peer's side of an exchange stopped; each one has its own text on the screen.
enum class MigrationPeerFailure {
    notMigrationCode,    // the text is no migration code of this app
    unsupportedVersion,  // a code of a newer exchange
    invalidAddress,      // a typed address without host or port
    invalidToken,        // a typed token of the wrong form
    unreachable,         // no address of the code answered
    tokenRejected,       // 403: wrong token (or path, method)
    sessionExpired,      // 410: expired or already used
    busy,                // 409: the host is importing another upload
    importRejected,      // 400: the host could not import what was sent
    tooLarge,            // 413 or a download over the cap
    unexpectedAnswer,    // any other status, or a body the exchange doesn't answer
    interrupted,         // the connection broke during the transfer
    timedOut,            // the host stopped answering
    receivedDataInvalid, // the downloaded snapshot failed its checks; nothing written
    localDataFailed,     // reading or writing this device's database failed
    cancelled,
    cancelledByHost, // the host's user stopped its import; its data is unchanged
};

// A failure of the peer side. `detail` is for the log only (a server's own reason, a
// network error): the screen shows the catalogue's text of the failure.
class MigrationPeerError : public std::runtime_error
{
public:
    explicit MigrationPeerError(MigrationPeerFailure failure, const QString &detail = {});
    MigrationPeerFailure failure() const { return m_failure; }
    QString detail() const { return m_detail; }

private:
    MigrationPeerFailure m_failure;
    QString m_detail;
};

struct MigrationPeerProgress
{
    // committing: the received data is being saved here, and can no longer be
    // cancelled; awaitingHost: all of this device's data has been handed to the network
    // and the host's answer is awaited.
    enum Phase { exporting, connecting, sending, receiving, importing, committing, awaitingHost };
    Phase phase = connecting;
    // The address being tried (connecting) or used, 1-based among `attempts`.
    QString url;
    int attempt = 0;
    int attempts = 0;
    // Bytes (sending, receiving) or rows (importing); total -1 while unknown.
    qint64 done = 0;
    qint64 total = -1;
};

struct MigrationPeerResult
{
    // The host's role: download, this device received; upload, this device sent.
    DeviceMigrationMode hostMode = DeviceMigrationMode::download;
    // Snapshot rows received and written here, or sent and imported there.
    qint64 rows = 0;
    QString url;
};

// The peer side of one exchange: reaches the host at the code's addresses in order,
// presents the token as the query parameter "token", and then either fetches the
// host's snapshot (GET) and imports it here with the chosen mode, or sends this
// device's snapshot (POST) for the host to import with the mode chosen there.
class DeviceMigrationPeer : public std::enable_shared_from_this<DeviceMigrationPeer>
{
public:
    struct Options
    {
        // An address that hasn't taken the request by then is given up for the next.
        int connectTimeoutMs = 5000;
        // A download during which nothing arrives for this long is given up.
        int idleTimeoutMs = 30000;
        // After an upload, the host imports before it answers: how long to wait, from the
        // moment the whole body has been handed to the network.
        int answerTimeoutMs = 10 * 60 * 1000;
        // The whole transfer, however slowly it trickles.
        int transferDeadlineMs = 15 * 60 * 1000;
        qint64 maxBodyBytes = qint64(256) * 1024 * 1024;
        // The database this device's snapshot comes from and goes to; the shared one
        // when none (a second file: tests, tools).
        AppDatabase *database = nullptr;
    };
    using ProgressCallback = std::function<void(const MigrationPeerProgress &)>;

    static std::shared_ptr<DeviceMigrationPeer> create(const Options &options);
    static std::shared_ptr<DeviceMigrationPeer> create();
    ~DeviceMigrationPeer();

    // Runs the exchange the payload describes. `importMode` is used when the host sends.
    // Throws MigrationPeerError; this device's data is unchanged unless it succeeds.
    QCoro::Task<MigrationPeerResult> run(DeviceMigrationPayload payload, DataImportMode importMode,
                                         ProgressCallback onProgress);
    // Stops the exchange (run() then throws `cancelled`): a transfer is aborted, an
    // import being written is rolled back. False, and nothing stops, once the outcome is
    // decided: the received data is being committed, or the host has answered the upload.
    bool cancel();
    // Whether cancel() would stop the exchange now.
    bool canCancel() const;
    // The cancel came once the whole upload had been handed to the network: the host may
    // have it, and may have imported it or still import it.
    bool cancelledAfterSending() const;
    // Stops whatever can still be stopped, for a screen that is going away.
    void abandon();
    // Whether this device has used the code up: its host began serving its snapshot here,
    // or took what was sent from here. Another try needs a new code from the host.
    static bool isCodeSpent(const DeviceMigrationPayload &payload);

    struct Transfer;

private:
    explicit DeviceMigrationPeer(const Options &options);
    QCoro::Task<std::shared_ptr<Transfer>> request(QString url, QByteArray method, QByteArray body,
                                                   ProgressCallback onProgress, int attempt, int attempts,
                                                   QString token);

    Options m_options;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::weak_ptr<Transfer> m_current;
    // The import of received data while it runs.
    std::shared_ptr<SnapshotImportControl> m_import;
    bool m_cancelled = false;
    bool m_cancelledAfterSending = false;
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
    // Snapshot rows of the finished exchange: sent (download) or imported (upload).
    qint64 rowsTransferred() const;
    // Stops a running import of an upload and rolls it back; the peer is answered that
    // it was cancelled, and the session stays open. False when none runs or its commit
    // has begun.
    bool cancelImport() const;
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
// Where an upload's import stands: begun (its body is in and is being checked and
// written), past the point where it can be cancelled, or cancelled and rolled back.
enum class UploadImportEvent { started, committing, cancelled };

class DeviceMigrationService
{
public:
    static inline const QString path = QStringLiteral("/Tarnu-migration");
    static constexpr qint64 sessionLifetimeMs = 10 * 60 * 1000;

    // This device receives: the first valid POST is imported with the mode, on a worker.
    // onProgress reports the rows written so far while it runs; onCompleted runs once
    // after the successful import has been answered; onError runs after each failed
    // import with its text; onImportEvent when an import starts, begins its commit or has
    // been cancelled (cancelImport(), or the session closed while it ran). Throws when the
    // server cannot be bound.
    static DeviceMigrationHostSession startUploadSession(DataImportMode importMode, std::function<void()> onCompleted,
                                                         std::function<void(const QString &error)> onError,
                                                         SnapshotProgress onProgress = {},
                                                         std::function<void(UploadImportEvent)> onImportEvent = {});
    // This device sends: the snapshot is exported now and served to the first valid GET.
    // onServed runs once the request has ended, with whether the snapshot went out whole
    // (false: the peer's connection was lost first; the session is closed either way).
    // Throws when the export or the bind fails.
    static DeviceMigrationHostSession startDownloadSession(std::function<void(bool delivered)> onServed = {});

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
