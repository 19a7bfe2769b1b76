// Every statement of the vocabulary against a fresh database with the clock set:
// the date arithmetic, the reminder filters, aliases, brackets, the updatable
// note row and values that hold quotes or the batch separator.
#include "Seed.h"
#include "TestEnv.h"
#include "base/Clock.h"
#include "base/Exceptions.h"
#include "store/SqlText.h"
#include "store/Statements.h"
#include "store/TAlam.h"
#include "store/TDbAccess.h"

#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>
#include <limits>
#include <sqlcipher/sqlite3.h>

namespace {

// Fills the SQL template t with the values in order through SqlFormat; the brace list lets each
// call site pass its values inline, as texts.
QString fmt(const QString& t, std::initializer_list<QString> v)
{
    return SqlFormat(t, v);
}

// The IDs a query returns, in order.
QList<qint64> ids(const QString& statement)
{
    // Opens statement on the shared DbAccess->Query, replacing whatever set it held, then walks it
    // with next() until eof() and collects column 0 as integers; the walk leaves the query at its
    // end.
    DbAccess->OpenQuery(statement);
    QList<qint64> out;
    for (ResultSet& q = DbAccess->Query; !q.eof(); q.next()) {
        out << q.value(0).toLongLong();
    }
    return out;
}

// A table of every kind of cell: k numbers the rows, n holds numbers and NULLs,
// t texts (empty, non-ASCII, 4-byte, very long, invalid UTF-8), m numbers and
// texts mixed, d day numbers, b Booleans. Equal texts in other case sit apart,
// so that a sort that is not stable shows.
const QString kLong = QString(70000, QLatin1Char('x')) + QStringLiteral("é");
// Beyond what a cell keeps in place: kept whole instead.
const QString kHuge = QString(2100000, QLatin1Char('y'));
// 2 to the 62nd lies past the 53 bits a double holds exactly, so it and its negation read back
// equal only when the cells keep them as 64-bit integers, which cellsReadBackAsStored checks
// against QString::number.
const qlonglong kBig = qlonglong(1) << 62;

void makeCellTable()
{
    // n and m have no declared type, so SQLite keeps each value in the type it was given (10 stays
    // a number, "10" stays text); d and b get numeric affinity, so 45366.0 is stored as the
    // integer 45366.
    ExecSQL(QStringLiteral("create table T (k INTEGER, n, t TEXT, m, d DATETIME, b BOOLEAN)"));
    // Fourteen bound rows with k 1 to 13 and 23; the inserts below add k 14 to 22, so the table
    // has 23 rows and, ordered by k, index 22 holds k 23.
    const QList<QVariantList> rows = {
        {1, 3, "alpha", 10, 45366.5, -1},
        {2, QVariant(), QVariant(), "10", 0.25, 0},
        {3, 2.5, "", QVariant(), 45366.0, QVariant()},
        {4, 3, "ALPHA", 2.5, QVariant(), 0},
        {5, -7, "Straße", "b", 45000.0, -1},
        {6, 2.5, "STRASSE", "B", 0.5, 0},
        {7, 0, "网站", "网", 45366.5, -1},
        {8, QVariant(), "😀 face", -3, 1.0, 0},
        {9, 1e300, "𐐀 deseret", "", 2.0, -1},
        {10, -1e300, "𐐨 deseret", 10, 3.0, 0},
        {11, 4, "，逗号", "a", 4.0, -1},
        {12, 4, kLong, "A", 5.0, 0},
        {13, 5, "Alpha", 7, 6.0, -1},
        {23, kBig, kHuge, -kBig, 10.0, 0},
    };
    for (const QVariantList& row : rows) {
        // Each row goes through numbered placeholders, so the QVariant types (null, integer,
        // double, text) reach the cells without any quoting in the statement.
        DbAccess->ExecBound(QStringLiteral("insert into T values (?1,?2,?3,?4,?5,?6)"), row);
    }
    // Bytes that are no valid UTF-8, as text and as a blob; a byte-order mark; a NUL.
    ExecSQL(QStringLiteral("insert into T values (14, 1, cast(x'ff41' as text), x'c3a9e4bd', 7.0, 0)"));
    ExecSQL(QStringLiteral("insert into T values (15, 1, cast(x'efbbbf61' as text), x'ff', 8.0, -1)"));
    ExecSQL(QStringLiteral("insert into T values (16, 1, cast(x'6100620a' as text), x'', 9.0, 0)"));
    // Overlong, a surrogate's code, beyond the last code point, a noncharacter,
    // cut off, a mark within the text.
    int k = 17;
    // k runs 17 to 22; each byte string goes in twice, cast to text in t and as a blob in m, the
    // second arg() filling both %2 marks.
    for (const char* bytes : {"c0af", "eda080", "f4908080", "efbfbe", "61f09f98", "41efbbbf"}) {
        ExecSQL(QStringLiteral("insert into T values (%1, 0, cast(x'%2' as text), x'%2', 0, 0)")
                    .arg(k++)
                    .arg(QLatin1String(bytes)));
    }
}

// The column's k values in the order shown.
QList<qint64> keysShown(const ResultSet& q)
{
    // Reads by position through valueAt on a const set, so the current record is not moved.
    QList<qint64> out;
    for (int r = 0; r < q.recordCount(); ++r) {
        out << q.valueAt(r, 0).toLongLong();
    }
    return out;
}

// The order a sort must give, computed the plain way from the values shown:
// numbers as numbers when the column holds nothing else, otherwise texts
// compared caselessly, each comparison on its own; equal rows keep their order.
QList<qint64> expectedSort(const ResultSet& q, int column, bool descending)
{
    // Positions 0 to recordCount-1 in the order the set shows now, so the expected result starts
    // from whatever order the last sort left.
    std::vector<int> rows(static_cast<size_t>(q.recordCount()));
    std::iota(rows.begin(), rows.end(), 0);
    QVariantList values;
    bool numeric = true;
    for (int r : rows) {
        values << q.valueAt(r, column);
        const QVariant& v = values.last();
        // The column counts as numeric only if every cell is NULL, a 64-bit integer or a double;
        // one text or blob cell, such as m's "10", sends the whole column to the text comparison.
        numeric = numeric && (v.isNull() || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double);
    }
    auto less = [&](int a, int b) {
        const QVariant& x = values.at(a);
        const QVariant& y = values.at(b);
        if (numeric) {
            const double inf = std::numeric_limits<double>::infinity();
            // NULL ranks below every number, so it comes first ascending and last descending; for
            // example n's NULLs at k 2 and 8 lead an ascending sort.
            return (x.isNull() ? -inf : x.toDouble()) < (y.isNull() ? -inf : y.toDouble());
        }
        // toString is compared with Qt's caseless compare; a NULL gives an empty string, so in a
        // text column it ties with an empty text.
        return x.toString().compare(y.toString(), Qt::CaseInsensitive) < 0;
    };
    // Descending swaps the arguments rather than reversing the result, so with stable_sort ties
    // keep their current relative order in both directions, for example 10 and "10" in m.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return descending ? less(b, a) : less(a, b); });
    QList<qint64> out;
    for (int r : rows) {
        out << q.valueAt(r, 0).toLongLong();
    }
    return out;
}

} // namespace

