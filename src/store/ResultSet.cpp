/*
 * Runs a query and keeps its rows in memory as one compact cell per value. Whole numbers sit
 * inside the cell, reals go in a vector, text and blobs are UTF-8 spans in one byte buffer, and
 * other values are QVariants in a posted list. Cells are stored row after row, so the row count is
 * cells divided by fields; a cursor and an optional order of stored rows give the rows as shown. A
 * whole-table select also fetches each rowid, which lets append, edit, setValue and post write
 * changes back and record them as posted cells, and watchers hear of each reload, close and
 * destruction.
 */
#include "ResultSet.h"

#include "DbConnection.h"
#include "JetDialect.h"
#include "KeySort.h"
#include "Statement.h"
#include "base/Exceptions.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <numeric>
#include <sqlcipher/sqlite3.h>
#include <string>

namespace {

// Compares the whole declared type apart from case, so DATETIME(6) or TIMESTAMP do not count as
// date columns here.
bool isDateTimeType(const QString& declType)
{
    return declType.compare(QLatin1String("DATETIME"), Qt::CaseInsensitive) == 0;
}

bool isBooleanType(const QString& declType)
{
    return declType.compare(QLatin1String("BOOLEAN"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Folds text so that comparing two keys unit by unit orders them as a caseless compare would.
// ASCII letters are lowered directly; a surrogate pair is joined into its code point, folded and
// split again; a lone surrogate is kept as it is; any other unit goes through QChar::toCaseFolded.
void AppendCaselessKey(std::u16string& key, QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            key.push_back(c.unicode() >= u'A' && c.unicode() <= u'Z' ? c.unicode() + (u'a' - u'A') : c.unicode());
        } else if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            // The ++i takes the low surrogate here, so the loop does not visit it again.
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, text.at(++i)));
            key.push_back(QChar::highSurrogate(folded));
            key.push_back(QChar::lowSurrogate(folded));
        } else {
            key.push_back(c.isSurrogate() ? c.unicode() : QChar::toCaseFolded(c.unicode()));
        }
    }
}

std::u16string CaselessKey(const QString& text)
{
    std::u16string key;
    key.reserve(static_cast<size_t>(text.size()));
    AppendCaselessKey(key, text);
    return key;
}

namespace {

// Appends the caseless key of UTF-8 text straight from its bytes. Only plain,
// valid UTF-8 is taken; for anything QString::fromUtf8 might treat its own way
// (a leading byte-order mark, which it drops, malformed bytes, noncharacters)
// nothing is appended and false is returned.
bool appendUtf8Key(std::u16string& key, const char* text, quint32 size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + size;
    if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        return false;
    }
    // Where this text's key begins: on failure the key is cut back to here, so the caller can
    // append a key made through QString in its place.
    const size_t start = key.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            key.push_back(lead >= 'A' && lead <= 'Z' ? lead + ('a' - 'A') : lead);
            ++p;
            continue;
        }
        char32_t code = 0;
        char32_t least = 0;
        int trail = 0;
        // The lead byte gives how many continuation bytes follow and the smallest code point that
        // length may carry, so overlong forms are refused. For example, C3 89 gives (0x03 << 6) |
        // 0x09 = 0xC9, É, which folds to 0xE9.
        if ((lead & 0xE0) == 0xC0) {
            code = lead & 0x1F;
            least = 0x80;
            trail = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0F;
            least = 0x800;
            trail = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            code = lead & 0x07;
            least = 0x10000;
            trail = 3;
        }
        // A continuation byte or a byte from F8 up as the lead leaves trail at 0 and so is
        // invalid; all trail bytes must also lie before end.
        bool valid = trail > 0 && end - p > trail;
        for (int i = 1; valid && i <= trail; ++i) {
            valid = (p[i] & 0xC0) == 0x80;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Code points past 0x10FFFF, UTF-16 surrogate values and noncharacters are left to the
        // QString path.
        valid = valid && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) &&
                !QChar::isNonCharacter(code);
        if (!valid) {
            key.resize(start);
            return false;
        }
        p += trail + 1;
        const char32_t folded = QChar::toCaseFolded(code);
        if (QChar::requiresSurrogates(code)) {
            key.push_back(QChar::highSurrogate(folded));
            key.push_back(QChar::lowSurrogate(folded));
        } else {
            key.push_back(static_cast<char16_t>(folded));
        }
    }
    return true;
}

