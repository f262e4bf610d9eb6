// frmMapFind: lists the icons of tblMap by name, narrows the list while typing, and makes
// the double-clicked entry's icon flash on the main window.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class Board;
class MapFindListModel;
class MapStore;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class Recordset;

class frmMapFind : public QWidget {
    Q_OBJECT
public:
    // Lists the rows of store; a double-click flashes the icon of board (none without one).
    // Both outlive the window.
    frmMapFind(MapStore& store, Board* board, QWidget* parent = nullptr);
    ~frmMapFind() override;

    // Centres the window over the main window, reopens MapRecordset without a filter and
    // refills the list. False when tblMap could not be read (the user has been told why;
    // the list is then empty).
    bool Form_Load();
    // Refills the list from the rows of MapRecordset that its filter lets through; of rows
    // sharing a CtlName only the first is listed.
    void ListViewLoad();
    // Closes and releases MapRecordset; runs once, when the window closes.
    void Form_Unload();
    // Another copy changed the rows of keys (any row when keys is empty): reads those rows
    // again into MapRecordset (every row when keys is empty or long), keeping the filter it
    // had, and refills the list, keeping the selected entry and the window where they are. A
    // failed read keeps the list as it was, unsaid (the next change tries again).
    void followStore(const QStringList& keys);

    // The array name found in key (catalogue order, case-sensitive), empty when none; then
    // indexText is the key without that name and without "key". Untouched when none matched.
    static QString ParseItemKey(const QString& key, QString& indexText);

    // Moves the window so that its outer frame is centred over the main window's (its parent;
    // without one, over the screen).
    void centreOverMainWindow();
    // Gives the search box the focus with its whole text selected, so that what the user
    // types replaces the text instead of being added to it ("Find江滨" finds nothing).
    void selectFindText();

    Recordset* MapRecordset() const;
    MapFindListModel* listModel() const;
    bool isUnloaded() const;

    void txtFind_Change(const QString& text);
    void cmdFind_Click();
    void cmdAll_Click();
    void lvW_DblClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showStoreFailure(const QString& reason);
    void releaseRecordset();
    // True when two rows of the (unfiltered) recordset share a CtlName.
    static bool hasRepeatedKeys(const Recordset& rs);

    MapStore& mStore;
    Board* mBoard = nullptr;
    QLabel* mLabel1 = nullptr;
    QLineEdit* mTxtFind = nullptr;
    QPushButton* mCmdFind = nullptr;
    QPushButton* mCmdAll = nullptr;
    QTreeView* mLvW = nullptr;
    MapFindListModel* mModel = nullptr;
    std::unique_ptr<Recordset> mMapRecordset;
    bool mHasRepeatedKeys = false;
    bool mUnloaded = false;
};
