/*
 * Shows each due reminder as its own small always-on-top window in the bottom-right corner of the
 * primary screen, stacked upwards, and queues the ones for which no place is left. ShowAlamAlert
 * drops an alert whose ID and due second match one already waiting or open, and appends the rest
 * to g_waiting. showWaiting then opens them while freePlace finds a slot in g_places; a closed
 * alert frees its slot, and the queue is tried again. Each window rolls in, swallows keys for its
 * first moments, and hides its text while the program is locked. It sends the chosen answer
 * through SendAlamAnswer and closes only once the answer was sent without failure. CloseAll
 * empties the queue and closes every window at once.
 */
#include "TFormShowAlam.h"

#include "AlamEvents.h"
#include "AlertNotice.h"
#include "Chime.h"
#include "TFormMissedAlam.h"
#include "base/AppLock.h"
#include "base/Clock.h"
#include "base/ExceptionHandler.h"
#include "base/Exceptions.h"
#include "base/MainWindowRef.h"
#include "widgets/Fonts.h"
#include "widgets/SectionTyping.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

TFormShowAlam::TFormShowAlam(const QString& id, const QString& text, bool daily, QObject* mainWindow,
                             const QDateTime& due)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      RecordID(id), IsDaily(daily), DueAt(due), m_mainWindow(mainWindow), m_text(text)
{
    setObjectName(QStringLiteral("FormShowAlam"));
    setWindowTitle(QStringLiteral("提醒"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Typing in another window must never answer an alert that just appeared.
    setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(240, 240, 240));
    setPalette(grey);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lblDue = new QLabel(this);
    lblDue->setObjectName(QStringLiteral("lblDue"));
    lblDue->setAlignment(Qt::AlignCenter);
    // Without a due moment, the time of opening is shown instead.
    lblDue->setText((due.isValid() ? due : Clock::now()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    layout->addWidget(lblDue);
    mmo1 = new QTextEdit(this);
    mmo1->setObjectName(QStringLiteral("mmo1"));
    mmo1->setReadOnly(true);
    mmo1->setAcceptRichText(false);
    // A sunken edge two pixels wide: a one-pixel edge falls on half a pixel at
    // 150 %, where the text area covers it and the box looks cut at the bottom.
    mmo1->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    ScaleFont(mmo1, 17);
    QPalette red = mmo1->palette();
    red.setColor(QPalette::Text, Qt::red);
    mmo1->setPalette(red);
    QTextOption centred(Qt::AlignHCenter);
    // Long runs without spaces still wrap, so the text never needs a horizontal scroll.
    centred.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    mmo1->document()->setDefaultTextOption(centred);
    layout->addWidget(mmo1, 1);
    lblFailed = NewAnswerFailureLine(this);
    lblFailed->setAlignment(Qt::AlignCenter);
    layout->addWidget(lblFailed);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFixedHeight(34);
    auto* buttons = new QHBoxLayout(pnlBottom);
    buttons->setContentsMargins(22, 4, 21, 5);
    buttons->setSpacing(7);
    buttons->addStretch(1);
    btnOkDel = new QPushButton(QStringLiteral("看到了并删除"), pnlBottom);
    btnOkDel->setObjectName(QStringLiteral("btnOkDel"));
    btnOkSave = new QPushButton(daily ? QStringLiteral("看到了") : QStringLiteral("看到了并保留"), pnlBottom);
    btnOkSave->setObjectName(QStringLiteral("btnOkSave"));
    btnLater = new QPushButton(QStringLiteral("稍后提醒"), pnlBottom);
    btnLater->setObjectName(QStringLiteral("btnLater"));
    for (QPushButton* b : {btnOkDel, btnOkSave, btnLater}) {
        b->setFixedSize(92, 25);
        buttons->addWidget(b);
    }
    pmLater = SnoozeMenu(this, [this](const QDateTime& moment) { SnoozeTo(moment); });
    btnLater->setMenu(pmLater);
    // A daily alert hides the delete button, and both of its click handlers below only close the
    // window without sending anything.
    btnOkDel->setVisible(!daily);
    layout->addWidget(pnlBottom);
    setTabOrder(btnOkSave, btnOkDel);

    // While the program is locked only the due moment shows, and nothing is deleted.
    showText();
    connect(AppLock::instance(), &AppLock::changed, this, [this] { showText(); });
    connect(btnOkSave, &QPushButton::clicked, this, guard([this] { btnOkSaveClick(); }));
    connect(btnOkDel, &QPushButton::clicked, this, guard([this] { btnOkDelClick(); }));
    // Every child's key events pass through eventFilter, so the guard works whichever widget has
    // focus; the snooze menu, made above, is included.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
    // The key guard is timed from construction, not from the first show.
    m_shown.start();
    // A counter shared by all alerts gives each one a rising opening number, which OpenAlerts
    // sorts by.
    static quint64 opened = 0;
    m_order = ++opened;
}

void TFormShowAlam::showText()
{
    const bool locked = AppLock::isLocked();
    // Runs again on each lock change, so unlocking brings the text back and re-enables delete.
    mmo1->setPlainText(locked ? kLockedText : m_text);
    btnOkDel->setEnabled(!locked);
}

bool TFormShowAlam::keysGuarded() const
{
    // True for the first kKeyGuardMs milliseconds after construction.
    return m_shown.isValid() && m_shown.elapsed() < kKeyGuardMs;
}

bool TFormShowAlam::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
        // Swallowed while guarded, so a key typed just before the alert appeared cannot press a
        // button.
        if (keysGuarded()) {
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// Every alert has this size; its height also sets the stacking step.
const QSize kAlertSize(336, 198);

// An alert's arguments, held until a place on screen is free.
struct Waiting
{
    QString id;
    QString text;
    bool daily;
    QDateTime due;
};

// The places on the screen, bottom-up, and the alerts waiting for one.
QList<QPointer<TFormShowAlam>> g_places;
QList<Waiting> g_waiting;

// Reuses the lowest slot whose window is gone; otherwise offers the next slot up if it still fits
// on screen, and returns -1 if it does not. Slot 0 always fits, since PlaceOnScreen refuses only
// places above the first.
int freePlace()
{
    for (int i = 0; i < g_places.size(); ++i) {
        if (g_places.at(i).isNull()) {
            return i;
        }
    }
    return TFormShowAlam::PlaceOnScreen(kAlertSize, static_cast<int>(g_places.size())).isValid()
               ? static_cast<int>(g_places.size())
               : -1;
}

void openAlert(const Waiting& alert);

void showWaiting()
{
    // Each opened alert takes the free place, so freePlace is asked again each round, and the loop
    // stops once no place fits.
    while (!g_waiting.isEmpty() && freePlace() >= 0) {
        openAlert(g_waiting.takeFirst());
    }
}

void openAlert(const Waiting& alert)
{
    const int place = freePlace();
    auto* window = new TFormShowAlam(alert.id, alert.text, alert.daily, MainWindow(), alert.due);
    window->setGeometry(TFormShowAlam::PlaceOnScreen(kAlertSize, place));
    // A new slot is appended; a freed one is refilled in place, so the bottom-up order holds.
    if (place == g_places.size()) {
        g_places.append(window);
    } else {
        g_places[place] = window;
    }
    // A closed alert frees its place for the next one waiting.
    QObject::connect(window, &QObject::destroyed, qApp, [] { QTimer::singleShot(0, qApp, &showWaiting); });
    window->show();
    AlertNotice::Post(window);
}

} // namespace

int TFormShowAlam::WaitingAlerts()
{
    return static_cast<int>(g_waiting.size());
}

// Returns each distinct due moment of the alerts dropped: waiting ones first, then open ones in
// opening order. Alerts without a due moment add nothing.
QList<QDateTime> TFormShowAlam::CloseAll()
{
    QList<QDateTime> seconds;
    auto note = [&seconds](const QDateTime& due) {
        if (due.isValid() && !seconds.contains(due)) {
            seconds.append(due);
        }
    };
    for (const Waiting& w : std::as_const(g_waiting)) {
        note(w.due);
    }
    // The queue is emptied before any window is deleted, so the showWaiting calls queued by their
    // destruction find nothing to open.
    g_waiting.clear();
    // The missed reminders' window names reminders of the same data.
    delete TFormMissedAlam::Current();
    for (TFormShowAlam* alert : OpenAlerts()) {
        note(alert->DueAt);
        // Deleted at once rather than closed, so no answer is sent for them.
        delete alert;
    }
    g_places.clear();
    return seconds;
}

QList<TFormShowAlam*> TFormShowAlam::OpenAlerts()
{
    QList<TFormShowAlam*> alerts;
    // Found among top-level widgets, so a closed alert still counts until it is actually deleted.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* alert = qobject_cast<TFormShowAlam*>(widget)) {
            alerts.append(alert);
        }
    }
    std::sort(alerts.begin(), alerts.end(),
              [](const TFormShowAlam* a, const TFormShowAlam* b) { return a->m_order < b->m_order; });
    return alerts;
}

QRect TFormShowAlam::PlaceOnScreen(const QSize& size, int place)
{
    // Without a primary screen, a 1024 by 768 area is assumed.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // A little in from the corner, leaving room for the window frame; each place
    // a frame's height above the last.
    constexpr int kFrame = 30;
    // On a 1920 by 1080 area starting at 0, with alerts 198 high: place 0 starts at 1080 - 198 - 8
    // = 874, place 1 at 646, place 2 at 418, place 3 at 190. Place 4 would start at -38, above the
    // 30 kept for the frame, so it is refused.
    const int top = area.bottom() + 1 - size.height() - 8 - place * (size.height() + kFrame);
    if (place > 0 && top < area.top() + kFrame) {
        return {};
    }
    // The right edge sits 6 pixels in: on that area, x is 1920 - 336 - 6 = 1578.
    return QRect(area.right() + 1 - size.width() - 6, top, size.width(), size.height());
}

void TFormShowAlam::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show rolls in; showing again after a hide neither animates nor chimes.
    if (m_rolledIn) {
        return;
    }
    m_rolledIn = true;
    // Rolls in from its bottom edge upwards; the chime follows the roll-in.
    const QRect target = geometry();
    auto* roll = new QPropertyAnimation(this, "geometry", this);
    roll->setDuration(200);
    // A one-pixel strip on the bottom edge grows up to the full rectangle over 200 ms.
    roll->setStartValue(QRect(target.left(), target.bottom(), target.width(), 1));
    roll->setEndValue(target);
    connect(roll, &QPropertyAnimation::finished, this, guard([] { Chime::play(); }));
    // The animation is owned by the window and deletes itself when done.
    roll->start(QAbstractAnimation::DeleteWhenStopped);
}

