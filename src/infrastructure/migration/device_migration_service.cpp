#include "infrastructure/migration/device_migration_service.h"

#include "core/clock.h"
#include "core/logging.h"
#include "database/database_error.h"
#include "database/database_helper.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/async/read_thread.h"
#include "infrastructure/migration/data_snapshot_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <QCoroSignal>

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace tarnu {

namespace {

void log(const QString &line)
{
    qCDebug(lcMigration).noquote() << line;
}

void warn(const QString &line)
{
    qCWarning(lcMigration).noquote() << line;
}

QString listText(const QStringList &items)
{
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// What a peer sent, fit for one log line: no control characters (no forged lines), not
// too long.
QString loggable(QString text)
{
    if (text.size() > 200)
        text = text.left(199) + QChar(0x2026);
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char('?');
    }
    return text;
}

QString urlFor(const QString &address, quint16 port)
{
    return QStringLiteral("http://%1:%2%3").arg(address).arg(port).arg(DeviceMigrationService::path);
}

// The length in UTF-16 units of strictly valid UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF); none for anything else.
std::optional<qsizetype> utf16LengthOfUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const auto *end = p + bytes.size();
    qsizetype units = 0;
    while (p < end) {
        const uchar lead = *p;
        if (lead < 0x80) {
            ++p;
            ++units;
            continue;
        }
        int continuation = 0;
        char32_t codePoint = 0;
        char32_t smallest = 0;
        if ((lead & 0xE0) == 0xC0) {
            continuation = 1;
            codePoint = lead & 0x1F;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            continuation = 2;
            codePoint = lead & 0x0F;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            continuation = 3;
            codePoint = lead & 0x07;
            smallest = 0x10000;
        } else {
            return std::nullopt;
        }
        if (end - p <= continuation)
            return std::nullopt;
        for (int i = 1; i <= continuation; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return std::nullopt;
            codePoint = (codePoint << 6) | (p[i] & 0x3F);
        }
        if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return std::nullopt;
        units += codePoint >= 0x10000 ? 2 : 1;
        p += continuation + 1;
    }
    return units;
}

HttpServerLimits &limitsStorage()
{
    static HttpServerLimits limits;
    return limits;
}

// Rows of the snapshot tables, as a snapshot of this database would carry them.
qint64 countSnapshotRows(AppDatabase &db)
{
    qint64 rows = 0;
    for (const auto &table : DataSnapshotService::tables()) {
        const SqlRows counted = db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM \"%1\"").arg(table));
        if (!counted.isEmpty())
            rows += counted.first().value(QStringLiteral("n")).toLongLong();
    }
    return rows;
}

} // namespace

namespace detail {

// One running session: its server, its token and what its handler needs.
class HostSession : public std::enable_shared_from_this<HostSession>
{
public:
    ~HostSession() { close(); }

    DeviceMigrationMode mode = DeviceMigrationMode::upload;
    DeviceMigrationPayload payload;
    QByteArray token;
    std::unique_ptr<MigrationHttpServer> server;
    bool used = false;
    bool importing = false;
    bool closed = false;
    // Upload
    DataImportMode importMode = DataImportMode::merge;
    std::function<void()> onCompleted;
    std::function<void(const QString &)> onError;
    SnapshotProgress onProgress;
    std::function<void(UploadImportEvent)> onImportEvent;
    // The import of an upload while it runs.
    std::shared_ptr<SnapshotImportControl> import;
    // Download: the snapshot as it was when the session started.
    QByteArray snapshot;
    qsizetype snapshotChars = 0;
    std::function<void(bool delivered)> onServed;
    // Rows of the snapshot served (download) or imported (upload).
    qint64 rowsTransferred = 0;
    // The screen the session is tied to, once bindToScreen() was called.
    bool screenBound = false;
    QPointer<QObject> screen;

    QString tag() const
    {
        return mode == DeviceMigrationMode::upload ? QStringLiteral("[Migration] Server(upload)")
                                                   : QStringLiteral("[Migration] Server(download)");
    }

    bool screenGone() const { return screenBound && !screen; }

    void close()
    {
        if (closed)
            return;
        closed = true;
        // Nobody is left to see an import through: it is rolled back unless it commits.
        if (import)
            import->cancel();
        if (!server)
            return;
        server->close();
        if (server->isBusy())
            server.release()->deleteLater();
        else
            server.reset();
    }

    bool isValid(const HttpRequestHead &head) const
    {
        const bool pathMatches = head.path == DeviceMigrationService::path;
        const QByteArray expected =
            mode == DeviceMigrationMode::upload ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET");
        const bool methodMatches = head.method.compare(expected, Qt::CaseInsensitive) == 0;
        // Compared in constant time, so response times tell nothing about the token.
        const QByteArray presented = head.query.value(QByteArrayLiteral("token"));
        const bool tokenMatches = presented.size() == token.size() &&
                                  sodium_memcmp(presented.constData(), token.constData(), size_t(token.size())) == 0;
        return pathMatches && methodMatches && tokenMatches;
    }

    // Path, method and token before any body is read; the query with the token is never logged.
    std::optional<HttpResponse> onHead(const HttpRequestHead &head)
    {
        log(QStringLiteral("%1 received: %2 %3")
                .arg(tag(), loggable(QString::fromLatin1(head.method)), loggable(head.path)));
        if (!isValid(head)) {
            warn(tag() + QStringLiteral(" rejecting: invalid request"));
            return HttpResponse::jsonError(403, QStringLiteral("Invalid migration token."));
        }
        if (used || payload.isExpiredAt(head.arrivedAtMs)) {
            // An upload is refused once its body is in (onBody): answered now, the peer
            // would still be sending when the connection closes and would only see it
            // reset, not that the code is spent.
            if (mode == DeviceMigrationMode::upload && !importing)
                return std::nullopt;
            warn(tag() + QStringLiteral(" rejecting: session expired"));
            return HttpResponse::jsonError(410, QStringLiteral("Migration session expired."));
        }
        if (mode == DeviceMigrationMode::download) {
            // Marked before anything else: only one GET is ever served.
            used = true;
            log(QStringLiteral("%1 serving snapshot (%2 chars)").arg(tag()).arg(snapshotChars));
            std::weak_ptr<HostSession> weak = weak_from_this();
            return HttpResponse{.status = 200, .body = snapshot, .onFinished = [weak](bool delivered) {
                                    if (const auto self = weak.lock()) {
                                        log(self->tag() +
                                            (delivered ? QStringLiteral(" response sent, closing")
                                                       : QStringLiteral(" connection lost while sending, closing")));
                                        self->close();
                                        self->notify([&] { self->onServed(delivered); }, bool(self->onServed));
                                    }
                                }};
        }
        if (importing)
            return rejectBusy();
        return std::nullopt;
    }