// Holds a connection's own lock while many values are read: each read then takes
// it again at little cost instead of locking and unlocking it anew.
class ConnectionLock
{
public:
    // sqlite3_db_mutex gives null when the connection has no mutex of its own, and entering or
    // leaving a null mutex does nothing.
    explicit ConnectionLock(sqlite3* db) : m_mutex(sqlite3_db_mutex(db))
    {
        sqlite3_mutex_enter(m_mutex);
    }
    ~ConnectionLock()
    {
        sqlite3_mutex_leave(m_mutex);
    }
    ConnectionLock(const ConnectionLock&) = delete;
    ConnectionLock& operator=(const ConnectionLock&) = delete;

private:
    sqlite3_mutex* m_mutex;
};

// Tells a watcher before and after the rows change, also when the change fails.
class ChangeNotice
{
public:
    // The list is copied, so the same watchers hear both calls even if the set's list changes
    // meanwhile. The destructor also runs while an exception unwinds, which is how a failed change
    // still sends rowsChanged.
    explicit ChangeNotice(const std::vector<ResultSetWatcher*>& watchers) : m_watchers(watchers)
    {
        for (ResultSetWatcher* w : m_watchers) {
            w->rowsAboutToChange();
        }
    }
    ~ChangeNotice()
    {
        for (ResultSetWatcher* w : m_watchers) {
            w->rowsChanged();
        }
    }
    ChangeNotice(const ChangeNotice&) = delete;
    ChangeNotice& operator=(const ChangeNotice&) = delete;

private:
    const std::vector<ResultSetWatcher*> m_watchers;
};

} // namespace

ResultSet::~ResultSet()
{
    // Iterates a copy, so a watcher that removes itself from within rowsDestroyed does not disturb
    // the loop.
    for (ResultSetWatcher* w : std::vector<ResultSetWatcher*>(m_watchers)) {
        w->rowsDestroyed();
    }
}

// Duplicates are not checked: a watcher added twice hears each notice twice, and removeWatcher
// drops all of its entries at once.
void ResultSet::addWatcher(ResultSetWatcher* watcher)
{
    m_watchers.push_back(watcher);
}

void ResultSet::removeWatcher(ResultSetWatcher* watcher)
{
    std::erase(m_watchers, watcher);
}

// Clears first, so any failure below, a null db included, leaves an empty, closed set. Watchers
// hear rowsAboutToChange before and rowsChanged after in every case.
void ResultSet::open(sqlite3* db, const QString& statement)
{
    const ChangeNotice notice(m_watchers);
    clear();
    m_db = db;
    m_statement = statement;
    if (!db) {
        throw EngineError(QStringLiteral("database is not open"));
    }
    // A whole-table select is the updatable kind: fetch each row's key with it.
    static const QRegularExpression wholeTable(
        QStringLiteral(R"(^\s*select\s+\*\s+from\s+\[?([A-Za-z_][A-Za-z0-9_]*)\]?(\s|$))"),
        QRegularExpression::CaseInsensitiveOption);
    // For example, "select * from IE where TypeID=3" gives table IE and runs "select _rowid_, *
    // from IE where TypeID=3"; skip = 1 keeps column 0 out of the fields and stores it in
    // m_rowids. A join, a comma after the name or a column list leaves m_table empty, and the set
    // cannot be updated.
    const QRegularExpressionMatch match = wholeTable.match(statement);
    int skip = 0;
    QString sql = statement;
    if (match.hasMatch()) {
        m_table = match.captured(1);
        sql = QStringLiteral("select _rowid_, ") + statement.mid(statement.indexOf(QLatin1Char('*')));
        skip = 1;
    }
    try {
        Statement stmt(db, Jet::rewrite(sql).toUtf8());
        const int columns = stmt.columnCount();
        for (int c = skip; c < columns; ++c) {
            m_fields.push_back({stmt.columnName(c), stmt.declaredType(c)});
        }
        // Texts stay UTF-8 in one buffer; a QString is made only when a cell is read.
        const ConnectionLock lock(db);
        // Cells go in row by row, one per field, the layout recordCount depends on.
        while (stmt.step()) {
            if (skip) {
                m_rowids.push_back(stmt.int64(0));
            }
            for (int c = skip; c < columns; ++c) {
                m_cells.push_back(fetched(stmt.rawValue(c)));
            }
        }
    } catch (const EngineError&) {
        // The partly read rows are dropped before the error is passed on.
        clear();
        throw;
    }
    // Growth leaves up to half of each buffer unused: give that back.
    m_cells.shrink();
    m_bytes.shrink();
    m_reals.shrink_to_fit();
    m_open = true;
    m_cursor = recordCount() > 0 ? 0 : -1;
}

