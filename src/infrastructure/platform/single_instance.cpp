#include "infrastructure/platform/single_instance.h"

#include "core/logging.h"
#include "core/utils/owner_only_files.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace tarnu {

namespace {

void log(const QString &line)
{
    qCDebug(lcPlatform).noquote() << QStringLiteral("[SingleInstance] ") + line;
}

void warn(const QString &line)
{
    qCWarning(lcPlatform).noquote() << QStringLiteral("[SingleInstance] ") + line;
}

// What is left of a deadline, as the int milliseconds the socket calls take.
int remainingMs(const QDeadlineTimer &deadline)
{
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX));
}

// The reply of the running copy once it has read a request.
constexpr QByteArrayView acceptedReply = "ok\n";
// A connection that sends no whole request in this time is dropped.
constexpr int requestTimeoutMs = 30'000;
// Longest path of a local socket (sockaddr_un.sun_path holds 108 bytes with its nul).
constexpr qsizetype maxSocketPathBytes = 100;

} // namespace

QByteArray SingleInstance::Request::toLine() const
{
    QJsonObject object{{QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}};
    if (!activationToken.isEmpty())
        object.insert(QStringLiteral("activationToken"), activationToken);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<SingleInstance::Request> SingleInstance::Request::fromLine(const QByteArray &line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue arguments = object.value(QStringLiteral("arguments"));
    const QJsonValue token = object.value(QStringLiteral("activationToken"));
    if (!arguments.isArray() || !(token.isUndefined() || token.isString()))
        return std::nullopt;
    Request request;
    for (const QJsonValue &argument : arguments.toArray()) {
        if (!argument.isString())
            return std::nullopt;
        request.arguments.append(argument.toString());
    }
    request.activationToken = token.toString();
    return request;
}

SingleInstance::SingleInstance(QString dataFolder, QObject *parent)
    : QObject(parent)
    , m_dataFolder(std::move(dataFolder))
    , m_serverName(serverName(m_dataFolder))
{}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock: a start in between finds the lock held, cannot
    // connect, and takes the folder once the lock is free.
    if (m_server)
        m_server->close();
}

QString SingleInstance::lockFilePath() const
{
    return QDir(m_dataFolder).filePath(QStringLiteral("instance.lock"));
}

QString SingleInstance::serverName(const QString &dataFolder)
{
    // Two spellings of one folder (a trailing slash, "..", a symbolic link) are one folder.
    const QFileInfo info(dataFolder);
    const QString canonical = info.canonicalFilePath();
    const QString folder = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    const QString name =
        QStringLiteral("tarnu-%1")
            .arg(QString::fromLatin1(
                QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(24)));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return name;
    const QString path = QDir(runtime).filePath(name);
    return QFile::encodeName(path).size() <= maxSocketPathBytes ? path : name;
}

SingleInstance::Outcome SingleInstance::claim(const Request &request, std::chrono::milliseconds patience)
{
    m_refusal.clear();
    const QDeadlineTimer deadline(patience);
    // The first thing a start writes: the folders it makes are its owner's only (0700),
    // as the database's are.
    QString problem;
    if (!OwnerOnly::ensureDirectory(m_dataFolder, &problem) && !QFileInfo(m_dataFolder).isDir()) {
        // The database cannot be opened either; start-up shows why.
        warn(QStringLiteral("cannot create the data folder %1 (%2); starting without the single-copy lock")
                 .arg(m_dataFolder, problem));
        return Outcome::Running;
    }
    m_lock = std::make_unique<QLockFile>(lockFilePath());
    // Only a holder that is gone makes the lock stale, never its age: the running copy
    // holds it for days.
    m_lock->setStaleLockTime(0);
    const QByteArray line = request.toLine();
    for (;;) {
        if (m_lock->tryLock(0))
            return becomeRunningCopy();
        if (m_lock->error() != QLockFile::LockFailedError) {
            warn(QStringLiteral("cannot write the lock file %1; starting without the single-copy lock")
                     .arg(lockFilePath()));
            return Outcome::Running;
        }
        if (const auto outcome = handOver(line, deadline))
            return *outcome;
        if (deadline.hasExpired())
            break;
        // The holder is between its lock and its listen, or ending: ask again shortly.
        QThread::msleep(10);
    }
    qint64 pid = 0;
    QString host;
    QString application;
    m_lock->getLockInfo(&pid, &host, &application);
    m_refusal = QStringLiteral("the data folder %1 is in use by %2 (process %3 on %4), which does not answer")
                    .arg(m_dataFolder, application)
                    .arg(pid)
                    .arg(host);
    warn(m_refusal);
    return Outcome::Refused;
}

SingleInstance::Outcome SingleInstance::becomeRunningCopy()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that was killed: the lock shows that nobody serves it.
    QLocalServer::removeServer(m_serverName);
    if (m_server->listen(m_serverName)) {
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
        log(QStringLiteral("running copy for %1").arg(m_dataFolder));
    } else {
        // Later starts find the lock held and end without a window of their own.
        warn(QStringLiteral("running copy for %1, but cannot listen on %2: %3")
                 .arg(m_dataFolder, m_serverName, m_server->errorString()));
    }
    return Outcome::Running;
}

std::optional<SingleInstance::Outcome> SingleInstance::handOver(const QByteArray &line, const QDeadlineTimer &deadline)
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(remainingMs(deadline)))
        return std::nullopt;
    socket.write(line);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(remainingMs(deadline))) {
    }
    // The running copy answers once it has read the request; before its event loop runs
    // (it is starting) the request waits in the socket.
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
        socket.waitForReadyRead(remainingMs(deadline));
    if (socket.canReadLine()) {
        log(QStringLiteral("Tarnu already runs on %1: handed this start over to it").arg(m_dataFolder));
        return Outcome::HandedOver;
    }
    if (socket.state() == QLocalSocket::ConnectedState && socket.bytesToWrite() == 0) {
        // Alive but busy: it reads the request when it gets to it.
        log(QStringLiteral("Tarnu already runs on %1 and is busy: left this start's request with it")
                .arg(m_dataFolder));
        return Outcome::HandedOver;
    }
    // Closed without an answer: that copy was ending; the lock is free soon.
    return std::nullopt;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        QTimer::singleShot(requestTimeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxRequestBytes) {
            warn(QStringLiteral("dropped a request longer than %1 bytes").arg(maxRequestBytes));
            socket->abort();
        }
        return;
    }
    const auto request = Request::fromLine(socket->readLine(maxRequestBytes + 1));
    if (!request) {
        warn(QStringLiteral("dropped an unreadable request"));
        socket->abort();
        return;
    }
    socket->write(acceptedReply.data(), acceptedReply.size());
    socket->flush();
    socket->disconnectFromServer();
    emit requestReceived(*request);
}

} // namespace tarnu
