#include "app/pages/migration/migration_host_page_model.h"
#include "app/pages/migration/migration_scan_page_model.h"
#include "app/pages/migration/qr_code_item.h"
#include "app/pages/migration/qr_code_reader.h"
#include "core/clock.h"
#include "database/database_helper.h"
#include "database/sqlite_app_database.h"
#include "database/sqlite_connection.h"
#include "domain/accounting/accounting_service.h"
#include "domain/note/note_service.h"
#include "infrastructure/async/read_thread.h"
#include "infrastructure/migration/data_snapshot_service.h"
#include "support/import_gate.h"
#include "support/many_bills.h"
#include "support/temp_database.h"
#include "ui/l10n/language_controller.h"
#include "ui/l10n/language_service.h"
#include "ui/l10n/text_catalogue.h"

#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPainter>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <atomic>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tarnu;

namespace {

const QString sampleToken = QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz012-_9");

QString sampleCode(const QString &mode = QStringLiteral("download"))
{
    return QStringLiteral("{\"type\":\"Tarnu_device_migration\",\"version\":1,\"mode\":\"%1\","
                          "\"url\":\"http://192.168.1.23:40123/Tarnu-migration\",\"token\":\"%2\","
                          "\"deviceName\":\"书房电脑\",\"expiresAt\":1893456000000,"
                          "\"candidates\":[\"http://10.0.0.5:40123/Tarnu-migration\"]}")
        .arg(mode, sampleToken);
}

// A port on loopback where nothing listens: a connection there is refused at once.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

qint64 snapshotRows(AppDatabase &db)
{
    qint64 rows = 0;
    for (const auto &table : DataSnapshotService::tables())
        rows += db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(table))
                    .first()
                    .value(QStringLiteral("n"))
                    .toLongLong();
    return rows;
}

QStringList bookNames(AppDatabase &db)
{
    QStringList names;
    for (const auto &row : db.rawQuery(QStringLiteral("SELECT name FROM account_books")))
        names << row.value(QStringLiteral("name")).toString();
    names.sort();
    return names;
}

// Bills enough that a transfer and an import of them take many steps, so a cancel can
// land between two of them.
void addBills(AppDatabase &db, const QString &bookName, int count)
{
    db.transaction([&](AppDatabase &tx) {
        const qint64 book =
            tx.insert(QStringLiteral("account_books"), {{QStringLiteral("name"), bookName},
                                                        {QStringLiteral("created_at"), qint64(1700000000000)},
                                                        {QStringLiteral("updated_at"), qint64(1700000000000)}});
        test::insertManyBills(tx, book, count);
    });
}

// The other copy of the app: its own database file, beside the shared one.
class PeerDatabase
{
public:
    // `answerTimeoutMs`: how long a send waits for the host's answer, when not the default.
    explicit PeerDatabase(std::optional<int> answerTimeoutMs = std::nullopt)
        : m_connection(openAppDatabase(m_dir.path() + QStringLiteral("/compound_interest.db")))
        , m_db(*m_connection, true)
    {
        DeviceMigrationPeer::Options options;
        options.database = &m_db;
        options.connectTimeoutMs = 3000;
        if (answerTimeoutMs)
            options.answerTimeoutMs = *answerTimeoutMs;
        MigrationScanPageModel::setPeerOptions(options);
    }
    ~PeerDatabase() { MigrationScanPageModel::setPeerOptions(std::nullopt); }

