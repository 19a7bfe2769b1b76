/*
 * Lays out the shared fields for entering a reminder: its time, a date, whether it repeats daily,
 * and its text. It also checks and stores what was entered. A quick menu behind the small button
 * moves the date and time to a fixed offset from now. A second button fills the text from the
 * stored phrase list, and a one-second timer keeps the current time shown at the top. CheckInput
 * throws EAppError on the first problem it finds; storeRecord copies the fields into AlamStore
 * without checking them again. Choosing daily repeat hides the date fields, and going back to no
 * repeat shows them again with today's date.
 */
#include "TFormBaseAlam.h"

#include "TFormAlamContext.h"
#include "base/BlankText.h"
#include "base/Clock.h"
#include "base/ExceptionHandler.h"
#include "base/Exceptions.h"
#include "store/TAlam.h"
#include "widgets/Fonts.h"
#include "widgets/Menus.h"
#include "widgets/SectionTyping.h"
#include "widgets/TextBoxes.h"

#include <QCursor>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimer>

TFormBaseAlam::TFormBaseAlam(QWidget* parent) : TFormBaseDlg(parent)
{
    QWidget* area = clientArea();
    auto label = [area](const char* name, const QString& text, int x, int y, int width) {
        auto* l = new QLabel(text, area);
        l->setObjectName(QLatin1String(name));
        placeDesigned(l, x, y, width, 15);
        return l;
    };
    // One palette with red text, given to the current-time label and its caption.
    QPalette red;
    red.setColor(QPalette::WindowText, Qt::red);
    Label2 = label("Label2", QStringLiteral("现在时间"), 32, 18, 60);
    Label2->setPalette(red);
    LabNow = label("LabNow", QString(), 96, 18, 249);
    LabNow->setPalette(red);
    Label1 = label("Label1", QStringLiteral("提醒时间"), 32, 52, 60);
    LabDay = label("LabDay", QStringLiteral("提醒日期"), 200, 52, 60);
    Label3 = label("Label3", QStringLiteral("重复频率"), 32, 84, 60);
    Label4 = label("Label4", QStringLiteral("提醒内容"), 32, 116, 60);

    DBTime = new QTimeEdit(area);
    DBTime->setObjectName(QStringLiteral("DBTime"));
    DBTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    placeDesigned(DBTime, 96, 48, 89, 21);
    DBDay = new QDateEdit(area);
    DBDay->setObjectName(QStringLiteral("DBDay"));
    DBDay->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DBDay->setCalendarPopup(true);
    DBDay->setMinimumDate(QDate(1899, 12, 30));
    placeDesigned(DBDay, 264, 48, 100, 21);
    SelectSectionOnClick(DBTime);
    SelectSectionOnClick(DBDay);
    btn1 = new QPushButton(QStringLiteral("..."), area);
    btn1->setObjectName(QStringLiteral("btn1"));
    placeDesigned(btn1, 8, 48, 21, 21);
    rbTime = new QRadioButton(QStringLiteral("不重复"), area);
    rbTime->setObjectName(QStringLiteral("rbTime"));
    rbTime->setChecked(true);
    placeDesigned(rbTime, 94, 84, 81, 17);
    rbDay = new QRadioButton(QStringLiteral("每天"), area);
    rbDay->setObjectName(QStringLiteral("rbDay"));
    placeDesigned(rbDay, 200, 84, 81, 17);
    mmoNote = new QPlainTextEdit(area);
    mmoNote->setObjectName(QStringLiteral("mmoNote"));
    mmoNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A sunken edge two pixels wide: a one-pixel edge falls on half a pixel at
    // 150 %, where the text area covers it and the box looks cut at the bottom.
    mmoNote->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    ScaleFont(mmoNote, 13);
    placeDesigned(mmoNote, 96, 116, 257, 98);
    btnAlamContext = new QPushButton(QStringLiteral("..."), area);
    btnAlamContext->setObjectName(QStringLiteral("btnAlamContext"));
    placeDesigned(btnAlamContext, 48, 136, 25, 25);
    setTabOrder(DBTime, DBDay);
    setTabOrder(DBDay, rbTime);
    setTabOrder(rbTime, rbDay);
    setTabOrder(rbDay, mmoNote);
    // First in the tab order, and where the keyboard starts.
    DBTime->setFocus();

    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    // Each entry ties a menu action, stored through its pointer so the named member is set, to the
    // offset it applies.
    const struct
    {
        QAction** action;
        const char* name;
        const char* text;
        Offset offset;
    } items[] = {
        {&N11, "N11", "1小时后", Offset::OneHour},     {&N12, "N12", "1天后", Offset::OneDay},
        {&N32, "N32", "2天后", Offset::TwoDays},       {&N1, "N1", "3天后", Offset::ThreeDays},
        {&N71, "N71", "7天后", Offset::SevenDays},     {&N101, "N101", "10天后", Offset::TenDays},
        {&N301, "N301", "30天后", Offset::ThirtyDays},
    };
    for (const auto& item : items) {
        *item.action = AddNamedAction(pm1, item.name, QString::fromUtf8(item.text));
        // Copied out so the lambda captures the value itself, not a reference into the table that
        // ends with the constructor.
        const Offset offset = item.offset;
        connect(*item.action, &QAction::triggered, this, guard([this, offset] { ApplyOffset(offset); }));
    }

    tmr1 = new QTimer(this);
    tmr1->setInterval(1000);
    connect(tmr1, &QTimer::timeout, this, guard([this] { tmr1Timer(); }));
    // Started here without an immediate call, so LabNow stays empty until the first tick one
    // second later.
    tmr1->start();
    connect(btn1, &QPushButton::clicked, this, guard([this] { btn1Click(); }));
    connect(btnAlamContext, &QPushButton::clicked, this, guard([this] { btnAlamContextClick(); }));
    // toggled fires for both buttons of the pair, including the one turning off; only the one
    // turning on runs its handler.
    connect(rbTime, &QRadioButton::toggled, this, guard([this](bool on) {
                if (on) {
                    rbTimeClick();
                }
            }));
    connect(rbDay, &QRadioButton::toggled, this, guard([this](bool on) {
                if (on) {
                    rbDayClick();
                }
            }));

    // FormCreate
    DBDay->setDate(Clock::now().date());
    resize(387, 266);
}

