// modIni: the profile file read and written by hand, the program's folder, the desktop shell.
#include "modini.h"

#include "seams.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <optional>

namespace {

const char kSection[] = "UserDefault";
const char kFileName[] = "UserDefault.ini";

QString& appFolderOverride()
{
    static QString folder;
    return folder;
}

QString besideTheProgram()
{
    return AppFolder() + QLatin1String(kFileName);
}

// One line of the file as raw bytes, without its line end; the end is kept apart so that
// every line we do not touch is written back byte for byte.
struct Line {
    QByteArray text;
    QByteArray end; // "\n", "\r\n" or empty for a last line without one
};

QList<Line> splitLines(const QByteArray& data)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype nl = data.indexOf('\n', start);
        if (nl < 0) {
            lines.append({data.mid(start), QByteArray()});
            break;
        }
        qsizetype stop = nl;
        if (stop > start && data.at(stop - 1) == '\r')
            --stop;
        lines.append({data.mid(start, stop - start), data.mid(stop, nl + 1 - stop)});
        start = nl + 1;
    }
    return lines;
}

// The text of a line in the file's 8-bit code page, blanks around it removed.
QString decoded(const QByteArray& bytes)
{
    return QString::fromLocal8Bit(bytes).trimmed();
}

// The section name of a header line "[name]", or a null string for any other line. Most
// lines are keys, so the bytes are looked at before anything is decoded.
QString sectionName(const QByteArray& line)
{
    const QByteArray text = line.trimmed();
    if (!text.startsWith('['))
        return QString();
    const qsizetype close = text.indexOf(']');
    if (close < 0)
        return QString();
    return decoded(text.mid(1, close - 1));
}

bool isSection(const QByteArray& line)
{
    return !sectionName(line).isNull();
}

// The key name of a "key=value" line; null when the line holds no "=".
QString keyName(const QByteArray& line)
{
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return QString();
    return decoded(line.left(eq));
}

bool inSection(const QByteArray& line, const QString& section)
{
    const QString name = sectionName(line);
    return !name.isNull() && name.compare(section, Qt::CaseInsensitive) == 0;
}

bool isKey(const QByteArray& line, const QString& key)
{
    const QString name = keyName(line);
    return !name.isNull() && name.compare(key, Qt::CaseInsensitive) == 0;
}

// The permission bits say whether the user meant the file or folder to be written; they
// are honoured even for an account that could override them, as the profile service did.
bool markedWritable(const QFileInfo& info)
{
    return info.isWritable() && (info.permissions() & QFileDevice::WriteOwner);
}

// Every file a key without an explicit path is looked up in, the one written first. Only
// the user's own file is written; the others are what an administrator prepared.
QStringList settingsFilesToRead()
{
    QStringList files{DefaultSettingsFile()};
    if (files.constFirst() == besideTheProgram())
        return files;
    files.append(besideTheProgram());
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation);
    for (const QString& folder : folders) {
        const QString file = QDir::toNativeSeparators(QDir(folder).filePath(QLatin1String(kFileName)));
        if (!files.contains(file))
            files.append(file);
    }
    return files;
}

// The value of key in section "UserDefault" of the file at path; none when the file, the
// section or the key is missing.
std::optional<QString> readKey(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<Line> lines = splitLines(file.readAll());
    bool inside = false;
    for (const Line& line : lines) {
        if (isSection(line.text)) {
            inside = inSection(line.text, QLatin1String(kSection));
            continue;
        }
        if (inside && isKey(line.text, key)) {
            const qsizetype eq = line.text.indexOf('=');
            return decoded(line.text.mid(eq + 1));
        }
    }
    return std::nullopt;
}

} // namespace

bool AppFolderWritable()
{
    return markedWritable(QFileInfo(AppFolder()));
}

QString DefaultSettingsFile()
{
    if (AppFolderWritable())
        return besideTheProgram();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty())
        return besideTheProgram();
    return QDir::toNativeSeparators(QDir(folder).filePath(QLatin1String(kFileName)));
}

