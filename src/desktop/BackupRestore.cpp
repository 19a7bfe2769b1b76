#include "BackupRestore.h"

#include "base/AppPath.h"
#include "base/EngineTexts.h"
#include "base/Exceptions.h"
#include "base/FileDialogs.h"
#include "base/Log.h"
#include "base/Messages.h"
#include "base/Wipe.h"
#include "store/FileCopy.h"
#include "store/RestoreSource.h"
#include "store/TConfig.h"
#include "store/TDbAccess.h"

#include <QFile>
#include <QFileInfo>

namespace {
const QString kFilter = QStringLiteral("数据文件 (*.bat)");
}

QString SafetyCopyPath()
{
    return TDbAccess::SafetyCopyPath();
}

void BackupCommand(QWidget* owner)
{
    const QString name = FileDialogs::getSaveFileName(owner, kFilter);
    if (name.isEmpty()) {
        return;
    }
    BackupTo(name + QStringLiteral(".bat"));
}

namespace {

void takeSafetyCopy()
{
    try {
        BackupTo(SafetyCopyPath());
    } catch (const EDBException& e) {
        // A damaged file cannot be copied through the engine, and that is when a
        // restore is needed most: its bytes are kept as they are, log and all.
        if (!IsDamagedText(e.Message())) {
            throw;
        }
        const QString live = DbAccess->DatabasePath();
        const QString copy = SafetyCopyPath();
        const QString wal = QStringLiteral("-wal");
        QString error;
        QFile::remove(copy + wal);
        if (!CopyFileWhole(live, copy, &error) ||
            (QFileInfo::exists(live + wal) && !CopyFileWhole(live + wal, copy + wal, &error))) {
            throw EDBException(error, e.UserMessage(), QString());
        }
    }
}

} // namespace

bool RestoreCommand(QWidget* owner, const TDbAccess::PasswordPrompt& prompt)
{
    if (!AskConfirm(QStringLiteral("你确定要恢复数据吗？你做的操作可能会覆盖最新的数据！"))) {
        return false;
    }
    const QString name = FileDialogs::getOpenFileName(owner, kFilter);
    if (name.isEmpty()) {
        return false;
    }
    // Anything but a regular file is refused before the safety copy is taken:
    // at once, without waiting on a FIFO or reading a device without end.
    if (const QString refusal = RestoreSource::Refusal(name); !refusal.isEmpty()) {
        throw EDBException(refusal, QStringLiteral("数据库恢复失败！"), QString());
    }
    // Restoring the safety copy itself (to undo a restore) must not first
    // overwrite it with the data it is meant to replace: take it aside.
    QString source = name;
    const bool fromSafetyCopy = QFileInfo(name).canonicalFilePath() == QFileInfo(SafetyCopyPath()).canonicalFilePath();
    if (fromSafetyCopy) {
        source = AppPath() + QStringLiteral("tmpData.restoring");
        QString error;
        if (!CopyFileWhole(name, source, &error)) {
            throw EDBException(error, QStringLiteral("数据库恢复失败！"), QString());
        }
    }
    // The login settings belong with the key: the restored data takes both.
    QString settle = ConfigStore.StoredStatement();
    try {
        takeSafetyCopy();
        DbAccess->RestoreFrom(source, prompt, settle);
    } catch (...) {
        Wipe(settle);
        if (fromSafetyCopy) {
            QFile::remove(source);
        }
        throw;
    }
    Wipe(settle);
    if (fromSafetyCopy) {
        QFile::remove(source);
    }
    WriteLog(QStringLiteral("数据恢复！"));
    return true;
}
