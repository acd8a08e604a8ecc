/*
 * Drives the device-migration host screen. start defers opening a session to the event loop.
 * runStart then opens it through a test-set Starter or through DeviceMigrationService, and
 * attachSession moves the screen to Running or Failed. Session callbacks reach the screen through
 * a QPointer and feed progress, import events, completion, errors and download delivery into
 * flags. The text getters turn those flags into localized strings on each read, which is why most
 * changes emit textsChanged. The session is closed when the screen is destroyed.
 */
#include "app/pages/migration/migration_host_page_model.h"

#include "core/error_reporting.h"
#include "core/logging.h"
#include "ui/l10n/text_catalogue.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <utility>

namespace tarnu {

namespace {

MigrationHostPageModel::Starter &starter()
{
    // One Starter is shared by every screen: setStarter replaces it for all of them, and an empty
    // one means the service is used.
    static MigrationHostPageModel::Starter instance;
    return instance;
}

DeviceMigrationHostSession startWithService(MigrationHostPageModel *screen)
{
    const QPointer<MigrationHostPageModel> weak(screen);
    // The mode picks the service call. Download takes one delivery callback, while upload also
    // takes the import mode and four callbacks.
    if (screen->migrationMode() == DeviceMigrationMode::download)
        return DeviceMigrationService::startDownloadSession([weak](bool delivered) {
            if (weak)
                weak->handleDownloadServed(delivered);
        });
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
        },
        [weak](UploadImportEvent event) {
            if (weak)
                weak->handleImportEvent(event);
        });
}

AppLocalizations texts()
{
    // Read anew on every call, so each getter uses the catalogue current at that moment.
    return TextCatalogue::currentOrNone();
}

} // namespace

MigrationHostPageModel::MigrationHostPageModel(QObject *parent)
    : QObject(parent)
{
    // A catalogue change re-emits textsChanged, so QML reads every text getter again.
    if (auto *catalogue = TextCatalogue::instance())
        connect(catalogue, &TextCatalogue::changed, this, &MigrationHostPageModel::textsChanged);
}

MigrationHostPageModel::~MigrationHostPageModel()
{
    // Only a session that was actually attached is closed here.
    if (m_session.isValid())
        m_session.close();
}

QString MigrationHostPageModel::mode() const
{
    return deviceMigrationModeWireText(m_mode);
}

void MigrationHostPageModel::setMode(const QString &mode)
{
    // Any text other than "upload" selects download, so an unknown value still yields a defined
    // mode.
    const auto value = mode == QLatin1String("upload") ? DeviceMigrationMode::upload : DeviceMigrationMode::download;
    if (value == m_mode)
        return;
    m_mode = value;
    emit modeChanged();
    // textsChanged as well, because importModeText and finishedText depend on the mode.
    emit textsChanged();
}

QString MigrationHostPageModel::importMode() const
{
    return m_importMode == DataImportMode::merge ? QStringLiteral("merge") : QStringLiteral("overwrite");
}

void MigrationHostPageModel::setImportMode(const QString &mode)
{
    // Any text other than "merge" selects overwrite.
    const auto value = mode == QLatin1String("merge") ? DataImportMode::merge : DataImportMode::overwrite;
    if (value == m_importMode)
        return;
    m_importMode = value;
    emit importModeChanged();
    emit textsChanged();
}

void MigrationHostPageModel::setStarter(Starter value)
{
    starter() = std::move(value);
}

void MigrationHostPageModel::start()
{
    // m_started makes start one-shot for a screen. Another attempt must go through retry, which
    // acts only from Failed.
    if (m_started)
        return;
    m_started = true;
    // The start is deferred to the event loop, so start returns before a session is opened.
    QTimer::singleShot(0, this, &MigrationHostPageModel::runStart);
}

void MigrationHostPageModel::retry()
{
    if (m_state != Failed)
        return;
    // Both failure texts are cleared. With m_failureKey empty, failureMessage falls back to the
    // generic start-failed text.
    m_failure.clear();
    m_failureKey.clear();
    m_state = Starting;
    emit stateChanged();
    emit textsChanged();
    QTimer::singleShot(0, this, &MigrationHostPageModel::runStart);
}

