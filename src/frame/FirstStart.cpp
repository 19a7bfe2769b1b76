/*
 * Creates the data folder and the database file when they are missing. Either failure shows a
 * connection error, asks the program to end and returns false.
 */
#include "FirstStart.h"

#include "MakeDb.h"
#include "base/Application.h"
#include "base/Messages.h"
#include "base/PrivateFiles.h"
#include "store/EngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Returns false so callers can pass its result straight back.
bool refuse(const QString& reason)
{
    ShowErrorDetail(QStringLiteral("数据库连接失败！"), reason);
    RequestTerminate();
    return false;
}

} // namespace

namespace FirstStart {

bool MakeDataFolder(const QString& folder)
{
    // An existing folder is left as it is.
    if (QFileInfo(folder).isDir()) {
        return true;
    }
    // The user's notes are nobody else's business: every folder made here is
    // the user's alone.
    if (!PrivateFiles::MakeFolders(folder)) {
        return refuse(QStringLiteral("无法创建数据文件夹：") + QDir::toNativeSeparators(folder));
    }
    return true;
}

bool MakeDatabaseIfMissing(const QString& path)
{
    // Anything already at path counts as present; only EngineError is caught here.
    if (QFileInfo::exists(path)) {
        return true;
    }
    try {
        MakeDatabase(path);
    } catch (const EngineError& e) {
        return refuse(QStringLiteral("无法创建数据库 ") + QDir::toNativeSeparators(path) + QStringLiteral("：") +
                      e.text());
    }
    return true;
}

} // namespace FirstStart
