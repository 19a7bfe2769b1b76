#include "TrayIcon.h"

#include "base/AppIcon.h"
#include "base/ExceptionHandler.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMenu>
#include <QTimer>
#include <QWidget>

namespace {

QString g_bus;

// Whether the toolkit puts the icon on a StatusNotifier host: it does whenever the
// session bus has a watcher with a host registered, and asks just that when the
// icon is made. Such a host reports a click as a single activation only.
bool statusNotifierHost()
{
    QDBusConnection bus = g_bus.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(g_bus);
    if (!bus.isConnected()) {
        return false;
    }
    // The same property the toolkit asks for, so that both come to the same answer;
    // read with one call that fails at once without a watcher (none is started for
    // it), not through an interface object, whose making first asks the watcher to
    // describe itself: round trips while the window waits to show.
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusMessage get =
        QDBusMessage::createMethodCall(watcher, QStringLiteral("/StatusNotifierWatcher"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setAutoStartService(false);
    get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

} // namespace

void TrayIcon::setBus(const QString& connectionName)
{
    g_bus = connectionName;
}

TrayIcon::TrayIcon(QWidget* window, QMenu* menu) : QObject(window)
{
    m_singleClickHost = statusNotifierHost();
    m_icon = new QSystemTrayIcon(AppIcon(), this);
    m_icon->setObjectName(QStringLiteral("TrayIcon"));
    m_icon->setToolTip(QStringLiteral("Vornet"));
    m_icon->setContextMenu(menu);
    connect(m_icon, &QSystemTrayIcon::activated, this,
            guard([this](QSystemTrayIcon::ActivationReason reason) { WMTrayNotify(reason); }));
    // The tray host may come up after the program: look again every few seconds.
    m_watch = new QTimer(this);
    m_watch->setInterval(5000);
    connect(m_watch, &QTimer::timeout, this, &TrayIcon::watchForTray);
    m_watch->start();
    watchForTray();
}

TrayIcon::~TrayIcon()
{
    m_icon->hide();
}

void TrayIcon::watchForTray()
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available && !m_shown) {
        m_icon->show();
        m_shown = true;
    } else if (!available && m_shown) {
        m_icon->hide();
        m_shown = false;
    }
}

bool TrayIcon::Usable() const
{
    return m_shown && m_icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::WMTrayNotify(QSystemTrayIcon::ActivationReason reason)
{
    // The menu of a right click is shown by the tray itself.
    if (reason == QSystemTrayIcon::DoubleClick || (reason == QSystemTrayIcon::Trigger && m_singleClickHost)) {
        emit restoreRequested();
    }
}