    HttpResponse rejectBusy()
    {
        warn(tag() + QStringLiteral(" rejecting: another import is running"));
        return HttpResponse::jsonError(409, QStringLiteral("Another migration import is in progress."));
    }

    void onBody(const HttpRequestHead &head, const QByteArray &body, const MigrationHttpServer::Reply &reply)
    {
        const auto keepAlive = shared_from_this();
        if (closed)
            return;
        // The code's time is judged as the head arrived: an upload begun in time is
        // taken however long its body took. A code used meanwhile is spent.
        if (used || payload.isExpiredAt(head.arrivedAtMs)) {
            warn(tag() + QStringLiteral(" rejecting: session expired"));
            reply(HttpResponse::jsonError(410, QStringLiteral("Migration session expired.")));
            return;
        }
        if (importing) {
            reply(rejectBusy());
            return;
        }

        importing = true;
        import = std::make_shared<SnapshotImportControl>();
        // The screen hears of it before the body's check, which takes a while on much data.
        notify([&] { onImportEvent(UploadImportEvent::started); }, bool(onImportEvent));
        startImport(weak_from_this(), body, reply);
        // A peer that stops waiting (its user cancelled) never hears the answer: the
        // import is rolled back unless its commit has begun.
        reply.onPeerGone([control = import, logTag = tag()] {
            if (control->cancel())
                warn(logTag + QStringLiteral(" peer left, import cancelled"));
        });
    }

    bool cancelImport() { return import && import->cancel(); }

    // What the worker's import came to.
    struct ImportResult
    {
        enum Kind { ok, failed, cancelled };
        Kind kind = ok;
        QString error;
    };

    // The import writes on a worker with its own connection, so the window keeps painting
    // (the screen is modal meanwhile); its progress and the answer come back here. Built
    // outside the coroutine: lambdas made inside coroutine bodies are what GCC 12 gets wrong.
    static void startImport(const std::weak_ptr<HostSession> &weak, const QByteArray &body,
                            const MigrationHttpServer::Reply &reply)
    {
        const auto self = weak.lock();
        const DataImportMode mode = self->importMode;
        const QString logTag = self->tag();
        const std::shared_ptr<SnapshotImportControl> control = self->import;
        // Past this point the import finishes whatever is asked: the screen learns it on
        // its own thread.
        control->onCommitting = [weak] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [weak] {
                if (const auto session = weak.lock())
                    session->notify([&] { session->onImportEvent(UploadImportEvent::committing); },
                                    bool(session->onImportEvent));
            });
        };
        // Reported from the worker; handed to the screen on its own thread, latest only.
        auto pendingProgress = std::make_shared<std::atomic<qint64>>(-1);
        auto written = std::make_shared<std::atomic<qint64>>(0);
        SnapshotProgress progress = [weak, pendingProgress, written](qint64 done, qint64 total) {
            written->store(total);
            if (pendingProgress->exchange(done) >= 0)
                return; // one hand-over is already on its way and will take this figure
            QMetaObject::invokeMethod(QCoreApplication::instance(), [weak, pendingProgress, total] {
                const qint64 latest = pendingProgress->exchange(-1);
                if (const auto session = weak.lock())
                    session->notify([&] { session->onProgress(latest, total); }, bool(session->onProgress));
            });
        };
        auto import = onWriteThread([body, mode, progress = std::move(progress), logTag, control]() -> ImportResult {
            try {
                const auto chars = utf16LengthOfUtf8(body);
                if (!chars)
                    throw SnapshotFormatError(QStringLiteral("The snapshot is not valid UTF-8 text"));
                log(QStringLiteral("%1 received body (%2 chars)").arg(logTag).arg(*chars));
                DataSnapshotService().writeSnapshotJson(body, mode, progress, control.get());
            } catch (const SnapshotImportCancelled &) {
                return {ImportResult::cancelled, {}};
            } catch (const SnapshotFormatError &error) {
                return {ImportResult::failed, error.message()};
            } catch (const DatabaseError &error) {
                // The statement SQLite names after its message can be long; the peer and
                // the screen need the reason, not the statement.
                QString message = error.message();
                if (message.size() > 300)
                    message = message.left(299) + QChar(0x2026);
                return {ImportResult::failed, message};
            } catch (const std::exception &error) {
                return {ImportResult::failed, QString::fromUtf8(error.what())};
            }
            return {};
        });
        fireAndForget(awaitImport(weak, std::move(import), reply, std::move(written)), "[Migration] import");
    }

    static QCoro::Task<> awaitImport(std::weak_ptr<HostSession> weak, QCoro::Task<ImportResult> import,
                                     MigrationHttpServer::Reply reply, std::shared_ptr<std::atomic<qint64>> written)
    {
        const ImportResult result = co_await std::move(import);
        // Written: the app learns of it even when the screen is gone meanwhile. Raised
        // before the session takes another upload, so one arriving now is refused.
        if (result.kind == ImportResult::ok)
            DataSnapshotService::announceImport();
        if (const auto self = weak.lock()) {
            self->importing = false;
            self->import.reset();
            if (result.kind == ImportResult::cancelled) {
                self->importCancelled(reply);
                co_return;
            }
            if (result.kind == ImportResult::ok)
                self->rowsTransferred = written->load();
            self->importFinished(
                result.kind == ImportResult::failed ? std::optional<QString>(result.error) : std::nullopt, reply);
        }
    }

    // Rolled back on request: the peer hears it was this side's choice, and the session
    // stays open and unused, as after a failed import.
    void importCancelled(const MigrationHttpServer::Reply &reply)
    {
        const auto keepAlive = shared_from_this();
        warn(tag() + QStringLiteral(" import cancelled, nothing written"));
        reply(HttpResponse{
            .status = 400,
            .body = OrderedJsonObject{
                {QStringLiteral("error"), QStringLiteral("The import was cancelled on the receiving device.")},
                {QStringLiteral("cancelled"),
                 true}}.toJson()});
        notify([&] { onImportEvent(UploadImportEvent::cancelled); }, bool(onImportEvent));
    }

    void importFinished(const std::optional<QString> &failure, const MigrationHttpServer::Reply &reply)
    {
        const auto keepAlive = shared_from_this();
        if (failure) {
            // The session stays open and unused: the peer may try again until it expires.
            warn(tag() + QStringLiteral(" error: ") + *failure);
            reply(HttpResponse::jsonError(400, *failure));
            notify([&] { onError(*failure); }, bool(onError));
            return;
        }
        used = true;
        log(tag() + QStringLiteral(" import OK"));
        std::weak_ptr<HostSession> weak = weak_from_this();
        // Imported is imported, whether or not the answer reached the peer.
        auto finish = [weak](bool /*delivered*/) {
            if (const auto self = weak.lock())
                self->finishUpload();
        };
        // The server closes once the answer has been delivered whole.
        const bool answered = reply(HttpResponse{
            .status = 200, .body = OrderedJsonObject{{QStringLiteral("ok"), true}}.toJson(), .onFinished = finish});
        if (!answered)
            QTimer::singleShot(0, QCoreApplication::instance(), [finish] { finish(false); });
    }

    void finishUpload()
    {
        const auto keepAlive = shared_from_this();
        const bool wasOpen = !closed;
        close();
        if (wasOpen)
            notify([&] { onCompleted(); }, bool(onCompleted));
    }

    // Calls back into the screen unless it is gone; a failing callback must not reach
    // the event loop.
    template<typename Call> void notify(Call &&call, bool hasCallback)
    {
        if (!hasCallback || screenGone())
            return;
        try {
            call();
        } catch (const std::exception &error) {
            warn(QStringLiteral("[Migration] Callback failed: ") + QString::fromUtf8(error.what()));
        }
    }
};

} // namespace detail

