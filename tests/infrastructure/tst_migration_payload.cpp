/*
 * Tests the self-contained parts of device migration: token generation, the private IPv4 check,
 * the ranking of interface addresses into a primary address and fallback candidates, the payload's
 * JSON key order, and the expiry comparison against a clock fixed with ScopedClock. Only
 * platformListingLeavesOutLoopbackAndLinkLocal reads the real machine's interfaces; the other
 * tests pass in values they build themselves.
 */
#include "core/clock.h"
#include "infrastructure/migration/device_migration_service.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace tarnu;

namespace {

// Builds one interface entry from address strings, so each data row reads like a line of an
// interface listing.
NetworkInterfaceAddresses iface(const QString &name, const QStringList &addresses)
{
    NetworkInterfaceAddresses entry{name, {}};
    for (const auto &address : addresses)
        entry.addresses.append(QHostAddress(address));
    return entry;
}

} // namespace

// Registered so the list can be a QTest data column in addressChoice_data.
Q_DECLARE_METATYPE(QList<NetworkInterfaceAddresses>)

class TestMigrationPayload : public QObject
{
    Q_OBJECT

private slots:
    // 24 bytes is a multiple of three, so URL-safe base64 gives exactly 32 characters with no '='
    // padding, and '-' and '_' replace '+' and '/'. All 200 tokens must differ, which a constant
    // or badly seeded source would fail.
    void tokenIs32UrlSafeCharactersFrom24RandomBytes()
    {
        QSet<QString> seen;
        const QRegularExpression urlSafe(QStringLiteral("^[A-Za-z0-9_-]{32}$"));
        for (int i = 0; i < 200; ++i) {
            const QString token = DeviceMigrationService::newToken();
            QVERIFY2(urlSafe.match(token).hasMatch(), qPrintable(token));
            QVERIFY(!token.contains(QLatin1Char('=')) && !token.contains(QLatin1Char('+')) &&
                    !token.contains(QLatin1Char('/')));
            // Decoding the token back must give exactly 24 bytes.
            QCOMPARE(QByteArray::fromBase64(token.toLatin1(), QByteArray::Base64UrlEncoding).size(), 24);
            seen.insert(token);
        }
        QCOMPARE(seen.size(), 200);
    }

