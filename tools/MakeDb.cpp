#include "MakeDb.h"

#include "store/DbConnection.h"
#include "store/Schema.h"

#include <QFile>
#include <cstdio>

void MakeDatabase(const QString& path)
{
    if (QFile::exists(path)) {
        throw EngineError(QStringLiteral("file already exists: %1").arg(path));
    }
    // Built under another name and renamed when complete: a failed run leaves no
    // half-made database where the program would find it.
    const QString staged = path + QStringLiteral(".new");
    QFile::remove(staged);
    {
        DbConnection db;
        db.open(staged, true);
        db.exec(QStringLiteral("BEGIN;") + Schema::FreshStatements() + QStringLiteral("COMMIT;"));
        db.configure();
        QString error;
        if (!db.close(&error)) {
            throw EngineError(error);
        }
    }
    // The user's alone, whatever the umask.
    QFile::setPermissions(staged, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(staged);
        throw EngineError(QStringLiteral("cannot create %1").arg(path));
    }
}
