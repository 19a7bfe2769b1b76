#pragma once

#include "PasswordKdf.h"

#include <QString>
#include <optional>
#include <vector>

// What a database file is keyed with: the program's fixed key, or a key made from
// the login password. A password is first only that; opening a file turns it into
// that file's key (resolvedFor: Argon2id with the params the file carries, or, for
// a file from before, the password as the engine's own key), and a new file gets
// a key stretched with today's params. The bytes are wiped when the key goes.
class DbKey
{
public:
    // The fixed key every file without a login password has.
    DbKey() = default;
    // A password, not yet any file's key; an empty password means the fixed key.
    static DbKey fromPassword(const QString& password);
    // A key in the engine's raw form (x'<key><salt>'), handed over as it is.
    static DbKey fromRaw(const QByteArray& raw);

    DbKey(const DbKey& other) = default;
    DbKey(DbKey&& other) noexcept;
    DbKey& operator=(DbKey other) noexcept;
    ~DbKey();

    bool isFixed() const
    {
        return m_kind == Kind::Fixed;
    }
    // A password that no file's key has been made from yet.
    bool isPassword() const
    {
        return m_kind == Kind::Password;
    }
    // The file's key for this password: derived with the params in its first bytes
    // (about half a second and 64 MiB), or the password itself for a file keyed by
    // the engine's stretching. Any other key comes back as it is. Raises
    // EngineError when the file asks for more than this machine can give.
    DbKey resolvedFor(const QString& path) const;
    // A key for a new file from this password, with a fresh salt.
    DbKey stretched() const;
    DbKey stretched(const PasswordKdf::Params& params) const;
    // A password's key that is cheaper to guess than today's standard: the engine's
    // stretching, or Argon2id with less. Such a file is keyed anew at login.
    bool belowStandard() const;
    // The params of a key derived here; nothing for any other.
    std::optional<PasswordKdf::Params> params() const
    {
        return m_params;
    }

    // The bytes to hand to the engine.
    const char* data() const;
    int size() const;

    bool operator==(const DbKey& other) const
    {
        return m_kind == other.m_kind && m_bytes == other.m_bytes;
    }

private:
    enum class Kind
    {
        Fixed,
        Password,  // m_bytes: the password, UTF-8
        EngineKdf, // m_bytes: the password, which the engine stretches itself
        Raw        // m_bytes: x'<key><salt>'
    };
    void wipe();
    // This password's key over a file start: Argon2id, then the engine's raw form.
    DbKey derivedFor(const QByteArray& header, const PasswordKdf::Params& params) const;
    Kind m_kind = Kind::Fixed;
    std::vector<char> m_bytes;
    std::optional<PasswordKdf::Params> m_params; // of a key derived here
};
