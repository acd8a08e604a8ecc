#pragma once

#include "infrastructure/migration/device_migration_service.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tarnu {

class AppLocalizations;

// The peer screen of a device-to-device migration: takes the other device's code (its
// text pasted, a picture of it opened or pasted, or its address and token typed) and
// runs the exchange that code describes. Every text it shows comes from the catalogue.
class MigrationScanPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The other device's role to assume for a typed address, "download" (it sends) or
    // "upload" (it receives); the route's extra.
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    // A code has been read and waits to be used.
    Q_PROPERTY(bool hasTarget READ hasTarget NOTIFY targetChanged)
    // The code's host sends: this device receives and imports (merge or overwrite).
    Q_PROPERTY(bool receiving READ receiving NOTIFY targetChanged)
    Q_PROPERTY(QString targetDevice READ targetDevice NOTIFY targetChanged)
    Q_PROPERTY(QString targetAddress READ targetAddress NOTIFY targetChanged)
    // The headline over a code waiting to be used: read from the other device's code, or
    // an address typed here.
    Q_PROPERTY(QString targetTitle READ targetTitle NOTIFY textsChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY textsChanged)
    // 0 to 1, or -1 while the share is unknown.
    Q_PROPERTY(double progress READ progress NOTIFY textsChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY textsChanged)
    Q_PROPERTY(QString resultText READ resultText NOTIFY textsChanged)
    Q_PROPERTY(qint64 rows READ rows NOTIFY stateChanged)
    // The last exchange was stopped by a user before it changed anything: here (the
    // state goes back to Idle) or on the other device (Error, failure cancelledByHost).
    Q_PROPERTY(bool cancelled READ cancelled NOTIFY stateChanged)
    // What the screen says of a cancel: that nothing changed, and whether the code can be
    // tried again; or, for a send stopped once all of it had gone out, that the other
    // device may still import it.
    Q_PROPERTY(QString cancelledText READ cancelledText NOTIFY textsChanged)
    // The code can't serve another try: its host has served it (an exchange that stopped
    // after that) or called it expired or used. The screen offers to read a new one.
    Q_PROPERTY(bool codeSpent READ codeSpent NOTIFY stateChanged)
    // Whether the running exchange can still be stopped, and the cancel button's text:
    // "Cancel", or why it can't be any more.
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY textsChanged)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY textsChanged)

public:
    enum State { Idle, Decoding, Connecting, Transferring, Done, Error };
    Q_ENUM(State)

    // What went wrong, besides the failures of the exchange itself.
    enum class InputProblem { noCodeInImage, imageUnreadable, noClipboardImage };

    explicit MigrationScanPageModel(QObject *parent = nullptr);
    // Leaving the screen stops a transfer that still runs.
    ~MigrationScanPageModel() override;

    QString mode() const;
    void setMode(const QString &mode);
    State state() const { return m_state; }
    bool busy() const { return m_state == Decoding || m_state == Connecting || m_state == Transferring; }
    bool hasTarget() const { return m_target.has_value(); }
    bool receiving() const { return m_target && m_target->mode == DeviceMigrationMode::download; }
    QString targetDevice() const { return m_target ? m_target->deviceName : QString(); }
    QString targetAddress() const;
    QString targetTitle() const;
    QString statusText() const;
    double progress() const;
    QString errorText() const;
    QString resultText() const;
    qint64 rows() const { return m_rows; }
    bool cancelled() const { return m_cancelled; }
    QString cancelledText() const;
    bool codeSpent() const { return m_codeSpent; }
    bool canCancel() const;
    QString cancelText() const;
    std::optional<MigrationPeerFailure> failure() const { return m_failure; }
    std::optional<InputProblem> inputProblem() const { return m_inputProblem; }
    std::optional<DeviceMigrationPayload> target() const { return m_target; }

    // The code's text as pasted.
    Q_INVOKABLE void readText(const QString &text);
    // A picture file (a local file URL or path), decoded off the UI thread.
    Q_INVOKABLE void readImageFile(const QUrl &file);
    // The picture on the clipboard.
    Q_INVOKABLE void readClipboardImage();
    void readImage(const QImage &image);
    // A typed address and token; `otherMode` is the other device's role ("download": it
    // sends, "upload": it receives).
    Q_INVOKABLE void readTypedAddress(const QString &address, const QString &token, const QString &otherMode);
    // Runs the exchange with the code read; `importMode` ("merge" or "overwrite") is how
    // received data is imported here (unused when this device sends).
    Q_INVOKABLE void start(const QString &importMode = QStringLiteral("merge"));
    // Stops a running exchange unless its outcome is decided (what was received is being
    // saved, or the other device has answered what was sent); the code stays for another
    // try.
    Q_INVOKABLE void cancel();
    // Forgets the code and any outcome.
    Q_INVOKABLE void reset();

    // How the exchange is run; the default options unless set (tests: a second
    // database file, short time-outs).
    static void setPeerOptions(const std::optional<DeviceMigrationPeer::Options> &options);

signals:
    void modeChanged();
    void stateChanged();
    void targetChanged();
    void textsChanged();
    // The exchange succeeded: the snack bar's moment.
    void finished();

private:
    static QCoro::Task<> exchange(QPointer<MigrationScanPageModel> self, std::shared_ptr<DeviceMigrationPeer> peer,
                                  DeviceMigrationPayload target, DataImportMode importMode,
                                  DeviceMigrationPeer::ProgressCallback onProgress);
    void setState(State state);
    void fail(MigrationPeerFailure failure);
    void failInput(InputProblem problem);
    void accept(const DeviceMigrationPayload &payload);
    void onProgress(const MigrationPeerProgress &progress);
    void decodeOffThread(std::function<QImage()> load);
    AppLocalizations texts() const;

    DeviceMigrationMode m_mode = DeviceMigrationMode::download;
    State m_state = Idle;
    std::optional<DeviceMigrationPayload> m_target;
    std::optional<MigrationPeerFailure> m_failure;
    std::optional<InputProblem> m_inputProblem;
    MigrationPeerProgress m_progress;
    std::shared_ptr<DeviceMigrationPeer> m_peer;
    quint64 m_decodeTicket = 0;
    qint64 m_rows = 0;
    // The code came from a typed address, not from the other device's code.
    bool m_typed = false;
    bool m_cancelRequested = false;
    bool m_cancelled = false;
    // The cancel came after the whole upload had gone out: the host may import it.
    bool m_cancelledAfterSending = false;
    bool m_codeSpent = false;
};

} // namespace tarnu
