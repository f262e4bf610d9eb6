// modIni: reading and writing UserDefault.ini by hand, the program folder, the shell hand-off.
#include "base/modini.h"
#include "filebytes.h"
#include "seamdoubles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Bytes of a literal that may hold zero bytes.
#define BYTES(literal) QByteArray(literal, sizeof(literal) - 1)

// Settings can lie in three places: beside the program (mIni), in the user's configuration folder
// (mUserIni) and in the system's (mSystemIni). initTestCase() points the last two at temporary
// folders, init() empties all three places before each slot and each data row, and cleanup() gives
// the program folder back its write permission. Slots that pass mIni explicitly test the file
// format alone; those that call setAppFolderForTesting() test which file is chosen, and
// lockProgramFolder() switches that choice from the program's folder to the user's.
class tst_modini : public QObject {
    Q_OBJECT

private slots:
    // The user's and the system's configuration folders are temporary ones: no test reads or
    // writes the real home. The application name is the program's, as main() sets it.
    void initTestCase()
    {
        // The name becomes part of the configuration path, so it has to be set before that path is
        // compared below.
        QCoreApplication::setApplicationName(QStringLiteral("Tolvarin"));
        QVERIFY(mXdg.isValid());
        // QStandardPaths takes the configuration folders from these variables, so they are set
        // before a slot reads or writes a setting.
        qputenv("XDG_CONFIG_HOME", mXdg.filePath(QStringLiteral("home-config")).toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", mXdg.filePath(QStringLiteral("etc-xdg")).toLocal8Bit());
        mUserIni = mXdg.filePath(QStringLiteral("home-config/Tolvarin/UserDefault.ini"));
        mSystemIni = mXdg.filePath(QStringLiteral("etc-xdg/Tolvarin/UserDefault.ini"));
        // Proves that the redirection works before any slot writes. If it fails, QTest runs none
        // of the slots, and the real configuration folder stays untouched.
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
                 mXdg.filePath(QStringLiteral("home-config/Tolvarin")));
    }

