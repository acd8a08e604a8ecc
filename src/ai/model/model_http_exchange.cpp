#include "ai/model/model_http_exchange.h"

#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>

#include <optional>

namespace tarnu {

namespace {

bool isHttps(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// The proxy QNetworkAccessManager would take for an encrypted request to `url`: the
// first one Qt's lookup (the application's proxy or factory, else the environment and
// the desktop, no_proxy included) gives for the URL that can tunnel. The socket's own
// lookup asks about a bare TCP connection instead, for which https_proxy and a
// desktop's https proxy don't count.
std::optional<QNetworkProxy> tunnelFor(const QUrl &url)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy &proxy : proxies) {
        if (proxy.capabilities() & QNetworkProxy::TunnelingCapability)
            return proxy;
    }
    return std::nullopt;
}

// The line without its "\n" or "\r\n".
QByteArrayView lineText(const QByteArray &line)
{
    QByteArrayView text(line);
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.endsWith('\r'))
        text.chop(1);
    return text;
}

bool isDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// A body length: digits only (leading zeros are digits too), no more than fit; -1
// otherwise.
qint64 parseLength(QByteArrayView text)
{
    text = text.trimmed();
    if (!isDigits(text))
        return -1;
    while (text.size() > 1 && text.front() == '0')
        text = text.sliced(1);
    if (text.size() > 18)
        return -1;
    return QByteArray(text.data(), text.size()).toLongLong();
}

// A chunk-size line's size (RFC 9112): hex digits alone, leading zeros included, then
// nothing or its extensions (";", maybe after white space); no sign, prefix or space
// before. -1 otherwise, and for a size too large for any reply.
qint64 parseChunkSize(QByteArrayView line)
{
    qint64 size = 0;
    qsizetype digits = 0;
    qsizetype significant = 0;
    for (; digits < line.size(); ++digits) {
        const char c = line.at(digits);
        const int value = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (value < 0)
            break;
        if (size > 0 || value > 0)
            ++significant;
        if (significant > 15)
            return -1;
        size = size * 16 + value;
    }
    if (digits == 0)
        return -1;
    QByteArrayView rest = line.sliced(digits);
    while (rest.startsWith(' ') || rest.startsWith('\t'))
        rest = rest.sliced(1);
    return rest.isEmpty() || rest.startsWith(';') ? size : -1;
}

} // namespace

ModelHttpExchange::ModelHttpExchange(int idleTimeoutMs, QObject *parent)
    : QObject(parent)
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleTimeoutMs);
    connect(&m_idle, &QTimer::timeout, this, [this] { finish(Outcome::TimedOut); });
}

ModelHttpExchange::~ModelHttpExchange()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void ModelHttpExchange::post(const QUrl &url, const QList<QByteArray> &headerLines, const QByteArray &body)
{
    const bool https = isHttps(url);
    const int defaultPort = https ? 443 : 80;
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());
    QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    if (path.isEmpty())
        path = "/";

    m_request = "POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const QByteArray &line : headerLines)
        m_request += line + "\r\n";
    m_request += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;

    // Plain http is for loopback hosts alone, where no proxy belongs.
    const std::optional<QNetworkProxy> proxy = https ? tunnelFor(url) : QNetworkProxy(QNetworkProxy::NoProxy);
    if (!proxy) {
        finish(Outcome::Failed, QStringLiteral("没有可用于 HTTPS 的代理服务器"));
        return;
    }

    m_socket = new QSslSocket(this);
    // With an HTTP proxy, the CONNECT names the model's host and TLS checks the
    // certificate against it, not against the proxy.
    m_socket->setProxy(*proxy);
    // Qt stops reading from the kernel while this much is unread: a server faster than
    // us fills its own buffers, not ours.
    m_socket->setReadBufferSize(readStep);
    connect(m_socket, &QSslSocket::readyRead, this, &ModelHttpExchange::onReadyRead);
    connect(m_socket, &QSslSocket::bytesWritten, this, [this] { m_idle.start(); });
    connect(m_socket, &QSslSocket::disconnected, this, &ModelHttpExchange::onClosed);
    connect(m_socket, &QSslSocket::errorOccurred, this, &ModelHttpExchange::onSocketError);
    connect(m_socket, &QSslSocket::connected, this, [this] { m_reachedPeer = true; });
    m_idle.start();
    if (https) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
        m_socket->setSslConfiguration(ssl);
        connect(m_socket, &QSslSocket::encrypted, this, &ModelHttpExchange::sendRequest);
        m_socket->connectToHostEncrypted(url.host(), quint16(url.port(defaultPort)));
    } else {
        connect(m_socket, &QSslSocket::connected, this, &ModelHttpExchange::sendRequest);
        m_socket->connectToHost(url.host(), quint16(url.port(defaultPort)));
    }
}

