// The data control's engine: its own connection, its record source and the recordset, with
// failures turned into error() and moves into moveComplete().
#include "datacontrol.h"

#include "connection.h"
#include "storeerror.h"

struct DataControl::Impl : RecordsetListener {
    DataControl* q = nullptr;
    QString connectionString;
    QString openedFor; // the connection string mConnection was opened with
    QString connection;
    QString recordSource;
    QString caption;
    QString tag;
    std::unique_ptr<Recordset> recordset;

    void currentChanged() override { emit q->moveComplete(); }
    void rowsReset() override { emit q->recordsetChanged(); }
    void rowInserted(int visibleRow) override { emit q->rowInserted(visibleRow); }
    void rowRemoved(int visibleRow) override { emit q->rowRemoved(visibleRow); }
    void valueChanged(int visibleRow, int column) override { emit q->valueChanged(visibleRow, column); }

    void dropRecordset()
    {
        if (!recordset)
            return;
        recordset->setListener(nullptr);
        recordset->Close();
        recordset.reset();
    }

    void closeConnection()
    {
        if (!connection.isEmpty())
            CloseConnection(connection);
        connection.clear();
        openedFor.clear();
    }

    // Runs a move; a failure (a pending edit that cannot be written) is reported and the
    // current record stays.
    template <typename Move>
    void guarded(Move move)
    {
        if (!recordset) {
            emit q->error(QStringLiteral("数据控件还没有打开记录集。"));
            return;
        }
        try {
            move(*recordset);
        } catch (const StoreError& e) {
            emit q->error(e.message());
        }
    }
};

DataControl::DataControl(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
    d->q = this;
}

DataControl::~DataControl()
{
    d->dropRecordset();
    d->closeConnection();
}

QString DataControl::ConnectionString() const { return d->connectionString; }
void DataControl::setConnectionString(const QString& s) { d->connectionString = s; }
QString DataControl::RecordSource() const { return d->recordSource; }
void DataControl::setRecordSource(const QString& s) { d->recordSource = s; }
QString DataControl::Caption() const { return d->caption; }
void DataControl::setCaption(const QString& s) { d->caption = s; }
QString DataControl::Tag() const { return d->tag; }
void DataControl::setTag(const QString& s) { d->tag = s; }

void DataControl::Refresh()
{
    d->dropRecordset();
    try {
        if (d->connection.isEmpty() || d->openedFor != d->connectionString) {
            d->closeConnection();
            d->connection = OpenConnection(d->connectionString);
            d->openedFor = d->connectionString;
        }
        d->recordset = Recordset::open(d->connection, d->recordSource.trimmed());
    } catch (const StoreError& e) {
        d->recordset.reset();
        emit recordsetChanged();
        emit error(e.message());
        return;
    }
    d->recordset->setListener(d.get());
    emit recordsetChanged();
    d->recordset->MoveFirst(); // tells moveComplete through the listener
}

Recordset* DataControl::recordset() const
{
    return d->recordset.get();
}

QString DataControl::connectionName() const
{
    return d->connection;
}

void DataControl::moveFirst()
{
    d->guarded([](Recordset& rs) { rs.MoveFirst(); });
}

void DataControl::movePrevious()
{
    // The bar's button stops at the first record rather than going before it.
    d->guarded([](Recordset& rs) {
        if (rs.RecordCount() == 0)
            return;
        if (rs.bof() || rs.AbsolutePosition() == 1)
            rs.MoveFirst();
        else
            rs.MovePrevious();
        if (rs.bof())
            rs.MoveFirst();
    });
}

void DataControl::moveNext()
{
    // The bar's button stops at the last record rather than going past it.
    d->guarded([](Recordset& rs) {
        if (rs.RecordCount() == 0)
            return;
        if (rs.eof() || rs.AbsolutePosition() == rs.RecordCount())
            rs.MoveLast();
        else
            rs.MoveNext();
        if (rs.eof())
            rs.MoveLast();
    });
}

void DataControl::moveLast()
{
    d->guarded([](Recordset& rs) {
        if (rs.RecordCount() > 0)
            rs.MoveLast();
    });
}

void DataControl::moveToRow(int visibleRow)
{
    d->guarded([visibleRow](Recordset& rs) { rs.setAbsolutePosition(visibleRow + 1); });
}
