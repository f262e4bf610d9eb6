// frmAbout: the about box with title, version, description and disclaimer; starts the
// system-information tool and opens the home page when closed with its OK button.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class frmAbout : public QDialog {
    Q_OBJECT
public:
    // Loads the box (its load handler runs here); owner is the window it is centred on.
    explicit frmAbout(QWidget* owner = nullptr);

    void cmdOK_Click();
    void cmdSysInfo_Click();
    // Starts the system-information tool, or says that it is not available.
    void StartSysInfo();
    // Reads the text value SubKeyRef of key KeyName under KeyRoot into KeyVal (empty and
    // false when missing).
    static bool GetKeyValue(const QString& KeyRoot, const QString& KeyName,
                            const QString& SubKeyRef, QString& KeyVal);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Form_Load();
    QLabel* addLabel(const char* name, double left, double top, double width, double height);

    QLabel* mPicIcon = nullptr;
    QLabel* mLblVersion = nullptr;
    QLabel* mLblTitle = nullptr;
    QLabel* mLblDescription = nullptr;
    QLabel* mLblDisclaimer = nullptr;
    QPushButton* mCmdOK = nullptr;
    QPushButton* mCmdSysInfo = nullptr;
};

// Form Show for the about box: loads it when it is not loaded, else brings it forward.
void ShowAbout();
frmAbout* LoadedAbout();
