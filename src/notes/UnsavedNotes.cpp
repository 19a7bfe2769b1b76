/*
 * Keeps the texts whose write failed, one per group in a map where a newer failure replaces the
 * older text, and shows the reason in a pale yellow bar. NotesTab calls Failed after a refused
 * write and Stored after a successful one. m_retry calls Retry every kRetryMs until the map
 * empties, and Stored then stops the timer and hides the bar.
 */
#include "UnsavedNotes.h"

#include "base/EngineTexts.h"
#include "base/ExceptionHandler.h"
#include "base/Exceptions.h"
#include "base/Log.h"
#include "store/TNote.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>

UnsavedNotes::UnsavedNotes(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlUnsaved"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xff, 0xf0, 0xc0));
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    lblState = new QLabel(this);
    lblState->setObjectName(QStringLiteral("lblUnsaved"));
    lblState->setWordWrap(true);
    layout->addWidget(lblState, 1);
    hide();
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, [this] { Guarded([this] { Retry(); }); });
}

void UnsavedNotes::Failed(int group, const QString& text, const std::exception& error)
{
    // Taken before the insert, so logging, the beep and the alert happen once for a run of
    // failures, until the map has emptied.
    const bool first = m_texts.isEmpty();
    m_texts.insert(group, text);
    const auto* db = dynamic_cast<const EDBException*>(&error);
    const QString engine = db ? db->Message() : QString::fromUtf8(error.what());
    const QString explained = ExplainEngineText(engine);
    if (IsDiskFullText(engine)) {
        showState(QStringLiteral(
            "磁盘已满：笔记的最新改动还没有保存。请腾出磁盘空间，程序会自动保存；在此之前请不要关闭程序。"));
    } else {
        showState(QStringLiteral("笔记的最新改动还没有保存：%1 程序会每隔几秒自动重试。")
                      .arg(explained.isEmpty() ? engine : explained));
    }
    if (first) {
        // Told by the bar, a sound and the taskbar, never by a box: a box would
        // take the keystrokes that follow, and they would be lost with it.
        if (db && !db->Statement().isEmpty()) {
            WriteLog(db->UserMessage() + explained + QStringLiteral("\r\n详细信息：") + engine +
                     QStringLiteral("\r\n") + db->Statement());
        }
        QApplication::beep();
        QApplication::alert(window());
    }
    // start restarts a running timer, so the next try comes kRetryMs after the latest failure.
    m_retry.start();
}

void UnsavedNotes::Stored(int group)
{
    m_texts.remove(group);
    if (m_texts.isEmpty()) {
        m_retry.stop();
        hide();
    }
}

void UnsavedNotes::Retry()
{
    // keys() is a copy, because Stored removes entries during the loop.
    for (const int group : m_texts.keys()) {
        NoteStore.TypeID = group;
        NoteStore.ReMark = m_texts.value(group);
        try {
            NoteStore.SaveNote();
        } catch (const EAppError&) {
            // The first refusal ends the round, and the later groups wait for the next tick.
            return; // still refused: the bar stays, the next round tries again
        }
        Stored(group);
    }
}

void UnsavedNotes::showState(const QString& reason)
{
    lblState->setText(reason);
    show();
}
