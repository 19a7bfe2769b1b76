/*
 * Loads and saves the one row of login settings and keeps the file's key matched to them.
 * SaveConfig writes the row with ExecSQL when the key in force already fits the new settings;
 * otherwise ChangeKey re-encrypts the file and runs the same statement inside the copy.
 * m_storedPass and m_storedPassWord hold the last loaded or saved values; KeyInForceFits and
 * ApplyKey compare against them, so LoadConfig must run first.
 */
#include "TConfig.h"

#include "SqlText.h"
#include "Statements.h"
#include "TDbAccess.h"
#include "base/Exceptions.h"
#include "base/Wipe.h"

TConfig ConfigStore;

namespace {

QString writeStatement(bool on, const QString& password)
{
    // The login flag is written as -1 when on and 0 when off.
    return SqlFormat(Sql::ConfigWrite, {on ? QStringLiteral("-1") : QStringLiteral("0"), password});
}

const QString kMasked = QStringLiteral("***");

} // namespace

void TConfig::LoadConfig()
{
    statement = Sql::ConfigRead;
    DbAccess->OpenQuery(statement);
    const ResultSet& row = DbAccess->Query;
    // An empty SysSet reads as login off with no password.
    bPass = !row.eof() && row.asBoolean(QStringLiteral("bPass"));
    PassWord = row.eof() ? QString() : row.asString(QStringLiteral("PassWord"));
    m_storedPass = bPass;
    m_storedPassWord = PassWord;
}

DbKey TConfig::KeyFor(bool on, const QString& password)
{
    return on ? DbKey::fromPassword(password) : DbKey();
}

bool TConfig::KeyInForceFits(const DbKey& wanted) const
{
    const DbKey& current = DbAccess->Key();
    // A fixed key matches only another fixed key, and a derived key never matches a fixed one.
    if (wanted.isFixed() || current.isFixed()) {
        return wanted.isFixed() == current.isFixed();
    }
    // A key derived from a password no longer shows which: it is the stored
    // password's, since that is written into the file with every change of key.
    return !KeyFor(m_storedPass, m_storedPassWord).isFixed() && KeyFor(m_storedPass, m_storedPassWord) == wanted;
}

QString TConfig::StoredStatement() const
{
    return writeStatement(m_storedPass, m_storedPassWord);
}

void TConfig::SaveConfig()
{
    // An empty password stays empty in the logged text, so the log still shows whether one was
    // set.
    statement = writeStatement(bPass, PassWord.isEmpty() ? QString() : kMasked);
    QString real = writeStatement(bPass, PassWord);
    try {
        const DbKey key = KeyFor(bPass, PassWord);
        if (KeyInForceFits(key)) {
            ExecSQL(real);
        } else {
            DbAccess->ChangeKey(key, real);
        }
    } catch (const EDBException& e) {
        // The statement holding the real password is wiped on every path out, success included.
        Wipe(real);
        bPass = m_storedPass;
        PassWord = m_storedPassWord;
        // The log gets the statement without the password.
        throw EDBException(e.Message(), e.UserMessage(), e.Statement().isEmpty() ? QString() : statement);
    } catch (...) {
        Wipe(real);
        bPass = m_storedPass;
        PassWord = m_storedPassWord;
        throw;
    }
    Wipe(real);
    m_storedPass = bPass;
    m_storedPassWord = PassWord;
}

void TConfig::ApplyKey()
{
    // Does nothing when the file already carries the key the stored settings call for.
    const DbKey key = KeyFor(m_storedPass, m_storedPassWord);
    if (!KeyInForceFits(key)) {
        DbAccess->ChangeKey(key);
    }
}