void ModelHttpExchange::abort()
{
    finish(Outcome::Stopped);
}

void ModelHttpExchange::sendRequest()
{
    if (isFinished())
        return;
    m_idle.start();
    m_socket->write(m_request);
    m_request.clear();
}

void ModelHttpExchange::onReadyRead()
{
    if (isFinished())
        return;
    m_idle.start();
    QByteArray step(readStep, Qt::Uninitialized);
    while (!isFinished() && m_socket->bytesAvailable() > 0) {
        const qint64 read = m_socket->read(step.data(), readStep);
        if (read <= 0)
            break;
        if (!parse(QByteArrayView(step.constData(), read)))
            return;
    }
}

void ModelHttpExchange::onClosed()
{
    if (isFinished())
        return;
    // What came before the close is read first.
    onReadyRead();
    if (isFinished())
        return;
    if (m_phase == Phase::Body && m_framing == Framing::UntilClose)
        finish(Outcome::Complete);
    else
        finish(Outcome::Failed, QStringLiteral("Connection closed"));
}

void ModelHttpExchange::onSocketError()
{
    if (isFinished())
        return;
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        onClosed();
        return;
    }
    finish(Outcome::Failed, socketFailure());
}

QString ModelHttpExchange::socketFailure() const
{
    const QNetworkProxy proxy = m_socket->proxy();
    // Past the proxy, the failure is the server's; before, the user needs to know that
    // a proxy was asked, and which.
    if (proxy.type() == QNetworkProxy::NoProxy || proxy.type() == QNetworkProxy::DefaultProxy || m_reachedPeer)
        return m_socket->errorString();
    QString where = proxy.hostName();
    if (where.contains(QLatin1Char(':')))
        where = QLatin1Char('[') + where + QLatin1Char(']');
    where += QLatin1Char(':') + QString::number(proxy.port());
    if (m_socket->error() == QAbstractSocket::ProxyAuthenticationRequiredError) {
        return proxy.user().isEmpty() ? QStringLiteral("代理服务器 %1 要求身份验证").arg(where)
                                      : QStringLiteral("代理服务器 %1 不接受所给的用户名和密码").arg(where);
    }
    return QStringLiteral("经代理服务器 %1 连接失败：%2").arg(where, m_socket->errorString());
}

bool ModelHttpExchange::takeLine(QByteArrayView &bytes, qsizetype limit, bool *overflow)
{
    const qsizetype newline = bytes.indexOf('\n');
    const qsizetype take = newline < 0 ? bytes.size() : newline + 1;
    if (m_line.size() + take > limit) {
        *overflow = true;
        return false;
    }
    m_line.append(bytes.first(take));
    bytes = bytes.sliced(take);
    return newline >= 0;
}

bool ModelHttpExchange::parse(QByteArrayView bytes)
{
    while (!isFinished() && (!bytes.isEmpty() || m_phase == Phase::Done)) {
        bool overflow = false;
        switch (m_phase) {
        case Phase::StatusLine:
        case Phase::Headers:
        case Phase::Trailers: {
            if (!takeLine(bytes, maxHeadBytes - m_headBytes, &overflow)) {
                if (overflow)
                    finish(Outcome::Malformed);
                break;
            }
            m_headBytes += m_line.size();
            bool ok = true;
            if (m_phase == Phase::StatusLine)
                ok = handleStatusLine();
            else if (m_phase == Phase::Headers)
                ok = handleHeaderLine();
            else if (lineText(m_line).isEmpty())
                m_phase = Phase::Done; // trailers are of no use here
            m_line.clear();
            if (!ok && !isFinished())
                finish(Outcome::Malformed);
            break;
        }
        case Phase::Body: {
            qsizetype size = bytes.size();
            if (m_framing == Framing::Length)
                size = qsizetype(std::min<qint64>(m_remaining, size));
            if (!deliver(bytes.first(size)))
                return false;
            bytes = bytes.sliced(size);
            if (m_framing == Framing::Length && (m_remaining -= size) == 0)
                m_phase = Phase::Done;
            break;
        }
        case Phase::ChunkSize: {
            if (!takeLine(bytes, maxChunkLineBytes, &overflow)) {
                if (overflow)
                    finish(Outcome::Malformed);
                break;
            }
            const qint64 size = parseChunkSize(lineText(m_line));
            m_line.clear();
            if (size < 0) {
                finish(Outcome::Malformed);
                break;
            }
            if (size == 0) {
                m_phase = Phase::Trailers;
                m_headBytes = 0;
            } else {
                m_remaining = size;
                m_phase = Phase::ChunkData;
            }
            break;
        }
        case Phase::ChunkData: {
            const qsizetype size = qsizetype(std::min<qint64>(m_remaining, bytes.size()));
            if (!deliver(bytes.first(size)))
                return false;
            bytes = bytes.sliced(size);
            if ((m_remaining -= size) == 0)
                m_phase = Phase::ChunkEnd;
            break;
        }
        case Phase::ChunkEnd: {
            // Only "\r\n" (or a bare "\n") may follow a chunk's data.
            if (!takeLine(bytes, 2, &overflow)) {
                if (overflow)
                    finish(Outcome::Malformed);
                break;
            }
            const bool empty = lineText(m_line).isEmpty();
            m_line.clear();
            if (!empty)
                finish(Outcome::Malformed);
            else
                m_phase = Phase::ChunkSize;
            break;
        }
        case Phase::Done:
            finish(Outcome::Complete);
            break;
        }
    }
    return !isFinished();
}

