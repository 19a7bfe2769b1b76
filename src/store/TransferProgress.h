#pragma once

#include <QtGlobal>
#include <atomic>
#include <functional>

// How far an import or export running on a thread of its own has come, and
// whether the user has asked it to stop. Written by the work, read and
// cancelled from the window's thread.
class TransferProgress
{
public:
    void Set(qint64 done, qint64 total);
    // 0 to 1000.
    int Permille() const
    {
        return m_permille.load(std::memory_order_relaxed);
    }
    void Cancel()
    {
        m_cancelled.store(true);
    }
    bool Cancelled() const
    {
        return m_cancelled.load();
    }
    // Ends the work with EAbort once it is cancelled; the work leaves nothing
    // half done behind as it unwinds.
    void Check() const;

    // Tests run this at every Check, on the work's thread, to hold the work at
    // a known point; an empty function removes it.
    static void SetCheckHook(std::function<void()> hook);

private:
    std::atomic<int> m_permille{0};
    std::atomic<bool> m_cancelled{false};
};

// Check on a progress that may be absent (the command line has none).
inline void CheckProgress(const TransferProgress* progress)
{
    if (progress) {
        progress->Check();
    }
}