void TFormShowAlam::keyPressEvent(QKeyEvent* event)
{
    if (keysGuarded()) {
        event->accept();
        return;
    }
    // On a one-off alert, Escape presses delete; while the program is locked the button is
    // disabled, so click() does nothing, but the key is still consumed. Daily alerts hide the
    // button, so Escape is passed on.
    if (event->key() == Qt::Key_Escape && btnOkDel->isVisible()) {
        btnOkDel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFormShowAlam::answer(int type, const QDateTime& moment)
{
    // A second click while the first answer's error box is open waits for that one.
    if (m_answering) {
        return;
    }
    m_answering = true;
    // self tells whether the window survived SendAlamAnswer and the error handling, either of
    // which may run events.
    QPointer<TFormShowAlam> self(this);
    const std::exception_ptr failure =
        SendAlamAnswer(m_mainWindow, static_cast<QEvent::Type>(type), RecordID.toInt(), moment);
    if (!self) {
        return;
    }
    // Success clears the flag and closes the window, which then deletes itself.
    if (!failure) {
        m_answering = false;
        close();
        return;
    }
    // On failure the window stays open with the reason shown, so the user can answer again.
    lblFailed->setText(AlamAnswerFailureText(failure));
    lblFailed->show();
    ExceptionHandler.HandleException(failure);
    if (self) {
        m_answering = false;
    }
}

void TFormShowAlam::SnoozeTo(const QDateTime& moment)
{
    answer(AlamEvent::Snooze, moment);
}

QMenu* TFormShowAlam::SnoozeMenu(QWidget* owner, std::function<void(const QDateTime&)> chosen)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("pmLater"));
    const struct
    {
        const char* text;
        qint64 seconds;
    } offsets[] = {{"5 分钟", 300}, {"10 分钟", 600}, {"30 分钟", 1800}, {"1 小时", 3600}, {"明天此时", 86400}};
    for (const auto& offset : offsets) {
        const qint64 seconds = offset.seconds;
        connect(menu->addAction(QString::fromUtf8(offset.text)), &QAction::triggered, owner,
                guard([chosen, seconds] { chosen(Clock::now().addSecs(seconds)); }));
    }
    connect(menu->addAction(QStringLiteral("自定义…")), &QAction::triggered, owner, guard([owner, chosen] {
                const QDateTime moment = AskSnoozeMoment(owner);
                // An invalid moment means the dialog was cancelled, so nothing is passed on.
                if (moment.isValid()) {
                    chosen(moment);
                }
            }));
    return menu;
}