bool ModelHttpExchange::handleStatusLine()
{
    const QByteArrayView text = lineText(m_line);
    // "HTTP/1.x NNN[ reason]"
    if (text.size() < 12 || !text.startsWith("HTTP/1.") || text.at(8) != ' ' || !isDigits(text.sliced(9, 3)) ||
        (text.size() > 12 && text.at(12) != ' '))
        return false;
    m_status = QByteArray(text.sliced(9, 3).data(), 3).toInt();
    if (m_status < 100)
        return false;
    m_headers.clear();
    m_phase = Phase::Headers;
    return true;
}

bool ModelHttpExchange::handleHeaderLine()
{
    const QByteArrayView text = lineText(m_line);
    if (text.isEmpty())
        return startBody();
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0)
        return false;
    const QByteArrayView name = text.first(colon);
    for (const char c : name) {
        if (c <= ' ' || c >= 127)
            return false; // also a folded line, which no server needs to send
    }
    const QByteArray key = name.toByteArray().toLower();
    const QByteArray value = text.sliced(colon + 1).trimmed().toByteArray();
    auto existing = m_headers.find(key);
    if (existing == m_headers.end())
        m_headers.insert(key, value);
    else
        existing.value() += ", " + value;
    return true;
}

bool ModelHttpExchange::startBody()
{
    if (m_status == 101)
        return false; // no protocol switch was asked for
    if (m_status < 200) {
        // An interim response; the final one follows.
        m_phase = Phase::StatusLine;
        return true;
    }
    const QByteArray transferEncoding = m_headers.value("transfer-encoding").trimmed().toLower();
    if (!transferEncoding.isEmpty()) {
        // A coding beneath the chunks could not be undone here.
        if (transferEncoding != "chunked")
            return false;
        m_framing = Framing::Chunked;
    } else if (m_headers.contains("content-length")) {
        const QList<QByteArray> values = m_headers.value("content-length").split(',');
        m_remaining = parseLength(values.first());
        for (const QByteArray &value : values) {
            if (parseLength(value) != m_remaining)
                return false;
        }
        if (m_remaining < 0)
            return false;
        m_framing = Framing::Length;
    } else {
        m_framing = Framing::UntilClose;
    }
    if (m_onHead && !m_onHead(m_status, m_headers)) {
        finish(Outcome::Stopped);
        return false;
    }
    if (m_status == 204 || m_status == 304 || (m_framing == Framing::Length && m_remaining == 0))
        m_phase = Phase::Done;
    else if (m_framing == Framing::Chunked)
        m_phase = Phase::ChunkSize;
    else
        m_phase = Phase::Body;
    return true;
}

bool ModelHttpExchange::deliver(QByteArrayView bytes)
{
    if (bytes.isEmpty() || !m_onBody || m_onBody(bytes))
        return true;
    finish(Outcome::Stopped);
    return false;
}

void ModelHttpExchange::finish(Outcome outcome, const QString &errorString)
{
    if (isFinished())
        return;
    m_outcome = outcome;
    m_errorString = errorString;
    m_idle.stop();
    if (m_socket) {
        // Nothing more is read, and the server sees the connection go at once.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    emit finished();
}

} // namespace tarnu
