#pragma once

#include "infrastructure/migration/device_migration_service.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tarnu {

// The host screen of a device-to-device migration: starts the session once, holds it
// while the screen is shown and closes it when the screen goes. Mode "download" sends
// this device's data; "upload" receives, imported with `importMode` ("merge" or
// "overwrite").
class MigrationHostPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QString importMode READ importMode WRITE setImportMode NOTIFY importModeChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString qrData READ qrData NOTIFY stateChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY stateChanged)
    Q_PROPERTY(bool completed READ completed NOTIFY completedChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorChanged)
    // An upload being written: the share of its rows written so far, 0 to 1.
    Q_PROPERTY(bool importing READ importing NOTIFY importProgressChanged)
    Q_PROPERTY(double importProgress READ importProgress NOTIFY importProgressChanged)
    // Whether the running import can still be stopped, and the cancel button's text:
    // "Cancel", or why it can't be any more (its commit has begun).
    Q_PROPERTY(bool canCancelImport READ canCancelImport NOTIFY importProgressChanged)
    Q_PROPERTY(QString cancelImportText READ cancelImportText NOTIFY textsChanged)
    // The last import was cancelled here and rolled back; the other device may send again.
    Q_PROPERTY(bool importCancelled READ importCancelled NOTIFY importProgressChanged)
    // Receiving: how the incoming data will be imported, merged or overwriting, as the
    // screen states it. Empty when sending.
    Q_PROPERTY(QString importModeText READ importModeText NOTIFY textsChanged)
    // The one exchange is over: sent (download) or received and imported (upload); the
    // code is used up.
    Q_PROPERTY(bool finished READ finished NOTIFY finishedChanged)
    Q_PROPERTY(qint64 rowsTransferred READ rowsTransferred NOTIFY finishedChanged)
    Q_PROPERTY(QString finishedText READ finishedText NOTIFY textsChanged)
    // What a user types on the other device when it can't read the code: the addresses
    // ("192.168.1.5:40123") and the token.
    Q_PROPERTY(QStringList addresses READ addresses NOTIFY stateChanged)
    Q_PROPERTY(QString token READ token NOTIFY stateChanged)
    // The catalogue's texts of a failed upload and of a failed start; the raw reasons
    // (errorText, failure) only go to the log.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY textsChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY textsChanged)

public:
    enum State { Starting, Failed, Running };
    Q_ENUM(State)

    using Starter = std::function<DeviceMigrationHostSession(MigrationHostPageModel *screen)>;

    explicit MigrationHostPageModel(QObject *parent = nullptr);
    // Leaving the screen closes the session it started.
    ~MigrationHostPageModel() override;

    QString mode() const;
    void setMode(const QString &mode);
    QString importMode() const;
    void setImportMode(const QString &mode);
    DeviceMigrationMode migrationMode() const { return m_mode; }
    DataImportMode dataImportMode() const { return m_importMode; }

    State state() const { return m_state; }
    QString qrData() const { return m_session.isValid() ? m_session.qrData() : QString(); }
    // The failed start's error text ("" when it had none).
    QString failure() const { return m_failure; }
    bool completed() const { return m_completed; }
    bool hasError() const { return m_hasError; }
    QString errorText() const { return m_errorText; }
    bool importing() const { return m_importing; }
    double importProgress() const { return m_importProgress; }
    bool canCancelImport() const { return m_importing && !m_importCommitting && !m_cancelRequested; }
    QString cancelImportText() const;
    bool importCancelled() const { return m_importCancelled; }
    QString importModeText() const;
    const DeviceMigrationHostSession &session() const { return m_session; }
    bool finished() const { return m_finished; }
    qint64 rowsTransferred() const { return m_rowsTransferred; }
    QString finishedText() const;
    QStringList addresses() const;
    QString token() const;
    QString errorMessage() const;
    QString failureMessage() const;

    // Puts the code's text on the clipboard, for a device that reads it from there.
    Q_INVOKABLE void copyCode() const;

    // Starts the session once, from the event loop (the screen shows its progress
    // first). Later calls do nothing.
    Q_INVOKABLE void start();
    // After a failed start: starts a new session (with a new token), as reopening would.
    Q_INVOKABLE void retry();
    // Stops the running import and rolls it back, unless its commit has begun.
    Q_INVOKABLE void cancelImport();

    // Hands a started session to its screen; a screen that is gone by then gets none,
    // and the session is closed at once.
    static void attachSession(const QPointer<MigrationHostPageModel> &screen,
                              const DeviceMigrationHostSession &session);

    // How sessions are started; the migration service unless set (tests).
    static void setStarter(Starter starter);

    // The upload session's callbacks: the import succeeded / failed with this text.
    void handleUploadCompleted();
    void handleUploadError(const QString &text);
    void handleUploadProgress(qint64 done, qint64 total);
    void handleImportEvent(UploadImportEvent event);
    // The download session's answer has gone out.
    void handleDownloadServed(bool delivered);

signals:
    void modeChanged();
    void importModeChanged();
    void stateChanged();
    void completedChanged();
    void errorChanged();
    void importProgressChanged();
    // An upload was imported: the snack bar's moment.
    void uploadSucceeded();
    void finishedChanged();
    void textsChanged();

private:
    void runStart();
    // Another upload's import begins: what the screen said of an earlier one goes.
    void beginImport();
    void clearError();

    DeviceMigrationMode m_mode = DeviceMigrationMode::download;
    DataImportMode m_importMode = DataImportMode::overwrite;
    State m_state = Starting;
    DeviceMigrationHostSession m_session;
    QString m_failure;
    // The catalogue key of the failure shown; empty: the start failed.
    QString m_failureKey;
    bool m_started = false;
    bool m_completed = false;
    bool m_hasError = false;
    QString m_errorText;
    bool m_importing = false;
    double m_importProgress = 0;
    bool m_importCommitting = false;
    bool m_cancelRequested = false;
    bool m_importCancelled = false;
    bool m_finished = false;
    qint64 m_rowsTransferred = 0;
};

} // namespace tarnu