void ResultSet::close()
{
    const ChangeNotice notice(m_watchers);
    clear();
}

// Leaves the set closed, with no fields, rows, order, ranks or pending edit; m_db, m_statement and
// the watchers are kept.
void ResultSet::clear()
{
    m_open = false;
    m_sortOrder.clear();
    m_table.clear();
    m_fields.clear();
    // Released rather than cleared: a large set's memory goes with it.
    m_cells.release();
    m_bytes.release();
    std::vector<double>().swap(m_reals);
    std::vector<QVariant>().swap(m_posted);
    std::vector<int>().swap(m_order);
    std::vector<qint64>().swap(m_rowids);
    forgetRanks();
    m_cursor = -1;
    m_mode = Mode::Browse;
    m_pending.clear();
    m_dirty.clear();
}

// Case-insensitive, and the first matching field wins; -1 when no field has the name.
int ResultSet::fieldIndex(const QString& name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int ResultSet::requireField(const QString& name) const
{
    const int index = fieldIndex(name);
    if (index < 0) {
        throw EAppError(QStringLiteral("找不到字段 '%1'").arg(name));
    }
    return index;
}

int ResultSet::recordCount() const
{
    // With no fields the division is skipped and the count is 0.
    return m_fields.empty() ? 0 : static_cast<int>(m_cells.size() / m_fields.size());
}

bool ResultSet::eof() const
{
    // True both when there is no current row (-1) and after next has moved past the last row.
    return m_cursor < 0 || m_cursor >= recordCount();
}

void ResultSet::first()
{
    m_cursor = recordCount() > 0 ? 0 : -1;
}

void ResultSet::next()
{
    // Stops at recordCount, one past the last row, so eof becomes true and further calls do
    // nothing; from -1 the cursor never moves.
    if (m_cursor >= 0 && m_cursor < recordCount()) {
        ++m_cursor;
    }
}

void ResultSet::setRecNo(int row)
{
    // An out-of-range row puts the cursor at -1 instead of clamping it, so eof becomes true.
    m_cursor = row >= 0 && row < recordCount() ? row : -1;
}

// Turns one engine value into a cell and stores any payload in the set's side buffers. Only whole
// numbers within kIntegerLimit each way fit in the cell itself; larger ones are kept as a posted
// QVariant.
ResultSet::Cell ResultSet::fetched(sqlite3_value* value)
{
    const int type = sqlite3_value_type(value);
    switch (type) {
    case SQLITE_INTEGER: {
        const qint64 number = sqlite3_value_int64(value);
        if (number >= -Cell::kIntegerLimit && number < Cell::kIntegerLimit) {
            return Cell::integer(number);
        }
        return posted(QVariant(static_cast<qlonglong>(number)));
    }
    case SQLITE_FLOAT:
        m_reals.push_back(sqlite3_value_double(value));
        return Cell::index(Kind::Real, m_reals.size() - 1);
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        // The pointer first: asking for it may change the size.
        const void* data =
            type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value)) : sqlite3_value_blob(value);
        const int size = sqlite3_value_bytes(value);
        // A null pointer with a nonzero size means the engine could not produce the value; an
        // empty value may come with a null pointer and is kept as an empty span.
        if (!data && size > 0) {
            throw EngineError(QStringLiteral("out of memory"));
        }
        const char* bytes = static_cast<const char*>(data);
        // A value too long for a cell's size field, or one whose offset would pass kOffsetLimit,
        // is converted to a QVariant at once and posted instead.
        if (static_cast<quint32>(size) >= Cell::kSizeLimit || m_bytes.size() + size >= Cell::kOffsetLimit) {
            return posted(type == SQLITE_TEXT ? QVariant(QString::fromUtf8(bytes, size))
                                              : QVariant(QByteArray(bytes, size)));
        }
        const Cell cell =
            Cell::span(type == SQLITE_TEXT ? Kind::Text : Kind::Blob, m_bytes.size(), static_cast<quint32>(size));
        m_bytes.append(bytes, static_cast<size_t>(size));
        return cell;
    }
    default:
        // The remaining engine type is NULL, which gets a default-constructed cell.
        return {};
    }
}

