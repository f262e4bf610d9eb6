// datPrimaryRS as the user sees it: the data control's engine with its bar of moves and caption.
#pragma once

#include <QWidget>
#include <functional>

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

    // Asked before any move the bar makes: bound boxes hand over what the user typed. False
    // keeps the current record.
    void setMoveGuard(std::function<bool()> guard) { mMoveGuard = std::move(guard); }

private:
    bool mayMove() const { return !mMoveGuard || mMoveGuard(); }
    QToolButton* addButton(const QString& name, const QString& text);

    DataControl* mEngine = nullptr;
    QToolButton* mFirst = nullptr;
    QToolButton* mPrevious = nullptr;
    QLabel* mCaption = nullptr;
    QToolButton* mNext = nullptr;
    QToolButton* mLast = nullptr;
    std::function<bool()> mMoveGuard;
};
