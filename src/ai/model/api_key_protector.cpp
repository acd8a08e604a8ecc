/*
 * Seals API keys with libsodium secretbox under a 32-byte install key and opens them again,
 * finding that key only when it is needed. prepareToSeal and prepareToOpen first try what is
 * already known, then run lookUp. lookUp reads the key file, then the keyring, and collects every
 * valid key in m_keys. When sealing needs a key and none was found, it generates one and writes it
 * to the keyring, or to the key file if that fails. protect seals with the first collected key and
 * unprotect tries each one; lookups run one at a time through m_looking and the InstallKeyLookup
 * ended signal.
 */
#include "ai/model/api_key_protector.h"

#include "ai/model/model_config_dao.h"
#include "core/logging.h"
#include "core/utils/owner_only_files.h"
#include "database/database_helper.h"

#include <QCoroSignal>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryFile>

#include <qt6keychain/keychain.h>
#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tarnu {

namespace {

// Holder for the process-wide protector. It is a function-local static, so it is built on first
// use and setInstance can replace or clear it.
std::unique_ptr<ApiKeyProtector> &processProtector()
{
    static std::unique_ptr<ApiKeyProtector> protector;
    return protector;
}

bool sodiumReady()
{
    // sodium_init runs once per process. A negative result is cached, so every later seal, open
    // and lookup fails without trying again.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

// Keeps the install key lookups of one protector one at a time.
class InstallKeyLookup : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    // Emitted by lookUp's finish when a lookup clears m_looking. It wakes any lookUp that is
    // waiting in its loop.
    void ended();
};

namespace {

// Waits for the job for at most `wait`. A job left behind deletes itself when it ends.
QCoro::Task<bool> finishedWithin(QKeychain::Job *job, std::chrono::milliseconds wait)
{
    // guard goes null if the job is destroyed during the wait, so the job is not touched
    // afterwards.
    QPointer<QKeychain::Job> guard(job);
    job->start();
    // With a timeout, qCoro yields false when finished did not arrive within wait.
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, wait);
    if (!guard)
        co_return false;
    if (!finished) {
        qCWarning(lcAi).noquote() << QStringLiteral("[AISetup] 系统密钥环在 %1 ms 内没有应答").arg(wait.count());
        // The callers return without deleteLater after a timeout, so the job is switched to delete
        // itself once it does end.
        job->setAutoDelete(true);
        co_return false;
    }
    co_return true;
}

} // namespace

KeychainInstallKeyStore::KeychainInstallKeyStore(QString service, QString account, std::chrono::milliseconds wait)
    : m_service(std::move(service))
    , m_account(std::move(account))
    , m_wait(wait)
{}

QCoro::Task<InstallKeyStore::ReadResult> KeychainInstallKeyStore::read()
{
    // Jobs start with autoDelete off so that error() and binaryData() can still be read after
    // finished. Each path deletes the job with deleteLater, or finishedWithin hands deletion back
    // to the job on timeout.
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(m_account);
    ReadResult result;
    auto waiting = finishedWithin(job, m_wait); // named: GCC 12 mishandles temporaries in co_await
    // On timeout or a destroyed job, the default result is returned: status Failed and an empty
    // key.
    if (!co_await std::move(waiting))
        co_return result;
    if (job->error() == QKeychain::NoError) {
        result.status = ReadStatus::Found;
        result.key = job->binaryData();
    } else if (job->error() == QKeychain::EntryNotFound) {
        result.status = ReadStatus::Missing;
    } else {
        // Any other error leaves the status Failed, so lookUp may ask the keyring again on a later
        // need.
        qCWarning(lcAi).noquote() << "[AISetup] 系统密钥环不可用:" << job->errorString();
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
    auto waiting = finishedWithin(job, m_wait);
    if (!co_await std::move(waiting))
        co_return false;
    // Only NoError counts as written; a timeout also gives false.
    const bool ok = job->error() == QKeychain::NoError;
    if (!ok)
        qCWarning(lcAi).noquote() << "[AISetup] 系统密钥环写入失败:" << job->errorString();
    job->deleteLater();
    co_return ok;
}

QCoro::Task<bool> KeychainInstallKeyStore::remove()
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(m_account);
    auto waiting = finishedWithin(job, m_wait);
    if (!co_await std::move(waiting))
        co_return false;
    // Only NoError counts as success, so any reported error, including a missing entry, gives
    // false.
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
    // The problem is reset on each read, so problem() describes only this attempt.
    m_problem.clear();
    const QFileInfo info(m_path);
    // A dangling symlink has exists() false but isSymLink() true. It goes on to the open, which
    // fails and is reported, instead of counting as Missing and being written over.
    if (!info.exists() && !info.isSymLink()) {
        result.status = ReadStatus::Missing;
        co_return result;
    }
    // Neither read nor ever written over: it may be the user's.
    if (info.isDir()) {
        m_problem = QStringLiteral("%1 是一个文件夹，不是密钥文件").arg(QDir::toNativeSeparators(m_path));
        // A folder leaves the status Failed, so lookUp treats the key file as unread and never
        // writes over it.
        co_return result;
    }
    QFile file(m_path);
    // An unreadable file gives status Failed, with the path and reason in m_problem.
    if (!file.open(QIODevice::ReadOnly)) {
        m_problem =
            QStringLiteral("无法读取密钥文件 %1（%2）").arg(QDir::toNativeSeparators(m_path), file.errorString());
        co_return result;
    }
    // Any size is returned as Found; readStore rejects sizes other than keyBytes.
    result.key = file.readAll();
    result.status = ReadStatus::Found;
    co_return result;
}

