#pragma once

// The real program started from a test, as a user would start it; for the tests that
// define TARNU_APP_BINARY.

#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tarnu::test {

// Starts of the real program take seconds on a machine shared by many builds (QTRY waits
// twice this on a failure, inside the test function time-out).
constexpr int appStartTimeoutMs = 60'000;

class AppProcess
{
public:
    // `environment` holds the variables set on top of this process's own (folders of the
    // test's); the program always runs offscreen.
    explicit AppProcess(const QHash<QString, QString> &environment, const QStringList &arguments = {})
    {
        QProcessEnvironment merged = QProcessEnvironment::systemEnvironment();
        merged.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (auto it = environment.cbegin(); it != environment.cend(); ++it)
            merged.insert(it.key(), it.value());
        m_process.setProcessEnvironment(merged);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_output += m_process.readAllStandardOutput(); });
        m_process.start(QStringLiteral(TARNU_APP_BINARY), arguments);
    }
    ~AppProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(appStartTimeoutMs);
        }
    }
    AppProcess(const AppProcess &) = delete;
    AppProcess &operator=(const AppProcess &) = delete;

    bool logged(const QString &text) const { return QString::fromUtf8(m_output).contains(text); }
    bool running() const { return m_process.state() == QProcess::Running; }
    bool ended() const { return m_process.state() == QProcess::NotRunning; }
    QString output() const { return QString::fromUtf8(m_output); }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace tarnu::test
