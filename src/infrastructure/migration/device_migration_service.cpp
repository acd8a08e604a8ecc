#include "infrastructure/migration/device_migration_service.h"

#include "core/clock.h"
#include "database/database_error.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/async/read_thread.h"
#include "infrastructure/migration/data_snapshot_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QTimer>

#include <sodium.h>

#include <atomic>
#include <exception>
#include <stdexcept>

namespace tarnu {

namespace {

void log(const QString &line)
{
    qDebug().noquote() << line;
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
    // Download: the snapshot as it was when the session started.
    QByteArray snapshot;
    qsizetype snapshotChars = 0;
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
            log(tag() + QStringLiteral(" rejecting: invalid request"));
            return HttpResponse::jsonError(403, QStringLiteral("Invalid migration token."));
        }
        if (used || payload.isExpired()) {
            log(tag() + QStringLiteral(" rejecting: session expired"));
            return HttpResponse::jsonError(410, QStringLiteral("Migration session expired."));
        }
        if (mode == DeviceMigrationMode::download) {
            // Marked before anything else: only one GET is ever served.
            used = true;
            log(QStringLiteral("%1 serving snapshot (%2 chars)").arg(tag()).arg(snapshotChars));
            std::weak_ptr<HostSession> weak = weak_from_this();
            return HttpResponse{.status = 200, .body = snapshot, .onFinished = [weak] {
                                    if (const auto self = weak.lock()) {
                                        log(self->tag() + QStringLiteral(" response sent, closing"));
                                        self->close();
                                    }
                                }};
        }
        if (importing)
            return rejectBusy();
        return std::nullopt;
    }

    HttpResponse rejectBusy()
    {
        log(tag() + QStringLiteral(" rejecting: another import is running"));
        return HttpResponse::jsonError(409, QStringLiteral("Another migration import is in progress."));
    }

    void onBody(const QByteArray &body, const MigrationHttpServer::Reply &reply)
    {
        const auto keepAlive = shared_from_this();
        if (closed)
            return;
        if (used) {
            log(tag() + QStringLiteral(" rejecting: session expired"));
            reply(HttpResponse::jsonError(410, QStringLiteral("Migration session expired.")));
            return;
        }
        if (importing) {
            reply(rejectBusy());
            return;
        }

        importing = true;
        startImport(weak_from_this(), body, reply);
    }

    // The import writes on a worker with its own connection, so the window keeps painting
    // (the screen is modal meanwhile); its progress and the answer come back here. Built
    // outside the coroutine: lambdas made inside coroutine bodies are what GCC 12 gets wrong.
    static void startImport(const std::weak_ptr<HostSession> &weak, const QByteArray &body,
                            const MigrationHttpServer::Reply &reply)
    {
        const auto self = weak.lock();
        const DataImportMode mode = self->importMode;
        const QString logTag = self->tag();
        // Reported from the worker; handed to the screen on its own thread, latest only.
        auto pendingProgress = std::make_shared<std::atomic<qint64>>(-1);
        SnapshotProgress progress = [weak, pendingProgress](qint64 done, qint64 total) {
            if (pendingProgress->exchange(done) >= 0)
                return; // one hand-over is already on its way and will take this figure
            QMetaObject::invokeMethod(QCoreApplication::instance(), [weak, pendingProgress, total] {
                const qint64 latest = pendingProgress->exchange(-1);
                if (const auto session = weak.lock())
                    session->notify([&] { session->onProgress(latest, total); }, bool(session->onProgress));
            });
        };
        auto import = onWriteThread([body, mode, progress = std::move(progress), logTag]() -> std::optional<QString> {
            try {
                const auto chars = utf16LengthOfUtf8(body);
                if (!chars)
                    throw SnapshotFormatError(QStringLiteral("The snapshot is not valid UTF-8 text"));
                log(QStringLiteral("%1 received body (%2 chars)").arg(logTag).arg(*chars));
                DataSnapshotService().writeSnapshotJson(body, mode, progress);
            } catch (const SnapshotFormatError &error) {
                return error.message();
            } catch (const DatabaseError &error) {
                // The statement SQLite names after its message can be long; the peer and
                // the screen need the reason, not the statement.
                QString message = error.message();
                if (message.size() > 300)
                    message = message.left(299) + QChar(0x2026);
                return message;
            } catch (const std::exception &error) {
                return QString::fromUtf8(error.what());
            }
            return std::nullopt;
        });
        fireAndForget(awaitImport(weak, std::move(import), reply), "[Migration] import");
    }

