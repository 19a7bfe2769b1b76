#include "TApplication.h"

#include "base/AppIcon.h"
#include "base/AppPath.h"
#include "base/Application.h"
#include "base/ExceptionHandler.h"
#include "base/Log.h"
#include "base/Messages.h"
#include "desktop/BackupRestore.h"
#include "settings/TFormPass.h"
#include "store/TDbAccess.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Vornet-Halvik"));
    // The tray keeps the program alive while its window is hidden; it ends only
    // through the close question.
    setQuitOnLastWindowClosed(false);
    setWindowIcon(AppIcon());
    // Wayland desktops find the menu entry, and with it the icon, by this name.
    setDesktopFileName(AppPaths::kAppId);
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ExceptionHandler.HandleException(std::current_exception());
        return false;
    }
}

bool TApplication::ConnectDatabase(TDbAccess& db)
{
    QString error;
    if (db.Connect(&error)) {
        return true;
    }
    if (db.NeedsPassword()) {
        // Keyed with the login password: what the user types is tried as the key.
        auto result = TDbAccess::KeyResult::WrongKey;
        const int answer = AskPasswordFor(QStringLiteral("先输入密码登录软件"), [&](const QString& typed) {
            result = db.ConnectWith(DbKey::fromPassword(typed), &error);
            return result != TDbAccess::KeyResult::WrongKey;
        });
        if (answer != mrOk) {
            RequestTerminate(); // the user chose not to log in: nothing to say
            return false;
        }
        if (result == TDbAccess::KeyResult::Opened) {
            if (!db.KeyConversionFailure().isEmpty()) {
                // The data is open and whole; only its stronger key must wait.
                ShowErrorDetail(QStringLiteral("数据文件未能改用更强的密钥加密，下次登录时将再次尝试。"),
                                db.KeyConversionFailure());
            }
            return true;
        }
    }
    ShowErrorDetail(QStringLiteral("数据库连接失败！"), error);
    RequestTerminate();
    return false;
}

void TApplication::CheckDatabasePages(TDbAccess& db)
{
    db.CheckPages([](const QString& damage) {
        if (damage.isEmpty()) {
            return;
        }
        QString text = QStringLiteral(
            "数据库文件已损坏：有些数据可能读不出来，改动也可能保存不了。请用“软件设置”→“数据恢复”从备份恢复。");
        // Named only where there is one: a copy that is not there helps nobody.
        if (QFileInfo::exists(SafetyCopyPath())) {
            text +=
                QStringLiteral("上次恢复前的数据在安全副本 %1 中。").arg(QDir::toNativeSeparators(SafetyCopyPath()));
        }
        // The engine's whole report, which can run to many lines, goes to the log;
        // the box shows its first finding.
        WriteLog(text + QStringLiteral("\r\n") + damage);
        QString first;
        for (const QString& line : damage.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!line.startsWith(QLatin1String("***"))) {
                first = line;
                break;
            }
        }
        ShowError(text + QStringLiteral("\r\n详细信息：") + first);
    });
}

void TApplication::installChineseTranslations()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}