QDateTime TFormBaseAlam::OffsetMoment(Offset offset, const QDateTime& now)
{
    // Day counts are indexed by the offset's integer value, so their order must follow the enum's;
    // the first slot belongs to OneHour, which returns before the table is read.
    static const int days[] = {0, 1, 2, 3, 7, 10, 30};
    // One hour is added to the full moment, so it can cross midnight: 23:30 becomes 00:30 of the
    // next day. Day offsets move only the date and keep the time of day, so 23:30 three days on
    // stays 23:30.
    if (offset == Offset::OneHour) {
        return now.addSecs(3600);
    }
    return QDateTime(now.date().addDays(days[static_cast<int>(offset)]), now.time());
}

void TFormBaseAlam::ApplyOffset(Offset offset)
{
    // Both fields come from one reading of the clock, so the date and time agree.
    const QDateTime moment = OffsetMoment(offset, Clock::now());
    DBDay->setDate(moment.date());
    DBTime->setTime(moment.time());
}

QDateTime TFormBaseAlam::ChosenMoment() const
{
    const QTime t = DBTime->time();
    // Rebuilt from hours, minutes and seconds, so any milliseconds in the editor are dropped and
    // the moment is in whole seconds.
    return QDateTime(DBDay->date(), QTime(t.hour(), t.minute(), t.second()));
}

void TFormBaseAlam::CheckInput()
{
    const QDateTime chosen = ChosenMoment();
    // An invalid date or time makes the combined moment invalid; the message shows both fields as
    // the reminder's own text helpers format them.
    if (!chosen.isValid()) {
        throw EAppError(QStringLiteral("'%1 %2' 不是有效的日期和时间")
                            .arg(AlamDateText(DBDay->date()), AlamTimeText(DBTime->time())));
    }
    if (IsBlankText(MemoText(mmoNote))) {
        throw EAppError(QStringLiteral("提醒内容不能为空！"));
    }
    // Only a one-off reminder must lie ahead; a daily one may be set to a time already past today.
    if (rbTime->isChecked() && Clock::now() > chosen) {
        throw EAppError(QStringLiteral("设置的提醒时间不能早于当前时间！"));
    }
}

// The date comes from the caller rather than from DBDay, which is hidden while daily repeat is
// chosen.
void TFormBaseAlam::storeRecord(const QDate& date)
{
    AlamStore.AlamTime = ChosenMoment().time();
    AlamStore.AlamDate = date;
    AlamStore.ReDay = rbDay->isChecked();
    AlamStore.ReMark = MemoText(mmoNote);
}

void TFormBaseAlam::tmr1Timer()
{
    LabNow->setText(Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void TFormBaseAlam::btn1Click()
{
    // The offset menu opens at the pointer, not under the button.
    pm1->popup(QCursor::pos());
}

void TFormBaseAlam::btnAlamContextClick()
{
    // The text is replaced only when a phrase was picked; cancelling leaves what was typed.
    const auto [result, phrase] = ShowAlamContextDlg();
    if (result == mrOk) {
        mmoNote->setPlainText(phrase);
    }
}

void TFormBaseAlam::rbTimeClick()
{
    // Showing the date fields again also resets the date to today, so a date chosen before the
    // switch to daily is not kept.
    for (QWidget* w : {static_cast<QWidget*>(LabDay), static_cast<QWidget*>(DBDay), static_cast<QWidget*>(btn1)}) {
        w->show();
    }
    DBDay->setDate(Clock::now().date());
}

void TFormBaseAlam::rbDayClick()
{
    for (QWidget* w : {static_cast<QWidget*>(LabDay), static_cast<QWidget*>(DBDay), static_cast<QWidget*>(btn1)}) {
        w->hide();
    }
}