// Text is decoded from UTF-8 on each call, so a cell read twice builds two QStrings.
QVariant ResultSet::variantOf(const Cell& cell) const
{
    switch (cell.kind()) {
    case Kind::Integer:
        return QVariant(static_cast<qlonglong>(cell.integer()));
    case Kind::Real:
        return QVariant(m_reals[cell.index()]);
    case Kind::Text:
        return QVariant(QString::fromUtf8(bytesOf(cell), cell.size()));
    case Kind::Blob:
        return QVariant(QByteArray(bytesOf(cell), cell.size()));
    case Kind::Posted:
        return m_posted[cell.index()];
    case Kind::Null:
        break;
    }
    return {};
}

void ResultSet::forgetRanks()
{
    m_rankedColumn = -1;
    std::vector<int>().swap(m_ranks);
}

ResultSet::Cell ResultSet::posted(const QVariant& value)
{
    // Slots are only appended, never reused, so each call grows the list even when a value
    // repeats.
    m_posted.push_back(value);
    return Cell::index(Kind::Posted, m_posted.size() - 1);
}

QVariant ResultSet::valueAt(int row, int column) const
{
    if (row < 0 || row >= recordCount() || column < 0 || column >= fieldCount()) {
        return {};
    }
    return variantOf(cellAt(row, column));
}

QVariant ResultSet::value(int column) const
{
    // While appending or editing, the pending value stands for the current row's field; an
    // out-of-range column falls through to valueAt and gives an invalid QVariant.
    if (m_mode != Mode::Browse && column >= 0 && column < fieldCount()) {
        return m_pending[static_cast<size_t>(column)];
    }
    return valueAt(m_cursor, column);
}

QVariant ResultSet::value(const QString& name) const
{
    return value(requireField(name));
}

