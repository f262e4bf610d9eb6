// The question, the conversion with its window, and the two renames that swap the files.
#include "accessconversion.h"

#include "accessprogresswindow.h"

#include "base/seams.h"
#include "store/access/accessimport.h"
#include "store/exchange/backup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool taken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A hidden name beside accessPath for the converted database until it takes accessPath's place.
QString stagingPath(const QString& accessPath)
{
    const QFileInfo info(accessPath);
    const QString base = info.absoluteDir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".converted"));
    QString path = base;
    for (int n = 2; taken(path); ++n)
        path = base + QString::number(n);
    return path;
}

AccessConversion failed(QString message, AccessImportReport report = {})
{
    AccessConversion result;
    result.outcome = AccessConversion::Outcome::Failed;
    result.message = std::move(message);
    result.report = std::move(report);
    return result;
}

} // namespace

QString AccessBackupPath(const QString& accessPath)
{
    const QFileInfo info(accessPath);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString stem = info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral("-Access备份"));
    QString path = stem + suffix;
    for (int n = 2; taken(path); ++n)
        path = stem + QString::number(n) + suffix;
    return path;
}

AccessConversion OfferAccessConversion(const QString& accessPath, QWidget* parent)
{
    const QFileInfo info(accessPath);
    const QString original = info.absoluteFilePath();
    const QString backup = AccessBackupPath(original);
    const QString question =
        QStringLiteral("“%1”是 Access 格式的数据库,本程序不能直接使用它,但可以把其中的全部数据转换为本程序的数据库。\n\n"
                       "是否现在转换?\n\n"
                       "原文件不会被改动,转换后它将以“%2”为名原样保留在同一文件夹中;"
                       "转换得到的数据库以“%3”为名,程序随后使用它。")
            .arg(QDir::toNativeSeparators(original), QFileInfo(backup).fileName(), info.fileName());
    if (dialogs().msgBox(question, MsgButtons::YesNoQuestion) != MsgAnswer::Yes)
        return {};

    const QString staging = stagingPath(original);
    AccessImportReport report;
    {
        AccessProgressWindow window(original, parent);
        window.show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        report = ImportAccessDatabase(original, staging, [&window](const AccessImportProgress& p) {
            window.showProgress(p);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    }
    if (!report.ok)
        return failed(report.message, report);

    // The converted file is complete and checked; only two renames remain, neither of which
    // replaces a file.
    if (!QFile::rename(original, backup)) {
        QFile::remove(staging);
        return failed(QStringLiteral("无法把原文件改名为“%1”,没有进行转换,原文件没有改动。")
                          .arg(QDir::toNativeSeparators(backup)),
                      report);
    }
    if (!QFile::rename(staging, original)) {
        QFile::rename(backup, original);
        QFile::remove(staging);
        return failed(QStringLiteral("无法把转换得到的数据库命名为“%1”,原文件已放回原处,没有改动。")
                          .arg(QDir::toNativeSeparators(original)),
                      report);
    }
    // SQLite's backup cannot read an Access file, and none is needed: the original is kept as
    // it was. The log says where, beside the backups of the converted database to come.
    NoteInBackupLog(original, QStringLiteral("转换（Access 格式）：原文件原样保留为 %1，转换得到的数据库是新文件 %2")
                                  .arg(QFileInfo(backup).fileName(), info.fileName()));
    AccessConversion result;
    result.outcome = AccessConversion::Outcome::Converted;
    result.databasePath = original;
    result.keptPath = backup;
    result.report = report;
    result.report.targetPath = original;
    return result;
}
