#include "base/AppPath.h"
#include "base/Application.h"
#include "base/BringForward.h"
#include "base/DisplayPlatform.h"
#include "base/Messages.h"
#include "desktop/SessionBus.h"
#include "desktop/SingleInstance.h"
#include "frame/CommandLine.h"
#include "frame/FirstStart.h"
#include "frame/TApplication.h"
#include "frame/TFormMain.h"
#include "reminders/TFormShowAlam.h"
#include "store/FixedKeyWarmup.h"
#include "store/NoteTransfer.h"
#include "store/TDbAccess.h"
#include "widgets/Fonts.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSessionManager>
#include <QWidget>
#include <sys/prctl.h>

namespace {

// Where the toolkit will say the executable is, known before the toolkit starts.
QString executableFolder()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

} // namespace

int main(int argc, char** argv)
{
    // No core dump and no other process of the user's may read this one's memory,
    // which holds the password and the decrypted data: first, before any of it.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // Imports, exports, --help and --version run without any window or display.
    if (const std::optional<int> rc = CommandLine::RunIfAsked(argc, argv)) {
        return *rc;
    }
    // The fixed key's slow derivation and the font configuration are done on other
    // cores while the toolkit starts.
    const FixedKeyWarmup keyWarmup(AppPaths::FolderFor(executableFolder()) + DbFile::kFileName);
    std::jthread fontConfig = ReadFontConfigAhead();
    const bool chosePlatform = DisplayPlatform::Apply(argc, argv);
    TApplication app(argc, argv);
    // On every way out, also a second start's early one, the font configuration is
    // read to its end before the toolkit goes: the toolkit's end tears down its
    // fonts, which must not overlap that reading (a leak check of a short-lived
    // second start caught memory lost that way).
    const auto fontConfigRead = qScopeGuard([&fontConfig] {
        if (fontConfig.joinable()) {
            fontConfig.join();
        }
    });
    if (chosePlatform) {
        DisplayPlatform::Forget();
    }
    TApplication::installChineseTranslations();

    // Installed, the program keeps its data in the user's data folder and makes
    // it on the first start; anywhere else it uses what lies beside it.
    const bool installed = AppPaths::IsInstalledLayout(QCoreApplication::applicationDirPath());
    if (installed && !FirstStart::MakeDataFolder(AppPath())) {
        return 1;
    }
    // A second start only brings the running copy's window forward; where no
    // lock can be taken at all, nothing runs, as two copies could undo each
    // other's changes.
    SingleInstance instance(AppPath() + DbFile::kFileName);
    if (!instance.Claim()) {
        if (!instance.Refusal().isEmpty()) {
            ShowError(instance.Refusal());
            return 1;
        }
        return 0;
    }
    // Only the copy that runs talks to the session bus: a second start that merely
    // wakes it ends without ever connecting.
    const std::jthread sessionBus = ConnectSessionBusAhead();
    if (installed && !FirstStart::MakeDatabaseIfMissing(AppPath() + DbFile::kFileName)) {
        return 1;
    }

    // What the window's first texts need, while the key is still being derived.
    WarmUpFonts(fontConfig);

    TDbAccess db;
    DbAccess = &db;
    // A second start during the login brings the login dialog forward.
    const QMetaObject::Connection duringLogin = QObject::connect(&instance, &SingleInstance::showRequested, &app, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            BringForward(modal);
        }
    });
    if (!TApplication::ConnectDatabase(db)) {
        return 1;
    }
    QObject::disconnect(duringLogin);
    // Notes in plain text that a killed export left in its hidden folder.
    CleanExportLeftovers();

    int rc = 0;
    {
        TFormMain window;
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, &TFormMain::commitData);
        QObject::connect(&instance, &SingleInstance::showRequested, &window, &TFormMain::ShowRequested);
        // A damaged page is looked for once the window is ready, not before it shows.
        QObject::connect(
            &window, &TFormMain::viewsLoaded, &window, [&db] { TApplication::CheckDatabasePages(db); },
            Qt::SingleShotConnection);
        window.ShowThenLoad();
        // A cancelled login asks to end before the loop runs: nothing more happens.
        if (!TerminateRequested()) {
            rc = app.exec();
        }
        // Alerts still open belong to no window: free them before the database goes.
        TFormShowAlam::CloseAll();
    }
    DbAccess = nullptr;
    return rc;
}