// QtTest runs each private slot below as one test function, in the order declared.
class TestEngine : public QObject
{
    Q_OBJECT

private slots:
    void everyTemplateRuns();
    void reminderFilters();
    void reminderListTexts();
    void schedulerMatchesOnlyItsSecond();
    void clockReadOncePerRun();
    void dateTextsBecomeDayNumbers();
    void badDateTextIsRefused();
    void settingsRow();
    void noteThroughUpdatableRow();
    void gridAliasesAndTreeOrder();
    void caselessKeysOrderAsCaselessCompare();
    void cellsReadBackAsStored();
    void sortsOrderAsCaselessCompare();
    void sortsKeysThatBeginAlike();
    void editAfterSortWritesTheShownRow();
    void valuesWithQuotesAndSeparatorStayWhole();
};

void TestEngine::everyTemplateRuns()
{
    // Each template is run once with sample values; only failure to prepare or execute is checked
    // here, not what the statements return.
    TestEnv env;
    const QString one = QStringLiteral("1");
    // The tree delete pair is joined by kBatchSeparator into one string, which goes to ExecSQL
    // because it does not start with select.
    const QStringList statements = {
        fmt(Sql::TreeAdd, {"IEType", one, "0", "g"}),
        fmt(Sql::TreeLoad, {"IEType"}),
        fmt(Sql::TreeRename, {"IEType", "h", one}),
        fmt(Sql::TreeDeleteSelf, {"IEType", one}) + kBatchSeparator + fmt(Sql::TreeDeleteChildren, {"IEType", one}),
        fmt(Sql::IEAdd, {one, "www.example.com", "例子", "备注"}),
        Sql::IEGrid,
        Sql::IEGrid + fmt(Sql::IEGridGroup, {one}),
        fmt(Sql::IERead, {one}),
        fmt(Sql::IEGroupName, {one}),
        fmt(Sql::IEChange, {"2", "u", "n", "r", one}),
        fmt(Sql::IEDelete, {one}),
        fmt(Sql::IEDeleteGroup, {"2"}),
        fmt(Sql::NoteCount, {"0"}),
        fmt(Sql::NoteRead, {"0"}),
        fmt(Sql::NoteEditRow, {"0"}),
        Sql::NoteEmptyRow,
        fmt(Sql::NoteDelete, {"0"}),
        fmt(Sql::AlamAddDaily, {"08:00:00", "起床"}),
        fmt(Sql::AlamAddOnce, {"09:00:00", "2024-03-15", "0", "开会"}),
        fmt(Sql::AlamRead, {one}),
        fmt(Sql::AlamChange, {"10:00:00", "1981-02-14", "-1", "改", one}),
        fmt(Sql::AlamSeen, {"2"}),
        Sql::AlamDue,
        fmt(Sql::AlamDelete, {one}),
        Sql::PhraseList,
        fmt(Sql::PhraseAdd, {"喝水"}),
        fmt(Sql::PhraseChange, {"喝茶", one}),
        fmt(Sql::PhraseDelete, {one}),
        Sql::ConfigRead,
        fmt(Sql::ConfigWrite, {"0", ""}),
    };
    QStringList all = statements;
    // Each reminder filter is run appended to AlamList, so every filter must continue that
    // statement.
    for (const QString& filter : Sql::AlamFilters) {
        all << Sql::AlamList + filter;
    }
    for (const QString& s : all) {
        // Anything that starts with select, after trimming and in any case, goes to OpenQuery, the
        // rest to ExecSQL; IEGrid plus IEGridGroup is still one select.
        const bool query = s.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive);
        try {
            if (query) {
                DbAccess->OpenQuery(s);
            } else {
                ExecSQL(s);
            }
        } catch (const EDBException& e) {
            // The failure message carries the statement and the database message, so the failing
            // template can be found.
            QFAIL(qPrintable(s + QStringLiteral(" -> ") + e.Message()));
        }
    }
    // NoteEmptyRow yields no rows but two fields, the shape noteThroughUpdatableRow appends a note
    // to.
    DbAccess->OpenQuery(Sql::NoteEmptyRow);
    QCOMPARE(DbAccess->Query.recordCount(), 0);
    QCOMPARE(DbAccess->Query.fieldCount(), 2);
    // A count for a group with no notes comes back as 0.
    QCOMPARE(QueryInt(fmt(Sql::NoteCount, {"42"})), 0);
}

