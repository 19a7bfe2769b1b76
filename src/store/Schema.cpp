/*
 * Describes the database this program uses and judges whether a given file matches it.
 * FreshStatements creates a new file's tables, indexes, first SysSet row and the Alam date
 * triggers, and OpenStatements holds what runs at each opening. reference() replays both once in
 * an in-memory database to learn the expected objects and columns. Refusal compares a file's
 * user_version, sqlite_master entries and table columns with that reference and returns a reason
 * in Chinese, or empty when the file can be used; differences a newer version could explain are
 * reported as such only when nothing else is wrong.
 */
#include "Schema.h"

#include "EngineError.h"
#include "Statement.h"
#include "Statements.h"

#include <QMap>
#include <QScopeGuard>
#include <sqlcipher/sqlite3.h>

namespace Schema {

namespace {

// A date, time or date-and-time text as days since 1899-12-30 with the time as
// the fraction, counted in whole seconds so that time() compares exactly.
QString dayNumber(const QString& column)
{
    // Non-text values pass unchanged, blank text becomes NULL, text with a hyphen is read as a
    // date or date-time, and other text is read as a time on a fixed day, so only the fraction
    // remains. For example, '12:00:00' gives 43200 / 86400 = 0.5 and '1899-12-31' gives 1; text
    // strftime cannot read yields NULL.
    return QStringLiteral("CASE WHEN typeof(%1) <> 'text' THEN %1 "
                          "WHEN trim(%1) = '' THEN NULL "
                          "WHEN %1 GLOB '*-*' THEN (strftime('%s', %1) - strftime('%s', '1899-12-30')) / 86400.0 "
                          "ELSE (strftime('%s', '2000-01-01 ' || %1) - strftime('%s', '2000-01-01')) / 86400.0 END")
        .arg(column);
}

QString unconvertible(const QString& column)
{
    // True for text that is not blank yet gives no day number, the case the triggers refuse.
    return QStringLiteral("(typeof(%1) = 'text' AND trim(%1) <> '' AND (%2) IS NULL)").arg(column, dayNumber(column));
}

QString dateTrigger(const QString& name, const QString& event)
{
    // After a row of Alam gets text in either date column, the trigger aborts the statement if
    // either text cannot be read; otherwise it replaces both columns with their day numbers. Those
    // are numbers, so the trigger's own UPDATE no longer meets this WHEN condition.
    const QString when = QStringLiteral("typeof(NEW.AlamTime) = 'text' OR typeof(NEW.AlamDate) = 'text'");
    return QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON Alam WHEN %3 BEGIN "
                          "SELECT RAISE(ABORT, 'data type mismatch: not a date or time') WHERE %4 OR %5; "
                          "UPDATE Alam SET AlamTime = %6, AlamDate = %7 WHERE rowid = NEW.rowid; END;")
        .arg(name, event, when, unconvertible(QStringLiteral("NEW.AlamTime")),
             unconvertible(QStringLiteral("NEW.AlamDate")), dayNumber(QStringLiteral("AlamTime")),
             dayNumber(QStringLiteral("AlamDate")));
}

// One row of sqlite_master: the object's type, its name, the table it belongs to and its creating
// SQL.
struct Object
{
    QString type;
    QString name;
    QString table;
    QString sql;
};

// Keyed by the lower-case name, as the engine compares names.
using Objects = QMap<QString, Object>;

// Tables the engine keeps for itself: statistics of ANALYZE, which only guide
// its choice of plan.
bool engineStatistics(const QString& name)
{
    return name.startsWith(QLatin1String("sqlite_stat"), Qt::CaseInsensitive);
}

Objects objectsOf(sqlite3* db)
{
    Objects objects;
    Statement rows(db, QByteArrayLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"));
    while (rows.step()) {
        Object object{rows.text(0), rows.text(1), rows.text(2), rows.text(3)};
        // The indexes of UNIQUE and PRIMARY KEY constraints follow from their
        // table's text, which is compared itself.
        if (object.name.startsWith(QLatin1String("sqlite_autoindex_"), Qt::CaseInsensitive) ||
            engineStatistics(object.name)) {
            continue;
        }
        // Lower-case keys make IE and ie the same entry, as the engine treats such names.
        objects.insert(object.name.toLower(), object);
    }
    return objects;
}

struct Column
{
    QString name;
    QString type;
    bool notNull = false;
    QString defaultValue;
    int key = 0;

    QString described() const
    {
        // Text for a message, with 无类型 standing for an empty type.
        QString text = type.isEmpty() ? QStringLiteral("无类型") : type;
        if (notNull) {
            text += QStringLiteral(" NOT NULL");
        }
        if (!defaultValue.isEmpty()) {
            text += QStringLiteral(" DEFAULT ") + defaultValue;
        }
        if (key) {
            text += QStringLiteral(" PRIMARY KEY");
        }
        return text;
    }
};

QList<Column> columnsOf(sqlite3* db, const QString& table)
{
    QList<Column> columns;
    // A pragma takes no bound name; the name is one of ours, quoted as the engine quotes.
    QString quoted = table;
    // Doubling each double quote keeps the name one quoted identifier.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    Statement rows(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted).toUtf8());
    // cid, name, type, notnull, dflt_value, pk
    while (rows.step()) {
        columns.append({rows.text(1), rows.text(2), rows.int64(3) != 0, rows.text(4), static_cast<int>(rows.int64(5))});
    }
    return columns;
}

struct Reference
{
    Objects all;                          // a fresh file as the program has it once opened
    QStringList added;                    // of those, what the program adds at the opening
    QMap<QString, QList<Column>> columns; // of each table
};

// Built once in memory from the same statements that make and open a file.
const Reference& reference()
{
    // Built on the first call; if it throws, the static stays uninitialized and the next call
    // tries again. The scope guard closes the in-memory database on every path, a failed open
    // included, which can still hand back a handle.
    static const Reference ref = [] {
        Reference r;
        sqlite3* db = nullptr;
        const auto closeDb = qScopeGuard([&db] { sqlite3_close(db); });
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            throw EngineError(QString::fromUtf8(sqlite3_errmsg(db)));
        }
        auto run = [&](const QString& sql) {
            char* message = nullptr;
            if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
                const QString text = QString::fromUtf8(message);
                sqlite3_free(message);
                throw EngineError(text);
            }
        };
        run(FreshStatements());
        const Objects fresh = objectsOf(db);
        for (const QString& statement : OpenStatements()) {
            run(statement);
        }
        r.all = objectsOf(db);
        for (auto it = r.all.cbegin(); it != r.all.cend(); ++it) {
            // Objects that appear only after the open statements go into added: a file that lacks
            // them is not refused, since the opening adds them.
            if (!fresh.contains(it.key())) {
                r.added << it.key();
            }
            if (it->type == QLatin1String("table")) {
                r.columns.insert(it.key(), columnsOf(db, it->name));
            }
        }
        return r;
    }();
    return ref;
}

