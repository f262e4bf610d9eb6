// datPrimaryRS as the user sees it: the data control's engine with its bar of moves and caption.
#pragma once

#include <QWidget>

class DataControl;
class QLabel;
class QToolButton;

class DataControlBar : public QWidget {
    Q_OBJECT
public:
    explicit DataControlBar(QWidget* parent = nullptr);
    ~DataControlBar() override;

    DataControl* engine() const { return mEngine; }

    // The caption goes to the engine and to the label between the buttons.
    QString Caption() const;
    void setCaption(const QString& caption);

signals:
    // Before any move the bar asks for: bound boxes hand over what the user typed.
    void aboutToMove();

private:
    QToolButton* addButton(const QString& name, const QString& text);

    DataControl* mEngine = nullptr;
    QToolButton* mFirst = nullptr;
    QToolButton* mPrevious = nullptr;
    QLabel* mCaption = nullptr;
    QToolButton* mNext = nullptr;
    QToolButton* mLast = nullptr;
};
