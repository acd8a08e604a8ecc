/*
 * Reads the other device's code from pasted text, typed address and token, or a picture decoded on
 * the thread pool, and keeps it as the target; start() then creates a DeviceMigrationPeer and runs
 * the exchange coroutine without waiting for it. Progress and the exchange's outcome reach the
 * screen only while m_peer is still the peer that produced them, so replacing or dropping m_peer
 * silently cuts off an older exchange. Reading moves Idle to Decoding and then Idle or Error; an
 * exchange moves Connecting to Transferring and then Done, Error or Idle. Every shown text is
 * computed on demand from flags such as m_failure, m_inputProblem, m_cancelled and m_codeSpent,
 * which each path sets together before setState emits the signals. A code must be accepted before
 * start() does anything, and reads and starts are ignored while busy.
 */
#include "app/pages/migration/migration_scan_page_model.h"

#include "app/pages/migration/qr_code_reader.h"
#include "core/logging.h"
#include "infrastructure/async/fire_and_forget.h"
#include "ui/l10n/text_catalogue.h"

#include <QClipboard>
#include <QDebug>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImageReader>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace tarnu {

namespace {

// One set of options for every screen in the process; left empty, start() uses the peer's
// defaults.
std::optional<DeviceMigrationPeer::Options> &peerOptions()
{
    static std::optional<DeviceMigrationPeer::Options> options;
    return options;
}

// Only the exact text "upload" selects upload; empty, misspelt or differently cased text falls
// back to download.
DeviceMigrationMode modeFromText(const QString &text)
{
    return text == QLatin1String("upload") ? DeviceMigrationMode::upload : DeviceMigrationMode::download;
}

// The catalogue key of each failure's text.
QString failureKey(MigrationPeerFailure failure)
{
    switch (failure) {
    case MigrationPeerFailure::notMigrationCode:
        return QStringLiteral("migrationErrorNotCode");
    case MigrationPeerFailure::unsupportedVersion:
        return QStringLiteral("migrationErrorNewerVersion");
    case MigrationPeerFailure::invalidAddress:
        return QStringLiteral("migrationErrorAddress");
    case MigrationPeerFailure::invalidToken:
        return QStringLiteral("migrationErrorToken");
    case MigrationPeerFailure::unreachable:
        return QStringLiteral("migrationErrorUnreachable");
    case MigrationPeerFailure::tokenRejected:
        return QStringLiteral("migrationErrorTokenRejected");
    case MigrationPeerFailure::sessionExpired:
        return QStringLiteral("migrationErrorExpired");
    case MigrationPeerFailure::busy:
        return QStringLiteral("migrationErrorBusy");
    case MigrationPeerFailure::importRejected:
        return QStringLiteral("migrationErrorImportRejected");
    case MigrationPeerFailure::tooLarge:
        return QStringLiteral("migrationErrorTooLarge");
    case MigrationPeerFailure::unexpectedAnswer:
        return QStringLiteral("migrationErrorUnexpected");
    case MigrationPeerFailure::interrupted:
        return QStringLiteral("migrationErrorInterrupted");
    case MigrationPeerFailure::timedOut:
        return QStringLiteral("migrationErrorTimedOut");
    case MigrationPeerFailure::receivedDataInvalid:
        return QStringLiteral("migrationErrorReceivedInvalid");
    case MigrationPeerFailure::localDataFailed:
        return QStringLiteral("migrationErrorLocalData");
    case MigrationPeerFailure::cancelled:
        return QStringLiteral("migrationErrorCancelled");
    case MigrationPeerFailure::cancelledByHost:
        return QStringLiteral("migrationErrorCancelledByOther");
    }
    // Reached only by a value outside the enumerators, which then reads as an unexpected answer.
    return QStringLiteral("migrationErrorUnexpected");
}

QString problemKey(MigrationScanPageModel::InputProblem problem)
{
    switch (problem) {
    case MigrationScanPageModel::InputProblem::noCodeInImage:
        return QStringLiteral("migrationErrorNoCodeInImage");
    case MigrationScanPageModel::InputProblem::imageUnreadable:
        return QStringLiteral("migrationErrorImageUnreadable");
    case MigrationScanPageModel::InputProblem::noClipboardImage:
        return QStringLiteral("migrationErrorNoClipboardImage");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("migrationErrorImageUnreadable");
}

// "192.168.1.5:40123": what a user reads and types.
QString shownAddress(const QString &url)
{
    const QUrl parsed(url);
    return parsed.port() > 0 ? QStringLiteral("%1:%2").arg(parsed.host()).arg(parsed.port()) : parsed.host();
}

// What the worker thread hands back: unreadable when the picture itself couldn't be loaded,
// otherwise text holds the decoded code or nothing when no code was found.
struct DecodeOutcome
{
    std::optional<QString> text;
    bool unreadable = false;
};

} // namespace

MigrationScanPageModel::MigrationScanPageModel(QObject *parent)
    : QObject(parent)
{
    // Every catalogue-backed property notifies on textsChanged, so a language change makes them
    // all re-read; with no catalogue instance there is nothing to follow.
    if (auto *catalogue = TextCatalogue::instance())
        connect(catalogue, &TextCatalogue::changed, this, &MigrationScanPageModel::textsChanged);
}

MigrationScanPageModel::~MigrationScanPageModel()
{
    // Taken first, so the exchange that resumes inside abandon() finds itself gone.
    if (const auto peer = std::exchange(m_peer, nullptr))
        peer->abandon();
}

void MigrationScanPageModel::setPeerOptions(const std::optional<DeviceMigrationPeer::Options> &options)
{
    // Applies to every later start() on any screen, not to an exchange already running.
    peerOptions() = options;
}

QString MigrationScanPageModel::mode() const
{
    return deviceMigrationModeWireText(m_mode);
}

void MigrationScanPageModel::setMode(const QString &mode)
{
    const DeviceMigrationMode value = modeFromText(mode);
    // No signal when the text maps to the mode already held, even if the text itself differs.
    if (value == m_mode)
        return;
    m_mode = value;
    emit modeChanged();
}

AppLocalizations MigrationScanPageModel::texts() const
{
    return TextCatalogue::currentOrNone();
}

QString MigrationScanPageModel::targetAddress() const
{
    return m_target ? shownAddress(m_target->url) : QString();
}

QString MigrationScanPageModel::targetTitle() const
{
    if (!m_target)
        return {};
    // m_typed is set before accept(), whose setState emits the textsChanged this title is read on.
    return texts().s(m_typed ? QStringLiteral("migrationScanTypedTitle") : QStringLiteral("migrationScanFoundTitle"));
}

bool MigrationScanPageModel::canCancel() const
{
    // A decode can always be dropped by bumping its ticket; an exchange only while a peer exists,
    // no cancel is pending, and the peer still allows one.
    if (m_state == Decoding)
        return true;
    return busy() && m_peer && !m_cancelRequested && m_peer->canCancel();
}

QString MigrationScanPageModel::cancelText() const
{
    if (busy() && !canCancel() && !m_cancelRequested) {
        // Only the commit phase gets an explanation; other refusals, and a pending cancel, keep
        // the plain "Cancel" text on a disabled button.
        if (m_progress.phase == MigrationPeerProgress::committing)
            return texts().s(QStringLiteral("migrationCancelUnavailableSaving"));
    }
    return texts().s(QStringLiteral("cancel"));
}

QString MigrationScanPageModel::statusText() const
{
    const AppLocalizations t = texts();
    // A cancelled import is being rolled back: it says so until that is over, rather
    // than what it was doing.
    if (m_cancelRequested && (m_state == Connecting || m_state == Transferring))
        return t.s(QStringLiteral("migrationCancelling"));
    switch (m_state) {
    case Decoding:
        return t.s(QStringLiteral("migrationScanDecoding"));
    case Connecting:
        // Before the peer reports, m_progress.url is the target's URL set in start(), so the
        // address is known from the first moment.
        return AppLocalizations::fillPlaceholders(t.s(QStringLiteral("migrationScanConnecting")),
                                                  {{QStringLiteral("{address}"), shownAddress(m_progress.url)}});
    case Transferring:
        switch (m_progress.phase) {
        case MigrationPeerProgress::exporting:
            return t.s(QStringLiteral("migrationScanExporting"));
        case MigrationPeerProgress::connecting:
        case MigrationPeerProgress::sending:
            return t.s(QStringLiteral("migrationScanSending"));
        case MigrationPeerProgress::receiving:
            return t.s(QStringLiteral("migrationScanReceiving"));
        case MigrationPeerProgress::importing:
            return t.s(QStringLiteral("migrationScanImporting"));
        case MigrationPeerProgress::committing:
            return t.s(QStringLiteral("migrationScanSaving"));
        case MigrationPeerProgress::awaitingHost:
            return t.s(QStringLiteral("migrationScanAwaitingOther"));
        }
        // A phase outside the cases listed shows no status.
        return {};
    default:
        return {};
    }
}

double MigrationScanPageModel::progress() const
{
    // Outside Transferring, or while the total is unknown or zero, -1 asks for an indeterminate
    // bar; done 30 of 120 gives 0.25, and a done above total is held at 1.
    if (m_state != Transferring || m_progress.total <= 0)
        return -1;
    return std::clamp(double(m_progress.done) / double(m_progress.total), 0.0, 1.0);
}

QString MigrationScanPageModel::errorText() const
{
    if (m_state != Error)
        return {};
    // An input problem wins, though fail() and failInput() never leave both set.
    if (m_inputProblem)
        return texts().s(problemKey(*m_inputProblem));
    if (!m_failure)
        return {};
    const QString text = texts().s(failureKey(*m_failure));
    // A failure after the host served its code: retrying it can't work, and the text
    // of the failure itself doesn't say so.
    if (m_codeSpent && *m_failure != MigrationPeerFailure::sessionExpired)
        return text + QLatin1Char('\n') + texts().s(QStringLiteral("migrationCodeUsedAskAgain"));
    return text;
}

QString MigrationScanPageModel::cancelledText() const
{
    if (!m_cancelled)
        return {};
    // A send stopped after all of it went out is told apart first, since the code's state doesn't
    // matter for it.
    if (m_cancelledAfterSending)
        return texts().s(QStringLiteral("migrationCancelledOtherMayImport"));
    return texts().s(m_codeSpent ? QStringLiteral("migrationCancelledCodeUsed")
                                 : QStringLiteral("migrationCancelledNothingChanged"));
}

QString MigrationScanPageModel::resultText() const
{
    if (m_state != Done || !m_target)
        return {};
    // receiving() picks the received or sent wording; with 42 rows, {count} becomes "42".
    const QString key = receiving() ? QStringLiteral("migrationReceivedRows") : QStringLiteral("migrationSentRows");
    return AppLocalizations::fillPlaceholders(texts().s(key), {{QStringLiteral("{count}"), QString::number(m_rows)}});
}

void MigrationScanPageModel::setState(State state)
{
    // Emits both signals even when the state is unchanged: stateChanged carries busy, rows,
    // cancelled and codeSpent, textsChanged the computed texts.
    m_state = state;
    emit stateChanged();
    emit textsChanged();
}

void MigrationScanPageModel::fail(MigrationPeerFailure failure)
{
    // The other device's user stopped its import: a cancel too, though not this side's.
    m_cancelled = failure == MigrationPeerFailure::cancelledByHost;
    m_cancelledAfterSending = false;
    // With no target (a read that failed cleared it first) only an expired session marks the code
    // spent.
    m_codeSpent =
        failure == MigrationPeerFailure::sessionExpired || (m_target && DeviceMigrationPeer::isCodeSpent(*m_target));
    m_inputProblem.reset();
    m_failure = failure;
    setState(Error);
}

void MigrationScanPageModel::failInput(InputProblem problem)
{
    m_cancelled = false;
    m_cancelledAfterSending = false;
    m_codeSpent = false;
    m_failure.reset();
    m_inputProblem = problem;
    setState(Error);
}

void MigrationScanPageModel::accept(const DeviceMigrationPayload &payload)
{
    // A new code wipes every earlier outcome, so no old error or cancel text stays beside it.
    m_target = payload;
    m_cancelled = false;
    m_cancelledAfterSending = false;
    m_codeSpent = false;
    m_failure.reset();
    m_inputProblem.reset();
    m_rows = 0;
    emit targetChanged();
    setState(Idle);
}

void MigrationScanPageModel::readText(const QString &text)
{
    // Ignored while decoding or exchanging, so a running exchange keeps its target.
    if (busy())
        return;
    try {
        const DeviceMigrationPayload payload = DeviceMigrationPayload::fromQrData(text);
        m_typed = false;
        accept(payload);
    } catch (const MigrationPeerError &error) {
        qCWarning(lcApp).noquote() << "[Migration] Peer: the text is no usable code:" << error.detail();
        // The old code is dropped before fail(), so the error isn't shown beside a code that
        // wasn't read and fail() can't call that old code spent.
        if (std::exchange(m_target, std::nullopt))
            emit targetChanged();
        fail(error.failure());
    }
}

void MigrationScanPageModel::readTypedAddress(const QString &address, const QString &token, const QString &otherMode)
{
    if (busy())
        return;
    try {
        const DeviceMigrationPayload payload =
            DeviceMigrationPayload::fromTypedAddress(address, token, modeFromText(otherMode));
        m_typed = true;
        accept(payload);
    } catch (const MigrationPeerError &error) {
        if (std::exchange(m_target, std::nullopt))
            emit targetChanged();
        fail(error.failure());
    }
}

void MigrationScanPageModel::readImage(const QImage &image)
{
    decodeOffThread([image] { return image; });
}

void MigrationScanPageModel::readImageFile(const QUrl &file)
{
    // A URL that isn't a local file is handed over as its text, so a plain path passes through
    // unchanged.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    decodeOffThread([path] {
        QImageReader reader(path);
        // Applies the picture's orientation metadata, so a rotated phone photo is decoded upright.
        reader.setAutoTransform(true);
        return reader.read();
    });
}