QString deviceMigrationModeWireText(DeviceMigrationMode mode)
{
    return mode == DeviceMigrationMode::upload ? QStringLiteral("upload") : QStringLiteral("download");
}

OrderedJsonObject DeviceMigrationPayload::toJson() const
{
    OrderedJsonObject object{
        {QStringLiteral("type"), QStringLiteral("Tarnu_device_migration")},
        {QStringLiteral("version"), 1},
        {QStringLiteral("mode"), deviceMigrationModeWireText(mode)},
        {QStringLiteral("url"), url},
        {QStringLiteral("token"), token},
        {QStringLiteral("deviceName"), deviceName},
        {QStringLiteral("expiresAt"), expiresAt},
    };
    if (!candidates.isEmpty()) {
        OrderedJsonArray list;
        for (const auto &candidate : candidates)
            list.append(candidate);
        object.insert(QStringLiteral("candidates"), list);
    }
    return object;
}

QString DeviceMigrationPayload::toQrData() const
{
    return QString::fromUtf8(toJson().toJson());
}

bool DeviceMigrationPayload::isExpired() const
{
    return isExpiredAt(Clock::nowMs());
}

DeviceMigrationPayload DeviceMigrationHostSession::payload() const
{
    return m_session ? m_session->payload : DeviceMigrationPayload();
}

void DeviceMigrationHostSession::close() const
{
    if (m_session)
        m_session->close();
}

bool DeviceMigrationHostSession::isClosed() const
{
    return !m_session || m_session->closed;
}

qint64 DeviceMigrationHostSession::rowsTransferred() const
{
    return m_session ? m_session->rowsTransferred : 0;
}

bool DeviceMigrationHostSession::cancelImport() const
{
    return m_session && m_session->cancelImport();
}

void DeviceMigrationHostSession::bindToScreen(const QPointer<QObject> &screen) const
{
    if (!m_session)
        return;
    m_session->screenBound = true;
    m_session->screen = screen;
    if (!screen) {
        m_session->close();
        return;
    }
    std::weak_ptr<detail::HostSession> weak = m_session;
    QObject::connect(screen.data(), &QObject::destroyed, [weak] {
        if (const auto session = weak.lock())
            session->close();
    });
}

QString DeviceMigrationService::newToken()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    unsigned char bytes[24];
    randombytes_buf(bytes, sizeof bytes);
    const QByteArray raw(reinterpret_cast<const char *>(bytes), sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool DeviceMigrationService::isPrivateIPv4(const QString &address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    bool firstOk = false;
    bool secondOk = false;
    const int first = parts.at(0).toInt(&firstOk);
    const int second = parts.at(1).toInt(&secondOk);
    if (!firstOk || !secondOk)
        return false;
    return first == 10 || (first == 172 && second >= 16 && second <= 31) || (first == 192 && second == 168);
}

MigrationAddresses DeviceMigrationService::chooseAddresses(const QList<NetworkInterfaceAddresses> &interfaces)
{
    static const QStringList virtualNames{
        QStringLiteral("vether"), QStringLiteral("hyper-v"), QStringLiteral("vmware"),    QStringLiteral("virtualbox"),
        QStringLiteral("vbox"),   QStringLiteral("docker"),  QStringLiteral("bluetooth"), QStringLiteral("tap-"),
        QStringLiteral("tunnel"), QStringLiteral("teredo"),  QStringLiteral("isatap"),    QStringLiteral("6to4"),
    };
    QStringList privateAddresses;
    QStringList publicAddresses;
    for (const auto &networkInterface : interfaces) {
        const QString name = networkInterface.name.toLower();
        if (std::any_of(virtualNames.cbegin(), virtualNames.cend(),
                        [&](const QString &part) { return name.contains(part); }))
            continue;
        const bool preferred = name.contains(QLatin1String("wlan")) || name.contains(QLatin1String("wifi"));
        for (const auto &address : networkInterface.addresses) {
            // Link-local addresses are never offered: a peer could not reach them reliably.
            if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback() || address.isLinkLocal())
                continue;
            const QString text = address.toString();
            QStringList &list = isPrivateIPv4(text) ? privateAddresses : publicAddresses;
            if (preferred)
                list.prepend(text);
            else
                list.append(text);
        }
    }
    const QStringList joined = privateAddresses + publicAddresses;
    if (joined.isEmpty())
        return {QStringLiteral("127.0.0.1"), {}};
    return {joined.first(), joined.mid(1)};
}

