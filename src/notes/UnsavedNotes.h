#pragma once

#include <QMap>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;

// Notes typed but not yet stored, because the database refused the write (a full
// disk, a lock held by another program). The typing is kept here and told by
// this bar above the note, never by a box that would take the keystrokes after
// it; every few seconds it is written again until it is stored, when the bar goes.
class UnsavedNotes : public QWidget
{
    Q_OBJECT

public:
    explicit UnsavedNotes(QWidget* parent = nullptr);

    // Called with the exception of a failed write of a group's text: kept, shown
    // in the bar, and logged once for a run of failures.
    void Failed(int group, const QString& text, const std::exception& error);
    // The group's text is stored: nothing of it is kept any more.
    void Stored(int group);
    // The text typed for a group and not stored yet, if any.
    bool Holds(int group) const
    {
        return m_texts.contains(group);
    }
    QString Text(int group) const
    {
        return m_texts.value(group);
    }
    // Whether any typing is still waiting to be stored.
    bool Empty() const
    {
        return m_texts.isEmpty();
    }
    // Writes every kept text; done by itself every kRetryMs.
    void Retry();
    static constexpr int kRetryMs = 3000;

    QLabel* lblState = nullptr;

private:
    void showState(const QString& reason);

    QMap<int, QString> m_texts;
    QTimer m_retry;
};
