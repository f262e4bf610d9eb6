// tolvarin-import OLD.mdb NEW.mdb: converts an Access database into a new Tolvarin database,
// printing each table as it goes and the report at the end. Never overwrites NEW; exits
// non-zero on any failure.
#include "store/accessimport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

namespace {

void print(FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

int usage()
{
    print(stderr, QStringLiteral("用法:tolvarin-import [--jet3-codepage=N] OLD.mdb NEW.mdb\n"
                                 "  把 Access 数据库 OLD.mdb 转换为新的 Tolvarin 数据库 NEW.mdb(NEW.mdb 不能已经存在)。\n"
                                 "  --jet3-codepage=N  Access 97 文件中文字的代码页,例如 936(GBK);默认取文件自己注明的。"));
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    AccessImportOptions options;
    for (qsizetype i = 0; i < args.size();) {
        const QString arg = args.at(i);
        if (arg.startsWith(QLatin1String("--jet3-codepage="))) {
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
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
        print(stderr, QStringLiteral("tolvarin-import:“%1”已经存在,不会覆盖它。").arg(target));
        return 1;
    }

    const AccessImportReport report = ImportAccessDatabase(
        source, target, [](const AccessImportProgress& p) {
            if (!p.tableDone)
                return;
            const QString phase = p.phase == AccessImportProgress::Phase::Copying ? QStringLiteral("复制")
                                                                                   : QStringLiteral("核对");
            print(stdout, QStringLiteral("%1 [%2/%3] %4:%5 行")
                              .arg(phase).arg(p.tableIndex + 1).arg(p.tableCount).arg(p.table).arg(p.rows));
        },
        options);
    if (!report.ok) {
        print(stderr, QStringLiteral("tolvarin-import:转换失败:%1").arg(report.message));
        return 1;
    }
    print(stdout, report.text());
    return 0;
}