void TestEngine::reminderFilters()
{
    // The clock stands at 9:30 on 15 March 2024, so pastToday (9:00) has passed, laterToday
    // (10:00) has not, and both rows of the 14th lie in the past.
    TestEnv env(true, QDateTime(QDate(2024, 3, 15), QTime(9, 30, 0)));
    ExecSQL(fmt(Sql::AlamAddDaily, {"08:00:00", "daily"}));
    // Daily reminders are added by a plain statement, so the new ID is read back as the highest ID
    // in Alam.
    const qint64 daily = QueryInt(QStringLiteral("select max(ID) from Alam"));
    const qint64 pastToday = addOnce("09:00:00", QDate(2024, 3, 15), "past today");
    const qint64 laterToday = addOnce("10:00:00", QDate(2024, 3, 15), "later today");
    const qint64 tomorrow = addOnce("09:00:00", QDate(2024, 3, 16), "tomorrow");
    const qint64 seenYesterday = addOnce("12:00:00", QDate(2024, 3, 14), "seen", true);
    const qint64 missedYesterday = addOnce("23:59:59", QDate(2024, 3, 14), "missed");
    ExecSQL(fmt(Sql::AlamAddDaily, {"07:00:00", "daily by modify"}));
    const qint64 dailyByModify = QueryInt(QStringLiteral("select max(ID) from Alam"));
    // Changed with ReDay -1 and an old date, this row must end up among the daily reminders only,
    // as the fifth expected list shows.
    ExecSQL(fmt(Sql::AlamChange, {"07:00:00", "1981-02-14", "-1", "daily by modify", QString::number(dailyByModify)}));

    // One list per filter in AlamFilters order; IDs come in the order the rows were added. The
    // third list holds pastToday and missedYesterday but not seenYesterday, so a seen reminder is
    // not listed as missed.
    const QList<QList<qint64>> expected = {
        {pastToday, laterToday},
        {tomorrow},
        {pastToday, missedYesterday},
        {seenYesterday},
        {daily, dailyByModify},
        {daily, pastToday, laterToday, tomorrow, seenYesterday, missedYesterday, dailyByModify},
    };
    // Six filters, one for each expected list.
    for (int f = 0; f < 6; ++f) {
        QCOMPARE(ids(Sql::AlamList + Sql::AlamFilters[f]), expected[f]);
    }
    // Before its second a reminder of today is not yet missed.
    Clock::setFixed(QDateTime(QDate(2024, 3, 15), QTime(8, 59, 59)));
    QCOMPARE(ids(Sql::AlamList + Sql::AlamFilters[2]), QList<qint64>{missedYesterday});
    // At exactly 9:00:00 pastToday still does not count as missed: only a time strictly before now
    // does.
    Clock::setFixed(QDateTime(QDate(2024, 3, 15), QTime(9, 0, 0)));
    QCOMPARE(ids(Sql::AlamList + Sql::AlamFilters[2]), QList<qint64>{missedYesterday});
    // One second after its time pastToday joins the missed list, ahead of missedYesterday in ID
    // order.
    Clock::setFixed(QDateTime(QDate(2024, 3, 15), QTime(9, 0, 1)));
    QCOMPARE(ids(Sql::AlamList + Sql::AlamFilters[2]), (QList<qint64>{pastToday, missedYesterday}));
}

void TestEngine::reminderListTexts()
{
    TestEnv env;
    // The daily row is added first and so is row 0; the once row, marked by the last argument
    // true, is row 1.
    ExecSQL(fmt(Sql::AlamAddDaily, {"08:05:09", "每日"}));
    addOnce("09:00:00", QDate(2024, 3, 15), "一次", true);
    DbAccess->OpenQuery(Sql::AlamList);
    ResultSet& q = DbAccess->Query;
    // Four columns: the ID, the shown time, the remark and the seen mark.
    QCOMPARE(q.fieldCount(), 4);
    // A daily reminder shows 每天, two spaces and its time; a once reminder shows its date and time;
    // an unseen one leaves column 3 empty.
    QCOMPARE(q.textAt(0, 1), QStringLiteral("每天  08:05:09"));
    QCOMPARE(q.textAt(0, 2), QStringLiteral("每日"));
    QCOMPARE(q.textAt(0, 3), QString());
    QCOMPARE(q.textAt(1, 1), QStringLiteral("2024-03-15 09:00:00"));
    QCOMPARE(q.textAt(1, 3), QStringLiteral("看过的"));
}

