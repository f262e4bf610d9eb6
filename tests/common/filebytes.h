// A file's bytes read and written whole, for tests that compare a file before and after.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

// "<missing>" when the file cannot be read, so a vanished file never equals an empty one.
inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}
