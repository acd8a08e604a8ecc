#include "ai/model/api_key_protector.h"

#include "database/database_helper.h"

#include <QCoroSignal>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <qt6keychain/keychain.h>
#include <sodium.h>

namespace tarnu {

namespace {

std::unique_ptr<ApiKeyProtector> &processProtector()
{
    static std::unique_ptr<ApiKeyProtector> protector;
    return protector;
}

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

KeychainInstallKeyStore::KeychainInstallKeyStore(QString service, QString account)
    : m_service(std::move(service))
    , m_account(std::move(account))
{}

QCoro::Task<InstallKeyStore::ReadResult> KeychainInstallKeyStore::read()
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(m_account);
    QPointer<QKeychain::ReadPasswordJob> guard(job);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    ReadResult result;
    if (!guard)
        co_return result;
    if (job->error() == QKeychain::NoError) {
        result.status = ReadStatus::Found;
        result.key = job->binaryData();
    } else if (job->error() == QKeychain::EntryNotFound) {
        result.status = ReadStatus::Missing;
    } else {
        qDebug().noquote() << "[AISetup] 系统密钥环不可用:" << job->errorString();
    }
    job->deleteLater();
    co_return result;
}

QCoro::Task<bool> KeychainInstallKeyStore::write(QByteArray key)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(m_account);
    job->setBinaryData(key);
    QPointer<QKeychain::WritePasswordJob> guard(job);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (!guard)
        co_return false;
    const bool ok = job->error() == QKeychain::NoError;
    if (!ok)
        qDebug().noquote() << "[AISetup] 系统密钥环写入失败:" << job->errorString();
    job->deleteLater();
    co_return ok;
}

QCoro::Task<bool> KeychainInstallKeyStore::remove()
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(m_account);
    QPointer<QKeychain::DeletePasswordJob> guard(job);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (!guard)
        co_return false;
    const bool ok = job->error() == QKeychain::NoError;
    job->deleteLater();
    co_return ok;
}

FileInstallKeyStore::FileInstallKeyStore(QString path)
    : m_path(std::move(path))
{}

QCoro::Task<InstallKeyStore::ReadResult> FileInstallKeyStore::read()
{
    ReadResult result;
    QFile file(m_path);
    if (!file.exists()) {
        result.status = ReadStatus::Missing;
        co_return result;
    }
    if (!file.open(QIODevice::ReadOnly))
        co_return result;
    result.key = file.readAll();
    result.status = ReadStatus::Found;
    co_return result;
}

QCoro::Task<bool> FileInstallKeyStore::write(QByteArray key)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QFile file(m_path);
    // Owner-only before any byte of the key is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        co_return false;
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.close();
        file.remove();
        co_return false;
    }
    const bool ok = file.write(key) == key.size() && file.flush();
    file.close();
    if (!ok)
        file.remove();
    co_return ok;
}

QCoro::Task<InstallKeyStore::ReadResult> MemoryInstallKeyStore::read()
{
    ReadResult result;
    if (failing)
        co_return result;
    result.status = key.isEmpty() ? ReadStatus::Missing : ReadStatus::Found;
    result.key = key;
    co_return result;
}

QCoro::Task<bool> MemoryInstallKeyStore::write(QByteArray newKey)
{
    if (failing)
        co_return false;
    key = newKey;
    co_return true;
}

ApiKeyProtector::ApiKeyProtector()
    : ApiKeyProtector(std::make_shared<KeychainInstallKeyStore>(),
                      std::make_shared<FileInstallKeyStore>(DatabaseHelper::databasesDirectory() +
                                                            QStringLiteral("/ai_install.key")))
{}

ApiKeyProtector::ApiKeyProtector(std::shared_ptr<InstallKeyStore> primary, std::shared_ptr<InstallKeyStore> fallback)
    : m_primary(std::move(primary))
    , m_fallback(std::move(fallback))
{}

std::unique_ptr<ApiKeyProtector> ApiKeyProtector::withKey(const QByteArray &key)
{
    auto protector = std::make_unique<ApiKeyProtector>(nullptr, nullptr);
    protector->m_key = key;
    protector->m_initialized = true;
    return protector;
}

ApiKeyProtector &ApiKeyProtector::instance()
{
    auto &protector = processProtector();
    if (!protector)
        protector = std::make_unique<ApiKeyProtector>();
    return *protector;
}

void ApiKeyProtector::setInstance(std::unique_ptr<ApiKeyProtector> protector)
{
    processProtector() = std::move(protector);
}

QCoro::Task<> ApiKeyProtector::initialize()
{
    if (m_initialized || !sodiumReady())
        co_return;
    // Keep the stores alive across the waits even if the protector is replaced.
    const auto primary = m_primary;
    const auto fallback = m_fallback;
    QList<std::shared_ptr<InstallKeyStore>> stores;
    if (primary)
        stores.append(primary);
    if (fallback)
        stores.append(fallback);

    QByteArray key;
    for (const auto &store : stores) {
        auto reading = store->read();
        const auto result = co_await std::move(reading);
        if (result.status == InstallKeyStore::ReadStatus::Found && result.key.size() == keyBytes) {
            key = result.key;
            break;
        }
        if (result.status == InstallKeyStore::ReadStatus::Found)
            qDebug().noquote() << "[AISetup] 安装密钥长度无效，已忽略";
    }
    if (key.isEmpty()) {
        QByteArray created(keyBytes, Qt::Uninitialized);
        randombytes_buf(created.data(), size_t(created.size()));
        for (const auto &store : stores) {
            auto written = store->write(created);
            if (co_await std::move(written)) {
                key = created;
                break;
            }
        }
        if (key.isEmpty())
            qDebug().noquote() << "[AISetup] 无可用的密钥存储，API Key 将无法保存";
    }
    m_key = key;
    m_initialized = true;
}

QString ApiKeyProtector::protect(const QString &plain) const
{
    if (plain.isEmpty())
        return {};
    if (!hasKey() || !sodiumReady())
        throw ApiKeyProtectionError("无法安全保存 API Key：系统密钥存储不可用");
    const QByteArray message = plain.toUtf8();
    QByteArray sealed(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + message.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce,
                          reinterpret_cast<const unsigned char *>(m_key.constData()));
    return prefix + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> ApiKeyProtector::unprotect(const QString &stored) const
{
    if (!isProtected(stored))
        return stored;
    if (!hasKey() || !sodiumReady())
        return std::nullopt;
    const auto result =
        QByteArray::fromBase64Encoding(stored.mid(prefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    const QByteArray *decoded = &result.decoded;
    if (decoded->size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    const auto *nonce = reinterpret_cast<const unsigned char *>(decoded->constData());
    const qsizetype cipherSize = decoded->size() - qsizetype(crypto_secretbox_NONCEBYTES);
    QByteArray plain(cipherSize - qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(cipherSize), nonce,
                                   reinterpret_cast<const unsigned char *>(m_key.constData())) != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
}

} // namespace tarnu
