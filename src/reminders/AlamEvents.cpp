/*
 * Helpers for the alert windows' answers to reminders. SendAlamAnswer delivers the event with
 * sendEvent, which returns only after the main window has handled it, so any error is already in
 * the local pointer. AlamAnswerFailureText turns that error into one line of text, and
 * NewAnswerFailureLine makes the hidden red label that shows it.
 */
#include "AlamEvents.h"

#include "base/Exceptions.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPalette>

std::exception_ptr SendAlamAnswer(QObject* mainWindow, QEvent::Type type, int id, const QDateTime& moment)
{
    std::exception_ptr failure;
    if (mainWindow) {
        AlamEvent answer(type, id, moment);
        // The pointer is to a local, so it is valid only during sendEvent.
        answer.Failure = &failure;
        QCoreApplication::sendEvent(mainWindow, &answer);
    }
    return failure;
}

QString AlamAnswerFailureText(std::exception_ptr failure)
{
    QString reason = QStringLiteral("未知错误");
    try {
        std::rethrow_exception(failure);
    } catch (const EDBException& e) {
        // The engine's texts that a user can do something about; the rest by the
        // operation that failed.
        const QString engine = e.Message().toLower();
        // The checks run on the lowercased engine text in this order. Example: "database is
        // locked" becomes 数据库正被其他程序占用.
        if (engine.contains(QLatin1String("locked")) || engine.contains(QLatin1String("busy"))) {
            reason = QStringLiteral("数据库正被其他程序占用");
        } else if (engine.contains(QLatin1String("full"))) {
            reason = QStringLiteral("磁盘已满");
        } else if (engine.contains(QLatin1String("readonly")) || engine.contains(QLatin1String("read-only"))) {
            reason = QStringLiteral("数据库文件只读");
        } else {
            reason = e.UserMessage();
        }
    } catch (const EAppError& e) {
        reason = e.Message();
    } catch (...) {
    }
    // Trailing full-width ！ or 。 are removed so the template's own 。 is not doubled. Example:
    // 该提醒已不存在！ gives 未能保存：该提醒已不存在。提醒仍保留，请稍后再试。
    while (reason.endsWith(QChar(0xFF01)) || reason.endsWith(QChar(0x3002))) { // ！ 。
        reason.chop(1);
    }
    return QStringLiteral("未能保存：%1。提醒仍保留，请稍后再试。").arg(reason);
}

QLabel* NewAnswerFailureLine(QWidget* parent)
{
    auto* line = new QLabel(parent);
    line->setObjectName(QStringLiteral("lblFailed"));
    line->setWordWrap(true);
    QPalette alarm = line->palette();
    alarm.setColor(QPalette::WindowText, Qt::red);
    line->setPalette(alarm);
    // Stays hidden until the caller sets a text and shows it.
    line->hide();
    return line;
}
