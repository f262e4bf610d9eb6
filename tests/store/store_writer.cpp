// Test helper: store_writer PATH COUNT TAG adds COUNT tblMap rows through the store, as a
// second copy of the program would, and exits 0 only when every row was written.
#include "store/connection.h"
#include "store/recordset.h"
#include "store/storeerror.h"
#include "store/transaction.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: store_writer PATH COUNT TAG\n");
        return 2;
    }
    const QString path = args.at(1);
    const int count = args.at(2).toInt();
    const QString tag = args.at(3);
    try {
        const QString conn = OpenConnection(
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source='" + path
            + "';Persist Security Info=False;Mode=Share Deny None;");
        for (int i = 1; i <= count; ++i) {
            const QString key = tag + QString::number(i);
            // The upsert of a released icon: look the key up, add a row when none has it.
            auto rs = Recordset::open(conn, "Select * From tblMap Where CtlName=?", {key});
            if (rs->RecordCount() == 0)
                rs->AddNew();
            rs->setField("CtlName", key);
            rs->setField("ItemName", tag);
            rs->setField("Top", float(i));
            rs->Update();
            rs->Close();
            if (i % 10 == 0) {
                // Every tenth row also in a transaction together with a second statement.
                Transaction t(conn);
                auto again = Recordset::open(conn, "Select * From tblMap Where CtlName=?", {key});
                again->setField("Left", float(i));
                again->UpdateBatch(conn);
                t.commit();
            }
        }
        CloseConnection(conn);
    } catch (const StoreError& e) {
        std::fprintf(stderr, "store_writer %s: %s\n", qPrintable(tag), e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
