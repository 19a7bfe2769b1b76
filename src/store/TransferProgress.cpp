/*
 * Stores progress as a permille clamped to 0–1000, and lets Check run the test hook before ending
 * cancelled work through Abort.
 */
#include "TransferProgress.h"

#include "base/Exceptions.h"

#include <algorithm>

namespace {

std::function<void()> g_hook;

} // namespace

void TransferProgress::Set(qint64 done, qint64 total)
{
    // Example: done 3, total 8 gives 3000 / 8 = 375; a total of 0 or below gives 0.
    const qint64 permille = total > 0 ? std::clamp<qint64>(done * 1000 / total, 0, 1000) : 0;
    m_permille.store(static_cast<int>(permille), std::memory_order_relaxed);
}

void TransferProgress::Check() const
{
    if (g_hook) {
        g_hook();
    }
    if (Cancelled()) {
        Abort();
    }
}

void TransferProgress::SetCheckHook(std::function<void()> hook)
{
    g_hook = std::move(hook);
}