void MigrationScanPageModel::readClipboardImage()
{
    if (busy())
        return;
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull()) {
        // No picture means an error at once, without entering Decoding.
        failInput(InputProblem::noClipboardImage);
        return;
    }
    readImage(image);
}

void MigrationScanPageModel::decodeOffThread(std::function<QImage()> load)
{
    if (busy())
        return;
    // Each decode takes a new ticket; a newer decode or cancel() changes m_decodeTicket, so a late
    // result finds a different number and is dropped.
    const quint64 ticket = ++m_decodeTicket;
    setState(Decoding);
    // A large photo takes the reader a while: the window keeps painting meanwhile.
    auto *watcher = new QFutureWatcher<DecodeOutcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket] {
        // The watcher belongs to this screen and is deleted once it has reported, whether its
        // result is used or not.
        watcher->deleteLater();
        if (ticket != m_decodeTicket || m_state != Decoding)
            return;
        const DecodeOutcome outcome = watcher->result();
        if (outcome.unreadable || !outcome.text) {
            // A picture that gives no code leaves no code behind either.
            if (std::exchange(m_target, std::nullopt))
                emit targetChanged();
            failInput(outcome.unreadable ? InputProblem::imageUnreadable : InputProblem::noCodeInImage);
            return;
        }
        // Set without signals because readText() returns at once while Decoding counts as busy;
        // accept() or fail() then emits for the final state.
        m_state = Idle;
        readText(*outcome.text);
    });
    // The worker touches no member, only the captured loader, so the screen may go while it runs.
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [load = std::move(load)] {
        DecodeOutcome outcome;
        const QImage image = load();
        if (image.isNull()) {
            outcome.unreadable = true;
            return outcome;
        }
        outcome.text = QrCodeReader::read(image);
        return outcome;
    }));
}