void TestEngine::schedulerMatchesOnlyItsSecond()
{
    // Rows are set for the clock's own second, for that second on another day, and for the second
    // after.
    TestEnv env(true, QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9)));
    ExecSQL(fmt(Sql::AlamAddDaily, {"14:05:09", "a"}));
    addOnce("14:05:09", QDate(2024, 3, 20), "b");
    addOnce("14:05:10", QDate(2024, 3, 15), "c");
    // OpenTimerQuery fills TimerQuery, not Query, so a scheduler run does not replace the set a
    // caller has open in Query.
    DbAccess->OpenTimerQuery(Sql::AlamDue);
    // Two rows match at 14:05:09; one second later only c, set for 14:05:10, does, so a row is due
    // only at its exact second.
    QCOMPARE(DbAccess->TimerQuery.recordCount(), 2);
    // Field names are matched without regard to case: remark finds the fourth column and ReMark
    // reads it.
    QCOMPARE(DbAccess->TimerQuery.fieldIndex(QStringLiteral("remark")), 3);
    Clock::advance(1);
    DbAccess->OpenTimerQuery(Sql::AlamDue);
    QCOMPARE(DbAccess->TimerQuery.recordCount(), 1);
    QCOMPARE(DbAccess->TimerQuery.asString(QStringLiteral("ReMark")), QStringLiteral("c"));
    QCOMPARE(DbAccess->TimerQuery.asDateTime(QStringLiteral("AlamDate")).date(), QDate(2024, 3, 15));
}

// Every row of one run sees the same moment, however long the run takes; the
// next run sees the clock as it is then.
void TestEngine::clockReadOncePerRun()
{
    TestEnv env(true, QDateTime(QDate(2024, 3, 15), QTime(23, 59, 58)));
    // tick(x) moves the clock on by a second for every row it looks at.
    DbAccess->Transaction([](sqlite3* db) {
        sqlite3_create_function(
            db, "tick", 1, SQLITE_UTF8, nullptr,
            [](sqlite3_context* ctx, int, sqlite3_value** argv) {
                Clock::advance(1);
                // tick returns its argument unchanged, so tick(ID) is not null holds for every row
                // and only moves the clock.
                sqlite3_result_value(ctx, argv[0]);
            },
            nullptr, nullptr);
    });
    QList<qint64> today;
    for (int i = 0; i < 3; ++i) {
        today << addOnce("09:00:00", QDate(2024, 3, 15), "r");
    }
    // The extra condition sits between AlamList and the Today filter, ahead of AlamOrder, so tick
    // is evaluated while the run walks the rows.
    const QString list =
        Sql::AlamList + QStringLiteral("and tick(ID) is not null ") + Sql::AlamFilters[TAlam::Today] + Sql::AlamOrder;
    // The run passes midnight after its second row; the next one starts the day after.
    QCOMPARE(ids(list), today);
    // Three rows, three seconds: 23:59:58 plus 3 is 00:00:01 on the 16th, yet all three were
    // listed as today because the moment was taken when the run began.
    QCOMPARE(Clock::now(), QDateTime(QDate(2024, 3, 16), QTime(0, 0, 1)));
    // A new run reads the clock afresh; on the 16th none of the rows set for the 15th is today.
    QCOMPARE(ids(list), QList<qint64>());
}

void TestEngine::dateTextsBecomeDayNumbers()
{
    TestEnv env;
    // A fresh once reminder, not seen, so ReDay and bLook both read false below.
    const qint64 id = addOnce("14:05:09", QDate(2024, 3, 15), "x");
    DbAccess->OpenQuery(fmt(Sql::AlamRead, {QString::number(id)}));
    ResultSet& q = DbAccess->Query;
    // 14:05:09 is 14*3600 + 5*60 + 9 = 50709 seconds, kept as the day fraction 50709/86400; 15
    // March 2024 is kept as day number 45366. QCOMPARE on doubles allows a relative fuzz.
    QCOMPARE(q.value(QStringLiteral("AlamTime")).toDouble(), 50709 / 86400.0);
    QCOMPARE(q.value(QStringLiteral("AlamDate")).toDouble(), 45366.0);
    QCOMPARE(q.asBoolean(QStringLiteral("ReDay")), false);
    QCOMPARE(q.asBoolean(QStringLiteral("bLook")), false);
    // asString turns the stored numbers back into the texts they came from.
    QCOMPARE(q.asString(QStringLiteral("AlamTime")), QStringLiteral("14:05:09"));
    QCOMPARE(q.asString(QStringLiteral("AlamDate")), QStringLiteral("2024-03-15"));

    ExecSQL(fmt(Sql::AlamAddDaily, {"00:00:00", "midnight"}));
    // q still refers to DbAccess->Query, which OpenQuery refills, so the checks below read the new
    // row.
    DbAccess->OpenQuery(QStringLiteral("select * from Alam where ReMark='midnight'"));
    QVERIFY(q.asBoolean(QStringLiteral("ReDay")));
    QVERIFY(q.value(QStringLiteral("AlamDate")).isNull());
    QCOMPARE(q.value(QStringLiteral("AlamTime")).toDouble(), 0.0);

    // An empty date text with ReDay 0 stores NULL for the date; 23:59:59 is 86399 seconds, one
    // second short of a whole day.
    ExecSQL(fmt(Sql::AlamChange, {"23:59:59", "", "0", "y", QString::number(id)}));
    DbAccess->OpenQuery(fmt(Sql::AlamRead, {QString::number(id)}));
    QVERIFY(q.value(QStringLiteral("AlamDate")).isNull());
    QCOMPARE(q.value(QStringLiteral("AlamTime")).toDouble(), 86399 / 86400.0);
}

