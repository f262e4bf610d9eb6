// A fresh database, a bare board and the seam doubles for each record form test.
#pragma once

#include "seamdoubles.h"
#include "tempdatabase.h"

#include "base/banner.h"
#include "base/mainwindow.h"
#include "base/seams.h"
#include "board/board.h"
#include "board/currentdbmapstore.h"
#include "icon/opencontext.h"
#include "icon/usritem.h"
#include "records/recordform.h"
#include "records/recordforms.h"
#include "store/catalogue.h"

#include <QGraphicsScene>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <memory>

// Types text into a box as a user does: over what it holds, Chinese arriving as an input
// method's commit.
inline void typeInto(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    if (text.isEmpty())
        return;
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(box, &commit);
}

class RecordsFixture : public InstalledDoubles {
public:
    RecordsFixture()
    {
        gCurrentDb();
        mBoard = std::make_unique<Board>(&mScene, std::make_unique<CurrentDbMapStore>(gCurrentDb));
        // As the main window shows what the board reports.
        QObject::connect(mBoard.get(), &Board::message,
                         [](const QString& text) { MsgBox(text, MsgButtons::Ok, AppBanner()); });
        setCategoryOperation([this](const Category& c, const OpenContext& context) { ShowCategoryForm(c, desk(), context); });
    }
    ~RecordsFixture()
    {
        for (const Category& c : Catalogue())
            delete LoadedCategoryForm(c);
        setCategoryOperation({});
        mBoard.reset();
    }

    QString databasePath() const { return mFolder.databasePath(); }
    Board& board() { return *mBoard; }
    // What the main window hands the record forms.
    RecordDesk desk() const { return RecordDesk{gCurrentDb, &mBoard->mapStore(), mBoard.get(), MainWindow()}; }

    static const Category& category(int position) { return Catalogue().at(position); }

    // A record of the category with only its name set; returns its 编号.
    static qint64 addRecord(const Category& c, const QString& name)
    {
        gCurrentDb().ExeSql(QStringLiteral("insert into [%1] (%2) values (?)")
                                .arg(c.displayName, c.bracketedNameColumn),
                            {name});
        return LookupValue(QStringLiteral("编号"), c.displayName,
                           QStringLiteral("rowid = (select max(rowid) from [%1])").arg(c.displayName))
            .toLongLong();
    }

    // tblMap rows for icons 1..n of a category with these captions (and their records),
    // then the map loaded so the icons stand on the board.
    void placeIcons(const Category& c, const QStringList& captions, bool withRecords = true)
    {
        for (int i = 0; i < captions.size(); ++i) {
            gCurrentDb().ExeSql(QStringLiteral("insert into tblMap (CtlName, ItemName, [Top], [Left], "
                                               "[Height], [Width]) values (?, ?, ?, ?, ?, ?)"),
                                {c.arrayName + QString::number(i + 1), captions.at(i), 1000.0 + 600 * i,
                                 3000.0, 540.0, 1095.0});
            if (withRecords)
                addRecord(c, captions.at(i));
        }
    }
    void loadMap() { mBoard->LoadMap(); }
    usrItem* icon(const Category& c, int index) const { return mBoard->findIcon(c.arrayName, index); }

    static RecordForm* form(const Category& c)
    {
        return qobject_cast<RecordForm*>(LoadedCategoryForm(c));
    }
    RecordForm* openFromMenu(const Category& c) const
    {
        ShowCategoryForm(c, desk());
        return form(c);
    }
    static RecordForm* openFromIcon(usrItem* icon)
    {
        OpenIconRecord(icon);
        const Category* c = CategoryByArrayName(icon->Name());
        return c ? form(*c) : nullptr;
    }

    // Names in the category table, in table order.
    static QStringList storedNames(const Category& c)
    {
        auto rs = gCurrentDb().OpenRecordset(
            QStringLiteral("select %1 from [%2] order by rowid").arg(c.bracketedNameColumn, c.displayName), 1, 3);
        QStringList names;
        while (!rs->eof()) {
            names << rs->Fields(0).toString();
            rs->MoveNext();
        }
        return names;
    }
    // A column of the first record of that name, null included.
    static QVariant storedValue(const Category& c, const QString& column, const QString& name)
    {
        auto rs = gCurrentDb().OpenRecordset(QStringLiteral("select [%1] from [%2] where %3=?")
                                                 .arg(column, c.displayName, c.bracketedNameColumn),
                                             1, 3, {name});
        return rs->eof() ? QVariant() : rs->Fields(0);
    }
    static QString mapItemName(const QString& ctlName)
    {
        return LookupValue(QStringLiteral("ItemName"), QStringLiteral("tblMap"), QStringLiteral("CtlName=?"),
                           {ctlName});
    }
    static int mapRowCount(const QString& ctlName)
    {
        auto rs = gCurrentDb().OpenRecordset(QStringLiteral("select count(*) from tblMap where CtlName=?"),
                                             1, 3, {ctlName});
        return rs->Fields(0).toInt();
    }

private:
    TempDatabase mFolder;
    QGraphicsScene mScene;
    std::unique_ptr<Board> mBoard;
};
