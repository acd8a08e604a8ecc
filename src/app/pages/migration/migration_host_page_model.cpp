#include "app/pages/migration/migration_host_page_model.h"

#include "core/error_reporting.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <utility>

namespace tarnu {

namespace {

MigrationHostPageModel::Starter &starter()
{
    static MigrationHostPageModel::Starter instance;
    return instance;
}

DeviceMigrationHostSession startWithService(MigrationHostPageModel *screen)
{
    const QPointer<MigrationHostPageModel> weak(screen);
    if (screen->migrationMode() == DeviceMigrationMode::download)
        return DeviceMigrationService::startDownloadSession();
    // The callbacks find the screen gone once it has been left.
    return DeviceMigrationService::startUploadSession(
        screen->dataImportMode(),
        [weak] {
            if (weak)
                weak->handleUploadCompleted();
        },
        [weak](const QString &text) {
            if (weak)
                weak->handleUploadError(text);
        },
        [weak](qint64 done, qint64 total) {
            if (weak)
                weak->handleUploadProgress(done, total);
        });
}

} // namespace

MigrationHostPageModel::MigrationHostPageModel(QObject *parent)
    : QObject(parent)
{}

MigrationHostPageModel::~MigrationHostPageModel()
{
    if (m_session.isValid())
        m_session.close();
}

QString MigrationHostPageModel::mode() const
{
    return deviceMigrationModeWireText(m_mode);
}

void MigrationHostPageModel::setMode(const QString &mode)
{
    const auto value = mode == QLatin1String("upload") ? DeviceMigrationMode::upload : DeviceMigrationMode::download;
    if (value == m_mode)
        return;
    m_mode = value;
    emit modeChanged();
}

QString MigrationHostPageModel::importMode() const
{
    return m_importMode == DataImportMode::merge ? QStringLiteral("merge") : QStringLiteral("overwrite");
}

void MigrationHostPageModel::setImportMode(const QString &mode)
{
    const auto value = mode == QLatin1String("merge") ? DataImportMode::merge : DataImportMode::overwrite;
    if (value == m_importMode)
        return;
    m_importMode = value;
    emit importModeChanged();
}

void MigrationHostPageModel::setStarter(Starter value)
{
    starter() = std::move(value);
}

void MigrationHostPageModel::start()
{
    if (m_started)
        return;
    m_started = true;
    QTimer::singleShot(0, this, &MigrationHostPageModel::runStart);
}

void MigrationHostPageModel::retry()
{
    if (m_state != Failed)
        return;
    m_failure.clear();
    m_state = Starting;
    emit stateChanged();
    QTimer::singleShot(0, this, &MigrationHostPageModel::runStart);
}

void MigrationHostPageModel::runStart()
{
    const QPointer<MigrationHostPageModel> self(this);
    DeviceMigrationHostSession session;
    QString failure;
    try {
        session = starter() ? starter()(this) : startWithService(this);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        // Whatever failed, the screen leaves its progress indicator for the failed state.
        failure = QStringLiteral("unknown error");
    }
    if (!failure.isEmpty()) {
        if (!self)
            return;
        qDebug().noquote() << "[Migration] Session start failed:" << failure;
        m_failure = failure;
        m_state = Failed;
        emit stateChanged();
        return;
    }
    attachSession(self, session);
}

void MigrationHostPageModel::attachSession(const QPointer<MigrationHostPageModel> &screen,
                                           const DeviceMigrationHostSession &session)
{
    // Ties the server to the screen: closed now when the screen was left while the
    // start ran, else when the screen is destroyed.
    session.bindToScreen(QPointer<QObject>(screen.data()));
    if (!screen)
        return;
    if (!session.isValid()) {
        screen->m_state = Failed;
        emit screen->stateChanged();
        return;
    }
    screen->m_session = session;
    screen->m_state = Running;
    emit screen->stateChanged();
}

void MigrationHostPageModel::handleUploadProgress(qint64 done, qint64 total)
{
    m_importing = true;
    m_importProgress = total > 0 ? std::clamp(double(done) / double(total), 0.0, 1.0) : 0.0;
    emit importProgressChanged();
}

void MigrationHostPageModel::handleUploadCompleted()
{
    if (std::exchange(m_importing, false))
        emit importProgressChanged();
    if (!m_completed) {
        m_completed = true;
        emit completedChanged();
    }
    emit uploadSucceeded();
}

void MigrationHostPageModel::handleUploadError(const QString &text)
{
    if (std::exchange(m_importing, false))
        emit importProgressChanged();
    m_hasError = true;
    m_errorText = text;
    emit errorChanged();
}

} // namespace tarnu
