/*
 * Turns the engine's English error texts into the user's Chinese words by substring search over a
 * fixed table, so a text that merely contains a known phrase is still recognised; the two
 * predicates look for single phrases in the same way, without the table.
 */
#include "EngineTexts.h"

#include <QLatin1StringView>
#include <iterator>

namespace {

struct Explained
{
    // Matched with contains, case-sensitively, so the engine's exact wording matters.
    QLatin1StringView engine; // as the engine writes it, also inside a longer text
    const char16_t* user;
};

// The engine's texts are fixed (sqlite3_errstr): matched as they are.
const Explained kTexts[] = {
    {QLatin1StringView("database or disk is full"),
     u"磁盘已满，改动未能保存。请腾出磁盘空间；空间够了以后，改动会再次保存。"},
    {QLatin1StringView("database is locked"), u"数据库正被另一个程序占用（已锁定），请稍后再试，或关闭那个程序。"},
    {QLatin1StringView("database table is locked"),
     u"数据库正被另一个程序占用（已锁定），请稍后再试，或关闭那个程序。"},
    {QLatin1StringView("file is encrypted or is not a database"),
     u"这个文件不是本程序的数据库，或者它用另一个密码加密。"},
    {QLatin1StringView("file is not a database"), u"这个文件不是本程序的数据库，或者它用另一个密码加密。"},
    {QLatin1StringView("unable to open database file"),
     u"无法打开数据库文件：它不存在、不可读，或者所在的文件夹不可访问。"},
    {QLatin1StringView("database disk image is malformed"),
     u"数据库文件已损坏。请用“软件设置”→“数据恢复”从备份恢复；如果恢复过数据，恢复前的数据在程序文件夹的安全副本 "
     u"tmpData.bat 中。"},
    {QLatin1StringView("attempt to write a readonly database"), u"数据库文件是只读的，改动未能保存。请让它可以写入。"},
    {QLatin1StringView("disk I/O error"), u"读写磁盘时出错，改动可能未能保存。请检查磁盘。"},
};

} // namespace

QString ExplainEngineText(const QString& engineText)
{
    // Table order decides: the first entry whose phrase occurs wins, and later entries are not
    // looked at.
    for (const Explained& known : kTexts) {
        if (engineText.contains(known.engine)) {
            return QString::fromUtf16(known.user);
        }
    }
    // Empty for an unknown text, which callers take as nothing to add.
    return {};
}

bool IsDiskFullText(const QString& engineText)
{
    return engineText.contains(QLatin1StringView("database or disk is full"));
}

bool IsDamagedText(const QString& engineText)
{
    // A text naming btreeInitPage counts as damage too, even without the malformed phrase.
    return engineText.contains(QLatin1StringView("database disk image is malformed")) ||
           engineText.contains(QLatin1StringView("btreeInitPage"));
}
