// The data control's bar: first, previous, caption, next, last.
#include "datacontrolbar.h"

#include "store/datacontrol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

// Lays out four move buttons around a sunken caption label and passes their clicks on to the data
// control it owns. Each click first asks mayMove, so a guard returning false leaves the engine
// where it is, while without a guard the move goes ahead. The guard is consulted at click time, so
// one set after construction still counts. The caption is held twice: setCaption writes it to the
// engine and the label, and Caption reads the engine's copy.
DataControlBar::DataControlBar(QWidget* parent)
    : QWidget(parent)
    , mEngine(new DataControl(this))
{
    setObjectName(QStringLiteral("datPrimaryRS"));
    mEngine->setObjectName(QStringLiteral("datPrimaryRS"));
    setAutoFillBackground(true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    mFirst = addButton(QStringLiteral("cmdFirst"), QStringLiteral("|◀"));
    mPrevious = addButton(QStringLiteral("cmdPrevious"), QStringLiteral("◀"));
    mCaption = new QLabel(this);
    mCaption->setObjectName(QStringLiteral("lblCaption"));
    mCaption->setAlignment(Qt::AlignCenter);
    mCaption->setFrameShape(QFrame::Panel);
    mCaption->setFrameShadow(QFrame::Sunken);
    mNext = addButton(QStringLiteral("cmdNext"), QStringLiteral("▶"));
    mLast = addButton(QStringLiteral("cmdLast"), QStringLiteral("▶|"));
    row->addWidget(mFirst);
    row->addWidget(mPrevious);
    // The caption alone has a stretch factor, so it takes up spare width while the buttons keep
    // theirs.
    row->addWidget(mCaption, 1);
    row->addWidget(mNext);
    row->addWidget(mLast);

    connect(mFirst, &QToolButton::clicked, this, [this] {
        if (mayMove())
            mEngine->moveFirst();
    });
    connect(mPrevious, &QToolButton::clicked, this, [this] {
        if (mayMove())
            mEngine->movePrevious();
    });
    connect(mNext, &QToolButton::clicked, this, [this] {
        if (mayMove())
            mEngine->moveNext();
    });
    connect(mLast, &QToolButton::clicked, this, [this] {
        if (mayMove())
            mEngine->moveLast();
    });

    // The design caption is a single blank.
    setCaption(QStringLiteral(" "));
}

DataControlBar::~DataControlBar() = default;

QToolButton* DataControlBar::addButton(const QString& name, const QString& text)
{
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(text);
    button->setAutoRaise(false);
    // A click leaves the keyboard focus where it was, so a box being edited gets no focus-out from
    // it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return button;
}

QString DataControlBar::Caption() const
{
    return mEngine->Caption();
}

void DataControlBar::setCaption(const QString& caption)
{
    mEngine->setCaption(caption);
    mCaption->setText(caption);
}