QList<NetworkInterfaceAddresses> DeviceMigrationService::listInterfaces()
{
    QList<NetworkInterfaceAddresses> result;
    const auto all = QNetworkInterface::allInterfaces();
    for (const auto &networkInterface : all) {
        const auto flags = networkInterface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        NetworkInterfaceAddresses entry{networkInterface.humanReadableName(), {}};
        for (const auto &addressEntry : networkInterface.addressEntries()) {
            const QHostAddress ip = addressEntry.ip();
            if (!ip.isLoopback() && !ip.isLinkLocal())
                entry.addresses.append(ip);
        }
        result.append(entry);
    }
    return result;
}

void DeviceMigrationService::setServerLimits(const HttpServerLimits &limits)
{
    limitsStorage() = limits;
}

HttpServerLimits DeviceMigrationService::serverLimits()
{
    return limitsStorage();
}

IDataSnapshotService &DeviceMigrationService::snapshotService()
{
    static DataSnapshotService service;
    return service;
}

namespace {

// Binds the session's server, chooses the addresses and builds the payload.
void startServer(const std::shared_ptr<detail::HostSession> &session)
{
    std::weak_ptr<detail::HostSession> weak = session;
    session->server = std::make_unique<MigrationHttpServer>(
        DeviceMigrationService::serverLimits(),
        [weak](const HttpRequestHead &head) -> std::optional<HttpResponse> {
            if (const auto self = weak.lock())
                return self->onHead(head);
            return HttpResponse::jsonError(410, QStringLiteral("Migration session expired."));
        },
        [weak](const HttpRequestHead &head, const QByteArray &body, const MigrationHttpServer::Reply &reply) {
            if (const auto self = weak.lock())
                self->onBody(head, body, reply);
        });
    session->server->listen(QHostAddress(QHostAddress::AnyIPv4), 0);
    const quint16 port = session->server->port();
    log(QStringLiteral("[Migration] Server bound: %1:%2").arg(session->server->address().toString()).arg(port));

    const MigrationAddresses addresses =
        DeviceMigrationService::chooseAddresses(DeviceMigrationService::listInterfaces());
    if (addresses.candidates.isEmpty() && addresses.primary == QLatin1String("127.0.0.1"))
        log(QStringLiteral("[Migration] No IPv4 address found, using loopback"));
    else
        log(QStringLiteral("[Migration] Primary IP: %1, candidates: %2")
                .arg(addresses.primary, listText(addresses.candidates)));

    DeviceMigrationPayload &payload = session->payload;
    payload.mode = session->mode;
    payload.token = QString::fromLatin1(session->token);
    for (const auto &candidate : addresses.candidates)
        payload.candidates.append(urlFor(candidate, port));
    log(QStringLiteral("[Migration] Candidate URLs: ") + listText(payload.candidates));
    payload.url = urlFor(addresses.primary, port);
    payload.deviceName = QSysInfo::machineHostName();
    payload.expiresAt = Clock::nowMs() + DeviceMigrationService::sessionLifetimeMs;
}

} // namespace

DeviceMigrationHostSession
DeviceMigrationService::startUploadSession(DataImportMode importMode, std::function<void()> onCompleted,
                                           std::function<void(const QString &)> onError, SnapshotProgress onProgress,
                                           std::function<void(UploadImportEvent)> onImportEvent)
{
    auto session = std::make_shared<detail::HostSession>();
    session->mode = DeviceMigrationMode::upload;
    session->importMode = importMode;
    session->onCompleted = std::move(onCompleted);
    session->onError = std::move(onError);
    session->onProgress = std::move(onProgress);
    session->onImportEvent = std::move(onImportEvent);
    session->token = newToken().toLatin1();
    startServer(session);
    log(session->tag() + QStringLiteral(" QR URL: ") + session->payload.url);
    log(session->tag() + QStringLiteral(" started: ") + session->payload.url);
    return DeviceMigrationHostSession(session);
}

DeviceMigrationHostSession DeviceMigrationService::startDownloadSession(std::function<void(bool delivered)> onServed)
{
    auto session = std::make_shared<detail::HostSession>();
    session->mode = DeviceMigrationMode::download;
    session->onServed = std::move(onServed);
    session->token = newToken().toLatin1();
    // The export comes first: when it fails nothing is bound. Counted in the export's
    // own transaction, so the figure is that of the rows served.
    DatabaseHelper::database().transaction([&](AppDatabase &db) {
        session->rowsTransferred = countSnapshotRows(db);
        session->snapshot = snapshotService().exportSnapshotJson();
    });
    session->snapshotChars = utf16LengthOfUtf8(session->snapshot).value_or(session->snapshot.size());
    log(QStringLiteral("[Migration] Snapshot export OK: %1 chars").arg(session->snapshotChars));
    startServer(session);
    log(session->tag() + QStringLiteral(" QR URL: ") + session->payload.url);
    log(QStringLiteral("%1 full: %2, snapshot %3 chars")
            .arg(session->tag(), session->payload.url)
            .arg(session->snapshotChars));
    return DeviceMigrationHostSession(session);
}

// ---- The peer side ----------------------------------------------------------------

