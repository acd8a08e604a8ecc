/*
 * Checks the migration host screen's model and its QR code item end to end. Each QR image is drawn
 * by QrCodeItem and read back with ZXing; the macro is defined before any include so the ZXing
 * headers see it. Host sessions started through openHost are driven over loopback HTTP by Peer,
 * which takes the URL and token from the QR's JSON payload. A download yields a JSON snapshot,
 * whose table rows snapshotRowCount counts, and the snapshot is then uploaded into a second
 * TempDatabase in merge or overwrite mode. Slots that replace the starter with setStarter put the
 * default back by passing an empty function.
 */
#define ZX_USE_UTF8
#include "app/pages/migration/migration_host_page_model.h"
#include "app/pages/migration/qr_code_item.h"
#include "database/database_helper.h"
#include "domain/accounting/accounting_service.h"
#include "domain/note/note_service.h"
#include "support/event_loop_marker.h"
#include "support/many_bills.h"
#include "support/temp_database.h"

#include <ZXing/ReadBarcode.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

using namespace tarnu;

namespace {

// Outcome of one Peer request. status, body and error are filled only when finished is true, so a
// request that never finishes reads as status 0 with NoError.
struct HttpResult
{
    // Also stays 0 when no HTTP answer arrived, for example on a refused connection: the status
    // attribute is then an invalid QVariant, and toInt gives 0.
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool finished = false;
};

// The other device: reads the QR text and makes its one request over loopback.
class Peer
{
public:
    Peer() { m_manager.setProxy(QNetworkProxy::NoProxy); }

    // Builds the request URL from the QR JSON. It keeps the scheme, port and path of the url
    // field, forces the host to loopback, and sets the query to a single token item taken from the
    // payload.
    static QUrl urlOf(const QString &qrData)
    {
        const QJsonObject payload = QJsonDocument::fromJson(qrData.toUtf8()).object();
        QUrl url(payload.value(QStringLiteral("url")).toString());
        // The server listens on every IPv4 interface; loopback reaches it from here.
        url.setHost(QStringLiteral("127.0.0.1"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("token"), payload.value(QStringLiteral("token")).toString());
        // setQuery replaces the whole query, so only the token item is sent.
        url.setQuery(query);
        return url;
    }

    // Blocks on the reply by letting qWaitFor spin the event loop for up to 30 s, so timers and
    // queued signals of the object under test keep running during the request. The 20 s transfer
    // timeout lets Qt end a stalled transfer before that wait runs out.
    HttpResult send(const QByteArray &method, const QUrl &url, const QByteArray &body = {})
    {
        QNetworkRequest request(url);
        request.setTransferTimeout(20000);
        // Only requests with a body are marked as JSON; a GET goes without a Content-Type.
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // sendCustomRequest sends any verb given as bytes, so GET and POST take the same path.
        QNetworkReply *reply = m_manager.sendCustomRequest(request, method, body);
        HttpResult result;
        result.finished = QTest::qWaitFor([&] { return reply->isFinished(); }, 30000);
        if (result.finished) {
            result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            result.body = reply->readAll();
            result.error = reply->error();
        }
        // The reply is freed on a later event-loop pass, whether or not it finished; an unfinished
        // one leaves result at its defaults.
        reply->deleteLater();
        return result;
    }

private:
    // Each Peer owns its manager, so a temporary Peer() in a test makes and drops its own.
    QNetworkAccessManager m_manager;
};

// Creates a host page model, sets its mode and, when given, its import mode, then calls start().
// The slots see it in Starting right after this returns and wait for Running, so the session comes
// up later.
std::unique_ptr<MigrationHostPageModel> openHost(const QString &mode, const QString &importMode = {})
{
    auto host = std::make_unique<MigrationHostPageModel>();
    host->setMode(mode);
    if (!importMode.isEmpty())
        host->setImportMode(importMode);
    host->start();
    return host;
}

// Names of every account book in the current database, sorted so comparisons don't depend on the
// order getAccountBooks returns.
QStringList bookNames()
{
    QStringList names;
    for (const auto &book : AccountingService().getAccountBooks())
        names << book.name;
    names.sort();
    return names;
}

// Rows of every table a snapshot carries.
qint64 snapshotRowCount(const QByteArray &snapshot)
{
    // Sums the array sizes under the snapshot's top-level tables object. For example, tables
    // {a:[x,y], b:[z]} gives 3. A body that isn't a JSON object, or has no tables, gives 0, and a
    // non-array value counts as 0.
    const QJsonObject tables = QJsonDocument::fromJson(snapshot).object().value(QStringLiteral("tables")).toObject();
    qint64 rows = 0;
    for (auto it = tables.constBegin(); it != tables.constEnd(); ++it)
        rows += it.value().toArray().size();
    return rows;
}

// Reads one QR code back from an image and returns its text. When no code is found it returns an
// empty string, so a failed decode makes the callers' QCOMPARE fail.
QString decode(const QImage &image)
{
    // One luminance byte per pixel matches ZXing::ImageFormat::Lum.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The row stride is passed because QImage pads each scanline to 4 bytes. A 250 px wide
    // grayscale image has 252 bytes per row, not 250.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    // Only QR codes are tried, so no other barcode format can match.
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const auto result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return {};
    return QString::fromStdString(result.text());
}

} // namespace

// Each slot opens its own temporary database. The host model is driven either through real
// loopback HTTP with Peer, or through the starter function injected with setStarter.
class TestMigrationScreens : public QObject
{
    Q_OBJECT

private slots:
    void qrCodeDecodesToThePayload()
    {
        test::TempDatabase database;
        auto host = openHost(QStringLiteral("download"));
        // Right after start() the state is still Starting, before any event has been processed.
        QCOMPARE(host->state(), MigrationHostPageModel::Starting);
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
        const QString payload = host->qrData();
        QVERIFY(payload.startsWith(QStringLiteral("{\"type\":\"Tarnu_device_migration\"")));

        // Drawn by the item as the screen shows it: 240 px, inside its white panel.
        QrCodeItem item;
        item.setSize(QSizeF(240, 240));
        item.setText(payload);
        // 21 is the module count of the smallest QR version, so a lower count would mean nothing
        // was encoded.
        QVERIFY(item.moduleCount() >= 21);
        // A 16 px white border on each side gives the decoder a quiet zone around the 240 px code.
        QImage image(240 + 32, 240 + 32, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            // Moves the origin so the item paints inside the border.
            painter.translate(16, 16);
            item.paint(&painter);
        }
        // The painter was destroyed at the closing brace, which ends painting before the image is
        // read. The same payload must also survive the static render path.
        QCOMPARE(decode(image), payload);
        QCOMPARE(decode(QrCodeItem::render(payload, 240, 16)), payload);
    }