void TestEngine::badDateTextIsRefused()
{
    TestEnv env;
    try {
        // Hour 25 and minute 99 cannot become a day fraction, so the insert must throw.
        ExecSQL(fmt(Sql::AlamAddOnce, {"25:99:00", "2024-03-15", "0", "bad"}));
        QFAIL("an impossible time was stored");
    } catch (const EDBException& e) {
        // The user sees only a generic message, whatever the database reported.
        QCOMPARE(e.UserMessage(), QStringLiteral("数据库操作失败！"));
    }
    // The refused insert left no row behind.
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from Alam")), 0);
}

void TestEngine::settingsRow()
{
    TestEnv env;
    // The settings table holds exactly one row before any write.
    DbAccess->OpenQuery(Sql::ConfigRead);
    QCOMPARE(DbAccess->Query.recordCount(), 1);
    QCOMPARE(DbAccess->Query.asBoolean(QStringLiteral("bPass")), false);
    QCOMPARE(DbAccess->Query.asString(QStringLiteral("PassWord")), QString());
    // -1 sets bPass; the password has a quote and spaces at both ends, which must come back as
    // given.
    ExecSQL(fmt(Sql::ConfigWrite, {"-1", " Pa'ss "}));
    DbAccess->OpenQuery(Sql::ConfigRead);
    // Still one row after the write, so writing changes the row rather than adding one.
    QCOMPARE(DbAccess->Query.recordCount(), 1);
    QCOMPARE(DbAccess->Query.value(QStringLiteral("bPass")).toLongLong(), -1);
    QCOMPARE(DbAccess->Query.asString(QStringLiteral("password")), QStringLiteral(" Pa'ss "));
}

void TestEngine::noteThroughUpdatableRow()
{
    TestEnv env;
    const QString text = QStringLiteral("it's 'quoted'\r\nsecond line @#@ -- \"x\" 😀\n");
    ResultSet& q = DbAccess->Query;
    DbAccess->OpenQuery(Sql::NoteEmptyRow);
    // Appending to the empty two-field set and posting stores a new NoteBook row for group 7.
    q.append();
    q.setValue(QStringLiteral("TypeID"), 7);
    q.setValue(QStringLiteral("ReMark"), text);
    q.post();
    QCOMPARE(QueryInt(fmt(Sql::NoteCount, {"7"})), 1);

    DbAccess->OpenQuery(fmt(Sql::NoteRead, {"7"}));
    QCOMPARE(q.asString(QStringLiteral("ReMark")), text);

    DbAccess->OpenQuery(fmt(Sql::NoteEditRow, {"7"}));
    // The edit row for group 7 is changed in place; the table count below shows that posting
    // updated it rather than adding a row.
    q.edit();
    q.setValue(QStringLiteral("ReMark"), text + text);
    q.post();
    DbAccess->OpenQuery(fmt(Sql::NoteRead, {"7"}));
    QCOMPARE(q.asString(QStringLiteral("ReMark")), text + text);
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from NoteBook")), 1);

    // The statement that posts never carries the text itself.
    DbAccess->OpenQuery(Sql::NoteEmptyRow);
    q.append();
    q.setValue(QStringLiteral("TypeID"), 7);
    q.setValue(QStringLiteral("ReMark"), QStringLiteral("secret words"));
    // Group 7 already has a note, so this post must throw an EDBException.
    try {
        q.post();
        QFAIL("a second note row for one group was stored");
    } catch (const EDBException& e) {
        QVERIFY(!e.Statement().contains(QLatin1String("secret")));
    }
}

void TestEngine::gridAliasesAndTreeOrder()
{
    TestEnv env;
    // One IE row in group 3, so the grid has a row to read.
    ExecSQL(fmt(Sql::IEAdd, {"3", "www.example.com", "标题一", "备注一"}));
    DbAccess->OpenQuery(Sql::IEGrid);
    ResultSet& q = DbAccess->Query;
    // IEGrid names its columns 1 to 3 with aliases, and asString finds a column by its alias.
    QCOMPARE(q.field(1).name, QStringLiteral("标题"));
    QCOMPARE(q.field(2).name, QStringLiteral("备注"));
    QCOMPARE(q.field(3).name, QStringLiteral("网址"));
    QCOMPARE(q.asString(QStringLiteral("网址")), QStringLiteral("www.example.com"));

    // A NoteType row with ID 0 is put straight into the table; TreeLoad must leave it out.
    ExecSQL(QStringLiteral("insert into NoteType values (0,0,'phantom')"));
    for (const char* n : {"5", "2", "9"}) {
        // Rows 5, 2 and 9 are added in that order, each with its number as ID and as name.
        ExecSQL(fmt(Sql::TreeAdd, {"NoteType", QLatin1String(n), "0", QLatin1String(n)}));
    }
    // TreeLoad returns them by ascending ID, without the ID 0 row.
    QCOMPARE(ids(fmt(Sql::TreeLoad, {"NoteType"})), (QList<qint64>{2, 5, 9}));
}

