// Makes the tiles of a new map picture on a thread of their own, so that the map stays in use
// while a large scan is tiled (seconds, once per desk and picture): a coarse image of the whole
// comes first, then the pyramid, each handed over on the thread the maker lives on.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <memory>

class QThread;

class PyramidMaker : public QObject {
    Q_OBJECT
public:
    explicit PyramidMaker(QObject* parent = nullptr);
    // Stops a making under way and waits for its thread.
    ~PyramidMaker() override;

    // Makes the pyramid of the picture with this stamp from the file copy (which the maker
    // removes once done) at target. One under way is stopped first.
    void make(const QString& stamp, const QString& copy, const QString& target);
    // Stops the making under way (nothing is left at its target); none of its signals comes.
    void stop();
    // The stamp of the picture being made; empty when none is.
    QString stamp() const { return mStamp; }

signals:
    void previewReady(const QString& stamp, const QImage& preview);
    void pyramidReady(const QString& stamp, const QString& path);
    void failed(const QString& stamp, const QString& message);

private:
    struct Job;
    void finish(const std::shared_ptr<Job>& job);

    std::shared_ptr<Job> mJob;
    QThread* mThread = nullptr;
    QString mStamp;
};