    void qrCodeOfOtherTexts_data()
    {
        // The rows cover plain ASCII, non-Latin text that has to pass through ZXing as UTF-8, and
        // a long text: 42 characters repeated 12 times is 504, which forces a large QR version.
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QStringLiteral("Tarnu");
        QTest::newRow("chinese") << QStringLiteral("迁移数据：旅行账本");
        QTest::newRow("long") << QString(QStringLiteral("http://192.168.1.23:40000/Tarnu-migration ")).repeated(12);
    }
    void qrCodeOfOtherTexts()
    {
        QFETCH(QString, text);
        QCOMPARE(decode(QrCodeItem::render(text, 240, 16)), text);
        // Empty text gives a null image, not an empty code.
        QVERIFY(QrCodeItem::render(QString(), 240).isNull());
    }

    // At every screen scale the code is one path whose corners lie on whole device
    // pixels: only pure black and white pixels, every module the same size, and it decodes.
    void qrCodeLandsOnWholeDevicePixels_data()
    {
        // The ratios include fractional 1.25 and 1.5. The 1.5 row also has a fractional origin and
        // unequal sides, so the path has to snap inside an uneven area.
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QRectF>("area");
        QTest::newRow("1x") << 1.0 << QRectF(16, 16, 240, 240);
        QTest::newRow("1.25x") << 1.25 << QRectF(16, 16, 240, 240);
        QTest::newRow("1.5x-odd-area") << 1.5 << QRectF(16.3, 15.7, 239.5, 241);
        QTest::newRow("2x") << 2.0 << QRectF(16, 16, 240, 240);
    }
    void qrCodeLandsOnWholeDevicePixels()
    {
        QFETCH(qreal, ratio);
        QFETCH(QRectF, area);
        const QString text = QStringLiteral("{\"type\":\"Tarnu_device_migration\",\"token\":\"0123456789abcdef\"}");
        int width = 0;
        // encode returns the modules and writes the module count per side into width.
        const auto modules = QrCodeItem::encode(text, width);
        QVERIFY(width >= 21);
        const QPainterPath path = QrCodeItem::modulePath(area, modules, width, ratio);
        // True when the value, in device pixels, lies within 1e-6 of an integer. At 1.25, a value
        // of 16 becomes 20 and passes; at 1.5, 16.3 becomes 24.45 and fails.
        const auto whole = [ratio](qreal value) { return qAbs(value * ratio - std::round(value * ratio)) < 1e-6; };
        for (int i = 0; i < path.elementCount(); ++i) {
            const auto element = path.elementAt(i);
            // Every path element, that is every corner of the drawn modules, must land on a whole
            // device pixel.
            QVERIFY2(whole(element.x) && whole(element.y),
                     qPrintable(QStringLiteral("%1,%2").arg(element.x).arg(element.y)));
        }
        const QRectF bounds = path.boundingRect();
        // Snapping may shrink the code but must keep it inside the given area.
        QVERIFY(area.contains(bounds));
        // The side in device pixels divided by the module count must be whole. With width 25 at
        // ratio 1, a side of 225 gives 9 px per module and passes, while 240 gives 9.6 and fails.
        QVERIFY(qAbs(bounds.width() * ratio / width - std::round(bounds.width() * ratio / width)) < 1e-6);

        // The image is sized in device pixels: the area plus a 16 px margin right and below,
        // rounded up so fractional 1.5x areas fit. The area's own origin supplies the margin on
        // the left and top.
        QImage image(qCeil((area.right() + 16) * ratio), qCeil((area.bottom() + 16) * ratio), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            // Scaling maps the logical path onto device pixels, as a high-DPI screen would.
            painter.scale(ratio, ratio);
            painter.fillPath(path, Qt::black);
        }
        // Each pixel must be pure black or white; the first one that isn't is reported with its
        // coordinates.
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                QVERIFY2(line[x] == qRgb(0, 0, 0) || line[x] == qRgb(255, 255, 255),
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
        QCOMPARE(decode(image), text);
    }

    void fullMigrationBetweenTwoDatabaseFiles()
    {
        // The sender's database lives in the inner scope and is gone before the receiver's is
        // opened. Only the snapshot bytes are carried across.
        QByteArray snapshot;
        {
            // The sending device.
            test::TempDatabase sender;
            AccountingService accounting;
            const auto book = accounting.createAccountBook(QStringLiteral("旅行"));
            // One book, one bill and one note give the snapshot rows in several tables.
            accounting.createBillRecord(book.id, -1, QStringLiteral("餐饮"), QStringLiteral("🍚"), 88.5, true);
            NoteService().createNote(QStringLiteral("行程"), std::nullopt);

            auto host = openHost(QStringLiteral("download"));
            QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
            Peer peer;
            const QUrl url = Peer::urlOf(host->qrData());
            const auto fetched = peer.send("GET", url);
            QCOMPARE(fetched.status, 200);
            snapshot = fetched.body;
            // Once the snapshot has gone out the screen says so, with the rows sent,
            // instead of showing a used code.
            QTRY_VERIFY(host->finished());
            // The count the screen shows must equal the sum over every table in the snapshot that
            // was served.
            QCOMPARE(host->rowsTransferred(), snapshotRowCount(snapshot));
            // completed stays false for a download; finished is what marks the download as done.
            QVERIFY(!host->completed());
            QVERIFY(!host->hasError());
            // The session serves one snapshot only, so repeating the same URL and token is
            // refused.
            QVERIFY(peer.send("GET", url).status != 200); // a second fetch is not served
        }

        // The receiving device, with data of its own, merges.
        test::TempDatabase receiver;
        AccountingService accounting;
        // An existing book shows whether merge keeps the receiver's own data.
        accounting.createAccountBook(QStringLiteral("日常"));
        auto host = openHost(QStringLiteral("upload"), QStringLiteral("merge"));
        // The import mode string "merge" maps to DataImportMode::merge.
        QCOMPARE(host->dataImportMode(), DataImportMode::merge);
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
        // An upload session's QR payload carries mode "upload", which tells the peer to send.
        QCOMPARE(QJsonDocument::fromJson(host->qrData().toUtf8()).object().value(QStringLiteral("mode")).toString(),
                 QStringLiteral("upload"));
        // The spy exists before any POST, so an uploadSucceeded emitted during the accepted upload
        // is counted.
        QSignalSpy succeeded(host.get(), &MigrationHostPageModel::uploadSucceeded);
        Peer peer;
        const QUrl url = Peer::urlOf(host->qrData());

        // A broken upload first: its error stays on the screen, the session stays open.
        const auto broken = peer.send("POST", url, QByteArrayLiteral("{\"type\":\"other\"}"));
        QCOMPARE(broken.status, 400);
        QTRY_VERIFY(host->hasError());
        QCOMPARE(host->errorText(), QStringLiteral("Unsupported snapshot type"));
        QVERIFY(!host->completed());

        const auto accepted = peer.send("POST", url, snapshot);
        QCOMPARE(accepted.status, 200);
        // Exactly one success: the refused upload emitted nothing.
        QTRY_COMPARE(succeeded.count(), 1);
        QVERIFY(host->completed());
        QVERIFY(!host->hasError()); // the later upload's outcome replaces the earlier error
        // Merge keeps the receiver's book and adds the sender's; bookNames sorts, so the order is
        // fixed.
        QCOMPARE(bookNames(), (QStringList{QStringLiteral("旅行"), QStringLiteral("日常")}));
        QCOMPARE(NoteService().searchNotes(QStringLiteral("行程")).size(), 1);
    }

    void overwriteReplacesTheReceiversData()
    {
        QByteArray snapshot;
        {
            test::TempDatabase sender;
            AccountingService().createAccountBook(QStringLiteral("旅行"));
            auto host = openHost(QStringLiteral("download"));
            QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
            // Only the body is used here; the status of the download isn't checked.
            snapshot = Peer().send("GET", Peer::urlOf(host->qrData())).body;
        }
        test::TempDatabase receiver;
        AccountingService().createAccountBook(QStringLiteral("日常"));
        auto host = openHost(QStringLiteral("upload"), QStringLiteral("overwrite"));
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
        // Overwrite on the receiver must leave only the sender's book afterwards.
        QCOMPARE(Peer().send("POST", Peer::urlOf(host->qrData()), snapshot).status, 200);
        QTRY_VERIFY(host->completed());
        QVERIFY(!host->hasError());
        QCOMPARE(bookNames(), QStringList{QStringLiteral("旅行")});
    }

    // A large upload is written on a worker: the screen follows its progress and the UI
    // thread keeps turning meanwhile.
    void largeUploadKeepsTheWindowResponsive()
    {
        QByteArray snapshot;
        // 20000 bills make the import long enough to observe progress and timer ticks during it.
        constexpr int bills = 20000;
        {
            test::TempDatabase sender;
            const auto book = AccountingService().createAccountBook(QStringLiteral("旅行"));
            // The bills are written straight into the sender's database with insertManyBills, not
            // one at a time through the service.
            test::insertManyBills(DatabaseHelper::database(), book.id, bills);
            auto host = openHost(QStringLiteral("download"));
            QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
            snapshot = Peer().send("GET", Peer::urlOf(host->qrData())).body;
        }
        test::TempDatabase receiver;
        auto host = openHost(QStringLiteral("upload"), QStringLiteral("overwrite"));
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
        QList<double> progress;
        int ticksWhileImporting = 0;
        // Progress is recorded only while importing() is true, so values reported after the import
        // ended are left out.
        connect(host.get(), &MigrationHostPageModel::importProgressChanged, this, [&] {
            if (host->importing())
                progress.append(host->importProgress());
        });
        QTimer tick;
        // A 1 ms timer counts ticks during the import. If the import blocked the UI thread, the
        // timer could not fire and the count would stay 0.
        connect(&tick, &QTimer::timeout, this, [&] { ticksWhileImporting += host->importing() ? 1 : 0; });
        tick.start(1);
        // send spins the event loop while it waits, so the timer and the progress signal are
        // handled during the upload.
        QCOMPARE(Peer().send("POST", Peer::urlOf(host->qrData()), snapshot).status, 200);
        QTRY_VERIFY(host->completed());
        QVERIFY(!host->importing());
        QVERIFY(!progress.isEmpty());
        // Progress must never go backwards and must end at exactly 1.0.
        QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
        QCOMPARE(progress.last(), 1.0);
        QVERIFY2(ticksWhileImporting > 0, "the UI thread stood still during the import");
        // Overwrite into an empty receiver must leave exactly the 20000 bills that were sent.
        QCOMPARE(DatabaseHelper::database()
                     .rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM bill_records"))
                     .first()
                     .value(QStringLiteral("n"))
                     .toLongLong(),
                 bills);
    }

    void leavingTheScreenClosesTheServer()
    {
        test::TempDatabase database;
        auto host = openHost(QStringLiteral("upload"), QStringLiteral("merge"));
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
        const QUrl url = Peer::urlOf(host->qrData());
        // The copy is taken before the model is destroyed, and afterwards it reports closed.
        const DeviceMigrationHostSession session = host->session();
        host.reset();
        QVERIFY(session.isClosed());
        const auto late = Peer().send("POST", url, QByteArrayLiteral("{}"));
        // Nothing listens on the port any more: the connection is refused, so no HTTP status
        // arrives.
        QCOMPARE(late.status, 0);
        QCOMPARE(late.error, QNetworkReply::ConnectionRefusedError);
    }

    void leavingBeforeTheStartRunsStartsNothing()
    {
        test::TempDatabase database;
        int starts = 0;
        // The replaced starter counts its calls and otherwise starts a normal download session.
        MigrationHostPageModel::setStarter([&](MigrationHostPageModel *) {
            ++starts;
            return DeviceMigrationService::startDownloadSession();
        });
        // The model is destroyed right after start() returns. The three passes of queued events
        // then give any deferred start a chance to run, and the count must still be 0.
        openHost(QStringLiteral("download")).reset();
        QVERIFY(test::waitForQueuedEvents(3));
        // The starter is reset before QCOMPARE, which returns on failure, so a failed compare
        // can't leave it installed for later slots.
        MigrationHostPageModel::setStarter({});
        QCOMPARE(starts, 0);
    }

    void aStartThatFinishesAfterLeavingIsClosed()
    {
        test::TempDatabase database;
        const DeviceMigrationHostSession session = DeviceMigrationService::startDownloadSession();
        QVERIFY(!session.isClosed());
        // A null model pointer means the screen is gone, and the session handed over must end up
        // closed.
        MigrationHostPageModel::attachSession(QPointer<MigrationHostPageModel>(), session);
        QVERIFY(session.isClosed());
    }

    // A peer that goes away while the snapshot is still on its way has not received it:
    // the screen says the sending stopped, and trying again offers a new code.
    void aDownloadCutShortIsNotReportedAsSent()
    {
        test::TempDatabase database;
        // Larger than what the sockets on both ends can hold, so the server is still
        // writing when the peer goes.
        AccountingService().createAccountBook(QString(40 * 1024 * 1024, QLatin1Char('x')));
        auto host = openHost(QStringLiteral("download"));
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
        const QString firstCode = host->qrData();

        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy::NoProxy);
        QNetworkReply *reply = manager.get(QNetworkRequest(Peer::urlOf(firstCode)));
        // The peer aborts at the first chunk it receives, while the server is still writing.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->abort(); });
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000);
        reply->deleteLater();