    void init()
    {
        QVERIFY(mDir.isValid());
        mIni = mDir.filePath(QStringLiteral("UserDefault.ini"));
        // Removing a file that is not there merely returns false, so the first run needs no
        // special case.
        QFile::remove(mIni);
        // The whole folders go, not just the files, because one slot checks that no configuration
        // folder is made.
        QDir(mXdg.filePath(QStringLiteral("home-config"))).removeRecursively();
        QDir(mXdg.filePath(QStringLiteral("etc-xdg"))).removeRecursively();
    }
    void cleanup()
    {
        // Runs after a failed slot too, so a folder set there does not reach the next one.
        setAppFolderForTesting(QString());
        // Undoes lockProgramFolder(). Without the write permission init() could not remove the old
        // file, nor QTemporaryDir its folder at the end.
        QFile::setPermissions(mDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
    }

    void missingFileReadsEmptyAndIsNotCreated()
    {
        // QString() equals an empty string in a comparison, so "no file" and "empty value" look
        // the same to this check; the next line tells them apart.
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath"), mIni), QString());
        QVERIFY(!QFile::exists(mIni));
    }

    void firstWriteCreatesHeaderThenKeyLine()
    {
        WriteSetting(QStringLiteral("DataBaseFilePath"), QStringLiteral("/srv/城市/Data.mdb"), mIni);
        // The exact bytes fix the format of a new file: header first, UTF-8 text, plain newlines
        // and one at the end.
        QCOMPARE(fileBytes(mIni), QStringLiteral("[UserDefault]\nDataBaseFilePath=/srv/城市/Data.mdb\n").toUtf8());
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath"), mIni), QStringLiteral("/srv/城市/Data.mdb"));
    }

    void defaultFileIsInTheProgramFolder()
    {
        setAppFolderForTesting(mDir.path());
        QVERIFY(AppFolderWritable());
        // The path is expected with the platform's own separators, hence the conversion of Qt's
        // slashes.
        QCOMPARE(DefaultSettingsFile(), QDir::toNativeSeparators(mIni));
        // Even an empty value has to create the file, with the key in it.
        WriteSetting(QStringLiteral("SqlUser"), QString());
        QVERIFY(QFile::exists(mIni));
        QCOMPARE(ReadSetting(QStringLiteral("SqlUser")), QString());
        WriteSetting(QStringLiteral("DataBaseFilePath"), QStringLiteral("/a/Data.mdb"));
        // Read back through the explicit path, to show that the write without a path went to this
        // very file.
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath"), mIni), QStringLiteral("/a/Data.mdb"));
        // The portable copy keeps everything beside itself: no configuration folder is made.
        QVERIFY(!QFileInfo::exists(mXdg.filePath(QStringLiteral("home-config"))));
    }

    // Installed system-wide, the program's folder cannot be written: the settings are the
    // user's own, in the configuration folder, which the first write makes.
    void readOnlyProgramFolderKeepsTheSettingsInTheUsersConfigFolder()
    {
        setAppFolderForTesting(mDir.path());
        lockProgramFolder();
        // Checked before the rest, for the expectations below hold only if the folder counts as
        // read-only.
        QVERIFY(!AppFolderWritable());
        QCOMPARE(DefaultSettingsFile(), QDir::toNativeSeparators(mUserIni));
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath")), QString());

        // The user's folder does not exist yet, as init() removed it, so this write has to make it
        // along with the file.
        WriteSetting(QStringLiteral("DataBaseFilePath"), QStringLiteral("/srv/城市/Data.mdb"));
        QCOMPARE(fileBytes(mUserIni),
                 QStringLiteral("[UserDefault]\nDataBaseFilePath=/srv/城市/Data.mdb\n").toUtf8());
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath")), QStringLiteral("/srv/城市/Data.mdb"));
        WriteSetting(QStringLiteral("SqlUser"), QString());
        // The second key joins the section that is already there; a second header would show up in
        // this comparison.
        QCOMPARE(fileBytes(mUserIni),
                 QStringLiteral("[UserDefault]\nDataBaseFilePath=/srv/城市/Data.mdb\nSqlUser=\n").toUtf8());
        // Nothing at all may appear in the program's folder. Hidden entries are listed too, so a
        // temporary file left behind would be noticed.
        QCOMPARE(QDir(mDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // Of a read-only program folder, the user's file is read first; a key it lacks comes from
    // the file an administrator left in the program's folder, then from the system's folder.
    void readOnlyProgramFolderReadsTheUsersFileFirst_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QByteArray>("system");
        QTest::addColumn<QString>("expected");
        // A null array means that no file is written for this place; the test tells it from an
        // empty one with isNull().
        const QByteArray none; // no such file
        QTest::newRow("nowhere") << none << none << none << "";
        QTest::newRow("only the system's")
            << none << none << QByteArray("[UserDefault]\nDataBaseFilePath=/srv/shared/Data.mdb\n")
            << "/srv/shared/Data.mdb";
        QTest::newRow("only the program folder's")
            << none << QByteArray("[UserDefault]\nDataBaseFilePath=/net/Data.mdb\n") << none
            << "/net/Data.mdb";
        QTest::newRow("the user's before the others")
            << QByteArray("[UserDefault]\nDataBaseFilePath=/home/mine/Data.mdb\n")
            << QByteArray("[UserDefault]\nDataBaseFilePath=/net/Data.mdb\n")
            << QByteArray("[UserDefault]\nDataBaseFilePath=/srv/shared/Data.mdb\n")
            << "/home/mine/Data.mdb";
        QTest::newRow("the program folder's before the system's")
            << none << QByteArray("[UserDefault]\nDataBaseFilePath=/net/Data.mdb\n")
            << QByteArray("[UserDefault]\nDataBaseFilePath=/srv/shared/Data.mdb\n")
            << "/net/Data.mdb";
        // The search goes on by key, not by file: the user's file exists, but lacks the key, so
        // the system's value counts.
        QTest::newRow("a user's file without the key")
            << QByteArray("[UserDefault]\nSqlUser=\nSqlPSW=\nSqlServer=\n") << none
            << QByteArray("[UserDefault]\nDataBaseFilePath=/srv/shared/Data.mdb\n")
            << "/srv/shared/Data.mdb";
        // The opposite case: the key is present with an empty value, which ends the search, so the
        // result is "" and not "/srv/shared/Data.mdb".
        QTest::newRow("a key in the user's file, even empty, is the user's")
            << QByteArray("[UserDefault]\nDataBaseFilePath=\n") << none
            << QByteArray("[UserDefault]\nDataBaseFilePath=/srv/shared/Data.mdb\n") << "";
    }
    void readOnlyProgramFolderReadsTheUsersFileFirst()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, program);
        QFETCH(QByteArray, system);
        QFETCH(QString, expected);
        // All three files are written before the folder is locked, since afterwards mIni could not
        // be created there.
        const QList<std::pair<QString, QByteArray>> files{
            {mUserIni, user}, {mIni, program}, {mSystemIni, system}};
        for (const auto& [path, bytes] : files) {
            if (bytes.isNull())
                continue;
            // Needed for the user's and the system's files, whose folders init() has removed; for
            // mIni the folder is already there and the call changes nothing.
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            writeBytes(path, bytes);
        }
        setAppFolderForTesting(mDir.path());
        lockProgramFolder();
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath")), expected);
    }

    // A write goes to the user's file only; what the administrator prepared stays as it was.
    void readOnlyProgramFolderWritesOnlyTheUsersFile()
    {
        // The same bytes go to both prepared files, so one value serves to check that neither has
        // changed.
        const QByteArray prepared("[UserDefault]\nDataBaseFilePath=/srv/shared/Data.mdb\n");
        writeBytes(mIni, prepared);
        QVERIFY(QDir().mkpath(QFileInfo(mSystemIni).absolutePath()));
        writeBytes(mSystemIni, prepared);
        setAppFolderForTesting(mDir.path());
        lockProgramFolder();

        WriteSetting(QStringLiteral("DataBaseFilePath"), QStringLiteral("/home/mine/Data.mdb"));
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath")), QStringLiteral("/home/mine/Data.mdb"));
        // The user's file holds just the key that was written; the prepared files' contents are
        // not copied into it.
        QCOMPARE(fileBytes(mUserIni), QByteArray("[UserDefault]\nDataBaseFilePath=/home/mine/Data.mdb\n"));
        QCOMPARE(fileBytes(mIni), prepared);
        QCOMPARE(fileBytes(mSystemIni), prepared);
    }

    // An explicit path is that file alone, wherever the default file is.
    void explicitPathReadsThatFileOnly()
    {
        QVERIFY(QDir().mkpath(QFileInfo(mSystemIni).absolutePath()));
        writeBytes(mSystemIni, "[UserDefault]\nDataBaseFilePath=/srv/shared/Data.mdb\n");
        setAppFolderForTesting(mDir.path());
        lockProgramFolder();
        // Lies outside the locked program folder and outside the two folders init() removes, so it
        // can be written here.
        const QString other = mXdg.filePath(QStringLiteral("other.ini"));
        // The file does not exist while the system's file does have the key. An empty result shows
        // that an explicit path has no fallback.
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath"), other), QString());
        WriteSetting(QStringLiteral("SqlUser"), QStringLiteral("u"), other);
        QCOMPARE(fileBytes(other), QByteArray("[UserDefault]\nSqlUser=u\n"));
        // The explicit write must not touch the user's file either.
        QVERIFY(!QFileInfo::exists(mUserIni));
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        QTest::newRow("key in other letter case")
            << QByteArray("[UserDefault]\ndatabasefilepath=/x/Data.mdb\n")
            << "DataBaseFilePath" << "/x/Data.mdb";
        QTest::newRow("section in other letter case")
            << QByteArray("[USERDEFAULT]\nDataBaseFilePath=/x\n") << "DataBaseFilePath" << "/x";
        // Blanks are dropped around the section name, the key and the value: "  DataBaseFilePath =
        // /x " gives "/x".
        QTest::newRow("blanks around key and section")
            << QByteArray("  [ UserDefault ]  \n  DataBaseFilePath = /x \n")
            << "DataBaseFilePath" << "/x";
        QTest::newRow("empty value") << QByteArray("[UserDefault]\nSqlUser=\n") << "SqlUser" << "";
        // The carriage return belongs to the line end; left on, the value would be "/x\r".
        QTest::newRow("CRLF line ends")
            << QByteArray("[UserDefault]\r\nSqlUser=u\r\nDataBaseFilePath=/x\r\n")
            << "DataBaseFilePath" << "/x";
        QTest::newRow("no final newline")
            << QByteArray("[UserDefault]\nDataBaseFilePath=/x") << "DataBaseFilePath" << "/x";
        // A key counts only under its header, so the stray line is passed over even though no
        // other line has the key.
        QTest::newRow("key before any section belongs to none")
            << QByteArray("DataBaseFilePath=/stray\n[UserDefault]\nSqlUser=\n")
            << "DataBaseFilePath" << "";
        QTest::newRow("key of another section only")
            << QByteArray("[Other]\nDataBaseFilePath=/other\n[UserDefault]\n")
            << "DataBaseFilePath" << "";
        QTest::newRow("same key twice: the first wins")
            << QByteArray("[UserDefault]\nDataBaseFilePath=/first\nDataBaseFilePath=/second\n")
            << "DataBaseFilePath" << "/first";
        // A section may occur twice. Its lines are searched in file order, so the value from the
        // earlier one is returned.
        QTest::newRow("same section twice: the first wins")
            << QByteArray("[UserDefault]\nDataBaseFilePath=/first\n[Other]\n[UserDefault]\n"
                          "DataBaseFilePath=/second\n")
            << "DataBaseFilePath" << "/first";
        // Counterpart of the row above: the search must not stop where the first [UserDefault]
        // ends.
        QTest::newRow("key only in the repeated section")
            << QByteArray("[UserDefault]\nSqlUser=\n[UserDefault]\nDataBaseFilePath=/second\n")
            << "DataBaseFilePath" << "/second";
        // BYTES keeps the zero bytes, where a plain literal would end at the first one. Reading
        // has to get past zeros, bytes that are not valid UTF-8 and a broken header, and still
        // find the key.
        QTest::newRow("binary garbage around")
            << (BYTES("\x00\xff\xfe[\x01\x02=\x03\n") + QByteArray(300, '\xff') +
                BYTES("\n[UserDefault]\n\x00\x80=\x81\nDataBaseFilePath=/x\n\x00\x00"))
            << "DataBaseFilePath" << "/x";
        // 1 << 20 makes a line of over a million bytes, so a reader with a fixed line buffer would
        // lose its place.
        QTest::newRow("very long line before the key")
            << (QByteArray("[UserDefault]\nNoise=") + QByteArray(1 << 20, 'n') +
                QByteArray("\nDataBaseFilePath=/x\n"))
            << "DataBaseFilePath" << "/x";
        // Without the "]" no section is opened, so the key below belongs to none and is not found.
        QTest::newRow("header without closing bracket is no section")
            << QByteArray("[UserDefault\nDataBaseFilePath=/x\n") << "DataBaseFilePath" << "";
        // Only the first "=" parts key from value; the rest of the line, later "=" signs included,
        // is the value.
        QTest::newRow("value holding = signs")
            << QByteArray("[UserDefault]\nDataBaseFilePath=/a=b/Data.mdb\n")
            << "DataBaseFilePath" << "/a=b/Data.mdb";
    }
    void read()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // The bytes are written raw, not through WriteSetting(), so files that the program itself
        // would not produce can be read as well.
        writeBytes(mIni, file);
        QCOMPARE(ReadSetting(key, mIni), expected);
    }