void MigrationScanPageModel::start(const QString &importMode)
{
    // Needs a code read first; ignored while busy.
    if (busy() || !m_target)
        return;
    // Any text but "overwrite", including the default, merges.
    const DataImportMode mode =
        importMode == QLatin1String("overwrite") ? DataImportMode::overwrite : DataImportMode::merge;
    m_failure.reset();
    m_inputProblem.reset();
    m_rows = 0;
    m_cancelRequested = false;
    m_cancelled = false;
    m_cancelledAfterSending = false;
    m_codeSpent = false;
    m_progress = MigrationPeerProgress{MigrationPeerProgress::connecting, m_target->url, 1, 1, 0, -1};
    // A fresh peer per exchange: its identity in m_peer is what marks this exchange as the current
    // one.
    m_peer = peerOptions() ? DeviceMigrationPeer::create(*peerOptions()) : DeviceMigrationPeer::create();
    setState(Connecting);
    // Made here, outside the coroutine, as lambdas built in coroutine bodies are what
    // g++ 12 gets wrong.
    const QPointer<MigrationScanPageModel> self(this);
    const std::weak_ptr<DeviceMigrationPeer> weakPeer = m_peer;
    // Holds the peer weakly and checks both the screen and m_peer, so progress from a dropped
    // exchange never reaches the screen.
    DeviceMigrationPeer::ProgressCallback onProgress = [self, weakPeer](const MigrationPeerProgress &progress) {
        if (self && self->m_peer && self->m_peer == weakPeer.lock())
            self->onProgress(progress);
    };
    // The coroutine gets its own shared pointer, keeping the peer alive until it ends even after
    // the screen lets go of it.
    fireAndForget(exchange(self, m_peer, *m_target, mode, std::move(onProgress)), "[Migration] peer");
}

