/*
 * Builds and reads the 16-byte file start that records the Argon2id cost, decides whether a cost
 * read from a file can be paid on this machine, and derives the key with libsodium. NewHeader
 * writes the tag, passes, memory and random bytes; ParamsOf reads the params back and rejects
 * other starts; Refusal is meant to be asked before Derive runs on params taken from a file. A
 * process-wide atomic counts each derivation attempted.
 */
#include "PasswordKdf.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <sodium.h>
#include <unistd.h>

namespace PasswordKdf {

namespace {

constexpr char kTag[4] = {'V', 'H', 'a', '2'};
constexpr Params kStandard{14, 64};
// A file may ask for more than today's standard, as a later version will, but not
// for minutes of work: up to sixteen times the standard's.
constexpr unsigned long long kMaxWork = 16ULL * kStandard.passes * kStandard.memoryMiB;

// Atomic so that derivations on any thread are counted.
std::atomic<int> g_derivations{0};

unsigned long long physicalMiB()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // Zero means the size is unknown, and Refusal then skips its memory test.
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    // Bytes shifted down to MiB: 4,194,304 pages of 4096 bytes give 16384 MiB.
    return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize) >> 20;
}

} // namespace

Params Standard()
{
    return kStandard;
}

QByteArray NewHeader(const Params& params)
{
    // Empty when the library cannot start: no key is made then.
    if (sodium_init() < 0) {
        return {};
    }
    QByteArray header(kHeaderBytes, Qt::Uninitialized);
    auto* bytes = reinterpret_cast<unsigned char*>(header.data());
    std::copy(std::begin(kTag), std::end(kTag), header.data());
    // Only the low byte of passes is stored, and memory as two bytes, high first: 64 MiB gives 0
    // and 64.
    bytes[4] = static_cast<unsigned char>(params.passes);
    bytes[5] = static_cast<unsigned char>(params.memoryMiB >> 8);
    bytes[6] = static_cast<unsigned char>(params.memoryMiB);
    // The random tail makes each new header, and so each salt, different.
    randombytes_buf(bytes + 7, kHeaderBytes - 7);
    return header;
}

std::optional<Params> ParamsOf(const QByteArray& header)
{
    if (header.size() < kHeaderBytes || !header.startsWith(QByteArray::fromRawData(kTag, sizeof kTag))) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(header.constData());
    // Memory is read high byte first: bytes 1 and 0 give 256 MiB.
    Params params{bytes[4], static_cast<unsigned>(bytes[5] << 8 | bytes[6])};
    // A tagged start with zero passes or zero memory is treated like any foreign start.
    if (params.passes < 1 || params.memoryMiB < 1) {
        return std::nullopt;
    }
    return params;
}

QString Refusal(const Params& params)
{
    // Half the physical memory: a 16384 MiB machine spares 8192 MiB.
    const unsigned long long spare = physicalMiB() / 2;
    if (spare > 0 && params.memoryMiB > spare) {
        return QStringLiteral("该文件的密钥需要 %1 MiB 内存来计算，超过本机内存的一半，无法在本机打开。")
            .arg(params.memoryMiB);
    }
    // The limit is 16 × 14 × 64 = 14336 pass-MiB: 14 passes at 1024 MiB pass, 15 at 1024 MiB
    // (15360) are refused.
    if (static_cast<unsigned long long>(params.passes) * params.memoryMiB > kMaxWork) {
        return QStringLiteral("该文件的密钥计算量过大（%1 轮 × %2 MiB），无法打开。")
            .arg(params.passes)
            .arg(params.memoryMiB);
    }
    return {};
}

bool Derive(const char* password, std::size_t size, const QByteArray& header, const Params& params, unsigned char* key)
{
    // The whole header is the salt, so it must be exactly the library's salt length.
    if (sodium_init() < 0 || header.size() != crypto_pwhash_SALTBYTES) {
        return false;
    }
    // Counted before the call, so a failed derivation counts too.
    ++g_derivations;
    // MiB become bytes by the shift: 64 MiB is 67,108,864 bytes.
    return crypto_pwhash(key, kKeyBytes, password, size, reinterpret_cast<const unsigned char*>(header.constData()),
                         params.passes, static_cast<std::size_t>(params.memoryMiB) << 20,
                         crypto_pwhash_ALG_ARGON2ID13) == 0;
}

int DerivationCount()
{
    return g_derivations.load();
}

} // namespace PasswordKdf