// The grid sorts by keys folded once; they must order as a caseless compare does.
void TestEngine::caselessKeysOrderAsCaselessCompare()
{
    // No database is needed: the texts cover empty, case pairs, ß against SS, Greek with a final
    // sigma, CJK, a fullwidth comma, emoji, letters outside the first plane, a lone surrogate and
    // the replacement character.
    const QStringList texts = {QString(),
                               QStringLiteral("alpha"),
                               QStringLiteral("ALPHA"),
                               QStringLiteral("Alpha2"),
                               QStringLiteral("beta"),
                               QStringLiteral("Straße"),
                               QStringLiteral("STRASSE"),
                               QStringLiteral("ΣΊΣΥΦΟΣ"),
                               QStringLiteral("σίσυφος"),
                               QStringLiteral("网站"),
                               QStringLiteral("，逗号"), // U+FF0C: above the halves of a pair
                               QStringLiteral("😀 face"),
                               QStringLiteral("𐐀 deseret"), // a capital beyond the first plane
                               QStringLiteral("𐐨 deseret"),
                               QString(QChar(0xD800)) + QStringLiteral("lone half"),
                               QStringLiteral("\uFFFDlone half")};
    for (const QString& a : texts) {
        for (const QString& b : texts) {
            // Every ordered pair, each text with itself too: the sign of Qt's caseless compare
            // must equal the sign of comparing the two keys code unit by code unit with
            // std::u16string's <.
            const int expected = a.compare(b, Qt::CaseInsensitive);
            const std::u16string ka = CaselessKey(a);
            const std::u16string kb = CaselessKey(b);
            const int got = ka < kb ? -1 : (kb < ka ? 1 : 0);
            QVERIFY2((expected < 0 ? -1 : expected > 0 ? 1 : 0) == got, qPrintable(a + QStringLiteral(" | ") + b));
        }
    }
}

void TestEngine::cellsReadBackAsStored()
{
    TestEnv env;
    makeCellTable();
    DbAccess->OpenQuery(QStringLiteral("select k, n, t, m, d, b from T order by k"));
    const ResultSet& q = DbAccess->Query;
    // 23 rows: 14 bound, 3 literal and 6 from the loop.
    QCOMPARE(q.recordCount(), 23);
    // Each case names a cell by its position in k order, the value and type valueAt must give, and
    // the text textAt must show.
    struct Case
    {
        int row;
        int column;
        QVariant value;
        QString text;
    };
    // Row 2 column 4 was given 45366.0 but numeric affinity stored the integer 45366, so it reads
    // back as qlonglong and shows as a date alone; 45366.5 adds 12:00:00 and 0.25 shows only a
    // time. An empty text shows as a null text; b's -1 and 0 show True and False.
    const QList<Case> cases = {
        {0, 2, QStringLiteral("alpha"), QStringLiteral("alpha")},
        {1, 1, QVariant(), QString()},
        {2, 2, QString(""), QString()},
        {2, 1, 2.5, QStringLiteral("2.5")},
        {8, 1, 1e300, QStringLiteral("1e+300")},
        {4, 0, qlonglong(5), QStringLiteral("5")},
        {6, 2, QStringLiteral("网站"), QStringLiteral("网站")},
        {7, 2, QStringLiteral("😀 face"), QStringLiteral("😀 face")},
        {11, 2, kLong, kLong},
        {13, 2,
         QString::fromUtf8("\xff"
                           "A"),
         QString::fromUtf8("\xff"
                           "A")},
        {13, 3, QByteArray("\xc3\xa9\xe4\xbd"), QString::fromUtf8("\xc3\xa9\xe4\xbd")},
        {14, 2,
         QString::fromUtf8("\xef\xbb\xbf"
                           "a"),
         QString::fromUtf8("\xef\xbb\xbf"
                           "a")},
        {15, 2, QString::fromUtf8("a\0b\n", 4), QString::fromUtf8("a\0b\n", 4)},
        {15, 3, QByteArray(""), QString()},
        {0, 4, 45366.5, QStringLiteral("2024-03-15 12:00:00")},
        {1, 4, 0.25, QStringLiteral("06:00:00")},
        {2, 4, qlonglong(45366), QStringLiteral("2024-03-15")},
        {0, 5, qlonglong(-1), QStringLiteral("True")},
        {22, 1, kBig, QString::number(kBig)},
        {22, 2, kHuge, kHuge},
        {22, 3, -kBig, QString::number(-kBig)},
        {1, 5, qlonglong(0), QStringLiteral("False")},
    };
    for (const Case& c : cases) {
        const QVariant v = q.valueAt(c.row, c.column);
        const QString where = QStringLiteral("row %1 column %2").arg(c.row).arg(c.column);
        // Both the type and the value must match, so a number read back as text, or an integer as
        // a double, does not pass.
        QVERIFY2(v.typeId() == c.value.typeId() && v == c.value, qPrintable(where));
        QVERIFY2(q.textAt(c.row, c.column) == c.text, qPrintable(where));
    }
    // A row is found by the text it shows, the first such row; numbers only by their own digits.
    QStringList probes = {QStringLiteral(" 5"),     QStringLiteral("05"),   QStringLiteral("+5"),
                          QStringLiteral("-0"),     QStringLiteral("true"), QStringLiteral("10.0"),
                          QStringLiteral("nothing")};
    // Besides near misses of shown texts (padded, signed, other case, with a decimal part), every
    // shown text is a probe, so repeated texts such as n's 3 at k 1 and 4 must give their first
    // row.
    for (int r = 0; r < q.recordCount(); ++r) {
        for (int c = 0; c < q.fieldCount(); ++c) {
            probes << q.textAt(r, c);
        }
    }
    for (int c = 0; c < q.fieldCount(); ++c) {
        for (const QString& probe : probes) {
            int first = -1;
            for (int r = 0; r < q.recordCount() && first < 0; ++r) {
                // Exact comparison of shown text; first stays -1 until a row matches, and the loop
                // stops there.
                first = q.textAt(r, c) == probe ? r : -1;
            }
            // findRow must return that first row index, or -1 where no shown text equals the
            // probe.
            QVERIFY2(q.findRow(c, probe) == first, qPrintable(QStringLiteral("%1 in column %2").arg(probe).arg(c)));
        }
    }
}

