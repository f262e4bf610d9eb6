// tolvarin-import OLD NEW: converts an Access database into a new Tolvarin database, or moves
// a Tolvarin database between a file and a PostgreSQL server (an SQLite "Data.mdb" or an
// Access one into an empty server database, a server database into a new file), printing
// each table as it goes and the report at the end. Every row is read back and compared.
// Never overwrites NEW; exits non-zero on any failure.
#include "base/modini.h"
#include "store/access/accessimport.h"
#include "store/engines.h"
#include "store/copy/copytarget.h"
#include "store/copy/servercopy.h"
#include "store/exchange/backup.h"
#include "store/exchange/sheetreader.h"
#include "importsheet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "toolprint.h"

namespace {

int usage()
{
    print(stderr, QStringLiteral("用法:tolvarin-import [--jet3-codepage=N] OLD NEW\n"
                                 "  OLD 是 Access 数据库文件、SQLite 数据库文件(Data.mdb)或数据库服务器地址 postgresql://...;\n"
                                 "  NEW 是新文件的路径(不能已经存在)或空的服务器数据库的地址 postgresql://...。\n"
                                 "  Access 文件转换为新文件或复制到服务器;SQLite 文件复制到服务器;服务器上的数据库复制为新文件。\n"
                                 "  每一行都读回核对;NEW 不会被覆盖,OLD 只读不改。\n"
                                 "  tolvarin-import SHEET.csv|.xlsx|.ods DATABASE --category 名称 [--update]\n"
                                 "  把表格的各行导入 DATABASE 的一个类别(按表头对应字段;有 Left、Top 两列时放置图标);\n"
                                 "  先检查每一行,有错就什么也不写;已有的名称跳过,--update 时更新。\n"
                                 "  --jet3-codepage=N  Access 97 文件中文字的代码页,例如 936(GBK);默认取文件自己注明的。"));
    return 2;
}

// Whether the file at path is an SQLite database (else it is taken for an Access one).
bool isSqliteFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16).startsWith(QByteArray("SQLite format 3\0", 16));
}

void printAccessProgress(const AccessImportProgress& p)
{
    if (!p.tableDone)
        return;
    const QString phase = p.phase == AccessImportProgress::Phase::Copying ? QStringLiteral("复制")
                                                                           : QStringLiteral("核对");
    print(stdout, QStringLiteral("%1 [%2/%3] %4:%5 行")
                      .arg(phase).arg(p.tableIndex + 1).arg(p.tableCount).arg(p.table).arg(p.rows));
}

void printCopyProgress(const DatabaseCopyProgress& p)
{
    if (!p.tableDone)
        return;
    const QString phase = p.phase == DatabaseCopyProgress::Phase::Copying ? QStringLiteral("复制")
                                                                           : QStringLiteral("核对");
    print(stdout, QStringLiteral("%1 [%2/%3] %4:%5 行")
                      .arg(phase).arg(p.tableIndex + 1).arg(p.tableCount).arg(p.table).arg(p.rows));
}

int copied(const DatabaseCopyReport& report)
{
    if (!report.ok) {
        print(stderr, QStringLiteral("tolvarin-import:复制失败:%1").arg(report.message));
        return 1;
    }
    print(stdout, report.text());
    return 0;
}

// The database file backed up into its 备份 folder before it goes to a server. The copy only
// reads the file, so a backup that cannot be made is said and the copy goes on.
void backUpBeforeCopy(const QString& path)
{
    bool ok = false;
    const int keep = ReadSetting(QStringLiteral("BackupsKept")).toInt(&ok);
    const BackupOutcome backup = BackupDatabase(path, QStringLiteral("复制到服务器前"), ok && keep > 0 ? keep : kDefaultBackupsKept);
    if (backup.ok)
        print(stdout, QStringLiteral("已备份到 %1").arg(QDir::toNativeSeparators(backup.path)));
    else
        print(stderr, QStringLiteral("tolvarin-import:复制前的备份没有做成(原文件只读取,不改动,复制照常进行):%1").arg(backup.message));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    AccessImportOptions options;
    QString category;
    bool update = false;
    for (qsizetype i = 0; i < args.size();) {
        const QString arg = args.at(i);
        if (arg == QLatin1String("--category") && i + 1 < args.size()) {
            category = args.at(i + 1);
            args.remove(i, 2);
        } else if (arg == QLatin1String("--update")) {
            update = true;
            args.removeAt(i);
        } else if (arg.startsWith(QLatin1String("--jet3-codepage="))) {
            bool ok = false;
            options.jet3CodePage = arg.section(QLatin1Char('='), 1).toInt(&ok);
            if (!ok || options.jet3CodePage <= 0)
                return usage();
            args.removeAt(i);
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usage();
        } else {
            ++i;
        }
    }
    if (args.size() != 2 || args.at(0).isEmpty() || args.at(1).isEmpty())
        return usage();
    const QString source = args.at(0);
    const QString target = args.at(1);
    if (IsSheetFile(source)) {
        // The database's connection lives until the process ends, as in the program.
        const int rc = ImportSheetCommand(source, target, category, update);
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    if (!category.isEmpty() || update)
        return usage();
    const bool fromServer = IsServerAddress(source);
    const bool toServer = IsServerAddress(target);
    if (fromServer && toServer) {
        print(stderr, QStringLiteral("tolvarin-import:两个都是服务器地址;服务器之间请用 PostgreSQL 自己的工具(pg_dump)。"));
        return 2;
    }
    if (!toServer && (QFileInfo(target).exists() || QFileInfo(target).isSymLink())) {
        print(stderr, QStringLiteral("tolvarin-import:“%1”已经存在,不会覆盖它。").arg(target));
        return 1;
    }
    // A server that would refuse the copy refuses it now, before a conversion or a backup.
    if (toServer) {
        if (const QString refusal = ServerCopyRefusal(target); !refusal.isEmpty()) {
            print(stderr, QStringLiteral("tolvarin-import:复制失败:%1").arg(refusal));
            return 1;
        }
    }
    if (fromServer)
        return copied(CopyServerToFile(source, target, printCopyProgress));
    if (isSqliteFile(source)) {
        if (!toServer) {
            print(stderr, QStringLiteral("tolvarin-import:“%1”已经是 SQLite 数据库;复制这个文件即可,"
                                         "或者给出服务器地址把它复制到服务器上。").arg(source));
            return 2;
        }
        backUpBeforeCopy(source);
        return copied(CopyFileToServer(source, target, printCopyProgress));
    }

    // An Access file: converted into a new file, which for a server is a temporary one that
    // is then copied there. Nothing is backed up: the Access file is only read and the new
    // file never replaces one.
    QTemporaryDir staging;
    if (toServer && !staging.isValid()) {
        print(stderr, QStringLiteral("tolvarin-import:无法建立临时文件夹:%1").arg(staging.errorString()));
        return 1;
    }
    const QString converted = toServer ? staging.filePath(QStringLiteral("Data.mdb")) : target;
    const AccessImportReport report = ImportAccessDatabase(source, converted, printAccessProgress, options);
    if (!report.ok) {
        print(stderr, QStringLiteral("tolvarin-import:转换失败:%1").arg(report.message));
        return 1;
    }
    print(stdout, report.text());
    if (!toServer)
        return 0;
    // The server's history names the Access file, not the temporary one, as where it came from.
    return copied(CopyFileToServer(converted, target, printCopyProgress,
                                   QStringLiteral("Access 文件“%1”").arg(report.accessPath)));
}
