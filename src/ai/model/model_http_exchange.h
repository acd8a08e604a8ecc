#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class QSslSocket;

namespace tarnu {

// One HTTP/1.1 POST over a socket of its own, read a bounded step at a time.
// Qt's HTTP reader takes a whole chunk of a chunked body on its own thread before the
// caller sees a byte of it, so no cap of the caller's could bound what it holds; here
// every body byte goes to the caller as it arrives, and the socket reads no more than
// one step ahead of it.
class ModelHttpExchange : public QObject
{
    Q_OBJECT

public:
    // What reading at most once asks of the socket; also the socket's read buffer.
    static constexpr qint64 readStep = 64 * 1024;
    // A response head (status line, header lines) or a trailer section beyond this is
    // refused: a body cap means nothing if the head can grow without one.
    static constexpr qsizetype maxHeadBytes = 64 * 1024;
    // A chunk-size line (with its extensions) beyond this is refused.
    static constexpr qsizetype maxChunkLineBytes = 4 * 1024;

    enum class Outcome {
        Pending,
        Complete,  // the whole body arrived
        Stopped,   // the caller stopped it (a handler returned false, or abort())
        TimedOut,  // nothing came for the idle time-out
        Malformed, // the response can't be read as HTTP/1.x
        Failed,    // the connection failed or closed before the response was whole
    };

    // Receives the final status and headers (names in lower case, repeated ones joined
    // with ", "); false stops the exchange.
    using HeadHandler = std::function<bool(int status, const QHash<QByteArray, QByteArray> &headers)>;
    // Receives the body a piece at a time (at most readStep); false stops the exchange.
    using BodyHandler = std::function<bool(QByteArrayView bytes)>;

    explicit ModelHttpExchange(int idleTimeoutMs, QObject *parent = nullptr);
    ~ModelHttpExchange() override;

    void setHeadHandler(HeadHandler handler) { m_onHead = std::move(handler); }
    void setBodyHandler(BodyHandler handler) { m_onBody = std::move(handler); }

    // Posts `body` to `url` (http or https) with the extra header lines given
    // ("Name: value", never Host, Content-Length or Connection). https goes through the
    // proxy Qt names for the URL, as with QNetworkAccessManager; http goes direct.
    void post(const QUrl &url, const QList<QByteArray> &headerLines, const QByteArray &body);
    // Stops at once, as Outcome::Stopped; nothing more is read.
    void abort();

    bool isFinished() const { return m_outcome != Outcome::Pending; }
    Outcome outcome() const { return m_outcome; }
    // The socket's reason for Outcome::Failed.
    QString errorString() const { return m_errorString; }

signals:
    // Emitted once, whatever the outcome.
    void finished();

private:
    enum class Phase { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };
    enum class Framing { None, Length, Chunked, UntilClose };

    void sendRequest();
    void onReadyRead();
    void onClosed();
    void onSocketError();
    // The socket's failure, naming the proxy when it came before the proxy got through.
    QString socketFailure() const;
    // Parses what arrived; false once the exchange is over.
    bool parse(QByteArrayView bytes);
    // Takes bytes into m_line until a "\n"; true once a line is complete.
    bool takeLine(QByteArrayView &bytes, qsizetype limit, bool *overflow);
    bool handleStatusLine();
    bool handleHeaderLine();
    bool startBody();
    bool deliver(QByteArrayView bytes);
    void finish(Outcome outcome, const QString &errorString = {});

    QSslSocket *m_socket = nullptr;
    QTimer m_idle;
    HeadHandler m_onHead;
    BodyHandler m_onBody;
    QByteArray m_request;
    Outcome m_outcome = Outcome::Pending;
    QString m_errorString;
    // Whether the connection reached the server (through the proxy, when there is one).
    bool m_reachedPeer = false;

    Phase m_phase = Phase::StatusLine;
    Framing m_framing = Framing::None;
    QByteArray m_line;
    qsizetype m_headBytes = 0;
    int m_status = 0;
    QHash<QByteArray, QByteArray> m_headers;
    qint64 m_remaining = 0;
};

} // namespace tarnu