QString ResultSet::textOf(const QVariant& value, int column) const
{
    if (!value.isValid() || value.isNull()) {
        return {};
    }
    const QString& decl = m_fields[static_cast<size_t>(column)].declType;
    // In a DATETIME column a number is a day count: shown as a time only when it lies in [0, 1),
    // such as 0.5, as a date only when the time is midnight, and as both otherwise.
    if (isDateTimeType(decl) && (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong)) {
        const double days = value.toDouble();
        const QDateTime moment = Jet::fromDays(days);
        if (days >= 0 && days < 1) {
            return moment.time().toString(QStringLiteral("HH:mm:ss"));
        }
        if (moment.time() == QTime(0, 0)) {
            return moment.date().toString(QStringLiteral("yyyy-MM-dd"));
        }
        return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    if (isBooleanType(decl) && value.typeId() == QMetaType::LongLong) {
        return value.toLongLong() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    }
    // Reals show up to 15 significant digits.
    if (value.typeId() == QMetaType::Double) {
        return QString::number(value.toDouble(), 'g', 15);
    }
    return value.toString();
}

QString ResultSet::textAt(int row, int column) const
{
    if (row >= 0 && row < recordCount() && column >= 0 && column < fieldCount()) {
        const Cell& cell = cellAt(row, column);
        // Text cells are decoded directly, skipping the QVariant and textOf; every other cell is
        // formatted through textOf.
        if (cell.kind() == Kind::Text) {
            return QString::fromUtf8(bytesOf(cell), cell.size());
        }
    }
    return textOf(valueAt(row, column), column);
}

// Returns the first row whose shown text equals text exactly, or -1.
int ResultSet::findRow(int column, const QString& text) const
{
    if (column < 0 || column >= fieldCount()) {
        return -1;
    }
    // Whole numbers show as their digits: compared as numbers, nothing is made per row.
    const QString& decl = m_fields[static_cast<size_t>(column)].declType;
    const bool digits = !isDateTimeType(decl) && !isBooleanType(decl);
    bool isNumber = false;
    const qint64 number = text.toLongLong(&isNumber);
    // Only a canonical number can match an integer cell: "007" parses as 7 but reads back as "7",
    // so it matches no integer cell, as none shows as "007".
    isNumber = isNumber && QString::number(number) == text;
    const int rows = recordCount();
    for (int r = 0; r < rows; ++r) {
        const Cell& cell = cellAt(r, column);
        // DATETIME and BOOLEAN integers show as dates or True/False, so those columns are compared
        // through textAt instead.
        if (digits && cell.kind() == Kind::Integer) {
            if (isNumber && cell.integer() == number) {
                return r;
            }
        } else if (textAt(r, column) == text) {
            return r;
        }
    }
    return -1;
}

QString ResultSet::asString(const QString& name) const
{
    // Formats through textOf, so a field reads as it shows, pending edits included.
    const int column = requireField(name);
    return textOf(value(column), column);
}

qint64 ResultSet::asInteger(const QString& name) const
{
    const QVariant v = value(name);
    // Text is trimmed and parsed: " 42 " gives 42 and "4.2" throws. Other values go through
    // toLongLong, so null gives 0.
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (!ok) {
            throw EAppError(QStringLiteral("'%1' 不是有效的整数值").arg(v.toString()));
        }
        return n;
    }
    return v.toLongLong();
}

bool ResultSet::asBoolean(const QString& name) const
{
    const QVariant v = value(name);
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        // True for "true" in any case or for text whose number is nonzero; "yes" parses as 0 and
        // is false.
        return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || (s.toDouble() != 0.0);
    }
    return v.isValid() && !v.isNull() && v.toDouble() != 0.0;
}

QDateTime ResultSet::asDateTime(const QString& name) const
{
    const QVariant v = value(name);
    if (!v.isValid() || v.isNull()) {
        return {};
    }
    // Only numbers are taken as day counts; text gives an invalid QDateTime rather than being
    // parsed.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong) {
        return Jet::fromDays(v.toDouble());
    }
    return {};
}

void ResultSet::appendTextKey(std::u16string& keys, const Cell& cell) const
{
    // A null cell adds nothing, so its key is empty and it sorts with empty text.
    switch (cell.kind()) {
    case Kind::Null:
        return;
    case Kind::Text:
    case Kind::Blob:
        // Blobs take the UTF-8 path too; when their bytes are not plain UTF-8, the fallback
        // decodes them as QString::fromUtf8 does.
        if (!appendUtf8Key(keys, bytesOf(cell), cell.size())) {
            AppendCaselessKey(keys, QString::fromUtf8(bytesOf(cell), cell.size()));
        }
        return;
    default:
        AppendCaselessKey(keys, variantOf(cell).toString());
    }
}

