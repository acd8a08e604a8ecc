#include "ai/model/model_connection.h"
#include "support/fake_model_server.h"
#include "support/loopback_proxy.h"

#include <QCoroTask>
#include <QFile>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>

using namespace tarnu;
using namespace tarnu::test;

namespace {

const QString kKey = QStringLiteral("sk-live-7c1f9a3e5b2d");
// A host that resolves nowhere: the model server behind it is reached through a proxy
// or not at all.
const QString kModelHost = QStringLiteral("api.example.test");
const QString kAnswer = QStringLiteral("{\"ok\":true}");
// Every variable the system configuration reads a proxy from; none is left to the
// environment the test happens to run in.
const QList<QByteArray> kProxyVariables{"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy",
                                        "HTTP_PROXY", "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY", "NO_PROXY"};

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(MODEL_PROXY_CERTS_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A model endpoint over TLS on 127.0.0.1 with a certificate for `certificateHost`,
// signed by the test CA. It answers every whole request with one JSON answer.
class TlsModelServer
{
public:
    explicit TlsModelServer(const QString &certificateHost)
    {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificate(QSslCertificate(fixture(certificateHost + QStringLiteral(".pem"))));
        ssl.setPrivateKey(QSslKey(fixture(QStringLiteral("server.key")), QSsl::Ec));
        m_server.setSslConfiguration(ssl);
        QObject::connect(&m_server, &QSslServer::startedEncryptionHandshake, &m_server, [this] { ++m_handshakes; });
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
            while (auto *socket = qobject_cast<QSslSocket *>(m_server.nextPendingConnection())) {
                auto request = std::make_shared<QByteArray>();
                QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
                    request->append(socket->readAll());
                    const qsizetype headEnd = request->indexOf("\r\n\r\n");
                    const qsizetype at = request->toLower().indexOf("content-length:");
                    if (headEnd < 0 || at < 0)
                        return;
                    const qsizetype length =
                        request->mid(at + 15, request->indexOf('\r', at) - at - 15).trimmed().toLongLong();
                    if (request->size() < headEnd + 4 + length)
                        return;
                    m_heads.append(request->left(headEnd));
                    const QByteArray body = FakeModelServer::json(kAnswer).pieces.first().bytes;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server.serverPort(); }
    // The address a user would set: the made-up host, this server's port.
    QUrl baseUrl() const { return QUrl(QStringLiteral("https://%1:%2/v1").arg(kModelHost).arg(port())); }
    int handshakes() const { return m_handshakes; }
    // The head of every request that arrived whole.
    const QList<QByteArray> &requestHeads() const { return m_heads; }

private:
    QSslServer m_server;
    int m_handshakes = 0;
    QList<QByteArray> m_heads;
};

std::shared_ptr<ModelConnection> connectTo(const QUrl &baseUrl)
{
    ModelConfig config;
    config.id = QStringLiteral("custom_remote");
    config.displayName = QStringLiteral("Remote");
    config.provider = QStringLiteral("custom");
    config.baseUrl = baseUrl.toString() + QStringLiteral("/");
    config.modelId = QStringLiteral("remote-model");
    config.apiKey = kKey;
    // A call that hangs ends as a time-out, which no row expects.
    return std::make_shared<ModelConnection>(config, ModelConnectionOptions{.idleTimeoutMs = 20000});
}

// How far a call got.
enum class Reach {
    Nothing, // the proxy saw no request for the model's host
    Proxy,   // the proxy was asked for the model's host and opened no tunnel
    Tunnel,  // the proxy tunnelled to the server, which got no request
    Server,  // the server got the request
};

QList<LlmMessage> question()
{
    return {LlmMessage::user(QStringLiteral("记账"))};
}

// QCoro::waitFor never returns from a task that throws: catch inside a coroutine.
QCoro::Task<QString> errorOf(QCoro::Task<QString> task, QString *answer)
{
    QString error;
    try {
        *answer = co_await std::move(task);
    } catch (const ModelCallError &failure) {
        error = QString::fromUtf8(failure.what());
    }
    co_return error;
}

// The error of a JSON call to `baseUrl` ("" when it answered), its answer to `answer`.
QString callJson(const QUrl &baseUrl, QString *answer)
{
    return QCoro::waitFor(errorOf(connectTo(baseUrl)->generateJson(question()), answer));
}

// Proxies named to the application (setApplicationProxyFactory): it records every
// query and offers `proxies` for each.
class RecordingFactory : public QNetworkProxyFactory
{
public:
    RecordingFactory(QList<QNetworkProxy> proxies, QList<QNetworkProxyQuery> *queries)
        : m_proxies(std::move(proxies))
        , m_queries(queries)
    {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        m_queries->append(query);
        return m_proxies;
    }

private:
    QList<QNetworkProxy> m_proxies;
    QList<QNetworkProxyQuery> *m_queries;
};

} // namespace

class TestModelProxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // libproxy prefers a desktop's own settings to the environment when it finds
        // that desktop at its first lookup; the rows speak for the environment alone.
        for (const char *variable :
             {"GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION", "XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION"})
            qunsetenv(variable);
        m_sslBefore = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = m_sslBefore;
        const QSslCertificate ca(fixture(QStringLiteral("ca.pem")));
        QVERIFY(!ca.isNull());
        trusting.addCaCertificate(ca);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    void cleanupTestCase() { QSslConfiguration::setDefaultConfiguration(m_sslBefore); }

    // Qt reads the proxy variables at every lookup: each row sets its own.
    void init() { clearProxies(); }
    void cleanup() { clearProxies(); }

    // An https model server is reached through the proxy Qt's lookup gives for its URL
    // (from the environment here), as QNetworkAccessManager reaches it; no_proxy keeps
    // a host away from the proxy. The certificate is checked against the model host,
    // not the proxy.
    void httpsGoesThroughTheProxyOfItsUrl_data()
    {
        QTest::addColumn<LoopbackProxy::Kind>("kind");
        // Proxy variables; "{proxy}" stands for the proxy's URL.
        QTest::addColumn<QStringList>("environment");
        // "user:password" put into the proxy's URL.
        QTest::addColumn<QByteArray>("userInfo");
        // Credentials the proxy asks for ("" when none).
        QTest::addColumn<QByteArray>("required");
        QTest::addColumn<QString>("certificateHost");
        // "" when the call answers; "{port}" stands for the proxy's port.
        QTest::addColumn<QString>("error");
        QTest::addColumn<Reach>("reach");

        const auto http = LoopbackProxy::Kind::HttpConnect;
        const auto socks = LoopbackProxy::Kind::Socks5;
        const QStringList https{QStringLiteral("https_proxy={proxy}")};
        const QByteArray none;
        const QByteArray credentials("me:p@ss");
        const QString answers;
        const QString notFound = QStringLiteral("网络请求失败：Host not found");
        const QString asked = QStringLiteral("网络请求失败：代理服务器 127.0.0.1:{port} 要求身份验证");
        const QString refused = QStringLiteral("网络请求失败：代理服务器 127.0.0.1:{port} 不接受所给的用户名和密码");
        QTest::newRow("https_proxy") << http << https << none << none << kModelHost << answers << Reach::Server;
        QTest::newRow("HTTPS_PROXY") << http << QStringList{QStringLiteral("HTTPS_PROXY={proxy}")} << none << none
                                     << kModelHost << answers << Reach::Server;
        QTest::newRow("http_proxy-serves-https-too") << http << QStringList{QStringLiteral("http_proxy={proxy}")}
                                                     << none << none << kModelHost << answers << Reach::Server;
        QTest::newRow("socks5") << socks << https << none << none << kModelHost << answers << Reach::Server;
        QTest::newRow("credentials-in-the-url")
            << http << https << QByteArray("me:p%40ss") << credentials << kModelHost << answers << Reach::Server;
        QTest::newRow("socks5-credentials-in-the-url")
            << socks << https << QByteArray("me:p%40ss") << credentials << kModelHost << answers << Reach::Server;
        QTest::newRow("407-without-credentials")
            << http << https << none << credentials << kModelHost << asked << Reach::Proxy;
        QTest::newRow("407-wrong-credentials")
            << http << https << QByteArray("me:wrong") << credentials << kModelHost << refused << Reach::Proxy;
        QTest::newRow("socks5-wrong-credentials")
            << socks << https << QByteArray("me:wrong") << credentials << kModelHost << refused << Reach::Nothing;
        QTest::newRow("certificate-of-another-host")
            << http << https << none << none << QStringLiteral("other.example.test")
            << QStringLiteral("网络请求失败：The host name did not match any of the valid hosts for this certificate")
            << Reach::Tunnel;
        QTest::newRow("no_proxy-names-the-host")
            << http << QStringList{QStringLiteral("https_proxy={proxy}"), QStringLiteral("no_proxy=api.example.test")}
            << none << none << kModelHost << notFound << Reach::Nothing;
        QTest::newRow("no_proxy-names-its-domain")
            << http
            << QStringList{QStringLiteral("https_proxy={proxy}"), QStringLiteral("no_proxy=localhost,.example.test")}
            << none << none << kModelHost << notFound << Reach::Nothing;
    }
    void httpsGoesThroughTheProxyOfItsUrl()
    {
        QFETCH(LoopbackProxy::Kind, kind);
        QFETCH(QStringList, environment);
        QFETCH(QByteArray, userInfo);
        QFETCH(QByteArray, required);
        QFETCH(QString, certificateHost);
        QFETCH(QString, error);
        QFETCH(Reach, reach);

        TlsModelServer server(certificateHost);
        LoopbackProxy proxy(kind);
        if (!required.isEmpty())
            proxy.requireCredentials(required.left(required.indexOf(':')), required.mid(required.indexOf(':') + 1));
        for (const QString &variable : std::as_const(environment)) {
            const qsizetype equals = variable.indexOf(QLatin1Char('='));
            qputenv(variable.left(equals).toLatin1(),
                    variable.mid(equals + 1).toLatin1().replace("{proxy}", proxy.url(userInfo)));
        }

        QString answer;
        const QString expected = QString(error).replace(QLatin1String("{port}"), QString::number(proxy.port()));
        QCOMPARE(callJson(server.baseUrl(), &answer), expected);
        if (error.isEmpty())
            QCOMPARE(answer, kAnswer);

        // The proxy is asked for the model's host by name, never for an address.
        const QString target = kModelHost + QLatin1Char(':') + QString::number(server.port());
        for (const QString &asked : proxy.targets())
            QCOMPARE(asked, target);
        QCOMPARE(proxy.targets().isEmpty(), reach < Reach::Proxy);
        QCOMPARE(proxy.tunnelsOpened(), reach >= Reach::Tunnel ? 1 : 0);
        if (environment.join(QLatin1Char(' ')).contains(QLatin1String("no_proxy")))
            QCOMPARE(proxy.clients(), 0);
        if (kind == LoopbackProxy::Kind::HttpConnect && reach >= Reach::Proxy) {
            QVERIFY(proxy.requestHeads().constLast().startsWith("CONNECT " + target.toLatin1() + " HTTP/1."));
            // The credentials of the proxy's URL answer its 407.
            if (!required.isEmpty() && reach >= Reach::Tunnel)
                QVERIFY((proxy.requestHeads().constLast() + "\r\n")
                            .contains("\r\nProxy-Authorization: Basic " + required.toBase64() + "\r\n"));
        }
        QCOMPARE(server.requestHeads().size(), reach == Reach::Server ? 1 : 0);
        if (reach == Reach::Server)
            QVERIFY((server.requestHeads().first() + "\r\n").contains("\r\nHost: " + target.toLatin1() + "\r\n"));
    }

    // A proxy factory the application sets is asked about the request's URL, as
    // QNetworkAccessManager asks it, and its first proxy that can tunnel is taken.
    void applicationProxyFactoryIsAskedForTheUrl_data()
    {
        QTest::addColumn<QList<QNetworkProxy::ProxyType>>("offered");
        QTest::addColumn<QString>("error");
        using P = QNetworkProxy;
        QTest::newRow("http-proxy") << QList<P::ProxyType>{P::HttpProxy, P::NoProxy} << QString();
        QTest::newRow("caching-proxy-skipped") << QList<P::ProxyType>{P::HttpCachingProxy, P::HttpProxy} << QString();
        QTest::newRow("caching-proxy-only") << QList<P::ProxyType>{P::HttpCachingProxy}
                                            << QStringLiteral("网络请求失败：没有可用于 HTTPS 的代理服务器");
    }
    void applicationProxyFactoryIsAskedForTheUrl()
    {
        QFETCH(QList<QNetworkProxy::ProxyType>, offered);
        QFETCH(QString, error);
        TlsModelServer server(kModelHost);
        LoopbackProxy proxy(LoopbackProxy::Kind::HttpConnect);
        QList<QNetworkProxy> proxies;
        for (const QNetworkProxy::ProxyType type : std::as_const(offered))
            proxies.append(type == QNetworkProxy::NoProxy
                               ? QNetworkProxy(type)
                               : QNetworkProxy(type, QStringLiteral("127.0.0.1"), proxy.port()));
        QList<QNetworkProxyQuery> queries;
        QNetworkProxyFactory::setApplicationProxyFactory(new RecordingFactory(proxies, &queries));

        QString answer;
        QCOMPARE(callJson(server.baseUrl(), &answer), error);
        QVERIFY(!queries.isEmpty());
        QCOMPARE(queries.first().queryType(), QNetworkProxyQuery::UrlRequest);
        QCOMPARE(queries.first().url(), QUrl(server.baseUrl().toString() + QStringLiteral("/chat/completions")));
        QCOMPARE(proxy.tunnelsOpened(), error.isEmpty() ? 1 : 0);
        QCOMPARE(server.requestHeads().size(), error.isEmpty() ? 1 : 0);
        if (error.isEmpty())
            QCOMPARE(answer, kAnswer);
    }

    // Plain http is for loopback hosts alone: it never goes through a proxy, whatever
    // the environment or the application names.
    void plainHttpLoopbackStaysDirect_data()
    {
        QTest::addColumn<bool>("fromFactory");
        QTest::newRow("environment") << false;
        QTest::newRow("application-factory") << true;
    }
    void plainHttpLoopbackStaysDirect()
    {
        QFETCH(bool, fromFactory);
        FakeModelServer server;
        server.enqueue(FakeModelServer::json(kAnswer));
        LoopbackProxy proxy(LoopbackProxy::Kind::HttpConnect);
        QList<QNetworkProxyQuery> queries;
        if (fromFactory) {
            const QNetworkProxy named(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port());
            QNetworkProxyFactory::setApplicationProxyFactory(new RecordingFactory({named}, &queries));
        } else {
            for (const char *variable : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY"})
                qputenv(variable, proxy.url());
        }
        QString answer;
        QCOMPARE(callJson(server.baseUrl(), &answer), QString());
        QCOMPARE(answer, kAnswer);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(proxy.clients(), 0);
    }

private:
    static void clearProxies()
    {
        for (const QByteArray &variable : kProxyVariables)
            qunsetenv(variable);
        // Also drops an application proxy or factory a row set.
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    }

    QSslConfiguration m_sslBefore;
};

QTEST_GUILESS_MAIN(TestModelProxy)
#include "tst_model_proxy.moc"