    AppDatabase &db() { return m_db; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SqliteConnection> m_connection;
    SqliteAppDatabase m_db;
};

// A receiving host on its own thread, as another device is: it reads one request whole
// (or, `readsBody` false, its head only) and holds it unanswered until answer() (as a
// host does while it imports), then answers that the data was imported.
class HoldingHost
{
public:
    explicit HoldingHost(bool readsBody = true)
        : m_readsBody(readsBody)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~HoldingHost()
    {
        answer();
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    quint16 port() const { return m_port; }
    // The request's body has arrived whole.
    bool holdsTheBody() const { return m_holds; }
    bool hasTheHead() const { return m_headIn; }
    void answer() { m_answer.release(); }

private:
    void serve()
    {
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            return;
        QByteArray received;
        qsizetype headEnd = -1;
        qint64 length = -1;
        char buffer[65536];
        while (length < 0 || (m_readsBody && received.size() < headEnd + 4 + length)) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.append(buffer, n);
            if (headEnd < 0 && (headEnd = received.indexOf("\r\n\r\n")) >= 0) {
                const QByteArray head = received.left(headEnd).toLower();
                const qsizetype at = head.indexOf("content-length:");
                length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
            }
        }
        m_headIn = length >= 0;
        m_holds = length >= 0 && received.size() >= headEnd + 4 + length;
        m_answer.acquire();
        const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                 "11\r\nConnection: close\r\n\r\n{\"ok\":true}";
        ::send(connection, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
        ::shutdown(connection, SHUT_WR);
        while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(connection);
    }

    const bool m_readsBody;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_headIn{false};
    std::thread m_thread;
    std::atomic<bool> m_holds{false};
    QSemaphore m_answer;
};

std::unique_ptr<MigrationHostPageModel> openHost(const QString &mode, const QString &importMode)
{
    auto host = std::make_unique<MigrationHostPageModel>();
    host->setMode(mode);
    host->setImportMode(importMode);
    host->start();
    return host;
}

// The host's code as the peer reads it, its first address made one where nothing
// listens: the peer must go on to the next, the real server on loopback.
QString codeOverLoopback(const QString &qrData, const QString &token = {})
{
    QJsonObject payload = QJsonDocument::fromJson(qrData.toUtf8()).object();
    QUrl url(payload.value(QStringLiteral("url")).toString());
    const quint16 port = quint16(url.port());
    url.setHost(QStringLiteral("127.0.0.1"));
    payload.insert(QStringLiteral("url"), QStringLiteral("http://127.0.0.1:%1/Tarnu-migration").arg(closedPort()));
    payload.insert(QStringLiteral("candidates"),
                   QJsonArray{QStringLiteral("http://127.0.0.1:%1/Tarnu-migration").arg(port)});
    if (!token.isEmpty())
        payload.insert(QStringLiteral("token"), token);
    return QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

// Whether the bytes hold a whole HTTP request: head and announced body.
bool requestComplete(const QByteArray &bytes)
{
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    qint64 length = 0;
    for (const QByteArray &line : bytes.left(headEnd).split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    return bytes.size() >= headEnd + 4 + length;
}

QImage screenshotWith(const QImage &code)
{
    // The code small inside a larger, busy picture, as a screenshot of a window holds it.
    QImage shot(1280, 800, QImage::Format_ARGB32);
    shot.fill(QColor(QStringLiteral("#F5F1E8")));
    QPainter painter(&shot);
    painter.fillRect(0, 0, 1280, 56, QColor(QStringLiteral("#2E7D32")));
    painter.setPen(Qt::black);
    painter.drawText(QRect(40, 80, 600, 40), QStringLiteral("请用接收数据的设备扫描此二维码"));
    painter.drawImage(QRect(520, 260, 200, 200), code);
    return shot;
}

} // namespace

class TestMigrationScan : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LanguageController> m_language;
    std::unique_ptr<TextCatalogue> m_catalogue;

    QString text(const QString &key) const { return m_catalogue->catalogue().s(key); }

private slots:
    void initTestCase()
    {
        m_language = std::make_unique<LanguageController>(
            LanguageService({[] { return std::optional<QString>(); }, [](const QString &) {}}));
        m_catalogue = std::make_unique<TextCatalogue>(m_language.get());
        TextCatalogue::setInstance(m_catalogue.get());
    }
    void cleanupTestCase() { TextCatalogue::setInstance(nullptr); }
    void init() { m_language->setLanguage(AppLanguage::simplifiedChinese); }

    // Each way of taking the code ends at the same target.
    void readsTheCode_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("pasted-text") << "text";
        QTest::newRow("picture") << "image";
        QTest::newRow("picture-in-a-screenshot") << "screenshot";
        QTest::newRow("picture-file") << "file";
        QTest::newRow("clipboard-picture") << "clipboard";
    }
    void readsTheCode()
    {
        QFETCH(QString, way);
        const QString code = sampleCode();
        // Drawn as the host screen draws it, then read back.
        const QImage picture = QrCodeItem::render(code, 240, 16);
        MigrationScanPageModel scan;
        QSignalSpy states(&scan, &MigrationScanPageModel::stateChanged);
        QTemporaryDir dir;
        if (way == QLatin1String("text")) {
            scan.readText(QStringLiteral("\n  ") + code + QStringLiteral("  \n"));
        } else if (way == QLatin1String("image")) {
            scan.readImage(picture);
        } else if (way == QLatin1String("screenshot")) {
            scan.readImage(screenshotWith(picture));
        } else if (way == QLatin1String("file")) {
            const QString path = dir.path() + QStringLiteral("/二维码.png");
            QVERIFY(screenshotWith(picture).save(path));
            scan.readImageFile(QUrl::fromLocalFile(path));
        } else {
            QGuiApplication::clipboard()->setImage(picture);
            scan.readClipboardImage();
        }
        if (way != QLatin1String("text")) {
            // The picture is read off the UI thread.
            QCOMPARE(scan.state(), MigrationScanPageModel::Decoding);
            QVERIFY(scan.busy());
            QCOMPARE(scan.statusText(), text(QStringLiteral("migrationScanDecoding")));
        }
        QTRY_VERIFY(scan.hasTarget());
        QCOMPARE(scan.state(), MigrationScanPageModel::Idle);
        QVERIFY(scan.errorText().isEmpty());
        QVERIFY(scan.receiving());
        QCOMPARE(scan.targetDevice(), QStringLiteral("书房电脑"));
        QCOMPARE(scan.targetAddress(), QStringLiteral("192.168.1.23:40123"));
        const DeviceMigrationPayload target = *scan.target();
        QCOMPARE(target.token, sampleToken);
        QCOMPARE(target.mode, DeviceMigrationMode::download);
        // The addresses in the order the peer tries them.
        QCOMPARE(target.urls(), (QStringList{QStringLiteral("http://192.168.1.23:40123/Tarnu-migration"),
                                             QStringLiteral("http://10.0.0.5:40123/Tarnu-migration")}));
    }