// Sorts on every column both ways, one after another (each starting from the
// order the one before left), as a view over an ordinary and an updatable query.
void TestEngine::sortsOrderAsCaselessCompare()
{
    TestEnv env;
    makeCellTable();
    // The same table read twice, through a list of columns and through select *.
    for (const char* statement : {"select k, n, t, m, d, b from T", "select * from T"}) {
        DbAccess->OpenQuery(QLatin1String(statement));
        ResultSet& q = DbAccess->Query;
        for (int round = 0; round < 2; ++round) {
            // t and m come up twice per round, so each is sorted again from an order another
            // column left.
            for (const char* field : {"t", "n", "m", "t", "d", "b", "m", "k"}) {
                for (bool descending : {false, true}) {
                    const int column = q.fieldIndex(QLatin1String(field));
                    // The expected order is worked out from the rows as shown before setSortOrder,
                    // since ties must keep that order.
                    const QList<qint64> expected = expectedSort(q, column, descending);
                    q.setSortOrder(QLatin1String(field) + QLatin1String(descending ? " DESC" : ""));
                    QVERIFY2(keysShown(q) == expected, qPrintable(QStringLiteral("%1 %2").arg(field).arg(descending)));
                    // Every sort puts the current record back on the first row.
                    QCOMPARE(q.recNo(), 0);
                }
            }
            // Reversed before the second round, so that ties start in another order.
            q.setSortOrder(QStringLiteral("k DESC"));
        }
    }
}

// Keys that begin alike for many characters, differ only in length, or hold a NUL
// are still told apart, and rows with equal keys keep the order they had.
void TestEngine::sortsKeysThatBeginAlike()
{
    TestEnv env;
    // The 15 texts below get k 0 to 14, the literal rows 15 to 21 and the random rows 100 to 399.
    ExecSQL(QStringLiteral("create table S (k INTEGER, t TEXT)"));
    // Texts alike for a long stretch: the same words with numbers of different length, one
    // repeated exactly, addresses differing in case or one digit, prefixes of each other, and an
    // empty text.
    const QStringList texts = {QStringLiteral("网站标题 100"),
                               QStringLiteral("网站标题 1"),
                               QStringLiteral("网站标题 10"),
                               QStringLiteral("网站标题 9"),
                               QStringLiteral("网站标题 1000"),
                               QStringLiteral("网站标题 1"),
                               QStringLiteral("https://www.example1.com/a"),
                               QStringLiteral("HTTPS://www.example1.com/A"),
                               QStringLiteral("https://www.example1.com/"),
                               QStringLiteral("https://www.example10.com/"),
                               QStringLiteral("abcdefgh"),
                               QStringLiteral("abcdefg"),
                               QStringLiteral("abcdefghi"),
                               QString(),
                               QStringLiteral("ab")};
    for (int i = 0; i < texts.size(); ++i) {
        DbAccess->ExecBound(QStringLiteral("insert into S values (?1, ?2)"), {i, texts.at(i)});
    }
    // Literal statements put these bytes straight into the text cells.
    ExecSQL(QStringLiteral("insert into S values (15, cast(x'616200' as text))")); // "ab" and a NUL
    ExecSQL(QStringLiteral("insert into S values (16, cast(x'61620001' as text))"));
    ExecSQL(QStringLiteral("insert into S values (17, cast(x'616263646566676800' as text))"));
    // Rows 18 to 21 repeat the same eight letters and differ only at the end, in case, or by a
    // trailing char(0).
    ExecSQL(QStringLiteral("insert into S values (18, 'abcdefghabcdefgh'), (19, 'abcdefghabcdefgi'), "
                           "(20, 'ABCDEFGHABCDEFGH'), (21, 'abcdefghabcdefgh' || char(0))"));
    // Many keys alike for a while, at every length: a few letters, some NULs.
    QRandomGenerator random(7);
    // The generator has a fixed seed, so every run inserts the same 300 rows.
    QStringList values;
    for (int k = 100; k < 400; ++k) {
        QString text;
        // Length 0 to 20 from a, A, b and B only, so many keys share long beginnings and many tie
        // caselessly.
        const int length = random.bounded(0, 21);
        for (int i = 0; i < length; ++i) {
            text += QLatin1Char("aAbB"[random.bounded(0, 4)]);
        }
        // About one row in five gets char(0) appended; the letters need no quoting in the literal.
        values << QStringLiteral("(%1, '%2'%3)").arg(k).arg(text, random.bounded(0, 5) == 0 ? " || char(0)" : "");
    }
    // All 300 rows go in one multi-row insert.
    ExecSQL(QStringLiteral("insert into S values ") + values.join(QLatin1Char(',')));
    // All rows; rows that all begin with the same words or the same address; the
    // random ones.
    for (const char* where : {"", "where k < 6", "where k between 6 and 9", "where k >= 100"}) {
        DbAccess->OpenQuery(QStringLiteral("select k, t from S ") + QLatin1String(where));
        ResultSet& q = DbAccess->Query;
        // k DESC in the middle reorders the rows, so the second t DESC and t start from another
        // order and ties are checked again.
        for (const char* order : {"t", "t DESC", "k DESC", "t DESC", "t"}) {
            const bool descending = QByteArray(order).endsWith("DESC");
            // The field is the first letter of the order text, t or k; DESC at the end marks
            // descending.
            const int column = q.fieldIndex(QLatin1String(order).left(1));
            const QList<qint64> expected = expectedSort(q, column, descending);
            q.setSortOrder(QLatin1String(order));
            QVERIFY2(keysShown(q) == expected, qPrintable(QStringLiteral("%1 %2").arg(where, order)));
        }
    }
}