void MigrationHostPageModel::runStart()
{
    const QPointer<MigrationHostPageModel> self(this);
    DeviceMigrationHostSession session;
    QString failure;
    try {
        // When a Starter is set, it replaces the service entirely.
        session = starter() ? starter()(this) : startWithService(this);
    } catch (...) {
        // Whatever failed, the screen leaves its progress indicator for the failed state.
        failure = tarnu::errorText(std::current_exception());
    }
    if (!failure.isEmpty()) {
        // A failure is recorded only while the screen still exists.
        if (!self)
            return;
        qCWarning(lcApp).noquote() << "[Migration] Session start failed:" << failure;
        m_failure = failure;
        m_state = Failed;
        emit stateChanged();
        emit textsChanged();
        return;
    }
    // A session returned without an exception may still be invalid; attachSession decides which
    // state the screen takes.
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
    // An invalid session leaves m_failureKey empty, so the screen shows the generic start-failed
    // message.
    if (!session.isValid()) {
        screen->m_state = Failed;
        emit screen->stateChanged();
        emit screen->textsChanged();
        return;
    }
    screen->m_session = session;
    screen->m_state = Running;
    emit screen->stateChanged();
}

void MigrationHostPageModel::beginImport()
{
    // Every per-import flag is reset, so a commit or cancel from a previous upload cannot show on
    // this one.
    m_importCommitting = false;
    m_cancelRequested = false;
    m_importCancelled = false;
    m_importing = true;
    m_importProgress = 0;
    // An earlier upload's failure is not this one's: a retry being imported doesn't
    // show it.
    clearError();
    emit textsChanged();
}

void MigrationHostPageModel::clearError()
{
    // exchange clears the flag and reports whether it was set, so errorChanged fires only when an
    // error was showing.
    if (std::exchange(m_hasError, false)) {
        m_errorText.clear();
        emit errorChanged();
    }
}

void MigrationHostPageModel::handleUploadProgress(qint64 done, qint64 total)
{
    // Progress can arrive before the started event; the first progress report then begins the
    // import itself.
    if (!m_importing)
        beginImport();
    // The fraction is clamped to 0..1. For example, done 300 of total 1200 gives 0.25, and a total
    // of 0 or less shows 0.
    m_importProgress = total > 0 ? std::clamp(double(done) / double(total), 0.0, 1.0) : 0.0;
    emit importProgressChanged();
}

void MigrationHostPageModel::handleImportEvent(UploadImportEvent event)
{
    // Any event other than started or committing counts as a cancellation.
    if (event == UploadImportEvent::started) {
        beginImport();
    } else if (event == UploadImportEvent::committing) {
        m_importCommitting = true;
    } else {
        // The cancel flags are read only while importing, and the next import resets them.
        m_importing = false;
        m_importCancelled = true;
        // Likewise, an earlier upload's failure is no longer what the screen says.
        clearError();
    }
    emit importProgressChanged();
    emit textsChanged();
}

void MigrationHostPageModel::cancelImport()
{
    // If either check refuses, no flag changes and nothing is emitted.
    if (!canCancelImport() || !m_session.cancelImport())
        return;
    m_cancelRequested = true;
    emit importProgressChanged();
    emit textsChanged();
}

QString MigrationHostPageModel::cancelImportText() const
{
    // Committing is tested first, so once saving has begun the button no longer says cancelling,
    // even if a cancel was requested.
    if (m_importing && m_importCommitting)
        return texts().s(QStringLiteral("migrationCancelUnavailableSaving"));
    // The rollback takes a moment on much data: the greyed button says what goes on.
    if (m_importing && m_cancelRequested)
        return texts().s(QStringLiteral("migrationCancelling"));
    return texts().s(QStringLiteral("cancel"));
}