    static QCoro::Task<> awaitImport(std::weak_ptr<HostSession> weak, QCoro::Task<std::optional<QString>> import,
                                     MigrationHttpServer::Reply reply)
    {
        const std::optional<QString> failure = co_await std::move(import);
        // Written: the app learns of it even when the screen is gone meanwhile. Raised
        // before the session takes another upload, so one arriving now is refused.
        if (!failure)
            DataSnapshotService::announceImport();
        if (const auto self = weak.lock()) {
            self->importing = false;
            self->importFinished(failure, reply);
        }
    }

    void importFinished(const std::optional<QString> &failure, const MigrationHttpServer::Reply &reply)
    {
        const auto keepAlive = shared_from_this();
        if (failure) {
            // The session stays open and unused: the peer may try again until it expires.
            log(tag() + QStringLiteral(" error: ") + *failure);
            reply(HttpResponse::jsonError(400, *failure));
            notify([&] { onError(*failure); }, bool(onError));
            return;
        }
        used = true;
        log(tag() + QStringLiteral(" import OK"));
        std::weak_ptr<HostSession> weak = weak_from_this();
        auto finish = [weak] {
            if (const auto self = weak.lock())
                self->finishUpload();
        };
        // The server closes once the answer has been delivered whole.
        const bool answered = reply(HttpResponse{
            .status = 200, .body = OrderedJsonObject{{QStringLiteral("ok"), true}}.toJson(), .onFinished = finish});
        if (!answered)
            QTimer::singleShot(0, QCoreApplication::instance(), finish);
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
            log(QStringLiteral("[Migration] Callback failed: ") + QString::fromUtf8(error.what()));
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
    return Clock::nowMs() > expiresAt;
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
        [weak](const HttpRequestHead &, const QByteArray &body, const MigrationHttpServer::Reply &reply) {
            if (const auto self = weak.lock())
                self->onBody(body, reply);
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

DeviceMigrationHostSession DeviceMigrationService::startUploadSession(DataImportMode importMode,
                                                                      std::function<void()> onCompleted,
                                                                      std::function<void(const QString &)> onError,
                                                                      SnapshotProgress onProgress)
{
    auto session = std::make_shared<detail::HostSession>();
    session->mode = DeviceMigrationMode::upload;
    session->importMode = importMode;
    session->onCompleted = std::move(onCompleted);
    session->onError = std::move(onError);
    session->onProgress = std::move(onProgress);
    session->token = newToken().toLatin1();
    startServer(session);
    log(session->tag() + QStringLiteral(" QR URL: ") + session->payload.url);
    log(session->tag() + QStringLiteral(" started: ") + session->payload.url);
    return DeviceMigrationHostSession(session);
}

DeviceMigrationHostSession DeviceMigrationService::startDownloadSession()
{
    auto session = std::make_shared<detail::HostSession>();
    session->mode = DeviceMigrationMode::download;
    session->token = newToken().toLatin1();
    // The export comes first: when it fails nothing is bound.
    session->snapshot = snapshotService().exportSnapshotJson();
    session->snapshotChars = utf16LengthOfUtf8(session->snapshot).value_or(session->snapshot.size());
    log(QStringLiteral("[Migration] Snapshot export OK: %1 chars").arg(session->snapshotChars));
    startServer(session);
    log(session->tag() + QStringLiteral(" QR URL: ") + session->payload.url);
    log(QStringLiteral("%1 full: %2, snapshot %3 chars")
            .arg(session->tag(), session->payload.url)
            .arg(session->snapshotChars));
    return DeviceMigrationHostSession(session);
}

} // namespace tarnu
