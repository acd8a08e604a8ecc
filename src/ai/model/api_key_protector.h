#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tarnu {

// Storing a key needs the install key; without one nothing is written in plain text.
class ApiKeyProtectionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Where the per-install key lives.
class InstallKeyStore
{
public:
    enum class ReadStatus { Found, Missing, Failed };
    struct ReadResult
    {
        ReadStatus status = ReadStatus::Failed;
        QByteArray key;
    };

    virtual ~InstallKeyStore() = default;
    virtual QCoro::Task<ReadResult> read() = 0;
    virtual QCoro::Task<bool> write(QByteArray key) = 0;
};

// The OS credential store through QtKeychain (never its insecure fallback).
class KeychainInstallKeyStore : public InstallKeyStore
{
public:
    static inline const QString defaultService = QStringLiteral("Tarnu");
    static inline const QString defaultAccount = QStringLiteral("ai-install-key");

    explicit KeychainInstallKeyStore(QString service = defaultService, QString account = defaultAccount);
    QCoro::Task<ReadResult> read() override;
    QCoro::Task<bool> write(QByteArray key) override;
    // Removes the entry (tests).
    QCoro::Task<bool> remove();

private:
    QString m_service;
    QString m_account;
};

// A 0600 file; made owner-only before the key is written.
class FileInstallKeyStore : public InstallKeyStore
{
public:
    explicit FileInstallKeyStore(QString path);
    QCoro::Task<ReadResult> read() override;
    QCoro::Task<bool> write(QByteArray key) override;

private:
    QString m_path;
};

// Tests.
class MemoryInstallKeyStore : public InstallKeyStore
{
public:
    QCoro::Task<ReadResult> read() override;
    QCoro::Task<bool> write(QByteArray key) override;
    bool failing = false;
    QByteArray key;
};

// Encrypts API keys for the api_key column: "enc:v1:" + base64(nonce ‖ secretbox).
// The install key is resolved once (asynchronously) and cached, so the data-access
// calls stay synchronous.
class ApiKeyProtector
{
public:
    static inline const QString prefix = QStringLiteral("enc:v1:");

    ApiKeyProtector();
    // Stores are tried in order: the first that holds a key wins; else a new key is
    // written to the first that accepts it.
    ApiKeyProtector(std::shared_ptr<InstallKeyStore> primary, std::shared_ptr<InstallKeyStore> fallback);
    // A protector with a fixed key (tests); an empty key means "no store works".
    static std::unique_ptr<ApiKeyProtector> withKey(const QByteArray &key);

    static ApiKeyProtector &instance();
    // Replaces the process-wide protector; nullptr restores the default.
    static void setInstance(std::unique_ptr<ApiKeyProtector> protector);

    // Reads or creates the install key; later calls return at once.
    QCoro::Task<> initialize();
    bool hasKey() const { return m_key.size() == keyBytes; }

    static bool isProtected(const QString &stored) { return stored.startsWith(prefix); }
    // "" for ""; throws ApiKeyProtectionError when there is no install key.
    QString protect(const QString &plain) const;
    // The plain key; none when the value is protected but cannot be decrypted.
    // A value without the prefix is a legacy plain key and is returned as it is.
    std::optional<QString> unprotect(const QString &stored) const;

    static constexpr int keyBytes = 32;

private:
    std::shared_ptr<InstallKeyStore> m_primary;
    std::shared_ptr<InstallKeyStore> m_fallback;
    bool m_initialized = false;
    QByteArray m_key;
};

} // namespace tarnu