        // A send cut short must end in Failed, not in finished, with the failure text checked
        // below.
        QTRY_COMPARE_WITH_TIMEOUT(host->state(), MigrationHostPageModel::Failed, 30000);
        QVERIFY(!host->finished());
        QCOMPARE(host->failure(), QStringLiteral("connection lost while sending"));

        // Retry opens a new session, whose QR text differs from the used one.
        host->retry();
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
        QVERIFY(host->qrData() != firstCode);
    }

    void failedStartShowsTheError()
    {
        test::TempDatabase database;
        MigrationHostPageModel::setStarter(
            [](MigrationHostPageModel *) -> DeviceMigrationHostSession { throw std::runtime_error("bind refused"); });
        auto host = openHost(QStringLiteral("download"));
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Failed);
        // The default starter is back before retry, so the retried session really starts.
        MigrationHostPageModel::setStarter({});
        QCOMPARE(host->failure(), QStringLiteral("bind refused"));
        QVERIFY(host->qrData().isEmpty());

        // Retry starts a new session, which can succeed.
        host->retry();
        // Retry sets the state to Starting and clears the failure at once, before any event is
        // processed.
        QCOMPARE(host->state(), MigrationHostPageModel::Starting);
        QVERIFY(host->failure().isEmpty());
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
        QVERIFY(!host->qrData().isEmpty());
        // Retry while Running has no effect.
        host->retry(); // only after a failure
        QCOMPARE(host->state(), MigrationHostPageModel::Running);
    }

    // A start that fails with something other than a standard exception still leaves
    // the progress indicator for the failed state.
    void startFailingWithAnyErrorShowsTheFailedState()
    {
        test::TempDatabase database;
        // A thrown int is not a std::exception, so no message can be read from it and "unknown
        // error" is shown.
        MigrationHostPageModel::setStarter([](MigrationHostPageModel *) -> DeviceMigrationHostSession { throw 42; });
        auto host = openHost(QStringLiteral("download"));
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Failed);
        MigrationHostPageModel::setStarter({});
        QCOMPARE(host->failure(), QStringLiteral("unknown error"));
    }
};

QTEST_MAIN(TestMigrationScreens)
#include "tst_migration_screens.moc"