namespace {

constexpr qsizetype maxCodeChars = 64 * 1024;
constexpr qsizetype tokenChars = 32;

bool isTokenText(const QString &token)
{
    if (token.size() != tokenChars)
        return false;
    return std::all_of(token.cbegin(), token.cend(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' ||
               c == u'_';
    });
}

// An address the exchange can use: plain http to a host and port, the migration path,
// nothing else (no user, query or fragment).
std::optional<QUrl> exchangeUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty() || url.port() <= 0 ||
        url.path() != DeviceMigrationService::path || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

[[noreturn]] void notACode(const QString &why)
{
    throw MigrationPeerError(MigrationPeerFailure::notMigrationCode, why);
}

// The codes this process has used up, as token and address: a host serves its snapshot
// once and takes one upload, then closes, so a second try would only find nobody
// listening. Kept for the life of the process; a host never issues a token twice.
QSet<QString> &spentCodes()
{
    static QSet<QString> codes;
    return codes;
}

QString spentKey(const QString &token, const QString &url)
{
    return token + QLatin1Char(' ') + url;
}

bool isSpent(const DeviceMigrationPayload &payload)
{
    const QStringList urls = payload.urls();
    return std::any_of(urls.cbegin(), urls.cend(),
                       [&](const QString &url) { return spentCodes().contains(spentKey(payload.token, url)); });
}

void report(const DeviceMigrationPeer::ProgressCallback &onProgress, const MigrationPeerProgress &progress)
{
    if (onProgress)
        onProgress(progress);
}

// The worker of a second database file: no scope of the shared one.
struct NoDatabaseScope
{
    NoDatabaseScope() {}
    ~NoDatabaseScope() {}
};

struct ExportOutcome
{
    QByteArray json;
    qint64 rows = 0;
};

ExportOutcome exportFrom(AppDatabase &db)
{
    ExportOutcome outcome;
    // One read transaction: the count is that of the rows written.
    db.transaction([&](AppDatabase &tx) {
        outcome.rows = countSnapshotRows(tx);
        outcome.json = DataSnapshotService(tx).exportSnapshotJson();
    });
    return outcome;
}

struct ImportOutcome
{
    std::optional<MigrationPeerFailure> failure;
    QString detail;
    qint64 rows = 0;
};

ImportOutcome importInto(AppDatabase &db, const QByteArray &json, DataImportMode mode, const SnapshotProgress &progress,
                         SnapshotImportControl *control)
{
    ImportOutcome outcome;
    qint64 rows = 0;
    const SnapshotProgress counting = [&rows, &progress](qint64 done, qint64 total) {
        rows = total;
        if (progress)
            progress(done, total);
    };
    try {
        DataSnapshotService(db).writeSnapshotJson(json, mode, counting, control);
        outcome.rows = rows;
    } catch (const SnapshotImportCancelled &) {
        outcome.failure = MigrationPeerFailure::cancelled;
    } catch (const SnapshotFormatError &error) {
        outcome.failure = MigrationPeerFailure::receivedDataInvalid;
        outcome.detail = error.message();
    } catch (const DatabaseError &error) {
        outcome.failure = MigrationPeerFailure::localDataFailed;
        outcome.detail = error.message().left(300);
    } catch (const std::exception &error) {
        outcome.failure = MigrationPeerFailure::localDataFailed;
        outcome.detail = QString::fromUtf8(error.what());
    }
    return outcome;
}

QCoro::Task<ExportOutcome> exportOnWorker(AppDatabase *database)
{
    if (database) {
        auto work = [database] { return exportFrom(*database); };
        return tarnu::detail::onWorker<NoDatabaseScope>(std::move(work));
    }
    auto work = [] { return exportFrom(DatabaseHelper::database()); };
    return onReadThread(std::move(work));
}

// The control stays with the work for as long as the worker may look at it.
QCoro::Task<ImportOutcome> importOnWorker(AppDatabase *database, QByteArray json, DataImportMode mode,
                                          SnapshotProgress progress, std::shared_ptr<SnapshotImportControl> control)
{
    if (database) {
        auto work = [database, json, mode, progress, control] {
            return importInto(*database, json, mode, progress, control.get());
        };
        return tarnu::detail::onWorker<NoDatabaseScope>(std::move(work));
    }
    auto work = [json, mode, progress, control] {
        return importInto(DatabaseHelper::database(), json, mode, progress, control.get());
    };
    return onWriteThread(std::move(work));
}

// Tells the screen, on its own thread, that the received data is being committed.
std::function<void()> committingRelay(const std::weak_ptr<DeviceMigrationPeer> &peer,
                                      const DeviceMigrationPeer::ProgressCallback &onProgress, const QString &url)
{
    if (!onProgress)
        return {};
    return [peer, onProgress, url] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [peer, onProgress, url] {
            if (peer.lock())
                onProgress(MigrationPeerProgress{MigrationPeerProgress::committing, url, 0, 0, 0, -1});
        });
    };
}

// Rows written, reported from the worker and handed to the UI thread, latest only.
SnapshotProgress importProgressRelay(const std::weak_ptr<DeviceMigrationPeer> &peer,
                                     const DeviceMigrationPeer::ProgressCallback &onProgress)
{
    if (!onProgress)
        return {};
    auto pending = std::make_shared<std::atomic<qint64>>(-1);
    return [peer, onProgress, pending](qint64 done, qint64 total) {
        if (pending->exchange(done) >= 0)
            return;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [peer, onProgress, pending, total] {
            const qint64 latest = pending->exchange(-1);
            if (peer.lock())
                onProgress(MigrationPeerProgress{MigrationPeerProgress::importing, {}, 0, 0, latest, total});
        });
    };
}

QString serverReason(const QByteArray &body)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    return loggable(object.value(QStringLiteral("error")).toString());
}

} // namespace

MigrationPeerError::MigrationPeerError(MigrationPeerFailure failure, const QString &detail)
    : std::runtime_error(QStringLiteral("migration peer failure %1: %2").arg(int(failure)).arg(detail).toStdString())
    , m_failure(failure)
    , m_detail(detail)
{}

