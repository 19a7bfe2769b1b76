#pragma once

#include <QDateTime>
#include <QEvent>
#include <exception>

class QLabel;
class QWidget;

// The answers to a reminder that the alert windows hand to the main window,
// carrying the reminder's ID. An alert sends its answer and waits for it to be
// stored: it closes only then, so an answer the database refused is not lost.
class AlamEvent : public QEvent
{
public:
    static constexpr QEvent::Type Delete = static_cast<QEvent::Type>(1025); // WM_ALAMDELETE
    static constexpr QEvent::Type Seen = static_cast<QEvent::Type>(1026);   // WM_ALAMSEEN
    static constexpr QEvent::Type Snooze = static_cast<QEvent::Type>(1027); // put off to Moment

    AlamEvent(QEvent::Type type, int id, const QDateTime& moment = QDateTime()) : QEvent(type), ID(id), Moment(moment)
    {}

    const int ID;
    const QDateTime Moment;
    // Where the main window puts the error of an answer it could not store, for
    // the sender to show; without it (a posted answer) the main window reports it.
    std::exception_ptr* Failure = nullptr;
};

// Hands an answer to the main window and waits until it is stored; returns the
// error that kept it from being stored, or null. Without a main window nothing
// is stored and nothing fails.
std::exception_ptr SendAlamAnswer(QObject* mainWindow, QEvent::Type type, int id,
                                  const QDateTime& moment = QDateTime());

// Why an answer was not stored, in a line for the window that still holds it.
QString AlamAnswerFailureText(std::exception_ptr failure);
// The red line, hidden until needed, where a window that still holds an answer
// says why it was not stored.
QLabel* NewAnswerFailureLine(QWidget* parent);