QString kindName(const QString& type)
{
    // Chinese name of an object type for messages; any other type is shown as the engine names it.
    if (type == QLatin1String("table")) {
        return QStringLiteral("表");
    }
    if (type == QLatin1String("index")) {
        return QStringLiteral("索引");
    }
    if (type == QLatin1String("trigger")) {
        return QStringLiteral("触发器");
    }
    if (type == QLatin1String("view")) {
        return QStringLiteral("视图");
    }
    return type;
}

const Column* findColumn(const QList<Column>& columns, const QString& name)
{
    for (const Column& column : columns) {
        // Case-insensitive, as the engine matches column names.
        if (column.name.compare(name, Qt::CaseInsensitive) == 0) {
            return &column;
        }
    }
    return nullptr;
}

// How one of our tables differs in the file: the reasons, and the columns it has
// beyond ours (which a newer version may have added).
void compareTable(sqlite3* file, const Object& ours, QStringList* reasons, QStringList* newer)
{
    const QList<Column> expected = reference().columns.value(ours.name.toLower());
    const QList<Column> found = columnsOf(file, ours.name);
    // Counts the reasons so far, to tell whether this table added any.
    const int before = static_cast<int>(reasons->size());
    bool extra = false;
    for (const Column& column : expected) {
        const Column* there = findColumn(found, column.name);
        if (!there) {
            *reasons << QStringLiteral("%1 表缺少 %2 列").arg(ours.name, column.name);
        } else if (!(there->type.compare(column.type, Qt::CaseInsensitive) == 0 && there->notNull == column.notNull &&
                     there->defaultValue == column.defaultValue && there->key == column.key)) {
            *reasons << QStringLiteral("%1 表的 %2 列应为 %3，实为 %4")
                            .arg(ours.name, column.name, column.described(), there->described());
        }
    }
    // Columns only the file has are not a reason to refuse; they are treated as a sign of a newer
    // version.
    for (const Column& column : found) {
        if (!findColumn(expected, column.name)) {
            *newer << QStringLiteral("%1 表的 %2 列").arg(ours.name, column.name);
            extra = true;
        }
    }
    // Reached when the SQL text differs yet each column matches and none is extra.
    if (reasons->size() == before && !extra) {
        // Same columns, other constraints (a check, a foreign key, a collation...).
        *reasons << QStringLiteral("%1 表的定义与本程序的不同").arg(ours.name);
    }
}

QString newerText(const QString& what)
{
    return QStringLiteral("这个数据库由更新版本的 Vornet-Halvik 写入（%1），本版本无法使用它，请使用更新版本的程序。")
        .arg(what);
}

} // namespace