DeviceMigrationPayload DeviceMigrationPayload::fromQrData(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > maxCodeChars)
        notACode(QStringLiteral("empty or too long"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        notACode(QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    if (object.value(QStringLiteral("type")).toString() != QLatin1String("Tarnu_device_migration"))
        notACode(QStringLiteral("another type"));
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (!version.isDouble())
        notACode(QStringLiteral("no version"));
    if (version.toDouble() > 1)
        throw MigrationPeerError(MigrationPeerFailure::unsupportedVersion,
                                 QStringLiteral("version %1").arg(version.toDouble()));
    if (version.toDouble() != 1)
        notACode(QStringLiteral("version %1").arg(version.toDouble()));

    DeviceMigrationPayload payload;
    const QString mode = object.value(QStringLiteral("mode")).toString();
    if (mode == QLatin1String("upload"))
        payload.mode = DeviceMigrationMode::upload;
    else if (mode == QLatin1String("download"))
        payload.mode = DeviceMigrationMode::download;
    else
        notACode(QStringLiteral("unknown mode"));
    const auto url = exchangeUrl(object.value(QStringLiteral("url")).toString());
    if (!url)
        notACode(QStringLiteral("no usable url"));
    payload.url = url->toString();
    payload.token = object.value(QStringLiteral("token")).toString();
    if (!isTokenText(payload.token))
        notACode(QStringLiteral("no usable token"));
    payload.deviceName = object.value(QStringLiteral("deviceName")).toString().left(200);
    const QJsonValue expiresAt = object.value(QStringLiteral("expiresAt"));
    if (expiresAt.isDouble() && std::isfinite(expiresAt.toDouble()) && std::abs(expiresAt.toDouble()) < 1e15)
        payload.expiresAt = qint64(expiresAt.toDouble());
    // An address the exchange can't use is only one fewer to try.
    const QJsonArray candidates = object.value(QStringLiteral("candidates")).toArray();
    for (const auto &candidate : candidates) {
        if (const auto candidateUrl = exchangeUrl(candidate.toString()))
            payload.candidates.append(candidateUrl->toString());
    }
    return payload;
}

DeviceMigrationPayload DeviceMigrationPayload::fromTypedAddress(const QString &address, const QString &token,
                                                                DeviceMigrationMode mode)
{
    QString typed = address.trimmed();
    if (!typed.contains(QLatin1String("://")))
        typed.prepend(QStringLiteral("http://"));
    QUrl url(typed, QUrl::StrictMode);
    if (url.isValid() && (url.path().isEmpty() || url.path() == QLatin1String("/")))
        url.setPath(DeviceMigrationService::path);
    const auto usable = exchangeUrl(url.toString());
    if (typed.size() > 300 || !usable)
        throw MigrationPeerError(MigrationPeerFailure::invalidAddress);
    QString typedToken = token;
    typedToken.remove(QRegularExpression(QStringLiteral("\\s")));
    if (!isTokenText(typedToken))
        throw MigrationPeerError(MigrationPeerFailure::invalidToken);
    DeviceMigrationPayload payload;
    payload.mode = mode;
    payload.url = usable->toString();
    payload.token = typedToken;
    return payload;
}

QStringList DeviceMigrationPayload::urls() const
{
    QStringList list{url};
    for (const auto &candidate : candidates) {
        if (!list.contains(candidate))
            list.append(candidate);
    }
    return list;
}

// One request of the peer and what came of it.
struct DeviceMigrationPeer::Transfer
{
    enum class Stop { none, connectTimeout, deadline, tooLarge, cancelled };

    QPointer<QNetworkReply> reply;
    QByteArray body;
    qint64 maxBodyBytes = 0;
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    bool reached = false;
    bool upload = false;
    // An upload whose every byte the network stack has read: all of it may have reached
    // the host, which may be importing it already.
    std::atomic<bool> sentWhole = false;
    // The host's answer has begun to arrive: for an upload, its outcome is decided.
    bool answered = false;
    // Bounds the wait for an upload's answer, from the moment its body was read whole.
    QPointer<QTimer> answerTimer;
    Stop stop = Stop::none;

    void stopWith(Stop why)
    {
        if (stop == Stop::none)
            stop = why;
        if (reply)
            reply->abort();
    }

    // Reads what has arrived; past the cap the reply is aborted right here, so it reads
    // no further.
    void consume()
    {
        if (!reply || stop != Stop::none)
            return;
        const QByteArray chunk = reply->readAll();
        if (body.size() + chunk.size() > maxBodyBytes) {
            stopWith(Stop::tooLarge);
            return;
        }
        body.append(chunk);
    }
};

namespace {

// An upload's body as the network stack reads it. Its own progress reports reach this
// thread late, after the bytes may have reached the host; what it has not read yet
// cannot have. Read whole, onReadWhole runs (on the reading thread) once.
class UploadBody : public QIODevice
{
public:
    UploadBody(QByteArray data, std::function<void()> onReadWhole)
        : m_data(std::move(data))
        , m_onReadWhole(std::move(onReadWhole))
    {
        // Unbuffered: QIODevice would otherwise read ahead of what is asked.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 at = pos();
        const qint64 count = std::clamp<qint64>(m_data.size() - at, 0, maxSize);
        std::memcpy(data, m_data.constData() + at, size_t(count));
        if (at + count >= m_data.size() && !m_readWhole.exchange(true) && m_onReadWhole)
            m_onReadWhole();
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    std::function<void()> m_onReadWhole;
    std::atomic<bool> m_readWhole = false;
};

// Sends the request and wires its timers and progress; outside any coroutine, as
// lambdas made inside coroutine bodies are what g++ 12 gets wrong.
void startTransfer(QNetworkAccessManager &network, const std::shared_ptr<DeviceMigrationPeer::Transfer> &transfer,
                   const DeviceMigrationPeer::Options &options, const QString &url, const QString &token,
                   const QByteArray &method, const QByteArray &body,
                   const DeviceMigrationPeer::ProgressCallback &onProgress, int attempt, int attempts)
{
    using Stop = DeviceMigrationPeer::Transfer::Stop;
    QUrl target(url);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), token);
    target.setQuery(query);
    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const bool upload = method == "POST";
    if (upload)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    // After an upload the host imports before it answers, sending nothing meanwhile;
    // its own timer bounds that wait.
    request.setTransferTimeout(upload ? 0 : options.idleTimeoutMs);

    const std::weak_ptr<DeviceMigrationPeer::Transfer> weak = transfer;
    QNetworkReply *reply = nullptr;
    if (upload) {
        // From the moment the body has been read whole the host may hold it (the bytes'
        // own progress comes later, and never while a stalled host leaves them in the
        // socket's buffer): only its answer is awaited from then on, within its own time.
        auto *device =
            new UploadBody(body, [weak, onProgress, url, attempt, attempts, total = qint64(body.size()), options] {
                if (const auto self = weak.lock())
                    self->sentWhole = true;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [weak, onProgress, url, attempt, attempts, total, options] {
                        const auto self = weak.lock();
                        if (!self || self->stop != Stop::none || self->answered)
                            return;
                        if (self->answerTimer && !self->answerTimer->isActive())
                            self->answerTimer->start(options.answerTimeoutMs);
                        report(onProgress, {MigrationPeerProgress::awaitingHost, url, attempt, attempts, total, total});
                    });
            });
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        reply = network.post(request, device);
        device->setParent(reply);
    } else {
        reply = network.get(request);
    }
    transfer->reply = reply;
    transfer->upload = upload;
    transfer->maxBodyBytes = options.maxBodyBytes;
    reply->setReadBufferSize(256 * 1024);

    auto *connectTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    QObject::connect(connectTimer, &QTimer::timeout, reply, [weak] {
        if (const auto self = weak.lock(); self && !self->reached)
            self->stopWith(Stop::connectTimeout);
    });
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [weak] {
        if (const auto self = weak.lock())
            self->stopWith(Stop::deadline);
    });
    auto *answerTimer = new QTimer(reply);
    answerTimer->setSingleShot(true);
    QObject::connect(answerTimer, &QTimer::timeout, reply, [weak] {
        if (const auto self = weak.lock())
            self->stopWith(Stop::deadline);
    });
    transfer->answerTimer = answerTimer;
    const auto reached = [weak, connectTimer, deadline, options] {
        const auto self = weak.lock();
        if (!self || self->reached)
            return;
        self->reached = true;
        connectTimer->stop();
        deadline->start(options.transferDeadlineMs);
    };
    QObject::connect(reply, &QNetworkReply::requestSent, reply, reached);
    QObject::connect(
        reply, &QNetworkReply::uploadProgress, reply,
        [weak, reached, answerTimer, onProgress, url, attempt, attempts, options](qint64 sent, qint64 total) {
            if (sent <= 0)
                return;
            reached();
            const auto self = weak.lock();
            // Once the body has been read whole the screen says the host may be
            // importing; the bytes' later progress doesn't take that back.
            if (!self || !self->sentWhole)
                report(onProgress, {MigrationPeerProgress::sending, url, attempt, attempts, sent, total});
            // Normally running already, since the body was read whole.
            if (self && !self->answered && total > 0 && sent >= total && !answerTimer->isActive())
                answerTimer->start(options.answerTimeoutMs);
        });
    // A download's share, from the bytes read against the announced length: counted
    // here as they are read, as the reply's own progress can lag behind a slow sender.
    const auto received = [weak, reply, onProgress, url, attempt, attempts, upload] {
        const auto self = weak.lock();
        if (!self || upload || self->stop != DeviceMigrationPeer::Transfer::Stop::none)
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        report(onProgress, {MigrationPeerProgress::receiving, url, attempt, attempts, self->body.size(),
                            length.isValid() ? length.toLongLong() : -1});
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [weak, reached, received, answerTimer] {
        reached();
        if (const auto self = weak.lock()) {
            self->answered = true;
            answerTimer->stop();
        }
        received();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak, received] {
        if (const auto self = weak.lock())
            self->consume();
        received();
    });
    connectTimer->start(options.connectTimeoutMs);
}

} // namespace