    void readsATypedAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("otherMode");
        QTest::addColumn<QString>("url");
        QTest::newRow("address-and-port") << "192.168.1.5:40123" << sampleToken << "download"
                                          << "http://192.168.1.5:40123/Tarnu-migration";
        QTest::newRow("full-url-blanks") << "  http://192.168.1.5:40123/Tarnu-migration "
                                         << " " + sampleToken + " "
                                         << "upload"
                                         << "http://192.168.1.5:40123/Tarnu-migration";
        QTest::newRow("token-in-groups") << "10.0.0.2:8080/"
                                         << "AbCdEfGh IjKlMnOp QrStUvWx Yz012-_9"
                                         << "upload"
                                         << "http://10.0.0.2:8080/Tarnu-migration";
    }
    void readsATypedAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, token);
        QFETCH(QString, otherMode);
        QFETCH(QString, url);
        MigrationScanPageModel scan;
        scan.readTypedAddress(address, token, otherMode);
        QVERIFY(scan.hasTarget());
        QCOMPARE(scan.state(), MigrationScanPageModel::Idle);
        QCOMPARE(scan.target()->url, url);
        QCOMPARE(scan.target()->token, sampleToken);
        QCOMPARE(scan.receiving(), otherMode == QLatin1String("download"));
        QVERIFY(scan.target()->candidates.isEmpty());
    }

    // Anything that is no usable code gets the catalogue's own text, never a reader's
    // or a server's English, and leaves no code behind.
    void badInputGetsAClearError_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("key");
        const QString notCode = QStringLiteral("migrationErrorNotCode");
        QTest::newRow("empty-text") << "text"
                                    << "   " << notCode;
        QTest::newRow("plain-words") << "text"
                                     << "你好 hello" << notCode;
        QTest::newRow("cut-off-json") << "text" << sampleCode().left(60) << notCode;
        QTest::newRow("json-array") << "text"
                                    << "[1,2]" << notCode;
        QTest::newRow("other-type") << "text" << QString(sampleCode()).replace("Tarnu_device_migration", "wifi")
                                    << notCode;
        QTest::newRow("unknown-mode") << "text" << sampleCode(QStringLiteral("sideways")) << notCode;
        QTest::newRow("https-url") << "text" << QString(sampleCode()).replace("http://192", "https://192") << notCode;
        QTest::newRow("other-path") << "text" << QString(sampleCode()).replace("23:40123/Tarnu-migration", "23:40123/x")
                                    << notCode;
        QTest::newRow("short-token") << "text" << QString(sampleCode()).replace(sampleToken, "abc") << notCode;
        QTest::newRow("token-with-query")
            << "text" << QString(sampleCode()).replace(sampleToken, "AbCdEfGhIjKlMnOpQrStUvWx&a=1234") << notCode;
        QTest::newRow("newer-version") << "text" << QString(sampleCode()).replace("\"version\":1", "\"version\":2")
                                       << "migrationErrorNewerVersion";
        QTest::newRow("picture-without-code") << "blank-image"
                                              << ""
                                              << "migrationErrorNoCodeInImage";
        QTest::newRow("picture-of-other-code") << "image"
                                               << "https://example.com" << notCode;
        QTest::newRow("file-not-a-picture") << "not-image-file"
                                            << ""
                                            << "migrationErrorImageUnreadable";
        QTest::newRow("missing-file") << "missing-file"
                                      << ""
                                      << "migrationErrorImageUnreadable";
        QTest::newRow("clipboard-without-picture") << "clipboard-text"
                                                   << ""
                                                   << "migrationErrorNoClipboardImage";
        QTest::newRow("address-without-port") << "typed"
                                              << "192.168.1.5"
                                              << "migrationErrorAddress";
        QTest::newRow("address-port-too-big") << "typed"
                                              << "192.168.1.5:99999"
                                              << "migrationErrorAddress";
        QTest::newRow("address-other-scheme") << "typed"
                                              << "ftp://192.168.1.5:21"
                                              << "migrationErrorAddress";
        QTest::newRow("address-with-query") << "typed"
                                            << "192.168.1.5:80/Tarnu-migration?token=x"
                                            << "migrationErrorAddress";
        QTest::newRow("token-too-short") << "typed-token"
                                         << "abc"
                                         << "migrationErrorToken";
        QTest::newRow("token-other-characters") << "typed-token" << QString(32, QChar(u'口')) << "migrationErrorToken";
    }
    void badInputGetsAClearError()
    {
        QFETCH(QString, way);
        QFETCH(QString, input);
        QFETCH(QString, key);
        MigrationScanPageModel scan;
        // A code read before is dropped by the bad one.
        scan.readText(sampleCode());
        QVERIFY(scan.hasTarget());
        QTemporaryDir dir;
        if (way == QLatin1String("text")) {
            scan.readText(input);
        } else if (way == QLatin1String("blank-image")) {
            QImage blank(400, 300, QImage::Format_RGB32);
            blank.fill(Qt::white);
            scan.readImage(blank);
        } else if (way == QLatin1String("image")) {
            scan.readImage(QrCodeItem::render(input, 240, 16));
        } else if (way == QLatin1String("not-image-file")) {
            const QString path = dir.path() + QStringLiteral("/code.png");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"type\":\"Tarnu_device_migration\"} is no picture");
            file.close();
            scan.readImageFile(QUrl::fromLocalFile(path));
        } else if (way == QLatin1String("missing-file")) {
            scan.readImageFile(QUrl::fromLocalFile(dir.path() + QStringLiteral("/gone.png")));
        } else if (way == QLatin1String("clipboard-text")) {
            QGuiApplication::clipboard()->setText(sampleCode());
            scan.readClipboardImage();
        } else if (way == QLatin1String("typed")) {
            scan.readTypedAddress(input, sampleToken, QStringLiteral("download"));
        } else {
            scan.readTypedAddress(QStringLiteral("192.168.1.5:40123"), input, QStringLiteral("download"));
        }
        QTRY_COMPARE(scan.state(), MigrationScanPageModel::Error);
        QVERIFY(!scan.busy());
        QCOMPARE(scan.errorText(), text(key));
        QVERIFY(!scan.errorText().isEmpty());
        if (way != QLatin1String("clipboard-text"))
            QVERIFY(!scan.hasTarget());

        // The same failure in another language: that language's text.
        m_language->setLanguage(AppLanguage::english);
        QCOMPARE(scan.errorText(), text(key));
        QVERIFY(scan.errorText().contains(QLatin1Char(' ')));

        // A good code afterwards clears the error.
        scan.readText(sampleCode(QStringLiteral("upload")));
        QCOMPARE(scan.state(), MigrationScanPageModel::Idle);
        QVERIFY(scan.errorText().isEmpty());
        QVERIFY(scan.hasTarget());
        QVERIFY(!scan.receiving());
    }

    // Two copies on 127.0.0.1: the real host with the shared database and the peer
    // screen with a second file. The peer fetches (GET) and imports, or sends (POST)
    // for the host to import; both show that the exchange is over, with the rows.
    void exchangesEndToEnd_data()
    {
        QTest::addColumn<QString>("hostMode");
        QTest::addColumn<QString>("importMode");
        QTest::newRow("peer-receives-merge") << "download"
                                             << "merge";
        QTest::newRow("peer-receives-overwrite") << "download"
                                                 << "overwrite";
        QTest::newRow("peer-sends-host-merges") << "upload"
                                                << "merge";
        QTest::newRow("peer-sends-host-overwrites") << "upload"
                                                    << "overwrite";
    }
    void exchangesEndToEnd()
    {
        QFETCH(QString, hostMode);
        QFETCH(QString, importMode);
        test::TempDatabase hostDatabase;
        PeerDatabase peer;
        const bool peerReceives = hostMode == QLatin1String("download");

        // The sending side has a trip book with a bill and a note; the receiving side a
        // book of its own.
        AccountingService accounting;
        if (peerReceives) {
            const auto book = accounting.createAccountBook(QStringLiteral("旅行"));
            accounting.createBillRecord(book.id, -1, QStringLiteral("餐饮"), QStringLiteral("🍚"), 88.5, true);
            NoteService().createNote(QStringLiteral("行程"), std::nullopt);
            peer.db().insert(QStringLiteral("account_books"), {{QStringLiteral("name"), QStringLiteral("日常")},
                                                               {QStringLiteral("created_at"), qint64(1700000000000)},
                                                               {QStringLiteral("updated_at"), qint64(1700000000000)}});
        } else {
            accounting.createAccountBook(QStringLiteral("日常"));
            peer.db().insert(QStringLiteral("account_books"), {{QStringLiteral("name"), QStringLiteral("旅行")},
                                                               {QStringLiteral("created_at"), qint64(1700000000000)},
                                                               {QStringLiteral("updated_at"), qint64(1700000000000)}});
            peer.db().insert(QStringLiteral("note_records"), {{QStringLiteral("title"), QStringLiteral("行程")},
                                                              {QStringLiteral("content"), QStringLiteral("[]")},
                                                              {QStringLiteral("created_at"), qint64(1700000000000)},
                                                              {QStringLiteral("updated_at"), qint64(1700000000000)}});
        }
        AppDatabase &senderDb = peerReceives ? DatabaseHelper::database() : peer.db();
        AppDatabase &receiverDb = peerReceives ? peer.db() : DatabaseHelper::database();
        const qint64 sentRows = snapshotRows(senderDb);
        QVERIFY(sentRows >= 2);

        auto host = openHost(hostMode, importMode);
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
        QVERIFY(!host->finished());
        QVERIFY(!host->token().isEmpty());
        QVERIFY(!host->addresses().isEmpty());

        MigrationScanPageModel scan;
        QSignalSpy finished(&scan, &MigrationScanPageModel::finished);
        QList<MigrationScanPageModel::State> states;
        connect(&scan, &MigrationScanPageModel::stateChanged, this, [&] { states.append(scan.state()); });
        scan.readText(codeOverLoopback(host->qrData()));
        QVERIFY(scan.hasTarget());
        QCOMPARE(scan.receiving(), peerReceives);
        scan.start(importMode);
        if (peerReceives) {
            QCOMPARE(scan.state(), MigrationScanPageModel::Connecting);
            QVERIFY(scan.statusText().startsWith(QStringLiteral("正在连接 127.0.0.1:")));
        } else {
            // This device's snapshot is written first.
            QCOMPARE(scan.state(), MigrationScanPageModel::Transferring);
            QCOMPARE(scan.statusText(), QStringLiteral("正在准备本机数据…"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(scan.state(), MigrationScanPageModel::Done, 30000);
        QCOMPARE(finished.count(), 1);
        QVERIFY(states.contains(MigrationScanPageModel::Connecting));
        QVERIFY(states.contains(MigrationScanPageModel::Transferring));
        QVERIFY(scan.errorText().isEmpty());

        // Both screens say it is over, with the same count of rows.
        QCOMPARE(scan.rows(), sentRows);
        QTRY_VERIFY(host->finished());
        QCOMPARE(host->rowsTransferred(), sentRows);
        const QString count = QString::number(sentRows);
        if (peerReceives) {
            QCOMPARE(scan.resultText(), QStringLiteral("已接收并导入 %1 条记录").arg(count));
            QCOMPARE(host->finishedText(), QStringLiteral("已发送 %1 条记录").arg(count));
        } else {
            QCOMPARE(scan.resultText(), QStringLiteral("已发送 %1 条记录").arg(count));
            QCOMPARE(host->finishedText(), QStringLiteral("已接收并导入 %1 条记录").arg(count));
        }
        QVERIFY(host->session().isClosed());

        // The rows arrived, merged beside the receiver's or in place of them.
        if (importMode == QLatin1String("merge"))
            QCOMPARE(bookNames(receiverDb), (QStringList{QStringLiteral("旅行"), QStringLiteral("日常")}));
        else
            QCOMPARE(bookNames(receiverDb), QStringList{QStringLiteral("旅行")});
        QCOMPARE(receiverDb.rawQuery(QStringLiteral("SELECT title FROM note_records WHERE title = '行程'")).size(), 1);
        if (peerReceives)
            QCOMPARE(receiverDb.rawQuery(QStringLiteral("SELECT amount FROM bill_records")).size(), 1);
        QVERIFY(receiverDb.rawQuery(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
    }

    // A wrong token is refused by the host: a clear error on the peer, nothing changed
    // on either side, and the host still waits for the right one.
    void wrongTokenChangesNothing_data()
    {
        QTest::addColumn<QString>("hostMode");
        QTest::newRow("peer-would-receive") << "download";
        QTest::newRow("peer-would-send") << "upload";
    }
    void wrongTokenChangesNothing()
    {
        QFETCH(QString, hostMode);
        test::TempDatabase hostDatabase;
        PeerDatabase peer;
        AccountingService().createAccountBook(QStringLiteral("主机账本"));
        peer.db().insert(QStringLiteral("account_books"), {{QStringLiteral("name"), QStringLiteral("对方账本")},
                                                           {QStringLiteral("created_at"), qint64(1700000000000)},
                                                           {QStringLiteral("updated_at"), qint64(1700000000000)}});
        const TableRows hostBefore = DatabaseHelper::database().exportTables(DataSnapshotService::tables());
        const TableRows peerBefore = peer.db().exportTables(DataSnapshotService::tables());

        auto host = openHost(hostMode, QStringLiteral("overwrite"));
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
        QString wrong = host->token();
        wrong[0] = wrong[0] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        MigrationScanPageModel scan;
        scan.readText(codeOverLoopback(host->qrData(), wrong));
        scan.start(QStringLiteral("overwrite"));
        QTRY_COMPARE_WITH_TIMEOUT(scan.state(), MigrationScanPageModel::Error, 30000);
        QCOMPARE(scan.failure(), MigrationPeerFailure::tokenRejected);
        QCOMPARE(scan.errorText(), text(QStringLiteral("migrationErrorTokenRejected")));
        QVERIFY(!scan.errorText().contains(QStringLiteral("Invalid")));
        QVERIFY(scan.hasTarget());
        // Refused at the door: the host's code is still good for the right token.
        QVERIFY(!scan.codeSpent());

        QVERIFY(!host->finished());
        QVERIFY(!host->hasError());
        QVERIFY(!host->session().isClosed());
        QCOMPARE(DatabaseHelper::database().exportTables(DataSnapshotService::tables()), hostBefore);
        QCOMPARE(peer.db().exportTables(DataSnapshotService::tables()), peerBefore);

        // The code as shown still works afterwards.
        scan.readText(codeOverLoopback(host->qrData()));
        scan.start(QStringLiteral("overwrite"));
        QTRY_COMPARE_WITH_TIMEOUT(scan.state(), MigrationScanPageModel::Done, 30000);
        QTRY_VERIFY(host->finished());
    }

    // The user stops a receive while the host's snapshot comes in, or while it is being
    // written here: the transfer stops or the import is rolled back, every table is as
    // it was, and the screen says the migration was cancelled.
    void cancelStopsAReceiveAndChangesNothing_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("importMode");
        QTest::newRow("during-download-merge") << "download"
                                               << "merge";
        QTest::newRow("during-import-merge") << "import"
                                             << "merge";
        QTest::newRow("during-import-overwrite") << "import"
                                                 << "overwrite";
    }
    void cancelStopsAReceiveAndChangesNothing()
    {
        QFETCH(QString, moment);
        QFETCH(QString, importMode);
        test::TempDatabase hostDatabase;
        PeerDatabase peer;
        addBills(DatabaseHelper::database(), QStringLiteral("旅行"), 60000);
        addBills(peer.db(), QStringLiteral("日常"), 50);
        peer.db().insert(QStringLiteral("note_records"), {{QStringLiteral("title"), QStringLiteral("行程")},
                                                          {QStringLiteral("content"), QStringLiteral("[]")},
                                                          {QStringLiteral("created_at"), qint64(1700000000000)},
                                                          {QStringLiteral("updated_at"), qint64(1700000000000)}});
        const TableRows peerBefore = peer.db().exportTables(DataSnapshotService::tables());

        auto host = openHost(QStringLiteral("download"), QStringLiteral("overwrite"));
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
        MigrationScanPageModel scan;
        QSignalSpy finished(&scan, &MigrationScanPageModel::finished);
        scan.readText(codeOverLoopback(host->qrData()));
        // Cancelled the moment the screen shows the step under way, part of it done: the
        // download as its bytes come in (the reply reads a bounded buffer at a time); the
        // import held after its first batch until the cancel has been pressed.
        const bool duringImport = moment == QLatin1String("import");
        const QString phaseText =
            text(duringImport ? QStringLiteral("migrationScanImporting") : QStringLiteral("migrationScanReceiving"));
        test::ImportGate gate;
        bool cancelPressed = false;
        connect(&scan, &MigrationScanPageModel::textsChanged, this, [&] {
            if (cancelPressed || duringImport || scan.state() != MigrationScanPageModel::Transferring ||
                scan.statusText() != phaseText || scan.progress() <= 0 || scan.progress() >= 1)
                return;
            cancelPressed = true;
            scan.cancel();
        });
        scan.start(importMode);
        if (duringImport) {
            QTRY_VERIFY_WITH_TIMEOUT(gate.isHolding() && scan.progress() > 0, 60000);
            QCOMPARE(scan.statusText(), phaseText);
            QVERIFY(scan.progress() < 1);
            QVERIFY(scan.canCancel());
            scan.cancel();
            cancelPressed = true;
            // While the import is rolled back the screen says it is cancelling, not
            // importing.
            QVERIFY(scan.busy());
            QVERIFY(!scan.canCancel());
            QCOMPARE(scan.statusText(), text(QStringLiteral("migrationCancelling")));
            gate.release();
        }
        QTRY_VERIFY_WITH_TIMEOUT(cancelPressed, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!scan.busy(), 60000);

        QCOMPARE(finished.count(), 0);
        QCOMPARE(scan.state(), MigrationScanPageModel::Idle);
        QVERIFY(scan.hasTarget());
        QVERIFY(scan.cancelled());
        QVERIFY(scan.errorText().isEmpty());
        QCOMPARE(peer.db().exportTables(DataSnapshotService::tables()), peerBefore);
        QVERIFY(peer.db().rawQuery(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
        // The host's snapshot went out once: the screen says the code is used up instead
        // of offering to start again with it.
        QVERIFY(scan.codeSpent());
        QCOMPARE(scan.cancelledText(), text(QStringLiteral("migrationCancelledCodeUsed")));

        // Tried anyway, it gets the catalogue's "expired or already used".
        scan.start(importMode);
        QVERIFY(!scan.cancelled());
        QTRY_COMPARE_WITH_TIMEOUT(scan.state(), MigrationScanPageModel::Error, 30000);
        QCOMPARE(scan.failure(), MigrationPeerFailure::sessionExpired);
        QVERIFY(scan.codeSpent());
        QCOMPARE(scan.errorText(), text(QStringLiteral("migrationErrorExpired")));
        QCOMPARE(peer.db().exportTables(DataSnapshotService::tables()), peerBefore);
    }

    // The last step of a receive, saving what came, can't be undone half-way: the cancel
    // button says so and a press changes nothing; the data arrives whole.
    void cancelIsRefusedOnceTheReceivedDataIsSaved()
    {
        test::TempDatabase hostDatabase;
        PeerDatabase peer;
        addBills(DatabaseHelper::database(), QStringLiteral("旅行"), 3000);
        auto host = openHost(QStringLiteral("download"), QStringLiteral("overwrite"));
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
        MigrationScanPageModel scan;
        scan.readText(codeOverLoopback(host->qrData()));
        bool saving = false;
        bool couldCancel = true;
        QString cancelText;
        connect(&scan, &MigrationScanPageModel::textsChanged, this, [&] {
            if (saving || scan.statusText() != text(QStringLiteral("migrationScanSaving")))
                return;
            saving = true;
            couldCancel = scan.canCancel();
            cancelText = scan.cancelText();
            scan.cancel();
        });
        scan.start(QStringLiteral("merge"));
        QTRY_COMPARE_WITH_TIMEOUT(scan.state(), MigrationScanPageModel::Done, 60000);
        QVERIFY(saving);
        QVERIFY(!couldCancel);
        QCOMPARE(cancelText, text(QStringLiteral("migrationCancelUnavailableSaving")));
        QVERIFY(!scan.cancelled());
        QCOMPARE(peer.db().rawQuery(QStringLiteral("SELECT id FROM bill_records")).size(), 3000);
    }

    // The receiving host stops its own import: it is rolled back, the host says so and
    // stays open, and the sender hears that the other side cancelled. Meanwhile the
    // sender's cancel is refused: all its data went out and the host is importing it.
    void hostCancelsItsImport_data()
    {
        QTest::addColumn<QString>("importMode");
        QTest::newRow("merge") << "merge";
        QTest::newRow("overwrite") << "overwrite";
    }
    void hostCancelsItsImport()
    {
        QFETCH(QString, importMode);
        test::TempDatabase hostDatabase;
        PeerDatabase peer;
        addBills(DatabaseHelper::database(), QStringLiteral("日常"), 50);
        addBills(peer.db(), QStringLiteral("旅行"), 60000);
        const TableRows hostBefore = DatabaseHelper::database().exportTables(DataSnapshotService::tables());
        const TableRows peerBefore = peer.db().exportTables(DataSnapshotService::tables());

        auto host = openHost(QStringLiteral("upload"), importMode);
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
        MigrationScanPageModel scan;
        scan.readText(codeOverLoopback(host->qrData()));
        {
            // The host's import is held after its first batch while the host presses cancel.
            test::ImportGate gate;
            scan.start();
            QTRY_VERIFY_WITH_TIMEOUT(gate.isHolding() && host->importing() && host->importProgress() > 0, 60000);
            QVERIFY(host->importProgress() < 1);
            // The host hasn't answered: the sender could still stop waiting, but leaves it
            // to the host here.
            QVERIFY(scan.canCancel());
            QVERIFY(scan.busy());
            QVERIFY(host->canCancelImport());
            QCOMPARE(host->cancelImportText(), text(QStringLiteral("cancel")));
            host->cancelImport();
            // Until the rollback is over the host says it is cancelling.
            QVERIFY(host->importing());
            QVERIFY(!host->canCancelImport());
            QCOMPARE(host->cancelImportText(), text(QStringLiteral("migrationCancelling")));
            gate.release();
        }
        QTRY_COMPARE_WITH_TIMEOUT(scan.state(), MigrationScanPageModel::Error, 60000);
        QCOMPARE(scan.failure(), MigrationPeerFailure::cancelledByHost);
        QCOMPARE(scan.errorText(), text(QStringLiteral("migrationErrorCancelledByOther")));
        // Read as a cancel, not a failure. The host stays open: its code can be sent to again.
        QVERIFY(scan.cancelled());
        QVERIFY(!scan.codeSpent());

        QTRY_VERIFY(host->importCancelled());
        QVERIFY(!host->importing());
        QVERIFY(!host->finished());
        QVERIFY(!host->hasError());
        QVERIFY(!host->session().isClosed());
        QCOMPARE(DatabaseHelper::database().exportTables(DataSnapshotService::tables()), hostBefore);
        QCOMPARE(peer.db().exportTables(DataSnapshotService::tables()), peerBefore);

        // The host still takes the data when it is sent again.
        scan.start();
        QTRY_COMPARE_WITH_TIMEOUT(scan.state(), MigrationScanPageModel::Done, 60000);
        QTRY_VERIFY(host->finished());
        QVERIFY(!host->importCancelled());
    }

    // Leaving the receiving host while it imports rolls the import back.
    void leavingTheHostDuringItsImportChangesNothing()
    {
        test::TempDatabase hostDatabase;
        PeerDatabase peer;
        addBills(DatabaseHelper::database(), QStringLiteral("日常"), 50);
        addBills(peer.db(), QStringLiteral("旅行"), 60000);
        const TableRows hostBefore = DatabaseHelper::database().exportTables(DataSnapshotService::tables());
        auto host = openHost(QStringLiteral("upload"), QStringLiteral("overwrite"));
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
        MigrationScanPageModel scan;
        scan.readText(codeOverLoopback(host->qrData()));
        {
            // The screen is left while the import is held after its first batch.
            test::ImportGate gate;
            scan.start();
            QTRY_VERIFY_WITH_TIMEOUT(gate.isHolding() && host->importing(), 60000);
            host.reset();
            gate.release();
        }
        QTRY_COMPARE_WITH_TIMEOUT(scan.state(), MigrationScanPageModel::Error, 60000);
        // The worker has let go of the import.
        QTRY_COMPARE_WITH_TIMEOUT(readThreadPool().activeThreadCount(), 0, 60000);
        QCOMPARE(DatabaseHelper::database().exportTables(DataSnapshotService::tables()), hostBefore);
    }

    // A typed address is no code read from the other device: the headline says what was
    // entered. A cancelled exchange says so, and that nothing changed.
    void headlineSaysWhereTheTargetCameFrom()
    {
        MigrationScanPageModel scan;
        scan.readTypedAddress(QStringLiteral("192.168.1.5:40123"), sampleToken, QStringLiteral("download"));
        QCOMPARE(scan.targetTitle(), text(QStringLiteral("migrationScanTypedTitle")));
        QVERIFY(scan.targetTitle() != text(QStringLiteral("migrationScanFoundTitle")));
        scan.readText(sampleCode());
        QCOMPARE(scan.targetTitle(), text(QStringLiteral("migrationScanFoundTitle")));
        m_language->setLanguage(AppLanguage::english);
        scan.readTypedAddress(QStringLiteral("192.168.1.5:40123"), sampleToken, QStringLiteral("upload"));
        QCOMPARE(scan.targetTitle(), text(QStringLiteral("migrationScanTypedTitle")));
    }

    // A code that has served its one exchange, or whose ten minutes are over, gets the
    // catalogue's "expired or already used", not that the host can't be reached or that
    // the connection broke: also for a large snapshot the host refuses.
    void aSpentCodeSaysSo_data()
    {
        QTest::addColumn<QString>("hostMode");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<int>("peerBills");
        QTest::newRow("received-here-before") << "download" << false << 0;
        QTest::newRow("sent-here-before") << "upload" << false << 0;
        QTest::newRow("expired-large-send") << "upload" << true << 40000;
        QTest::newRow("expired-receive") << "download" << true << 0;
    }
    void aSpentCodeSaysSo()
    {
        QFETCH(QString, hostMode);
        QFETCH(bool, expired);
        QFETCH(int, peerBills);
        qint64 now = QDateTime::currentMSecsSinceEpoch();
        ScopedClock clock([&] { return now; });
        test::TempDatabase hostDatabase;
        PeerDatabase peer;
        AccountingService().createAccountBook(QStringLiteral("主机账本"));
        if (peerBills > 0)
            addBills(peer.db(), QStringLiteral("旅行"), peerBills);
        auto host = openHost(hostMode, QStringLiteral("merge"));
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
        if (expired) {
            now = host->session().payload().expiresAt + 1;
        } else {
            MigrationScanPageModel first;
            first.readText(codeOverLoopback(host->qrData()));
            first.start(QStringLiteral("merge"));
            QTRY_COMPARE_WITH_TIMEOUT(first.state(), MigrationScanPageModel::Done, 30000);
            QTRY_VERIFY(host->finished());
        }
        const TableRows hostBefore = DatabaseHelper::database().exportTables(DataSnapshotService::tables());
        const TableRows peerBefore = peer.db().exportTables(DataSnapshotService::tables());

        // The same code again, read anew.
        MigrationScanPageModel again;
        again.readText(codeOverLoopback(host->qrData()));
        again.start(QStringLiteral("merge"));
        QTRY_COMPARE_WITH_TIMEOUT(again.state(), MigrationScanPageModel::Error, 30000);
        QCOMPARE(int(again.failure().value_or(MigrationPeerFailure::cancelled)),
                 int(MigrationPeerFailure::sessionExpired));
        QCOMPARE(again.errorText(), text(QStringLiteral("migrationErrorExpired")));
        QVERIFY(again.codeSpent());
        QCOMPARE(DatabaseHelper::database().exportTables(DataSnapshotService::tables()), hostBefore);
        QCOMPARE(peer.db().exportTables(DataSnapshotService::tables()), peerBefore);
    }

    // Answers the exchange defines besides success, each with its own text.
    void hostAnswersGetTheirOwnTexts_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("key");
        const auto json = [](int status, const char *reason, const QByteArray &body) {
            return QByteArray("HTTP/1.1 ") + QByteArray::number(status) + ' ' + reason +
                   "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\n\r\n" + body;
        };
        QTest::newRow("expired") << json(410, "Gone", R"({"error": "Migration session expired."})")
                                 << int(MigrationPeerFailure::sessionExpired) << "migrationErrorExpired";
        QTest::newRow("busy") << json(409, "Conflict", R"({"error": "Another migration import is in progress."})")
                              << int(MigrationPeerFailure::busy) << "migrationErrorBusy";
        QTest::newRow("import-failed") << json(400, "Bad Request", R"({"error": "Unsupported snapshot type"})")
                                       << int(MigrationPeerFailure::importRejected) << "migrationErrorImportRejected";
        QTest::newRow("too-large") << json(413, "Payload Too Large", R"({"error": "too large"})")
                                   << int(MigrationPeerFailure::tooLarge) << "migrationErrorTooLarge";
        QTest::newRow("server-error") << json(500, "Internal Server Error", "oops")
                                      << int(MigrationPeerFailure::unexpectedAnswer) << "migrationErrorUnexpected";
        QTest::newRow("ok-without-ok") << json(200, "OK", R"({"ok": false})")
                                       << int(MigrationPeerFailure::unexpectedAnswer) << "migrationErrorUnexpected";
        QTest::newRow("cut-short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"ok\":")
                                   << int(MigrationPeerFailure::interrupted) << "migrationErrorInterrupted";
    }
    void hostAnswersGetTheirOwnTexts()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, failure);
        QFETCH(QString, key);
        PeerDatabase peer;
        // A host that answers every request with the one fixed answer.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, answer, received] {
                received->append(socket->readAll());
                if (!requestComplete(*received))
                    return;
                socket->write(answer);
                socket->disconnectFromHost();
            });
        });
        MigrationScanPageModel scan;
        scan.readTypedAddress(QStringLiteral("127.0.0.1:%1").arg(server.serverPort()), sampleToken,
                              QStringLiteral("upload"));
        scan.start();
        QTRY_COMPARE_WITH_TIMEOUT(scan.state(), MigrationScanPageModel::Error, 30000);
        QCOMPARE(int(*scan.failure()), failure);
        QCOMPARE(scan.errorText(), text(key));
    }

    // A receive that breaks off after the host began serving has used the code up (the
    // host closes after its one answer): the text says to ask for a new one, and no
    // retry of it is offered.
    void aReceiveBrokenOffAfterServingAsksForANewCode()
    {
        PeerDatabase peer;
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, received] {
                received->append(socket->readAll());
                if (!requestComplete(*received))
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"type\":");
                socket->disconnectFromHost();
            });
        });
        MigrationScanPageModel scan;
        scan.readTypedAddress(QStringLiteral("127.0.0.1:%1").arg(server.serverPort()), sampleToken,
                              QStringLiteral("download"));
        QVERIFY(!scan.codeSpent());
        scan.start(QStringLiteral("merge"));
        QTRY_COMPARE_WITH_TIMEOUT(scan.state(), MigrationScanPageModel::Error, 30000);
        QCOMPARE(scan.failure(), MigrationPeerFailure::interrupted);
        QVERIFY(scan.codeSpent());
        QCOMPARE(scan.errorText(), text(QStringLiteral("migrationErrorInterrupted")) + QLatin1Char('\n') +
                                       text(QStringLiteral("migrationCodeUsedAskAgain")));
    }

    // A download shows its share as it comes in.
    void receivingShowsItsShare()
    {
        PeerDatabase peer;
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write(QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                "Content-Length: 2000\r\n\r\n") +
                              QByteArray(800, ' '));
            });
        });
        MigrationScanPageModel scan;
        scan.readTypedAddress(QStringLiteral("127.0.0.1:%1").arg(server.serverPort()), sampleToken,
                              QStringLiteral("download"));
        scan.start(QStringLiteral("merge"));
        QTRY_COMPARE(scan.state(), MigrationScanPageModel::Transferring);
        QTRY_COMPARE(scan.progress(), 0.4);
        QCOMPARE(scan.statusText(), text(QStringLiteral("migrationScanReceiving")));
        scan.cancel();
        QTRY_COMPARE(scan.state(), MigrationScanPageModel::Idle);
    }

    void nobodyListeningIsUnreachable()
    {
        PeerDatabase peer;
        MigrationScanPageModel scan;
        scan.readTypedAddress(QStringLiteral("127.0.0.1:%1").arg(closedPort()), sampleToken,
                              QStringLiteral("download"));
        scan.start(QStringLiteral("merge"));
        QTRY_COMPARE_WITH_TIMEOUT(scan.state(), MigrationScanPageModel::Error, 30000);
        QCOMPARE(scan.failure(), MigrationPeerFailure::unreachable);
        QCOMPARE(scan.errorText(), text(QStringLiteral("migrationErrorUnreachable")));
    }

    // Once this device's data may have reached the host whole, the sender can't know
    // whether the host is importing it: its cancel is refused, saying why, and never
    // reports that nothing changed. Checked the moment the host (on its own thread, as
    // another device is) holds the body, whatever progress this side has heard of.
    // The host holds every byte of the send but hasn't answered: the send can still be
    // stopped, and the screen says the other device may still import what it has.
    void senderCanCancelUntilTheHostAnswers()
    {
        PeerDatabase peer;
        addBills(peer.db(), QStringLiteral("旅行"), 3000);
        HoldingHost host;
        MigrationScanPageModel scan;
        scan.readTypedAddress(QStringLiteral("127.0.0.1:%1").arg(host.port()), sampleToken, QStringLiteral("upload"));
        scan.start();
        QTRY_VERIFY_WITH_TIMEOUT(
            host.holdsTheBody() && scan.statusText() == text(QStringLiteral("migrationScanAwaitingOther")), 60000);
        QVERIFY(scan.busy());
        QVERIFY(scan.canCancel());
        QCOMPARE(scan.cancelText(), text(QStringLiteral("cancel")));
        scan.cancel();
        QTRY_COMPARE_WITH_TIMEOUT(scan.state(), MigrationScanPageModel::Idle, 30000);
        QVERIFY(scan.cancelled());
        QVERIFY(scan.errorText().isEmpty());
        QCOMPARE(scan.cancelledText(), text(QStringLiteral("migrationCancelledOtherMayImport")));
        QVERIFY(scan.hasTarget());
    }

    // A host that answers is waited for, however long the other device imports, until
    // it answers.
    void senderWaitsForTheHostsAnswer()
    {
        PeerDatabase peer;
        addBills(peer.db(), QStringLiteral("旅行"), 3000);
        HoldingHost host;
        MigrationScanPageModel scan;
        scan.readTypedAddress(QStringLiteral("127.0.0.1:%1").arg(host.port()), sampleToken, QStringLiteral("upload"));
        scan.start();
        QTRY_VERIFY_WITH_TIMEOUT(
            host.holdsTheBody() && scan.statusText() == text(QStringLiteral("migrationScanAwaitingOther")), 60000);
        host.answer();
        QTRY_COMPARE_WITH_TIMEOUT(scan.state(), MigrationScanPageModel::Done, 30000);
        QVERIFY(!scan.cancelled());
        QVERIFY(!scan.canCancel());
    }

    // A host that holds the whole send and never answers: the wait for its answer ends
    // by its own deadline, timed from the moment the body was handed to the network, with
    // the overall transfer deadline far off.
    void senderAnswerWaitHasItsOwnDeadline()
    {
        PeerDatabase peer(300);
        addBills(peer.db(), QStringLiteral("旅行"), 120);
        HoldingHost host;
        MigrationScanPageModel scan;
        scan.readTypedAddress(QStringLiteral("127.0.0.1:%1").arg(host.port()), sampleToken, QStringLiteral("upload"));
        scan.start();
        QTRY_COMPARE_WITH_TIMEOUT(scan.state(), MigrationScanPageModel::Error, 60000);
        QCOMPARE(scan.failure(), MigrationPeerFailure::timedOut);
        QCOMPARE(scan.errorText(), text(QStringLiteral("migrationErrorTimedOut")));
        QVERIFY(!scan.cancelled());
    }

    // While much of the data has yet to go out (the host has stopped reading it), a
    // cancel still stops the send, and the host can't have it whole.
    void senderCancelStopsASendTheHostCantHoldYet()
    {
        PeerDatabase peer;
        addBills(peer.db(), QStringLiteral("旅行"), 60000);
        HoldingHost host(false);
        MigrationScanPageModel scan;
        scan.readTypedAddress(QStringLiteral("127.0.0.1:%1").arg(host.port()), sampleToken, QStringLiteral("upload"));
        scan.start();
        QTRY_VERIFY_WITH_TIMEOUT(host.hasTheHead() &&
                                     scan.statusText() == text(QStringLiteral("migrationScanSending")) &&
                                     scan.progress() > 0,
                                 60000);
        QVERIFY(scan.canCancel());
        QCOMPARE(scan.cancelText(), text(QStringLiteral("cancel")));
        scan.cancel();
        QTRY_COMPARE_WITH_TIMEOUT(scan.state(), MigrationScanPageModel::Idle, 30000);
        QVERIFY(scan.cancelled());
        QVERIFY(!host.holdsTheBody());
    }

    // A host that takes the connection and never answers: the user stops it, or leaves
    // the screen, and nothing is left running.
    void stoppingAStalledTransfer()
    {
        PeerDatabase peer;
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QList<QTcpSocket *> sockets;
        bool requestSeen = false;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            sockets.append(socket);
            connect(socket, &QTcpSocket::readyRead, socket, [&requestSeen, socket] {
                socket->readAll();
                requestSeen = true;
            });
        });
        const QString address = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
        {
            MigrationScanPageModel scan;
            scan.readTypedAddress(address, sampleToken, QStringLiteral("download"));
            scan.start(QStringLiteral("merge"));
            QTRY_VERIFY(requestSeen);
            QVERIFY(scan.busy());
            scan.cancel();
            QTRY_COMPARE(scan.state(), MigrationScanPageModel::Idle);
            QVERIFY(scan.hasTarget());
            QVERIFY(scan.errorText().isEmpty());

            requestSeen = false;
            scan.start(QStringLiteral("merge"));
            QTRY_VERIFY(requestSeen);
        } // the screen is left while the transfer waits
        QTRY_VERIFY(std::all_of(sockets.cbegin(), sockets.cend(),
                                [](QTcpSocket *socket) { return socket->state() != QAbstractSocket::ConnectedState; }));
    }

    // The host shows the outcome of the latest upload only: a cancelled import's notice
    // goes when the next upload fails before it writes anything, and the failure's
    // notice goes when the next import is cancelled.
    void hostShowsOnlyTheLatestImportOutcome()
    {
        test::TempDatabase database;
        auto host = openHost(QStringLiteral("upload"), QStringLiteral("merge"));
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
        host->handleUploadProgress(10, 100);
        host->handleImportEvent(UploadImportEvent::cancelled);
        QVERIFY(host->importCancelled());
        QVERIFY(!host->hasError());

        host->handleUploadError(QStringLiteral("Unsupported snapshot type"));
        QVERIFY(host->hasError());
        QVERIFY(!host->importCancelled());

        host->handleUploadProgress(10, 100);
        host->handleImportEvent(UploadImportEvent::cancelled);
        QVERIFY(host->importCancelled());
        QVERIFY(!host->hasError());
        QVERIFY(host->errorMessage().isEmpty());
    }

    // A failed upload's error goes once the next upload's import begins: a retry that is
    // being imported doesn't show the earlier failure beside its progress.
    void hostClearsAnEarlierErrorWhenTheNextImportBegins()
    {
        test::TempDatabase hostDatabase;
        PeerDatabase peer;
        addBills(peer.db(), QStringLiteral("旅行"), 60000);
        auto host = openHost(QStringLiteral("upload"), QStringLiteral("merge"));
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);

        // Something that is no snapshot first.
        const QJsonObject payload = QJsonDocument::fromJson(host->qrData().toUtf8()).object();
        QUrl url(payload.value(QStringLiteral("url")).toString());
        url.setHost(QStringLiteral("127.0.0.1"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("token"), payload.value(QStringLiteral("token")).toString());
        url.setQuery(query);
        QNetworkAccessManager network;
        network.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        std::unique_ptr<QNetworkReply> broken(network.post(request, QByteArrayLiteral("{\"type\":\"other\"}")));
        QTRY_VERIFY_WITH_TIMEOUT(broken->isFinished(), 30000);
        QTRY_VERIFY(host->hasError());
        QVERIFY(!host->errorMessage().isEmpty());

        // Then the real data: from the moment its import shows, the error is gone.
        std::optional<bool> errorWhenImportShowed;
        connect(host.get(), &MigrationHostPageModel::importProgressChanged, this, [&] {
            if (host->importing() && !errorWhenImportShowed)
                errorWhenImportShowed = host->hasError();
        });
        MigrationScanPageModel scan;
        scan.readText(codeOverLoopback(host->qrData()));
        {
            test::ImportGate gate;
            scan.start();
            QTRY_VERIFY_WITH_TIMEOUT(gate.isHolding() && host->importing(), 60000);
            QVERIFY(errorWhenImportShowed.has_value());
            QVERIFY(!*errorWhenImportShowed);
            QVERIFY(!host->hasError());
            QVERIFY(host->errorMessage().isEmpty());
            gate.release();
        }
        QTRY_COMPARE_WITH_TIMEOUT(scan.state(), MigrationScanPageModel::Done, 60000);
        QTRY_VERIFY(host->finished());
        QVERIFY(!host->hasError());
    }

    // The host's own texts: a failed upload and a failed start read as the catalogue's
    // sentences, not as the importer's or the system's English.
    void hostTextsAreTheCatalogues()
    {
        test::TempDatabase database;
        auto host = openHost(QStringLiteral("upload"), QStringLiteral("merge"));
        QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
        host->handleUploadError(QStringLiteral("Unsupported snapshot type"));
        QCOMPARE(host->errorMessage(), text(QStringLiteral("migrationHostImportFailed")));
        QVERIFY(!host->errorMessage().contains(QStringLiteral("Unsupported")));

        MigrationHostPageModel::setStarter(
            [](MigrationHostPageModel *) -> DeviceMigrationHostSession { throw std::runtime_error("bind refused"); });
        auto failed = openHost(QStringLiteral("download"), QStringLiteral("overwrite"));
        QTRY_COMPARE(failed->state(), MigrationHostPageModel::Failed);
        MigrationHostPageModel::setStarter({});
        QCOMPARE(failed->failureMessage(), text(QStringLiteral("migrationHostStartFailed")));
    }
};

QTEST_MAIN(TestMigrationScan)
#include "tst_migration_scan.moc"
