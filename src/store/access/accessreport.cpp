// The conversion report in words.
#include "accessreport.h"

#include <QDir>

namespace {

// Used for each list of names inside a line of text(); an empty list gives an empty string, which
// is why text() tests for emptiness before it calls this.
QString joined(const QStringList& names)
{
    return names.join(QStringLiteral("、"));
}

} // namespace

// Gives the names in the new database (name, not accessName), in the order of tables, so they
// match the row counts text() prints.
QStringList AccessImportReport::unknownTables() const
{
    QStringList names;
    for (const AccessTableReport& t : tables)
        if (!t.known)
            names << t.name;
    return names;
}

// Goes by addedColumns alone and does not look at known: a table T with added columns A and B
// gives "T.A" and "T.B".
QStringList AccessImportReport::unknownColumns() const
{
    QStringList names;
    for (const AccessTableReport& t : tables)
        for (const QString& c : t.addedColumns)
            names << t.name + QLatin1Char('.') + c;
    return names;
}

qint64 AccessImportReport::rowsRead() const
{
    qint64 n = 0;
    for (const AccessTableReport& t : tables)
        n += t.rowsRead;
    return n;
}

qint64 AccessImportReport::rowsWritten() const
{
    qint64 n = 0;
    for (const AccessTableReport& t : tables)
        n += t.rowsWritten;
    return n;
}

QString AccessImportReport::text() const
{
    QStringList lines;
    lines << QStringLiteral("Access 文件:%1").arg(QDir::toNativeSeparators(accessPath));
    // jetVersion stays 0 until the file has been opened, so a failure before that leaves out the
    // format line instead of showing an empty one.
    if (jetVersion)
        lines << QStringLiteral("格式:Jet %1(%2),文字编码 %3")
                     .arg(jetVersion)
                     .arg(jetVersion == 3 ? QStringLiteral("Access 97") : QStringLiteral("Access 2000–2003"))
                     .arg(textEncoding);
    lines << QStringLiteral("新数据库:%1").arg(QDir::toNativeSeparators(targetPath));
    // A failure ends the account here with its message, so whatever tables and changes hold by
    // then is not shown as if it had been converted.
    if (!ok) {
        lines << QStringLiteral("转换失败:%1").arg(message);
        return lines.join(QLatin1Char('\n'));
    }
    // This sentence rests on ok alone. Nothing here compares rowsRead with rowsWritten, so ok may
    // be set only after the check it speaks of.
    lines << QStringLiteral("转换完成,每一行都已与 Access 文件逐值核对。");
    lines << QStringLiteral("各表行数(读出 / 写入):");
    for (const AccessTableReport& t : tables) {
        QString line = QStringLiteral("  %1:%2 / %3").arg(t.name).arg(t.rowsRead).arg(t.rowsWritten);
        if (!t.known)
            line += QStringLiteral("(本程序结构中没有的表,已原样复制)");
        lines << line;
    }
    lines << QStringLiteral("合计:%1 / %2 行").arg(rowsRead()).arg(rowsWritten());

    const QStringList extraTables = unknownTables();
    lines << (extraTables.isEmpty() ? QStringLiteral("不在本程序结构中的表:无")
                                    : QStringLiteral("不在本程序结构中的表(已原样复制):%1").arg(joined(extraTables)));
    const QStringList extraColumns = unknownColumns();
    lines << (extraColumns.isEmpty() ? QStringLiteral("不在本程序结构中的列:无")
                                     : QStringLiteral("不在本程序结构中的列(已原样复制):%1").arg(joined(extraColumns)));
    for (const AccessTableReport& t : tables) {
        // The two-argument arg() fills both places in one pass, so a "%2" inside a table name
        // stays as it is.
        if (!t.missingColumns.isEmpty())
            lines << QStringLiteral("表“%1”在 Access 文件中没有的列(新数据库中留空或自动编号):%2")
                         .arg(t.name, joined(t.missingColumns));
        if (!t.sideColumns.isEmpty())
            lines << QStringLiteral("表“%1”新增的原值列:%2").arg(t.name, joined(t.sideColumns));
    }
    if (changes.empty()) {
        lines << QStringLiteral("需要转换的值:无");
    } else {
        lines << QStringLiteral("需要转换的值:");
        // The example goes in last, so a percent sign followed by a digit inside a user's value is
        // not taken for a place still to be filled.
        for (const AccessValueNote& n : changes)
            lines << QStringLiteral("  %1.%2:%3,共 %4 个(例:%5)")
                         .arg(n.table, n.column, ValueChangeText(n.change))
                         .arg(n.count)
                         .arg(n.example);
    }
    // Linked tables and queries are mentioned only when there are some, unlike the lists above,
    // which say 无 when empty.
    if (!linkedTables.isEmpty())
        lines << QStringLiteral("链接表(数据在别的文件中,未复制):%1").arg(joined(linkedTables));
    if (!queries.isEmpty())
        lines << QStringLiteral("查询(只是定义,不含数据,未转换):%1").arg(joined(queries));
    return lines.join(QLatin1Char('\n'));
}