    // Private means 10.x, 172.16 to 172.31, or 192.168. The 172.15 and 172.32 rows fix both edges
    // of the middle range. Exactly four parts are needed and the first two must be numbers, but
    // parts three and four are never parsed, so 192.168.x.y still counts.
    void privateAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("isPrivate");
        QTest::newRow("10/8") << "10.1.2.3" << true;
        QTest::newRow("172.16 lower edge") << "172.16.0.1" << true;
        QTest::newRow("172.31 upper edge") << "172.31.255.1" << true;
        QTest::newRow("172.15 below") << "172.15.0.1" << false;
        QTest::newRow("172.32 above") << "172.32.0.1" << false;
        QTest::newRow("192.168") << "192.168.0.9" << true;
        QTest::newRow("192.169") << "192.169.0.9" << false;
        QTest::newRow("public") << "8.8.8.8" << false;
        QTest::newRow("three parts") << "10.1.2" << false;
        QTest::newRow("five parts") << "10.1.2.3.4" << false;
        QTest::newRow("not numbers") << "ten.1.2.3" << false;
        QTest::newRow("second not a number") << "172.x.0.1" << false;
        QTest::newRow("later parts not examined") << "192.168.x.y" << true;
        QTest::newRow("empty") << "" << false;
    }

    void privateAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, isPrivate);
        QCOMPARE(DeviceMigrationService::isPrivateIPv4(address), isPrivate);
    }

    void addressChoice_data()
    {
        QTest::addColumn<QList<NetworkInterfaceAddresses>>("interfaces");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QStringList>("candidates");

        QTest::newRow("nothing") << QList<NetworkInterfaceAddresses>{} << "127.0.0.1" << QStringList{};
        QTest::newRow("only virtual interfaces")
            << QList<NetworkInterfaceAddresses>{iface("VMware Network Adapter VMnet8", {"192.168.56.1"}),
                                                iface("docker0", {"172.17.0.1"}),
                                                iface("vEthernet (WSL)", {"172.20.0.1"}),
                                                iface("VirtualBox Host-Only", {"192.168.99.1"}),
                                                iface("vboxnet0", {"192.168.98.1"}),
                                                iface("Hyper-V Virtual Ethernet", {"10.0.75.1"}),
                                                iface("Bluetooth Network Connection", {"10.9.9.9"}),
                                                iface("TAP-Windows Adapter", {"10.8.0.2"}),
                                                iface("Teredo Tunneling Pseudo-Interface", {"10.7.0.1"}),
                                                iface("isatap.lan", {"10.6.0.1"}),
                                                iface("6TO4 Adapter", {"10.5.0.1"})}
            << "127.0.0.1" << QStringList{};
        QTest::newRow("no IPv4 address") << QList<NetworkInterfaceAddresses>{iface("eth0", {"fe80::1", "2001:db8::5"})}
                                         << "127.0.0.1" << QStringList{};
        QTest::newRow("loopback and link-local never offered")
            << QList<NetworkInterfaceAddresses>{iface("eth0", {"127.0.0.1", "169.254.1.1"})} << "127.0.0.1"
            << QStringList{};
        // A wireless interface name outranks a wired one, whatever the listing order.
        QTest::newRow("wireless before a wired interface listed first")
            << QList<NetworkInterfaceAddresses>{iface("eth0", {"192.168.1.20"}), iface("wlan0", {"192.168.1.30"})}
            << "192.168.1.30" << QStringList{"192.168.1.20"};
        // Wi-Fi is recognised by name without regard to case.
        QTest::newRow("Wi-Fi by name, any case")
            << QList<NetworkInterfaceAddresses>{iface("Ethernet", {"10.0.0.5"}), iface("WiFi", {"10.0.0.6"})}
            << "10.0.0.6" << QStringList{"10.0.0.5"};
        QTest::newRow("private before public")
            << QList<NetworkInterfaceAddresses>{iface("eth0", {"203.0.113.7", "172.16.5.5"}),
                                                iface("eth1", {"172.32.0.1"})}
            << "172.16.5.5" << QStringList{"203.0.113.7", "172.32.0.1"};
        // Among equally ranked interfaces the later one wins: wlan1's address is primary, and
        // wlan0's, listed first, becomes a plain candidate.
        QTest::newRow("later preferred before earlier preferred")
            << QList<NetworkInterfaceAddresses>{iface("wlan0", {"192.168.0.2"}), iface("eth0", {"192.168.0.3"}),
                                                iface("wlan1", {"192.168.0.4"})}
            << "192.168.0.4" << QStringList{"192.168.0.2", "192.168.0.3"};
        QTest::newRow("public wireless ahead of public wired")
            << QList<NetworkInterfaceAddresses>{iface("eth0", {"198.51.100.1"}), iface("wlan0", {"198.51.100.2"})}
            << "198.51.100.2" << QStringList{"198.51.100.1"};
        QTest::newRow("IPv6 left out beside IPv4")
            << QList<NetworkInterfaceAddresses>{iface("eth0", {"2001:db8::1", "10.1.1.1", "::ffff:10.2.2.2"})}
            << "10.1.1.1" << QStringList{};
    }

    void addressChoice()
    {
        QFETCH(QList<NetworkInterfaceAddresses>, interfaces);
        QFETCH(QString, primary);
        QFETCH(QStringList, candidates);
        const MigrationAddresses chosen = DeviceMigrationService::chooseAddresses(interfaces);
        QCOMPARE(chosen.primary, primary);
        QCOMPARE(chosen.candidates, candidates);
    }

    // Runs on the real machine's interfaces, so it only checks what listInterfaces filters out; a
    // machine with no interfaces passes with nothing checked.
    void platformListingLeavesOutLoopbackAndLinkLocal()
    {
        for (const auto &entry : DeviceMigrationService::listInterfaces()) {
            for (const auto &address : entry.addresses)
                QVERIFY(!address.isLoopback() && !address.isLinkLocal());
        }
    }

    void payloadJsonInOrder()
    {
        DeviceMigrationPayload payload{.mode = DeviceMigrationMode::upload,
                                       .url = QStringLiteral("http://192.168.1.30:41234/Tarnu-migration"),
                                       .token = QStringLiteral("abcdefghijklmnopqrstuvwxyz012345"),
                                       .deviceName = QStringLiteral("书房电脑"),
                                       .expiresAt = 1712345678901,
                                       .candidates = {QStringLiteral("http://192.168.1.20:41234/Tarnu-migration")}};
        QCOMPARE(payload.toQrData(),
                 QString::fromUtf8(
                     "{\"type\":\"Tarnu_device_migration\",\"version\":1,\"mode\":\"upload\",\"url\":\"http://"
                     "192.168.1.30:41234/"
                     "Tarnu-migration\",\"token\":\"abcdefghijklmnopqrstuvwxyz012345\",\"deviceName\":\"书房电脑\","
                     "\"expiresAt\":1712345678901,\"candidates\":[\"http://192.168.1.20:41234/Tarnu-migration\"]}"));

        payload.mode = DeviceMigrationMode::download;
        // Clearing candidates drops the key altogether rather than writing an empty list.
        payload.candidates.clear();
        QCOMPARE(payload.toJson().keys(),
                 (QStringList{"type", "version", "mode", "url", "token", "deviceName", "expiresAt"}));
        QVERIFY(payload.toQrData().contains(QLatin1String("\"mode\":\"download\"")));
        QVERIFY(!payload.toQrData().contains(QLatin1String("candidates")));
    }

    // isExpired is a strict comparison: at exactly expiresAt the payload is still valid, and one
    // millisecond later it is not. ScopedClock fixes the time only inside its block.
    void expiryIsStrictlyAfter()
    {
        const DeviceMigrationPayload payload{.expiresAt = 1000000};
        {
            ScopedClock clock(qint64(1000000));
            QVERIFY(!payload.isExpired());
        }
        {
            ScopedClock clock(qint64(1000001));
            QVERIFY(payload.isExpired());
        }
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestMigrationPayload)
#include "tst_migration_payload.moc"