void setAppFolderForTesting(const QString& folder)
{
    appFolderOverride() = folder;
}

QString AppFolder()
{
    QString folder = appFolderOverride().isEmpty() ? QCoreApplication::applicationDirPath()
                                                   : appFolderOverride();
    folder = QDir::toNativeSeparators(folder);
    const QChar sep = QDir::separator();
    while (folder.size() > 1 && folder.endsWith(sep))
        folder.chop(1);
    if (!folder.endsWith(sep))
        folder += sep;
    return folder;
}

QString ReadSetting(const QString& key, const QString& filePath)
{
    if (!filePath.isEmpty())
        return readKey(filePath, key).value_or(QString());
    const QStringList files = settingsFilesToRead();
    for (const QString& file : files) {
        if (const std::optional<QString> value = readKey(file, key))
            return *value;
    }
    return QString();
}

void WriteSetting(const QString& key, const QString& value, const QString& filePath)
{
    // A line break or an "=" in the key, or a line break in the value, would write lines
    // of its own into the file (a new key, a new section); such a write is refused.
    if (key.trimmed().isEmpty() || key.contains(QLatin1Char('=')) ||
        key.trimmed().startsWith(QLatin1Char('[')))
        return;
    for (const QString& text : {key, value}) {
        if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
            text.contains(QChar(0)))
            return;
    }

    const QString path = filePath.isEmpty() ? DefaultSettingsFile() : filePath;
    // The user's configuration folder is made on the first write; a folder the caller
    // named, or the program's own, must already be there.
    if (filePath.isEmpty() && path != besideTheProgram())
        QDir().mkpath(QFileInfo(path).absolutePath());
    const QFileInfo info(path);
    if (info.exists() && (!info.isFile() || !markedWritable(info)))
        return;
    if (!markedWritable(QFileInfo(info.absolutePath())))
        return;

    QByteArray data;
    if (info.exists()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        data = file.readAll();
    }
    QList<Line> lines = splitLines(data);

    // New lines follow the line ends the file already uses.
    QByteArray eol = "\n";
    for (const Line& line : lines) {
        if (!line.end.isEmpty()) {
            eol = line.end;
            break;
        }
    }
    const Line keyLine{key.trimmed().toLocal8Bit() + '=' + value.toLocal8Bit(), eol};

    // Of repeated sections the first that holds the key is updated, so that the value
    // read back (first wins) is the one written.
    qsizetype keyAt = -1;
    bool inside = false;
    for (qsizetype i = 0; i < lines.size() && keyAt < 0; ++i) {
        const QByteArray& text = lines.at(i).text;
        if (isSection(text))
            inside = inSection(text, QLatin1String(kSection));
        else if (inside && isKey(text, key))
            keyAt = i;
    }

    // A new key goes after the last non-blank line of the first such section.
    qsizetype firstSection = -1;
    for (qsizetype i = 0; i < lines.size() && firstSection < 0; ++i) {
        if (inSection(lines.at(i).text, QLatin1String(kSection)))
            firstSection = i;
    }
    qsizetype insertAt = firstSection + 1;
    if (firstSection >= 0) {
        for (qsizetype i = firstSection + 1; i < lines.size() && !isSection(lines.at(i).text);
             ++i) {
            if (!decoded(lines.at(i).text).isEmpty())
                insertAt = i + 1;
        }
    }

    auto endLineBefore = [&](qsizetype i) {
        if (i > 0 && lines[i - 1].end.isEmpty())
            lines[i - 1].end = eol;
    };

    if (keyAt >= 0) {
        lines[keyAt].text = keyLine.text;
    } else if (firstSection >= 0) {
        endLineBefore(insertAt);
        lines.insert(insertAt, keyLine);
    } else {
        endLineBefore(lines.size());
        lines.append({QByteArray("[") + kSection + ']', eol});
        lines.append(keyLine);
    }

    QByteArray out;
    for (const Line& line : lines)
        out += line.text + line.end;

    // Written beside the file and renamed over it: a failure leaves the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(out) != out.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

void ShellOpen(const QString& target)
{
    desktopShell().openTarget(target);
}