DeviceMigrationPeer::DeviceMigrationPeer(const Options &options)
    : m_options(options)
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    // The other device is on the local network: never through a proxy.
    m_network->setProxy(QNetworkProxy::NoProxy);
}

DeviceMigrationPeer::~DeviceMigrationPeer() = default;

std::shared_ptr<DeviceMigrationPeer> DeviceMigrationPeer::create(const Options &options)
{
    return std::shared_ptr<DeviceMigrationPeer>(new DeviceMigrationPeer(options));
}

std::shared_ptr<DeviceMigrationPeer> DeviceMigrationPeer::create()
{
    return create(Options());
}

bool DeviceMigrationPeer::canCancel() const
{
    if (m_import)
        return !m_import->isCommitting();
    const auto transfer = m_current.lock();
    return !transfer || !transfer->upload || !transfer->answered;
}

bool DeviceMigrationPeer::cancelledAfterSending() const
{
    return m_cancelledAfterSending;
}

bool DeviceMigrationPeer::cancel()
{
    if (m_import) {
        // Refused once the commit has begun: the import then finishes and run() succeeds.
        if (!m_import->cancel())
            return false;
        m_cancelled = true;
        return true;
    }
    const auto transfer = m_current.lock();
    // The host has answered an upload: what it did is decided, and arrives at once.
    if (transfer && transfer->upload && transfer->answered)
        return false;
    m_cancelled = true;
    // The host may hold every byte and be importing it: an aborted connection doesn't
    // tell it to stop, so the screen can't claim that nothing changed there.
    m_cancelledAfterSending = transfer && transfer->sentWhole;
    if (transfer)
        transfer->stopWith(Transfer::Stop::cancelled);
    return true;
}

bool DeviceMigrationPeer::isCodeSpent(const DeviceMigrationPayload &payload)
{
    return isSpent(payload);
}

void DeviceMigrationPeer::abandon()
{
    m_cancelled = true;
    if (m_import)
        m_import->cancel();
    if (const auto transfer = m_current.lock())
        transfer->stopWith(Transfer::Stop::cancelled);
}

QCoro::Task<std::shared_ptr<DeviceMigrationPeer::Transfer>>
DeviceMigrationPeer::request(QString url, QByteArray method, QByteArray body, ProgressCallback onProgress, int attempt,
                             int attempts, QString token)
{
    const auto self = shared_from_this();
    auto transfer = std::make_shared<Transfer>();
    m_current = transfer;
    startTransfer(*m_network, transfer, m_options, url, token, method, body, onProgress, attempt, attempts);
    QPointer<QNetworkReply> reply = transfer->reply;
    if (reply && !reply->isFinished())
        co_await qCoro(reply.data(), &QNetworkReply::finished);
    if (!reply) {
        transfer->error = QNetworkReply::OperationCanceledError;
        co_return transfer;
    }
    transfer->consume();
    transfer->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    transfer->error = reply->error();
    transfer->errorString = reply->errorString();
    if (transfer->status > 0)
        transfer->reached = true;
    reply->deleteLater();
    co_return transfer;
}

