/*
 * Builds, transforms and wipes the key bytes that are handed to the encryption engine. A password
 * starts as its UTF-8 bytes. resolvedFor reads a file's first bytes to choose between the engine
 * stretching the password itself and a key derived here with the parameters stored there, while
 * stretched makes a fresh header for a new file. Both derivations end in derivedFor, which writes
 * the engine's raw x'...' form with the header as the salt. The destructor wipes a key's bytes,
 * and assignment hands the old bytes to a temporary that wipes them.
 */
#include "DbKey.h"

#include "DbConnection.h"
#include "FileStart.h"
#include "base/Wipe.h"

#include <QFile>
#include <cstring>

namespace {

// The engine's raw form, x'<hex key><hex salt>', written straight into `out` so
// that the key leaves no other copy behind.
void putRawKey(const unsigned char* key, const QByteArray& salt, std::vector<char>& out)
{
    static const char digits[] = "0123456789ABCDEF";
    out.clear();
    // The exact size is reserved: 2 for x', two hex digits per byte of key and salt, and 1 for the
    // closing quote. With a 32-byte key and a 16-byte salt that is 99. Because the vector never
    // reallocates, no partial copy is left in freed memory.
    out.reserve(2 + 2 * (PasswordKdf::kKeyBytes + salt.size()) + 1);
    out.push_back('x');
    out.push_back('\'');
    auto put = [&](unsigned char byte) {
        // The high nibble comes first, in uppercase hex.
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0xf]);
    };
    for (int i = 0; i < PasswordKdf::kKeyBytes; ++i) {
        put(key[i]);
    }
    for (const char c : salt) {
        put(static_cast<unsigned char>(c));
    }
    out.push_back('\'');
}

} // namespace

DbKey DbKey::fromPassword(const QString& password)
{
    DbKey key;
    // An empty password leaves the kind Fixed.
    if (password.isEmpty()) {
        return key;
    }
    QByteArray utf8 = password.toUtf8();
    key.m_kind = Kind::Password;
    key.m_bytes.assign(utf8.constData(), utf8.constData() + utf8.size());
    // The temporary UTF-8 copy is wiped once its bytes are in m_bytes.
    Wipe(utf8);
    return key;
}

DbKey DbKey::fromRaw(const QByteArray& raw)
{
    DbKey key;
    key.m_kind = Kind::Raw;
    // The bytes are taken as given, without any check of their form.
    key.m_bytes.assign(raw.constData(), raw.constData() + raw.size());
    return key;
}

DbKey::DbKey(DbKey&& other) noexcept : m_kind(other.m_kind), m_bytes(std::move(other.m_bytes)), m_params(other.m_params)
{
    // The moved-from key becomes a Fixed key with no bytes, so it cannot still pass for the
    // password it held.
    other.m_kind = Kind::Fixed;
    other.m_bytes.clear();
    other.m_params.reset();
}

DbKey& DbKey::operator=(DbKey other) noexcept
{
    // The old bytes go with `other`, which wipes them.
    std::swap(m_kind, other.m_kind);
    m_bytes.swap(other.m_bytes);
    std::swap(m_params, other.m_params);
    return *this;
}

DbKey::~DbKey()
{
    wipe();
}

void DbKey::wipe()
{
    // Wiping comes before clear, because clear ends the elements without overwriting their memory.
    WipeBytes(m_bytes.data(), m_bytes.size());
    m_bytes.clear();
}

DbKey DbKey::resolvedFor(const QString& path) const
{
    if (m_kind != Kind::Password) {
        // Fixed, EngineKdf and Raw keys are returned as copies.
        return *this;
    }
    const QByteArray header = ReadFileStart(QFile::encodeName(path), PasswordKdf::kHeaderBytes);
    const std::optional<PasswordKdf::Params> params = PasswordKdf::ParamsOf(header);
    if (!params) {
        // Keyed before keys were derived here: the engine stretches the password.
        DbKey key = *this;
        key.m_kind = Kind::EngineKdf;
        return key;
    }
    // Parameters the machine cannot meet are refused before any memory is spent on deriving.
    if (const QString refusal = PasswordKdf::Refusal(*params); !refusal.isEmpty()) {
        throw EngineError(refusal);
    }
    return derivedFor(header, *params);
}

DbKey DbKey::stretched() const
{
    return stretched(PasswordKdf::Standard());
}

DbKey DbKey::stretched(const PasswordKdf::Params& params) const
{
    // EngineKdf is stretched too, so a password from an older file can be given a key with today's
    // parameters.
    if (m_kind != Kind::Password && m_kind != Kind::EngineKdf) {
        return *this;
    }
    return derivedFor(PasswordKdf::NewHeader(params), params);
}

DbKey DbKey::derivedFor(const QByteArray& header, const PasswordKdf::Params& params) const
{
    unsigned char derived[PasswordKdf::kKeyBytes];
    // An empty header or a failed derivation raises an error naming the MiB the parameters
    // require.
    if (header.isEmpty() || !PasswordKdf::Derive(m_bytes.data(), m_bytes.size(), header, params, derived)) {
        throw EngineError(
            QStringLiteral("无法计算数据库的密钥（需要 %1 MiB 内存，可能是内存不足）。").arg(params.memoryMiB));
    }
    DbKey key;
    key.m_kind = Kind::Raw;
    key.m_params = params;
    // The header's bytes become the salt part of the raw form.
    putRawKey(derived, header, key.m_bytes);
    // The stack copy of the derived key is wiped before returning.
    WipeBytes(derived, sizeof derived);
    return key;
}

bool DbKey::belowStandard() const
{
    switch (m_kind) {
    case Kind::EngineKdf:
        return true;
    case Kind::Raw:
        // A Raw key without parameters, such as one from fromRaw, never counts as below standard.
        return m_params && !m_params->atLeast(PasswordKdf::Standard());
    default:
        return false;
    }
}

const char* DbKey::data() const
{
    // A Fixed key uses DbFile::kPassword, with its length from strlen; any other kind uses
    // m_bytes.
    return isFixed() ? DbFile::kPassword : m_bytes.data();
}

int DbKey::size() const
{
    return isFixed() ? static_cast<int>(std::strlen(DbFile::kPassword)) : static_cast<int>(m_bytes.size());
}
