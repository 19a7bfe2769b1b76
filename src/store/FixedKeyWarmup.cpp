#include "FixedKeyWarmup.h"

#include "DbConnection.h"
#include "FileStart.h"
#include "KeyCache.h"
#include "KeyStretch.h"

#include <QFile>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

// How the engine stretches a text key: PBKDF2 with HMAC-SHA1, 64000 rounds, over
// the file's 16-byte salt, into a 256-bit key.
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kRounds = 64000;

FixedKeyWarmup* g_current = nullptr;

// The engine decrypts with AES-256-CBC and checks pages with HMAC-SHA1; the crypto
// library loads and looks up each algorithm at its first use, a few milliseconds
// that the engine's first open would otherwise spend on the main thread.
void readyCipherAlgorithms()
{
    unsigned char key[32] = {};
    unsigned char block[32] = {};
    unsigned int length = 0;
    HMAC(EVP_sha1(), key, sizeof key, block, 16, block, &length);
    PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(key), 16, block, 16, 2, 32, block);
    if (EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new()) {
        int written = 0;
        if (EVP_CipherInit_ex(context, EVP_get_cipherbyname("aes-256-cbc"), nullptr, key, key, 0) == 1) {
            EVP_CIPHER_CTX_set_padding(context, 0);
            EVP_CipherUpdate(context, block, &written, key, 16);
        }
        EVP_CIPHER_CTX_free(context);
    }
}

} // namespace

QByteArray FixedKeyWarmup::SaltOf(const QString& path)
{
    const QByteArray salt = ReadFileStart(QFile::encodeName(path), kSaltBytes);
    // A plain database starts with its header text: there is no salt to derive from.
    if (salt.size() != kSaltBytes || salt.startsWith(QByteArrayLiteral("SQLite format"))) {
        return {};
    }
    return salt;
}

QByteArray FixedKeyWarmup::RawKeyFor(const QByteArray& salt)
{
    const QByteArray key = Pbkdf2HmacSha1(QByteArray(DbFile::kPassword), salt, kRounds, kKeyBytes);
    if (key.isEmpty()) {
        return {};
    }
    return QByteArrayLiteral("x'") + (key + salt).toHex().toUpper() + QByteArrayLiteral("'");
}

FixedKeyWarmup::FixedKeyWarmup(const QString& databasePath) : m_path(databasePath), m_cachePath(KeyCache::Path())
{
    g_current = this;
    m_thread = std::thread([this] {
        m_salt = SaltOf(m_path);
        if (!m_salt.isEmpty()) {
            m_rawKey = KeyCache::Read(m_cachePath, m_salt);
            if (m_rawKey.isEmpty()) {
                m_rawKey = RawKeyFor(m_salt);
            }
        }
        readyCipherAlgorithms();
    });
}

FixedKeyWarmup::~FixedKeyWarmup()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (g_current == this) {
        g_current = nullptr;
    }
}

QByteArray FixedKeyWarmup::Take(const QString& databasePath)
{
    FixedKeyWarmup* warmup = g_current;
    if (!warmup || warmup->m_path != databasePath) {
        return {};
    }
    if (warmup->m_thread.joinable()) {
        warmup->m_thread.join();
    }
    g_current = nullptr; // once: a later open (a restore, a new key) derives anew
    if (warmup->m_rawKey.isEmpty() || SaltOf(databasePath) != warmup->m_salt) {
        return {};
    }
    return warmup->m_rawKey;
}