QCoro::Task<MigrationPeerResult> DeviceMigrationPeer::run(DeviceMigrationPayload payload, DataImportMode importMode,
                                                          ProgressCallback onProgress)
{
    const auto self = shared_from_this();
    const std::weak_ptr<DeviceMigrationPeer> weakSelf = self;
    const bool sending = payload.mode == DeviceMigrationMode::upload;
    const QStringList urls = payload.urls();
    MigrationPeerResult result;
    result.hostMode = payload.mode;
    log(QStringLiteral("[Migration] Peer(%1) start: %2 address(es)")
            .arg(sending ? QStringLiteral("send") : QStringLiteral("receive"))
            .arg(urls.size()));

    QByteArray body;
    if (sending) {
        report(onProgress, {MigrationPeerProgress::exporting, {}, 0, int(urls.size()), 0, -1});
        ExportOutcome exported;
        try {
            exported = co_await exportOnWorker(m_options.database);
        } catch (const std::exception &error) {
            warn(QStringLiteral("[Migration] Peer export failed: ") + QString::fromUtf8(error.what()));
            throw MigrationPeerError(MigrationPeerFailure::localDataFailed, QString::fromUtf8(error.what()));
        }
        body = std::move(exported.json);
        result.rows = exported.rows;
        log(QStringLiteral("[Migration] Peer export OK: %1 rows, %2 bytes").arg(result.rows).arg(body.size()));
    }
    if (m_cancelled)
        throw MigrationPeerError(MigrationPeerFailure::cancelled);
    if (isSpent(payload)) {
        log(QStringLiteral("[Migration] Peer: this code was used here already"));
        throw MigrationPeerError(MigrationPeerFailure::sessionExpired, QStringLiteral("used here already"));
    }

    std::shared_ptr<Transfer> answer;
    QString lastProblem;
    for (int i = 0; i < urls.size(); ++i) {
        const QString &url = urls.at(i);
        report(onProgress, {MigrationPeerProgress::connecting, url, i + 1, int(urls.size()), 0, -1});
        auto transfer = co_await request(url, sending ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET"), body,
                                         onProgress, i + 1, int(urls.size()), payload.token);
        // The host began serving its one snapshot: the code is spent, whatever follows.
        if (!sending && transfer->status == 200)
            spentCodes().insert(spentKey(payload.token, url));
        if (transfer->stop == Transfer::Stop::cancelled || m_cancelled)
            throw MigrationPeerError(MigrationPeerFailure::cancelled);
        if (!transfer->reached) {
            lastProblem = transfer->stop == Transfer::Stop::connectTimeout ? QStringLiteral("no answer in time")
                                                                           : transfer->errorString;
            // The address only, never the token.
            warn(QStringLiteral("[Migration] Peer: %1 unreachable: %2").arg(url, lastProblem));
            continue;
        }
        answer = transfer;
        result.url = url;
        break;
    }
    if (!answer)
        throw MigrationPeerError(MigrationPeerFailure::unreachable, lastProblem);

    log(QStringLiteral("[Migration] Peer: %1 answered %2").arg(result.url).arg(answer->status));
    if (answer->stop == Transfer::Stop::tooLarge)
        throw MigrationPeerError(MigrationPeerFailure::tooLarge);
    if (answer->stop == Transfer::Stop::deadline)
        throw MigrationPeerError(MigrationPeerFailure::timedOut);
    const QString reason = serverReason(answer->body);
    switch (answer->status) {
    case 200:
        break;
    case 400:
        if (QJsonDocument::fromJson(answer->body).object().value(QStringLiteral("cancelled")).toBool())
            throw MigrationPeerError(MigrationPeerFailure::cancelledByHost, reason);
        throw MigrationPeerError(MigrationPeerFailure::importRejected, reason);
    case 403:
        throw MigrationPeerError(MigrationPeerFailure::tokenRejected, reason);
    case 409:
        throw MigrationPeerError(MigrationPeerFailure::busy, reason);
    case 410:
        throw MigrationPeerError(MigrationPeerFailure::sessionExpired, reason);
    case 413:
        throw MigrationPeerError(MigrationPeerFailure::tooLarge, reason);
    case 0:
        throw MigrationPeerError(answer->error == QNetworkReply::TimeoutError ? MigrationPeerFailure::timedOut
                                                                              : MigrationPeerFailure::interrupted,
                                 answer->errorString);
    default:
        throw MigrationPeerError(MigrationPeerFailure::unexpectedAnswer, QStringLiteral("HTTP %1").arg(answer->status));
    }
    if (answer->error != QNetworkReply::NoError)
        throw MigrationPeerError(answer->error == QNetworkReply::TimeoutError ? MigrationPeerFailure::timedOut
                                                                              : MigrationPeerFailure::interrupted,
                                 answer->errorString);

    if (sending) {
        const QJsonObject reply = QJsonDocument::fromJson(answer->body).object();
        if (!reply.value(QStringLiteral("ok")).toBool())
            throw MigrationPeerError(MigrationPeerFailure::unexpectedAnswer, QStringLiteral("no ok"));
        spentCodes().insert(spentKey(payload.token, result.url));
        log(QStringLiteral("[Migration] Peer send OK: %1 rows").arg(result.rows));
        co_return result;
    }

    if (m_cancelled)
        throw MigrationPeerError(MigrationPeerFailure::cancelled);
    report(onProgress, {MigrationPeerProgress::importing, result.url, 0, 0, 0, -1});
    QByteArray snapshot = std::move(answer->body);
    answer.reset();
    m_import = std::make_shared<SnapshotImportControl>();
    m_import->onCommitting = committingRelay(weakSelf, onProgress, result.url);
    const ImportOutcome imported = co_await importOnWorker(m_options.database, std::move(snapshot), importMode,
                                                           importProgressRelay(weakSelf, onProgress), m_import);
    m_import.reset();
    if (imported.failure == MigrationPeerFailure::cancelled) {
        log(QStringLiteral("[Migration] Peer import cancelled, rolled back"));
        throw MigrationPeerError(MigrationPeerFailure::cancelled);
    }
    if (imported.failure) {
        warn(QStringLiteral("[Migration] Peer import failed: ") + imported.detail);
        throw MigrationPeerError(*imported.failure, imported.detail);
    }
    // Written: the screens of this device learn of it.
    if (!m_options.database)
        DataSnapshotService::announceImport();
    result.rows = imported.rows;
    log(QStringLiteral("[Migration] Peer receive OK: %1 rows (%2)")
            .arg(result.rows)
            .arg(dataImportModeName(importMode)));
    co_return result;
}

} // namespace tarnu
