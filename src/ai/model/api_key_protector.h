#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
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
    // What kept the last read or write from working, in words for the user (naming the
    // file and what is wrong with it); "" when it worked or the store can't tell.
    virtual QString problem() const { return {}; }
};

// The OS credential store through QtKeychain (never its insecure fallback). A locked
// keyring may put up its own prompt, and a Secret Service may never answer: a call that
// has no answer within the wait counts as failed (the job ends on its own later).
class KeychainInstallKeyStore : public InstallKeyStore
{
public:
    static inline const QString defaultService = QStringLiteral("Tarnu");
    static inline const QString defaultAccount = QStringLiteral("ai-install-key");
    static constexpr std::chrono::milliseconds defaultWait{3000};

    explicit KeychainInstallKeyStore(QString service = defaultService, QString account = defaultAccount,
                                     std::chrono::milliseconds wait = defaultWait);
    QCoro::Task<ReadResult> read() override;
    QCoro::Task<bool> write(QByteArray key) override;
    // Removes the entry (tests).
    QCoro::Task<bool> remove();

private:
    QString m_service;
    QString m_account;
    std::chrono::milliseconds m_wait;
};

// A 0600 file in an owner-only folder. A write puts the file in place whole (a
// temporary file beside it, synced, then renamed over it), replacing only a file that
// does not hold a whole key: the protector writes where no key file is, or a damaged
// one that no sealed key needs.
class FileInstallKeyStore : public InstallKeyStore
{
public:
    explicit FileInstallKeyStore(QString path);
    QCoro::Task<ReadResult> read() override;
    QCoro::Task<bool> write(QByteArray key) override;
    QString problem() const override { return m_problem; }
    const QString &path() const { return m_path; }

private:
    static bool writeOwnerOnlyFile(const QString &path, const QByteArray &bytes, QString *problem);

    QString m_path;
    QString m_problem;
};

// Tests.
class MemoryInstallKeyStore : public InstallKeyStore
{
public:
    QCoro::Task<ReadResult> read() override;
    QCoro::Task<bool> write(QByteArray key) override;
    bool failing = false;
    QByteArray key;
    int reads = 0;
    int writes = 0;
};

class InstallKeyLookup;

// Encrypts API keys for the api_key column: "enc:v1:" + base64(nonce ‖ secretbox).
// The install key is looked up only when a key is sealed or opened, never before: the
// key file first (it exists only where the keyring was refused), then the keyring. A
// key sealed is sealed with the first install key known; opening tries every one.
// The lookups are asynchronous; sealing and opening themselves stay synchronous, so the
// data-access calls do too.
class ApiKeyProtector
{
public:
    static inline const QString prefix = QStringLiteral("enc:v1:");

    // The api_key values in protected form (by default read from the database): a key
    // file of the wrong size is replaced only when none of them needs it.
    using SealedKeys = std::function<QStringList()>;

    ApiKeyProtector();
    ApiKeyProtector(std::shared_ptr<InstallKeyStore> keyring, std::shared_ptr<InstallKeyStore> keyFile,
                    SealedKeys sealedKeys = defaultSealedKeys());
    static SealedKeys defaultSealedKeys();
    ~ApiKeyProtector();
    // A protector with a fixed key (tests); an empty key means "no store works".
    static std::unique_ptr<ApiKeyProtector> withKey(const QByteArray &key);

    static ApiKeyProtector &instance();
    // Replaces the process-wide protector; nullptr restores the default.
    static void setInstance(std::unique_ptr<ApiKeyProtector> protector);

    // Makes sure there is an install key to seal with: a known one, the key file's, the
    // keyring's, or a new one kept in the keyring (in the key file when the keyring
    // cannot be reached or refuses). False when no store could keep one.
    QCoro::Task<bool> prepareToSeal();
    // Makes sure an install key that opens `stored` is known, asking the stores not yet
    // asked. True when `stored` can be opened (or needs no key).
    QCoro::Task<bool> prepareToOpen(QString stored);
    bool hasKey() const { return !m_keys.isEmpty(); }
    // Every store has been asked: what cannot be opened now never will be in this run.
    bool lookedEverywhere() const;

    static bool isProtected(const QString &stored) { return stored.startsWith(prefix); }
    // "" for ""; throws ApiKeyProtectionError when there is no install key (saying why
    // when a damaged key file that sealed keys need was left alone).
    QString protect(const QString &plain) const;
    // The plain key; none when the value is protected but no known key opens it.
    // A value without the prefix is a legacy plain key and is returned as it is.
    std::optional<QString> unprotect(const QString &stored) const;

    static constexpr int keyBytes = 32;

private:
    QCoro::Task<bool> lookUp(bool create, QString stored);
    QCoro::Task<InstallKeyStore::ReadStatus> readStore(std::shared_ptr<InstallKeyStore> store,
                                                       qsizetype *wrongSize = nullptr);
    // Whether a sealed key that no known install key opens is stored (or the stored keys
    // could not be read): then a damaged key file may still be its only hope.
    bool sealedKeysMayNeedKeyFile() const;

    std::shared_ptr<InstallKeyStore> m_keyring;
    std::shared_ptr<InstallKeyStore> m_keyFile;
    SealedKeys m_sealedKeys;
    bool m_keyFileRead = false;
    // The size of a key file found with the wrong size.
    std::optional<qsizetype> m_damagedKeyFileSize;
    // Why no key could be made, when there is more to say than "no store".
    QString m_sealFailure;
    // Found or missing: asked once. A failed read may be tried again on the next need.
    std::optional<InstallKeyStore::ReadStatus> m_keyringStatus;
    QList<QByteArray> m_keys;
    // One lookup at a time: a second need waits for the first and then looks again.
    std::unique_ptr<InstallKeyLookup> m_lookup;
    bool m_looking = false;
};

} // namespace tarnu