void MigrationScanPageModel::onProgress(const MigrationPeerProgress &progress)
{
    m_progress = progress;
    // stateChanged is emitted only on a change between Connecting and Transferring; a new share
    // within a phase emits only textsChanged.
    const State state = progress.phase == MigrationPeerProgress::connecting ? Connecting : Transferring;
    if (state != m_state) {
        setState(state);
        return;
    }
    emit textsChanged();
}

QCoro::Task<> MigrationScanPageModel::exchange(QPointer<MigrationScanPageModel> self,
                                               std::shared_ptr<DeviceMigrationPeer> peer, DeviceMigrationPayload target,
                                               DataImportMode importMode,
                                               DeviceMigrationPeer::ProgressCallback onProgress)
{
    std::optional<MigrationPeerResult> result;
    std::optional<MigrationPeerFailure> failure;
    try {
        // A MigrationPeerError keeps its own failure; any other standard exception reads as an
        // unexpected answer.
        result = co_await peer->run(std::move(target), importMode, onProgress);
    } catch (const MigrationPeerError &error) {
        qCWarning(lcApp).noquote() << "[Migration] Peer failed:" << int(error.failure()) << error.detail();
        failure = error.failure();
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << "[Migration] Peer failed:" << error.what();
        failure = MigrationPeerFailure::unexpectedAnswer;
    }
    // The screen is gone, or has let this exchange go, once its peer is another.
    if (!self || self->m_peer != peer)
        co_return;
    // Cleared before the state changes, so busy, canCancel and cancelText agree once the new state
    // is signalled.
    self->m_peer.reset();
    self->m_cancelRequested = false;
    if (failure) {
        // A stop the user asked for leaves the code for another try, without an error:
        // the screen says it was cancelled and that nothing changed.
        if (*failure == MigrationPeerFailure::cancelled) {
            // The state returns to Idle with the target kept, so the same code can be started
            // again unless the peer reports it spent.
            self->m_cancelled = true;
            self->m_cancelledAfterSending = peer->cancelledAfterSending();
            self->m_codeSpent = self->m_target && DeviceMigrationPeer::isCodeSpent(*self->m_target);
            self->setState(Idle);
            co_return;
        }
        self->fail(*failure);
        co_return;
    }
    // finished is emitted after setState, so its listeners already see Done and the row count.
    self->m_rows = result->rows;
    self->setState(Done);
    emit self->finished();
}

void MigrationScanPageModel::cancel()
{
    if (m_state == Decoding) {
        // The worker thread runs to its end; only its result is ignored.
        ++m_decodeTicket;
        setState(Idle);
        return;
    }
    // The peer refuses once the outcome is decided, and then nothing changes; otherwise the state
    // stays until the coroutine ends and moves it.
    if (m_peer && !m_cancelRequested && m_peer->cancel()) {
        m_cancelRequested = true;
        emit textsChanged();
    }
}

void MigrationScanPageModel::reset()
{
    if (busy())
        cancel();
    // While a peer remains, even after a cancel request, reset keeps the code and outcome; a
    // decode has no peer, so it is cleared at once.
    if (m_peer)
        return;
    m_failure.reset();
    m_inputProblem.reset();
    m_rows = 0;
    m_cancelled = false;
    m_cancelledAfterSending = false;
    m_codeSpent = false;
    if (std::exchange(m_target, std::nullopt))
        emit targetChanged();
    setState(Idle);
}

} // namespace tarnu