void ResultSet::setSortOrder(const QString& order)
{
    // The first word names the field, and only an exact second word DESC sorts descending, so
    // "desc" in lower case sorts ascending. An order with no words is stored and leaves the
    // current order as it is.
    const QStringList words = order.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        m_sortOrder = order;
        return;
    }
    const int column = requireField(words.first());
    const bool descending = words.size() > 1 && words.at(1) == QLatin1String("DESC");
    const int rows = recordCount();

    // Numbers compare as numbers; anything else as text, ignoring case. Empty first.
    bool numeric = true;
    // One text, blob or posted-text cell makes the whole column sort as text.
    for (int r = 0; r < rows && numeric; ++r) {
        const Cell& cell = cellAt(r, column);
        if (cell.kind() == Kind::Posted) {
            const QVariant& v = m_posted[cell.index()];
            numeric = v.isNull() || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double;
        } else {
            numeric = cell.kind() == Kind::Null || cell.kind() == Kind::Integer || cell.kind() == Kind::Real;
        }
    }
    // Positions in the order shown now: a sort keeps the order of equal rows.
    std::vector<int> permutation(static_cast<size_t>(rows));
    std::iota(permutation.begin(), permutation.end(), 0);
    if (numeric) {
        std::vector<double> keys(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            const Cell& cell = cellAt(r, column);
            // Nulls take minus infinity, so they come first ascending and last descending.
            double key = -std::numeric_limits<double>::infinity();
            if (cell.kind() == Kind::Integer) {
                key = static_cast<double>(cell.integer());
            } else if (cell.kind() == Kind::Real) {
                key = m_reals[cell.index()];
            } else if (cell.kind() == Kind::Posted && !m_posted[cell.index()].isNull()) {
                key = m_posted[cell.index()].toDouble();
            }
            keys[static_cast<size_t>(r)] = key;
        }
        std::stable_sort(permutation.begin(), permutation.end(), [&](int a, int b) {
            return descending ? keys[static_cast<size_t>(b)] < keys[static_cast<size_t>(a)]
                              : keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)];
        });
    } else if (column == m_rankedColumn) {
        // Sorted on this column before: the rows' ranks then order them as their keys would.
        auto rank = [&](int r) { return m_ranks[storedRow(r)]; };
        std::stable_sort(permutation.begin(), permutation.end(),
                         [&](int a, int b) { return descending ? rank(b) < rank(a) : rank(a) < rank(b); });
    } else {
        // Folded once here rather than in every comparison, so that comparing
        // the keys unit by unit gives the order of a caseless compare. All keys
        // share one buffer.
        std::u16string keys;
        std::vector<size_t> starts(static_cast<size_t>(rows) + 1);
        for (int r = 0; r < rows; ++r) {
            starts[static_cast<size_t>(r)] = keys.size();
            appendTextKey(keys, cellAt(r, column));
        }
        starts[static_cast<size_t>(rows)] = keys.size();
        auto key = [&](int r) {
            const size_t start = starts[static_cast<size_t>(r)];
            return std::u16string_view(keys.data() + start, starts[static_cast<size_t>(r) + 1] - start);
        };
        permutation = SortedByKeys(keys, starts, descending);
        // Equal keys share a rank; the next sort on this column needs no keys.
        std::vector<int> ranks(static_cast<size_t>(rows));
        // Walks the sorted rows and starts a new group where the key differs from the previous
        // row's. For example, keys a, a, b ascending give ranks 0, 0, 1; descending they come as
        // b, a, a with ranks 0, 1, 1, which the flip below turns into 1, 0, 0. Ranks therefore
        // always rise with the key and serve either direction.
        int group = 0;
        for (int i = 0; i < rows; ++i) {
            const int r = permutation[static_cast<size_t>(i)];
            if (i > 0 && key(r) != key(permutation[static_cast<size_t>(i) - 1])) {
                ++group;
            }
            ranks[storedRow(r)] = group;
        }
        if (descending) {
            for (int& rank : ranks) {
                rank = group - rank;
            }
        }
        m_ranks = std::move(ranks);
        m_rankedColumn = column;
    }
    // Translates positions in the current shown order into stored rows, so m_order lists stored
    // rows.
    std::vector<int> shown(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        shown[static_cast<size_t>(i)] = static_cast<int>(storedRow(permutation[static_cast<size_t>(i)]));
    }
    m_order = std::move(shown);
    m_cursor = rows > 0 ? 0 : -1;
    m_sortOrder = order;
}