QDateTime TFormShowAlam::AskSnoozeMoment(QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("稍后提醒"));
    auto* layout = new QVBoxLayout(&dialog);
    // Opens at one hour from now.
    auto* when = new QDateTimeEdit(Clock::now().addSecs(3600), &dialog);
    when->setObjectName(QStringLiteral("dtpLater"));
    when->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    when->setCalendarPopup(true);
    SelectSectionOnClick(when);
    layout->addWidget(when);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    // A moment already past would never pop: the reminder would only turn up as missed.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, guard([&dialog, when] {
                         // Throwing skips accept(), so the dialog stays open for another choice.
                         if (when->dateTime() <= Clock::now()) {
                             throw EAppError(QStringLiteral("设置的提醒时间不能早于当前时间！"));
                         }
                         dialog.accept();
                     }));
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.setWindowModality(Qt::WindowModal);
    // The editor belongs to the dialog, so its value is read here, before the dialog goes out of
    // scope.
    return dialog.exec() == QDialog::Accepted ? when->dateTime() : QDateTime();
}

void TFormShowAlam::btnOkSaveClick()
{
    // A daily alert is only closed; no answer is sent for it.
    if (IsDaily) {
        close();
        return;
    }
    answer(AlamEvent::Seen);
}

void TFormShowAlam::btnOkDelClick()
{
    if (IsDaily) {
        close();
        return;
    }
    answer(AlamEvent::Delete);
}

void ShowAlamAlert(const QString& id, const QString& text, bool daily, const QDateTime& due)
{
    // With the clock set back the same second comes round again: an alert still
    // waiting for its answer gets no twin.
    if (due.isValid()) {
        // Compared as text to the second, so two moments within one second match even if their
        // milliseconds differ.
        const QString wall = due.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const auto same = [&](const QString& otherId, const QDateTime& otherDue) {
            return otherId == id && otherDue.isValid() &&
                   otherDue.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) == wall;
        };
        for (const Waiting& w : std::as_const(g_waiting)) {
            if (same(w.id, w.due)) {
                return;
            }
        }
        for (const TFormShowAlam* alert : TFormShowAlam::OpenAlerts()) {
            // Hidden alerts are skipped: a closed one may linger until it is deleted, and it does
            // not block a new one.
            if (!alert->isHidden() && same(alert->RecordID, alert->DueAt)) {
                return;
            }
        }
    }
    // Every alert passes through the queue, even when a place is free, so alerts open in the order
    // they arrive.
    g_waiting.append({id, text, daily, due});
    showWaiting();
}