QString FreshStatements()
{
    // One string of statements for sqlite3_exec, ending with the Alam triggers; SysSet starts with
    // one row whose bPass is 0.
    return QStringLiteral(
               "CREATE TABLE IEType (SelfIndex INTEGER NOT NULL, ParentIndex INTEGER NOT NULL DEFAULT 0, "
               "TypeName TEXT);"
               "CREATE UNIQUE INDEX IEType_SelfIndex ON IEType(SelfIndex);"
               "CREATE INDEX IEType_ParentIndex ON IEType(ParentIndex);"
               "CREATE TABLE NoteType (SelfIndex INTEGER NOT NULL, ParentIndex INTEGER NOT NULL DEFAULT 0, "
               "TypeName TEXT);"
               "CREATE UNIQUE INDEX NoteType_SelfIndex ON NoteType(SelfIndex);"
               "CREATE INDEX NoteType_ParentIndex ON NoteType(ParentIndex);"
               "CREATE TABLE IE (ID INTEGER PRIMARY KEY AUTOINCREMENT, TypeID INTEGER, IEUrl TEXT, IEName TEXT, "
               "ReMark TEXT);"
               "CREATE INDEX IE_TypeID ON IE(TypeID);"
               "CREATE TABLE NoteBook (TypeID INTEGER NOT NULL, ReMark TEXT);"
               "CREATE UNIQUE INDEX NoteBook_TypeID ON NoteBook(TypeID);"
               "CREATE TABLE Alam (ID INTEGER PRIMARY KEY AUTOINCREMENT, AlamTime DATETIME, AlamDate DATETIME, "
               "ReDay BOOLEAN NOT NULL DEFAULT -1, ReMark TEXT, bLook BOOLEAN NOT NULL DEFAULT 0);"
               "CREATE INDEX Alam_AlamTime ON Alam(AlamTime);"
               "CREATE TABLE AlamContext (ID INTEGER PRIMARY KEY AUTOINCREMENT, ReMark TEXT);"
               "CREATE TABLE SysSet (bPass BOOLEAN NOT NULL DEFAULT 0, PassWord TEXT);"
               "INSERT INTO SysSet (bPass, PassWord) VALUES (0, '');") +
           dateTrigger(QStringLiteral("Alam_dates_insert"), QStringLiteral("INSERT")) +
           dateTrigger(QStringLiteral("Alam_dates_update"), QStringLiteral("UPDATE OF AlamTime, AlamDate"));
}

const QStringList& OpenStatements()
{
    // Run at every opening; reference() replays them after FreshStatements, so each must succeed
    // on a fresh file.
    static const QStringList statements = {Sql::SnoozeTable};
    return statements;
}

QString Refusal(sqlite3* db)
{
    const Reference& ref = reference();
    QStringList reasons;
    QStringList newer;
    {
        // A newer version may have changed anything: told as such before any detail.
        Statement version(db, QByteArrayLiteral("PRAGMA user_version"));
        // Only a higher version refuses at once; an equal or lower one is judged by its objects.
        if (version.step() && version.int64(0) > kUserVersion) {
            return newerText(QStringLiteral("文件版本 %1，本版本为 %2").arg(version.int64(0)).arg(kUserVersion));
        }
    }
    const Objects found = objectsOf(db);
    // Each of our objects is checked for being missing, of another type or defined otherwise;
    // objects the opening adds may be missing.
    for (auto it = ref.all.cbegin(); it != ref.all.cend(); ++it) {
        const Object& ours = it.value();
        const auto there = found.constFind(it.key());
        if (there == found.cend()) {
            if (!ref.added.contains(it.key())) {
                reasons << QStringLiteral("缺少%1 %2").arg(kindName(ours.type), ours.name);
            }
        } else if (there->type != ours.type) {
            reasons << QStringLiteral("%1 应为%2，实为%3").arg(ours.name, kindName(ours.type), kindName(there->type));
        } else if (there->sql != ours.sql || there->table.compare(ours.table, Qt::CaseInsensitive) != 0) {
            if (ours.type == QLatin1String("table")) {
                compareTable(db, ours, &reasons, &newer);
            } else {
                reasons << QStringLiteral("%1 %2 的定义与本程序的不同").arg(kindName(ours.type), ours.name);
            }
        }
    }
    // Objects the file has beyond ours: an extra table may come from a newer version, while an
    // extra view, index or trigger is a reason to refuse.
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (ref.all.contains(it.key())) {
            continue;
        }
        const Object& theirs = it.value();
        if (theirs.type == QLatin1String("table")) {
            newer << QStringLiteral("%1 表").arg(theirs.name);
        } else if (theirs.type == QLatin1String("view")) {
            reasons << QStringLiteral("含有本程序没有的视图 %1").arg(theirs.name);
        } else {
            reasons << QStringLiteral("含有本程序没有的%1 %2（在 %3 表上）")
                           .arg(kindName(theirs.type), theirs.name, theirs.table);
        }
    }
    // What a newer version adds is told as such only when nothing else is wrong:
    // added triggers or changed columns are no newer version of ours.
    if (!reasons.isEmpty()) {
        return QStringLiteral("这不是本程序可以使用的数据库：%1。").arg(reasons.join(QStringLiteral("；")));
    }
    if (!newer.isEmpty()) {
        return newerText(newer.join(QStringLiteral("、")));
    }
    return {};
}

} // namespace Schema
