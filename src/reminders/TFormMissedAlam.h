#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>

struct ListRows;
class QLabel;
class QPushButton;
class QTreeWidget;

// "错过的提醒": the one-off reminders that fell due unseen while the program was
// not watching, in one window instead of one alert each. It opens where the user
// looks: over the main window, or on the pointer's screen while that is hidden.
// Its answers act on the chosen rows, or, asked first, on all when none is
// chosen; each goes to the main window like an alert's, and a row goes only once
// its answer is stored.
class TFormMissedAlam : public QWidget
{
    Q_OBJECT

public:
    // Shows the rows (ID, moment, text) in the one such window, opening it when
    // none is open; nothing at all for no rows. Returns the window, if any.
    static TFormMissedAlam* ShowMissed(const ListRows& rows, QObject* mainWindow);
    static TFormMissedAlam* Current();

    QTreeWidget* lvMissed = nullptr;
    QLabel* lblFailed = nullptr;      // why the last answer was not stored; hidden until then
    QPushButton* btnOkDel = nullptr;  // 看到了并删除
    QPushButton* btnOkSave = nullptr; // 看到了并保留
    QPushButton* btnLater = nullptr;  // 稍后提醒

    void btnOkDelClick();
    void btnOkSaveClick();
    void SnoozeTo(const QDateTime& moment);

    // Where the window opens: centred on the main window when it shows, else
    // on the screen under the pointer; whole on that screen either way.
    static QRect OpeningPlace(const QSize& size, const QWidget* mainWindow);

private:
    explicit TFormMissedAlam(QObject* mainWindow);
    void add(const ListRows& rows);
    // Stores the answer for the chosen rows, or for all once the question to act
    // on all is answered Yes; each row goes when its answer is stored, and the
    // first one refused stops there with the reason.
    void answer(int type, const QString& askAll, const QDateTime& moment = QDateTime());

    QPointer<QObject> m_mainWindow;
    bool m_answering = false;
};