void ResultSet::append()
{
    // Only a whole-table select can take a new row; pending starts as all nulls.
    if (m_table.isEmpty()) {
        throw EAppError(QStringLiteral("数据集不可更新"));
    }
    m_mode = Mode::Insert;
    m_pending.assign(m_fields.size(), QVariant());
    m_dirty.clear();
}

void ResultSet::edit()
{
    if (m_table.isEmpty() || eof()) {
        throw EAppError(QStringLiteral("数据集不可更新"));
    }
    // Copies the current row into m_pending, so value() reads it unchanged until setValue replaces
    // a field.
    m_mode = Mode::Edit;
    m_pending.clear();
    for (int c = 0; c < fieldCount(); ++c) {
        m_pending.push_back(valueAt(m_cursor, c));
    }
    m_dirty.clear();
}

void ResultSet::setValue(const QString& name, const QVariant& value)
{
    if (m_mode == Mode::Browse) {
        throw EAppError(QStringLiteral("数据集不在编辑或插入状态"));
    }
    const int column = requireField(name);
    // Marks the column so post writes it; setting a value back to the original still counts as a
    // change.
    m_pending[static_cast<size_t>(column)] = value;
    m_dirty.insert(column);
}

void ResultSet::cancel()
{
    m_mode = Mode::Browse;
    m_pending.clear();
    m_dirty.clear();
}

void ResultSet::post()
{
    if (m_mode == Mode::Browse) {
        return;
    }
    // Only changed columns are written, in column order, so the names and the bound values line
    // up. For example, changed TypeName and ReMark give "update T set TypeName=?,ReMark=? where
    // _rowid_=?", with the row's rowid bound last.
    QList<int> columns = m_dirty.values();
    std::sort(columns.begin(), columns.end());
    QStringList names;
    for (int c : columns) {
        names << m_fields[static_cast<size_t>(c)].name;
    }
    QString sql;
    if (m_mode == Mode::Insert) {
        // An insert with no field set still adds a row, with each column's default.
        sql = names.isEmpty() ? QStringLiteral("insert into %1 default values").arg(m_table)
                              : QStringLiteral("insert into %1(%2) values(%3)")
                                    .arg(m_table, names.join(QLatin1Char(',')),
                                         QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    } else {
        if (names.isEmpty()) {
            // An edit that changed nothing touches no row.
            cancel();
            return;
        }
        sql = QStringLiteral("update %1 set %2=? where _rowid_=?").arg(m_table, names.join(QStringLiteral("=?,")));
    }
    try {
        Statement stmt(m_db, sql.toUtf8());
        int index = 1;
        for (int c : columns) {
            stmt.bind(index++, m_pending[static_cast<size_t>(c)]);
        }
        if (m_mode == Mode::Edit) {
            stmt.bindInt64(index, m_rowids[storedRow(m_cursor)]);
        }
        stmt.run();
    } catch (const EngineError& e) {
        // The engine's error is passed on with the statement, and the set stays in edit or insert
        // mode, so the caller may retry or cancel.
        throw EDBException(e.text(), QStringLiteral("数据库操作失败！"), sql);
    }
    // Values change here, so ranks from an earlier text sort no longer hold.
    forgetRanks();
    if (m_mode == Mode::Insert) {
        const int stored = recordCount();
        // The new row is stored after all the others, with its pending values as posted cells.
        m_rowids.push_back(sqlite3_last_insert_rowid(m_db));
        for (const QVariant& v : m_pending) {
            m_cells.push_back(posted(v));
        }
        // When the set is sorted, the new row is shown last; when unsorted, shown and stored order
        // already agree.
        if (!m_order.empty()) {
            m_order.push_back(stored);
        }
        m_cursor = recordCount() - 1;
    } else {
        // Only changed cells are replaced; their earlier payloads stay in the buffers until the
        // set is cleared.
        const size_t base = storedRow(m_cursor) * m_fields.size();
        for (int c : columns) {
            m_cells[base + static_cast<size_t>(c)] = posted(m_pending[static_cast<size_t>(c)]);
        }
    }
    cancel();
}
