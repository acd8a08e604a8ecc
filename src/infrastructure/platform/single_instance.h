#pragma once

#include <QDeadlineTimer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace tarnu {

// One running copy per data folder. The first start takes a lock file in the folder for
// as long as it runs and listens on a local socket named after the folder; a later start
// on the same folder finds the lock held, hands its request over that socket and ends,
// before it opens the database. Two profiles (two data folders) run side by side.
//
// The lock, not the socket, says who runs: a socket file can vanish under a running copy
// (a cleaned temporary folder) and be left behind by a killed one, while the lock file
// is released by the kernel with its holder (flock) and a lock whose process is gone is
// taken over. Two starts at once race only for the lock: one wins, the other hands over
// as soon as the winner listens.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // What a later start asks of the running copy.
    struct Request
    {
        QStringList arguments;
        // The Wayland activation token the desktop gave the later start: it lets the
        // running copy take the focus.
        QString activationToken;

        QByteArray toLine() const;
        static std::optional<Request> fromLine(const QByteArray &line);
    };

    enum class Outcome {
        Running,    // this process is the running copy for the folder
        HandedOver, // another copy runs on the folder and has the request
        Refused,    // another copy holds the folder and does not answer
    };

    static constexpr std::chrono::milliseconds defaultPatience{10'000};
    // The longest request line the running copy reads.
    static constexpr qsizetype maxRequestBytes = 64 * 1024;

    explicit SingleInstance(QString dataFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the folder, or hands `request` to the copy that holds it, waiting at most
    // `patience` for that copy to take it. Blocking: it runs before the event loop.
    Outcome claim(const Request &request, std::chrono::milliseconds patience = defaultPatience);

    // Why the last claim was refused, for the log.
    QString refusal() const { return m_refusal; }

    QString lockFilePath() const;
    // The local socket of a data folder: in $XDG_RUNTIME_DIR (private to the user, not
    // cleaned while the session lives) when it is set, else a name Qt places in the
    // temporary folder.
    static QString serverName(const QString &dataFolder);

Q_SIGNALS:
    // In the running copy, for each later start.
    void requestReceived(const tarnu::SingleInstance::Request &request);

private:
    Outcome becomeRunningCopy();
    std::optional<Outcome> handOver(const QByteArray &line, const QDeadlineTimer &deadline);
    void acceptConnections();
    void readRequest(QLocalSocket *socket);

    QString m_dataFolder;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    QString m_refusal;
};

} // namespace tarnu

Q_DECLARE_METATYPE(tarnu::SingleInstance::Request)
