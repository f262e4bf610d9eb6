// The small window shown while an Access database is converted: one line per table as it is
// copied and then checked, and a bar over the whole work.
#pragma once

#include "store/access/accessimport.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QProgressBar;

class AccessProgressWindow : public QWidget {
    Q_OBJECT
public:
    // accessPath is the file being converted, named in the window.
    explicit AccessProgressWindow(const QString& accessPath, QWidget* parent = nullptr);

    // Shows where the conversion is; each table's line says its rows copied, then checked.
    void showProgress(const AccessImportProgress& progress);

    // The lines as they stand, for whoever wants to read them back.
    QStringList lines() const;

protected:
    // The window goes when the conversion is over, not before.
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* mHeading = nullptr;
    QLabel* mStatus = nullptr;
    QListWidget* mTables = nullptr;
    QProgressBar* mBar = nullptr;
};