QString MigrationHostPageModel::importModeText() const
{
    // Only an upload has an import mode to describe; a download gives an empty string.
    if (m_mode != DeviceMigrationMode::upload)
        return {};
    const AppLocalizations t = texts();
    const QString mode = t.s(m_importMode == DataImportMode::merge ? QStringLiteral("migrationMergeData")
                                                                   : QStringLiteral("migrationOverwriteData"));
    return AppLocalizations::fillPlaceholders(t.s(QStringLiteral("migrationHostImportMode")),
                                              {{QStringLiteral("{mode}"), mode}});
}

void MigrationHostPageModel::handleUploadCompleted()
{
    // importProgressChanged is emitted only if an import was running, and completedChanged only on
    // the first completion.
    if (std::exchange(m_importing, false))
        emit importProgressChanged();
    if (!m_completed) {
        m_completed = true;
        emit completedChanged();
    }
    // The row count is read from the session at the moment it reports completion.
    m_rowsTransferred = m_session.rowsTransferred();
    m_finished = true;
    emit finishedChanged();
    emit textsChanged();
    emit uploadSucceeded();
}

void MigrationHostPageModel::handleDownloadServed(bool delivered)
{
    // Ignored once finished or when the screen is not Running, for example after a failure has
    // already moved it to Failed.
    if (m_finished || m_state != Running)
        return;
    if (!delivered) {
        // The session is closed and its code used: retrying starts a new one.
        qCWarning(lcApp).noquote() << "[Migration] The snapshot did not reach the other device whole";
        // m_failure holds a plain reason, while m_failureKey picks the message that failureMessage
        // shows.
        m_failure = QStringLiteral("connection lost while sending");
        m_failureKey = QStringLiteral("migrationSendInterrupted");
        m_state = Failed;
        emit stateChanged();
        emit textsChanged();
        return;
    }
    m_rowsTransferred = m_session.rowsTransferred();
    m_finished = true;
    emit finishedChanged();
    emit textsChanged();
}

QString MigrationHostPageModel::finishedText() const
{
    if (!m_finished)
        return {};
    const QString key = m_mode == DeviceMigrationMode::upload ? QStringLiteral("migrationReceivedRows")
                                                              : QStringLiteral("migrationSentRows");
    return AppLocalizations::fillPlaceholders(texts().s(key),
                                              {{QStringLiteral("{count}"), QString::number(m_rowsTransferred)}});
}

QStringList MigrationHostPageModel::addresses() const
{
    if (!m_session.isValid())
        return {};
    QStringList list;
    // Each payload URL is reduced to host:port. A URL without a port gives host:-1, because
    // QUrl::port returns -1 then.
    for (const auto &url : m_session.payload().urls()) {
        const QUrl parsed(url);
        list.append(QStringLiteral("%1:%2").arg(parsed.host()).arg(parsed.port()));
    }
    return list;
}

QString MigrationHostPageModel::token() const
{
    // Empty while no session is valid, like addresses.
    return m_session.isValid() ? m_session.payload().token : QString();
}

QString MigrationHostPageModel::errorMessage() const
{
    return m_hasError ? texts().s(QStringLiteral("migrationHostImportFailed")) : QString();
}

QString MigrationHostPageModel::failureMessage() const
{
    if (m_state != Failed)
        return {};
    // An empty key means the session failed to start; a download cut short sets its own key.
    return texts().s(m_failureKey.isEmpty() ? QStringLiteral("migrationHostStartFailed") : m_failureKey);
}

void MigrationHostPageModel::copyCode() const
{
    // The clipboard gets the session's whole QR data, not only the token.
    if (m_session.isValid())
        QGuiApplication::clipboard()->setText(m_session.qrData());
}

void MigrationHostPageModel::handleUploadError(const QString &text)
{
    // This upload's failure replaces what the screen said of an earlier one, which may
    // have been cancelled: one that fails before writing brings no progress first.
    const bool wasCancelled = std::exchange(m_importCancelled, false);
    if (std::exchange(m_importing, false) || wasCancelled)
        emit importProgressChanged();
    // The raw text is kept in m_errorText, while errorMessage always shows the one catalogue
    // message.
    m_hasError = true;
    m_errorText = text;
    emit errorChanged();
    emit textsChanged();
}

} // namespace tarnu
