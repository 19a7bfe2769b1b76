#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <optional>

// The key of a file with a login password is derived from the password with
// Argon2id, never by the engine's own stretching (PBKDF2-HMAC-SHA1, cheap to
// guess on a graphics card). How it was derived travels in the file itself: the
// first 16 bytes, which the engine keeps in the clear as its salt and which a raw
// key with an explicit salt lets us choose, hold a tag, the cost and random bytes:
//
//   0..3   "VHa2"          Argon2id (version 1.3) with this layout
//   4      passes          1..255
//   5..6   memory, MiB     big-endian
//   7..15  random
//
// The whole 16 bytes are Argon2's salt, so a changed cost derives another key.
// Every copy the engine makes with the key (backups, a change of key, a restore)
// starts with the same bytes, so it opens with the same password; a later version
// that asks for more writes its own cost there and older files still open.
namespace PasswordKdf {

constexpr int kHeaderBytes = 16;
constexpr int kKeyBytes = 32;

struct Params
{
    unsigned passes = 0;
    unsigned memoryMiB = 0;

    bool operator==(const Params&) const = default;
    // Costs at least as much as `other` in both respects.
    bool atLeast(const Params& other) const
    {
        return passes >= other.passes && memoryMiB >= other.memoryMiB;
    }
};

// What a new key costs: 64 MiB, and passes for about half a second of one core on
// the machine the program was tuned on (docs/ARCHITECTURE.md). Nothing writes less.
Params Standard();

// The file start for a new key: the tag, the params, fresh random bytes.
QByteArray NewHeader(const Params& params);
// The params of a file start that carries the tag; nothing for any other start
// (a file keyed by the engine's stretching, the fixed key, or not ours).
std::optional<Params> ParamsOf(const QByteArray& header);
// Why params read from a file are not derived on this machine (more memory than
// it can spare, or work far beyond any standard); empty when they can be.
QString Refusal(const Params& params);

// Argon2id of the password over the header, into kKeyBytes; false when the
// library fails (out of memory). The key's memory is the caller's to wipe.
bool Derive(const char* password, std::size_t size, const QByteArray& header, const Params& params, unsigned char* key);

// How many keys this process has derived from a password: each costs half a
// second and 64 MiB, and a run derives one per password it is given.
int DerivationCount();

} // namespace PasswordKdf