    // The old 78-byte read cut made a long database path impossible to remember.
    void longValuesReadBackWhole_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("78 bytes") << QString(78, QLatin1Char('a'));
        QTest::newRow("79 bytes") << QString(79, QLatin1Char('b'));
        // 12 characters of folder and 88 of filling make the 100.
        QTest::newRow("100 bytes") << QStringLiteral("/mnt/server/") + QString(88, QLatin1Char('c'));
        // In UTF-8 each of these Chinese characters takes three bytes: 8 for "/数据/", 180 for the
        // sixty and 9 for "/Data.mdb", 197 in all. A cut at a fixed byte could split one of them.
        QTest::newRow("two-byte characters past byte 78")
            << QStringLiteral("/数据/") + QString(60, QChar(0x57CE)) + QStringLiteral("/Data.mdb");
        QTest::newRow("64 KiB") << QString(65536, QLatin1Char('d'));
    }
    void longValuesReadBackWhole()
    {
        QFETCH(QString, value);
        // The write comes first and the read goes through the same file, so a cut on either side
        // would show.
        WriteSetting(QStringLiteral("DataBaseFilePath"), value, mIni);
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath"), mIni), value);
    }

    void updateKeepsEveryOtherLineByteForByte()
    {
        // Full of things an update could spoil: a comment, the same key in another section, blank
        // lines, blanks after "SqlServer=", a section name in lower case and a last line without a
        // newline.
        const QByteArray before("; written by hand\n"
                                "[Other]\n"
                                "DataBaseFilePath=/not/this\n"
                                "\n"
                                "[userdefault]\n"
                                "SqlUser=\n"
                                "DATABASEFILEPATH=/old/Data.mdb\n"
                                "SqlServer=   \n"
                                "\n"
                                "[Last]\n"
                                "x=1");
        writeBytes(mIni, before);
        WriteSetting(QStringLiteral("DataBaseFilePath"), QStringLiteral("/new/Data.mdb"), mIni);
        QByteArray expected = before;
        // The old line occurs once, so just this line changes. The key takes the spelling of the
        // call, not the one it had in the file.
        expected.replace("DATABASEFILEPATH=/old/Data.mdb", "DataBaseFilePath=/new/Data.mdb");
        QCOMPARE(fileBytes(mIni), expected);
    }

    void newKeyGoesAtTheEndOfTheSection()
    {
        writeBytes(mIni, "[UserDefault]\nSqlUser=\n\n[Other]\nk=v\n");
        WriteSetting(QStringLiteral("SqlPSW"), QString(), mIni);
        // The new line goes after the section's last key, before the blank line, so the gap in
        // front of [Other] stays.
        QCOMPARE(fileBytes(mIni), QByteArray("[UserDefault]\nSqlUser=\nSqlPSW=\n\n[Other]\nk=v\n"));
    }

    void missingSectionIsAppended_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("other section")
            << QByteArray("[Other]\nk=v\n") << QByteArray("[Other]\nk=v\n[UserDefault]\nSqlUser=u\n");
        // The last line needs its newline first, or the header would be glued on as
        // "k=v[UserDefault]".
        QTest::newRow("no final newline")
            << QByteArray("[Other]\nk=v") << QByteArray("[Other]\nk=v\n[UserDefault]\nSqlUser=u\n");
        // The line ends are taken from the file, so the two new lines get CRLF as well.
        QTest::newRow("CRLF file stays CRLF")
            << QByteArray("[Other]\r\nk=v\r\n")
            << QByteArray("[Other]\r\nk=v\r\n[UserDefault]\r\nSqlUser=u\r\n");
        // The key before any header is not the one that is read, so it stays as it is and a proper
        // section is added behind it.
        QTest::newRow("only a stray key before any section")
            << QByteArray("SqlUser=stray\n") << QByteArray("SqlUser=stray\n[UserDefault]\nSqlUser=u\n");
        // The result is the same as for a file that did not exist.
        QTest::newRow("empty file") << QByteArray() << QByteArray("[UserDefault]\nSqlUser=u\n");
    }
    void missingSectionIsAppended()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        writeBytes(mIni, before);
        WriteSetting(QStringLiteral("SqlUser"), QStringLiteral("u"), mIni);
        QCOMPARE(fileBytes(mIni), after);
        QCOMPARE(ReadSetting(QStringLiteral("SqlUser"), mIni), QStringLiteral("u"));
    }

    void repeatedKeyUpdatesTheOneThatIsRead()
    {
        writeBytes(mIni, "[UserDefault]\nSqlUser=a\nSqlUser=b\n");
        // The key is found whatever its letter case, and the first of the two lines is replaced,
        // since that is the one ReadSetting() returns. Changing the second would leave the old
        // value in force.
        WriteSetting(QStringLiteral("sqluser"), QStringLiteral("c"), mIni);
        QCOMPARE(fileBytes(mIni), QByteArray("[UserDefault]\nsqluser=c\nSqlUser=b\n"));
        QCOMPARE(ReadSetting(QStringLiteral("SqlUser"), mIni), QStringLiteral("c"));
    }

    void emptyValueKeepsTheKey()
    {
        WriteSetting(QStringLiteral("DataBaseFilePath"), QStringLiteral("/x"), mIni);
        // Writing an empty value does not delete the line: the key stays, which matters where an
        // empty entry in the user's file hides the system's value.
        WriteSetting(QStringLiteral("DataBaseFilePath"), QString(), mIni);
        QCOMPARE(fileBytes(mIni), QByteArray("[UserDefault]\nDataBaseFilePath=\n"));
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath"), mIni), QString());
    }

    // A value or key with a line break would smuggle lines of its own into the file.
    void writesThatWouldAddLinesAreRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Written as it stands, this value would end its own line and open a section [Evil] behind
        // it.
        QTest::newRow("newline in value") << "DataBaseFilePath" << "/x\n[Evil]\nk=v";
        QTest::newRow("carriage return in value") << "DataBaseFilePath" << "/x\rSqlUser=evil";
        QTest::newRow("newline in key") << "Sql\nUser" << "v";
        // The line would read "a=b=v", and with the first "=" as divider it would come back as key
        // "a" with the value "b=v".
        QTest::newRow("= in key") << "a=b" << "v";
        // The line would be "=v", with no name to find it by.
        QTest::newRow("empty key") << "" << "v";
    }
    void writesThatWouldAddLinesAreRefused()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QByteArray before("[UserDefault]\nDataBaseFilePath=/kept\n");
        writeBytes(mIni, before);
        WriteSetting(key, value, mIni);
        // Refused means that the file stays the same to the byte, not that the value is shortened
        // or cleaned up.
        QCOMPARE(fileBytes(mIni), before);
    }

    void writeLeavesNoFileBehindButTheSettings()
    {
        writeBytes(mIni, "[UserDefault]\nSqlUser=\n");
        WriteSetting(QStringLiteral("DataBaseFilePath"), QStringLiteral("/x"), mIni);
        // Hidden files are listed as well, so a temporary file left over from the write would fail
        // the test.
        QCOMPARE(QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("UserDefault.ini")});
    }

    void readOnlyFileIsLeftAsItWas()
    {
        const QByteArray before("[UserDefault]\nDataBaseFilePath=/kept\n");
        writeBytes(mIni, before);
        // Only the file is protected; its folder can still be written. A write that replaced the
        // file by renaming a new one over it would get past this, so the file's own permissions
        // have to be respected.
        QFile::setPermissions(mIni, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        WriteSetting(QStringLiteral("DataBaseFilePath"), QStringLiteral("/new"), mIni);
        // Given back before the comparison, because a failing QCOMPARE leaves the slot at once.
        QFile::setPermissions(mIni, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(fileBytes(mIni), before);
    }

    void readOnlyFolderGetsNoFile()
    {
        // A folder of its own, so its permissions do not mix with those that cleanup() restores on
        // mDir.
        QTemporaryDir locked;
        const QString path = locked.filePath(QStringLiteral("UserDefault.ini"));
        QFile::setPermissions(locked.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        WriteSetting(QStringLiteral("DataBaseFilePath"), QStringLiteral("/new"), path);
        // Remembered now and checked only after the folder is unlocked; a failing QVERIFY here
        // would return early and leave a folder that QTemporaryDir cannot empty.
        const bool created = QFile::exists(path);
        QFile::setPermissions(locked.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner);
        QVERIFY(!created);
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath"), path), QString());
    }

    void folderInPlaceOfTheFileIsLeftAlone()
    {
        // A folder with the file's name can be neither read nor replaced as a file. The write must
        // leave it there, and the read gives an empty value.
        QVERIFY(QDir(mDir.path()).mkdir(QStringLiteral("UserDefault.ini")));
        WriteSetting(QStringLiteral("DataBaseFilePath"), QStringLiteral("/new"), mIni);
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath"), mIni), QString());
        QVERIFY(QFileInfo(mIni).isDir());
        // Removed by hand, since QFile::remove() in init() does not delete folders and later slots
        // need the name for a file.
        QDir(mDir.path()).rmdir(QStringLiteral("UserDefault.ini"));
    }

    void appFolderEndsInOneSeparator_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/opt/tolvarin" << "/opt/tolvarin/";
        QTest::newRow("with separator") << "/opt/tolvarin/" << "/opt/tolvarin/";
        QTest::newRow("with two separators") << "/opt/tolvarin//" << "/opt/tolvarin/";
        // The root already ends in its separator; adding another would give "//".
        QTest::newRow("root") << "/" << "/";
    }
    void appFolderEndsInOneSeparator()
    {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        setAppFolderForTesting(folder);
        QCOMPARE(AppFolder(), QDir::toNativeSeparators(expected));
    }

    void appFolderIsTheProgramsFolder()
    {
        // No folder is set here, as cleanup() has put back the empty one, so the real folder of
        // the test program is expected, with one separator added.
        QCOMPARE(AppFolder(),
                 QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + QDir::separator());
    }

    void shellOpenHandsTheTargetOver()
    {
        InstalledDoubles doubles;
        ShellOpen(QStringLiteral("file:///opt/tolvarin/help/index.html"));
        // The address has to arrive unchanged and once; the double takes it, so nothing is really
        // opened.
        QCOMPARE(doubles.shell.opened, QStringList{QStringLiteral("file:///opt/tolvarin/help/index.html")});
    }

private:
    // The program's folder as an installed system-wide one is: not writable. The test runs as
    // root too, for whom the bits stop nothing; the settings honour them all the same.
    void lockProgramFolder()
    {
        // Reading and entering stay allowed, so a settings file already there can still be read;
        // only writing is taken away. A failed QVERIFY leaves just this helper, not the slot that
        // called it.
        QVERIFY(QFile::setPermissions(mDir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }

    // One folder serves all slots, which is why init() clears the settings file and cleanup()
    // restores the permissions.
    QTemporaryDir mDir;
    QTemporaryDir mXdg;
    // Set by init() before each slot; the two paths below are set once, in initTestCase().
    QString mIni;
    QString mUserIni;
    QString mSystemIni;
};

QTEST_GUILESS_MAIN(tst_modini)
#include "tst_modini.moc"