QCoro::Task<bool> FileInstallKeyStore::write(QByteArray key)
{
    m_problem.clear();
    // The problem is cleared first, so a successful write leaves problem() empty.
    co_return writeOwnerOnlyFile(m_path, key, &m_problem);
}

bool FileInstallKeyStore::writeOwnerOnlyFile(const QString &path, const QByteArray &bytes, QString *problem)
{
    const QString folder = QFileInfo(path).absolutePath();
    QString folderProblem;
    // This fails only when ensureDirectory fails and the path is not already a folder, so an
    // existing folder is used even when ensureDirectory reports a problem. When something that is
    // not a folder exists there, the message says a file of that name exists instead of giving
    // folderProblem.
    if (!OwnerOnly::ensureDirectory(folder, &folderProblem) && !QFileInfo(folder).isDir()) {
        qCWarning(lcAi).noquote() << "[AISetup] 无法创建密钥文件所在的文件夹:" << folderProblem;
        *problem = QStringLiteral("无法创建密钥文件所在的文件夹 %1（%2）")
                       .arg(QDir::toNativeSeparators(folder),
                            QFileInfo(folder).exists() ? QStringLiteral("同名的文件已存在") : folderProblem);
        return false;
    }
    // cannotWrite fills *problem with the path and reason and returns false, so each failure below
    // is a single return.
    const auto cannotWrite = [&](const QString &why) {
        *problem = QStringLiteral("无法写入密钥文件 %1（%2）").arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    // Written whole under another name, synced, then renamed over the old one: a crash
    // leaves either no key file or a complete one, never an empty or partial file.
    QTemporaryFile temp(path + QStringLiteral(".XXXXXX"));
    // The template puts the temporary file beside the target, in the same folder. On any early
    // return, QTemporaryFile removes it.
    if (!temp.open())
        return cannotWrite(temp.errorString());
    // QTemporaryFile makes it 0600 already; said again, as the key depends on it.
    if (!temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return cannotWrite(temp.errorString());
    // A short write, a failed flush or a failed fsync each abort, so the rename happens only after
    // the bytes are on disk.
    if (temp.write(bytes) != bytes.size() || !temp.flush() || ::fsync(temp.handle()) != 0)
        return cannotWrite(temp.errorString());
    temp.close();
    // Whatever the caller thinks, a file that holds a whole key is never replaced.
    if (QFileInfo(path).size() == ApiKeyProtector::keyBytes)
        return cannotWrite(QStringLiteral("已有一个完整的密钥文件"));
    // POSIX rename replaces any existing file at path in one step. On failure, the errno text
    // becomes the reason.
    if (::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return cannotWrite(QString::fromLocal8Bit(::strerror(errno)));
    // Auto-remove is turned off once the file has been renamed into place, so QTemporaryFile's
    // destructor leaves it alone.
    temp.setAutoRemove(false);
    // The rename itself reaches the disk only with its folder.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // If the folder cannot be opened or synced, this is ignored and the write still counts as
    // done.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

QCoro::Task<InstallKeyStore::ReadResult> MemoryInstallKeyStore::read()
{
    // The counters let tests see how often the store was asked.
    ++reads;
    ReadResult result;
    // failing makes read report Failed (the default status) and makes write return false.
    if (failing)
        co_return result;
    // An empty key counts as Missing, not as a Found key of the wrong size.
    result.status = key.isEmpty() ? ReadStatus::Missing : ReadStatus::Found;
    result.key = key;
    co_return result;
}

QCoro::Task<bool> MemoryInstallKeyStore::write(QByteArray newKey)
{
    ++writes;
    if (failing)
        co_return false;
    key = newKey;
    co_return true;
}

// The default protector uses the OS keyring and a key file named ai_install.key in the databases
// directory.
ApiKeyProtector::ApiKeyProtector()
    : ApiKeyProtector(std::make_shared<KeychainInstallKeyStore>(),
                      std::make_shared<FileInstallKeyStore>(DatabaseHelper::databasesDirectory() +
                                                            QStringLiteral("/ai_install.key")))
{}

ApiKeyProtector::ApiKeyProtector(std::shared_ptr<InstallKeyStore> keyring, std::shared_ptr<InstallKeyStore> keyFile,
                                 SealedKeys sealedKeys)
    : m_keyring(std::move(keyring))
    , m_keyFile(std::move(keyFile))
    , m_sealedKeys(std::move(sealedKeys))
    , m_lookup(std::make_unique<InstallKeyLookup>())
{}

ApiKeyProtector::SealedKeys ApiKeyProtector::defaultSealedKeys()
{
    // The sealed values are fetched on every call, each time sealedKeysMayNeedKeyFile runs, not
    // once at construction.
    return [] { return ModelConfigDao::sealedApiKeys(); };
}

ApiKeyProtector::~ApiKeyProtector() = default;

std::unique_ptr<ApiKeyProtector> ApiKeyProtector::withKey(const QByteArray &key)
{
    // With no stores, lookUp has nothing to read or write. With an empty key, protect throws and
    // no protected value opens.
    auto protector = std::make_unique<ApiKeyProtector>(nullptr, nullptr);
    if (!key.isEmpty())
        protector->m_keys.append(key);
    return protector;
}

ApiKeyProtector &ApiKeyProtector::instance()
{
    auto &protector = processProtector();
    // The protector is built on first use; after setInstance(nullptr), the next call builds a
    // fresh default.
    if (!protector)
        protector = std::make_unique<ApiKeyProtector>();
    return *protector;
}

void ApiKeyProtector::setInstance(std::unique_ptr<ApiKeyProtector> protector)
{
    // The old protector is destroyed here. Any of its lookups that are still running see their
    // QPointer go null after their next wait and return false.
    processProtector() = std::move(protector);
}

bool ApiKeyProtector::lookedEverywhere() const
{
    // A missing store counts as asked. The key file is done once a read did not fail; the keyring
    // is done only once a read gave Found or Missing.
    const bool keyFileDone = !m_keyFile || m_keyFileRead;
    const bool keyringDone = !m_keyring || (m_keyringStatus && *m_keyringStatus != InstallKeyStore::ReadStatus::Failed);
    return keyFileDone && keyringDone;
}

QCoro::Task<bool> ApiKeyProtector::prepareToSeal()
{
    // Any known key is enough, since sealing always uses m_keys.first().
    if (hasKey())
        co_return true;
    co_return co_await lookUp(true, QString());
}

QCoro::Task<bool> ApiKeyProtector::prepareToOpen(QString stored)
{
    // This covers plain values and values a known key already opens, without waiting.
    if (unprotect(stored))
        co_return true;
    co_return co_await lookUp(false, std::move(stored));
}

QCoro::Task<InstallKeyStore::ReadStatus> ApiKeyProtector::readStore(std::shared_ptr<InstallKeyStore> store,
                                                                    qsizetype *wrongSize)
{
    auto reading = store->read();
    const auto result = co_await std::move(reading);
    if (result.status == InstallKeyStore::ReadStatus::Found) {
        // A Found key of the wrong size is reported as Missing, and its size is returned through
        // wrongSize. For example, an empty key file gives wrongSize 0, and lookUp may later
        // rewrite that file.
        if (result.key.size() != keyBytes) {
            qCWarning(lcAi).noquote() << QStringLiteral("[AISetup] 安装密钥长度无效（%1 字节，应为 %2 字节），已忽略")
                                             .arg(result.key.size())
                                             .arg(keyBytes);
            if (wrongSize)
                *wrongSize = result.key.size();
            co_return InstallKeyStore::ReadStatus::Missing;
        }
        // Duplicates are skipped, so the same key found in both stores is tried only once by
        // unprotect.
        if (!m_keys.contains(result.key))
            m_keys.append(result.key);
    }
    // Missing and Failed pass through unchanged, and no key is added.
    co_return result.status;
}

QCoro::Task<bool> ApiKeyProtector::lookUp(bool create, QString stored)
{
    // Without libsodium nothing can be sealed or opened, so no store is asked.
    if (!sodiumReady())
        co_return false;
    // The stores are kept alive across the waits even if the protector is replaced; a
    // replaced protector's own state is not touched after a wait.
    const auto keyring = m_keyring;
    const auto keyFile = m_keyFile;
    QPointer<InstallKeyLookup> lookup(m_lookup.get());
    // While another lookup runs, this waits for it to end and then checks again, since another
    // waiter may have started first. If the protector is destroyed meanwhile, it gives up.
    while (m_looking) {
        co_await qCoro(m_lookup.get(), &InstallKeyLookup::ended);
        if (!lookup)
            co_return false;
    }
    // done checks the goal: for sealing, any key; for opening, a key that opens stored. The lookup
    // just waited for may already have reached it.
    const auto done = [&] { return create ? hasKey() : unprotect(stored).has_value(); };
    if (done())
        co_return true;
    m_looking = true;
    // finish clears m_looking and wakes waiters only while the protector is alive.
    const auto finish = [this, lookup](bool ok) {
        if (lookup) {
            m_looking = false;
            emit m_lookup->ended();
        }
        return ok;
    };

    // The key file is read again only if the last read failed; Found or Missing are not re-read.
    if (keyFile && !m_keyFileRead) {
        qsizetype wrongSize = -1;
        auto reading = readStore(keyFile, &wrongSize);
        const auto status = co_await std::move(reading);
        if (!lookup)
            co_return false;
        // Missing counts as read, so a missing key file may be written below.
        m_keyFileRead = status != InstallKeyStore::ReadStatus::Failed;
        if (wrongSize >= 0)
            m_damagedKeyFileSize = wrongSize;
        if (done())
            co_return finish(true);
    }
    // The keyring is asked when it was never asked or when its last read failed.
    if (keyring && (!m_keyringStatus || *m_keyringStatus == InstallKeyStore::ReadStatus::Failed)) {
        auto reading = readStore(keyring);
        const auto status = co_await std::move(reading);
        if (!lookup)
            co_return false;
        m_keyringStatus = status;
        if (done())
            co_return finish(true);
    }
    // Opening never creates a key: the result is whether a collected key opens stored.
    if (!create || hasKey())
        co_return finish(done());

    // A new key of 32 random bytes from libsodium's generator.
    QByteArray created(keyBytes, Qt::Uninitialized);
    randombytes_buf(created.data(), size_t(created.size()));
    // A keyring that failed to answer a read is not asked to write.
    if (keyring && m_keyringStatus == InstallKeyStore::ReadStatus::Missing) {
        // Only a keyring whose read said Missing is written. The new key is then the only known
        // key and seals from now on.
        auto writing = keyring->write(created);
        const bool written = co_await std::move(writing);
        if (!lookup)
            co_return false;
        // If the keyring write fails, it stays Missing and the code falls through to the key file.
        if (written) {
            m_keyringStatus = InstallKeyStore::ReadStatus::Found;
            m_keys.append(created);
            co_return finish(true);
        }
    }
    // A key file of the wrong size (a crash between its creation and its write left it
    // empty or short) is as good as none, unless a sealed key may need it.
    // A key file that could not be read at all is never written over.
    bool keyFileUsable = keyFile && m_keyFileRead;
    // keyFileUsable is true only when the key file was read without failing, either Missing or of
    // the wrong size. keptDamagedKeyFile stops the generic key-file message below from replacing
    // the explanation set here.
    bool keptDamagedKeyFile = false;
    if (keyFileUsable && m_damagedKeyFileSize) {
        // If some stored sealed value opens with no known key, or the list could not be read, the
        // damaged file is kept and protect throws m_sealFailure. For example, a 10-byte key file
        // plus one stored value that no key opens leaves the file untouched.
        if (sealedKeysMayNeedKeyFile()) {
            keyFileUsable = false;
            keptDamagedKeyFile = true;
            m_sealFailure = QStringLiteral("无法安全保存 API Key：密钥文件已损坏（%1 字节），而已保存的 API Key "
                                           "需要它才能解密，所以没有覆盖它。请恢复该文件，或删除已保存的 API Key "
                                           "后重新填写")
                                .arg(*m_damagedKeyFileSize);
            qCWarning(lcAi).noquote() << QStringLiteral("[AISetup] 密钥文件长度无效（%1 字节），但已保存的 API Key "
                                                        "可能需要它，不覆盖该文件")
                                             .arg(*m_damagedKeyFileSize);
        } else {
            qCWarning(lcAi).noquote() << QStringLiteral("[AISetup] 密钥文件长度无效（%1 字节），没有已保存的 API Key "
                                                        "需要它，视为不存在并重新生成")
                                             .arg(*m_damagedKeyFileSize);
        }
    }
    if (keyFileUsable) {
        // FileInstallKeyStore's own write still refuses to replace a file that is already keyBytes
        // long.
        auto writing = keyFile->write(created);
        const bool written = co_await std::move(writing);
        if (!lookup)
            co_return false;
        if (written) {
            // A successful write clears the damage record and the failure text, and the new key
            // becomes the key to seal with.
            m_keyFileRead = true;
            m_damagedKeyFileSize.reset();
            m_sealFailure.clear();
            m_keys.append(created);
            qCWarning(lcAi).noquote() << "[AISetup] 系统密钥环不可用，API Key 的加密密钥已保存在仅本人可读的密钥文件中";
            co_return finish(true);
        }
    }
    // A key file that can't serve says what is wrong with which file, so the user can
    // put it right; the keyring's failure alone gives nothing to act on.
    if (keyFile && !keyFile->problem().isEmpty() && !keptDamagedKeyFile) {
        // Built from the key file's own problem, for example a folder at its path or an unreadable
        // file; protect throws this text.
        m_sealFailure = QStringLiteral("无法安全保存 API Key：系统密钥存储不可用，密钥文件也无法使用：%1。"
                                       "请移走或修正它后重试")
                            .arg(keyFile->problem());
        qCWarning(lcAi).noquote() << QStringLiteral("[AISetup] 密钥文件无法使用: ") + keyFile->problem();
    }
    qCWarning(lcAi).noquote() << "[AISetup] 无可用的密钥存储，API Key 将无法保存";
    // If no lookup set m_sealFailure, protect falls back to its generic message.
    co_return finish(false);
}

bool ApiKeyProtector::sealedKeysMayNeedKeyFile() const
{
    // Without a source of sealed values, none is assumed to need the key file.
    if (!m_sealedKeys)
        return false;
    QStringList sealed;
    try {
        sealed = m_sealedKeys();
    } catch (const std::exception &error) {
        qCWarning(lcAi).noquote() << QStringLiteral("[AISetup] 无法读取已保存的 API Key: ") +
                                         QString::fromUtf8(error.what());
        // A list that cannot be read counts as needing the file, so a damaged key file is kept.
        return true;
    }
    // Plain legacy values never need it, and neither do protected values that a known key opens.
    return std::any_of(sealed.cbegin(), sealed.cend(),
                       [this](const QString &value) { return isProtected(value) && !unprotect(value); });
}

QString ApiKeyProtector::protect(const QString &plain) const
{
    // An empty key stays empty and is never sealed.
    if (plain.isEmpty())
        return {};
    // A specific reason recorded by lookUp comes before the generic message.
    if (!hasKey() && !m_sealFailure.isEmpty())
        throw ApiKeyProtectionError(m_sealFailure.toStdString());
    if (!hasKey() || !sodiumReady())
        throw ApiKeyProtectionError("无法安全保存 API Key：系统密钥存储不可用");
    const QByteArray message = plain.toUtf8();
    // The layout is a 24-byte nonce, then a 16-byte MAC, then ciphertext as long as the UTF-8
    // message. For example, a 5-byte key gives 45 bytes before base64.
    QByteArray sealed(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + message.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    // The MAC and ciphertext are written straight after the nonce, in one buffer.
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce,
                          reinterpret_cast<const unsigned char *>(m_keys.first().constData()));
    // Base64 output is ASCII, so the Latin-1 conversion is exact.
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
    // Any invalid base64 character rejects the value instead of decoding it partially.
    if (!result)
        return std::nullopt;
    const QByteArray *decoded = &result.decoded;
    // Anything shorter than nonce plus MAC cannot be sealed, and this check also keeps plain's
    // size from going negative.
    if (decoded->size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    const auto *nonce = reinterpret_cast<const unsigned char *>(decoded->constData());
    const qsizetype cipherSize = decoded->size() - qsizetype(crypto_secretbox_NONCEBYTES);
    // The plain length is the decoded length minus the nonce and the MAC.
    QByteArray plain(cipherSize - qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    // Known keys are tried in order. A wrong key fails the MAC check, so the first key that
    // verifies gives the result.
    for (const QByteArray &key : m_keys) {
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                       nonce + crypto_secretbox_NONCEBYTES, static_cast<unsigned long long>(cipherSize),
                                       nonce, reinterpret_cast<const unsigned char *>(key.constData())) == 0)
            return QString::fromUtf8(plain);
    }
    // None is returned when no key verifies, including when the data was altered.
    return std::nullopt;
}

} // namespace tarnu

#include "api_key_protector.moc"
