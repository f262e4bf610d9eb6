// The data control's engine: its own connection from a connection string, a record source,
// the recordset it holds, and the Error and MoveComplete notifications.
#pragma once

#include "recordset.h"

#include <QObject>
#include <QString>
#include <memory>

class DataControl : public QObject {
    Q_OBJECT
public:
    explicit DataControl(QObject* parent = nullptr);
    ~DataControl() override;

    QString ConnectionString() const;
    void setConnectionString(const QString& s);
    QString RecordSource() const;
    void setRecordSource(const QString& s);
    QString Caption() const;
    void setCaption(const QString& s);
    QString Tag() const;
    void setTag(const QString& s);

    // Opens the connection (when the connection string changed) and the record source, and
    // moves to the first record. Failures go to error() and leave no recordset.
    void Refresh();
    // The open recordset, or nullptr before Refresh or after a failed one.
    Recordset* recordset() const;
    QString connectionName() const;

    // Moves as the bar's buttons do; a failure (a pending edit that cannot be written) goes
    // to error() and the current record stays.
    void moveFirst();
    void movePrevious();
    void moveNext();
    void moveLast();
    void moveToRow(int visibleRow);

signals:
    void error(const QString& description);
    void moveComplete();
    // The recordset was replaced (Refresh) or its rows changed wholesale; views reset.
    void recordsetChanged();
    // Forwarded from the recordset for views.
    void rowInserted(int visibleRow);
    void rowRemoved(int visibleRow);
    void valueChanged(int visibleRow, int column);

private:
    struct Impl; // holds the recordset and the listener that turns its changes into signals
    std::unique_ptr<Impl> d;
};