// The rows of an updatable query, once sorted, still write to their own records.
void TestEngine::editAfterSortWritesTheShownRow()
{
    TestEnv env;
    makeCellTable();
    ResultSet& q = DbAccess->Query;
    DbAccess->OpenQuery(QStringLiteral("select * from T"));
    // Sorted by t descending, the set shows rows in an order other than the one fetched.
    q.setSortOrder(QStringLiteral("t DESC"));
    q.setRecNo(3);
    const qint64 k = q.asInteger(QStringLiteral("k"));
    // k 4 was the fourth row inserted; requiring another k here makes sure the sort moved a
    // different row to position 3.
    QVERIFY(k != 4);
    q.edit();
    q.setValue(QStringLiteral("t"), QStringLiteral("changed"));
    q.post();
    QCOMPARE(q.asString(QStringLiteral("t")), QStringLiteral("changed"));
    // Exactly one stored row changed, and it is the one with the k that was shown.
    QCOMPARE(QueryInt(QStringLiteral("select k from T where t='changed'")), k);
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from T where t='changed'")), 1);

    // A row added to a sorted set comes last and is the one edited next.
    q.append();
    q.setValue(QStringLiteral("k"), 99);
    q.setValue(QStringLiteral("t"), QStringLiteral("new"));
    q.post();
    // makeCellTable gave 23 rows, so the new row sits at index 23 although the set is sorted by t,
    // and stays current after post.
    QCOMPARE(q.recNo(), 23);
    QCOMPARE(q.valueAt(23, 0).toInt(), 99);
    // edit() right after post works on the new row: its n becomes 42 in the database and in no
    // other row.
    q.edit();
    q.setValue(QStringLiteral("n"), 42);
    q.post();
    QCOMPARE(QueryInt(QStringLiteral("select n from T where k=99")), 42);
    QCOMPARE(QueryInt(QStringLiteral("select count(*) from T where n=42")), 1);

    // Posted values sort with the fetched ones.
    const int t = q.fieldIndex(QStringLiteral("t"));
    // The expected order includes "changed" and "new", the values just posted.
    const QList<qint64> expected = expectedSort(q, t, false);
    q.setSortOrder(QStringLiteral("t"));
    QCOMPARE(keysShown(q), expected);
}

void TestEngine::valuesWithQuotesAndSeparatorStayWhole()
{
    TestEnv env;
    // The name holds a quote, @#@ and a pair of dashes.
    const QString name = QStringLiteral("a'b@#@c -- x");
    ExecSQL(fmt(Sql::TreeAdd, {"IEType", "1", "0", "keep"}));
    // The same text goes through every template that takes one: tree add and rename, IE, phrase
    // and daily reminder.
    ExecSQL(fmt(Sql::TreeAdd, {"IEType", "2", "0", name}));
    ExecSQL(fmt(Sql::TreeRename, {"IEType", name + name, "2"}));
    ExecSQL(fmt(Sql::IEAdd, {"2", name, name, name}));
    ExecSQL(fmt(Sql::PhraseAdd, {name}));
    ExecSQL(fmt(Sql::AlamAddDaily, {"08:00:00", name}));
    DbAccess->OpenQuery(fmt(Sql::TreeLoad, {"IEType"}));
    ResultSet& q = DbAccess->Query;
    // The row named keep is untouched and row 1 shows the renamed text whole, so the value stayed
    // within its own statement and row.
    QCOMPARE(q.textAt(0, 2), QStringLiteral("keep"));
    QCOMPARE(q.textAt(1, 2), name + name);
    DbAccess->OpenQuery(QStringLiteral("select * from IE"));
    QCOMPARE(q.asString(QStringLiteral("IEUrl")), name);
    QCOMPARE(q.asString(QStringLiteral("IEName")), name);
    DbAccess->OpenQuery(Sql::PhraseList);
    QCOMPARE(q.textAt(0, 1), name);
    DbAccess->OpenQuery(Sql::AlamList);
    QCOMPARE(q.textAt(0, 2), name);
}

// QTEST_MAIN supplies main(); the moc include is needed because TestEngine declares Q_OBJECT in
// this .cpp.
QTEST_MAIN(TestEngine)
#include "tst_engine.moc"
