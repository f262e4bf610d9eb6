// Making a picture's tiles off the user's thread.
#include "pyramidmaker.h"

#include "picturetiles.h"

#include "store/storeerror.h"

#include <QFile>
#include <QThread>
#include <atomic>

struct PyramidMaker::Job {
    QString stamp;
    QString copy;
    QString target;
    std::atomic<bool> cancelled{false};
    // Written by the thread before it ends, read once it has.
    QString failure;
    bool made = false;
};

PyramidMaker::PyramidMaker(QObject* parent) : QObject(parent)
{
}

PyramidMaker::~PyramidMaker()
{
    stop();
}

void PyramidMaker::stop()
{
    if (mJob)
        mJob->cancelled = true;
    if (mThread) {
        // The making looks at the flag between rows: it ends within moments.
        mThread->wait();
        delete mThread;
        mThread = nullptr;
    }
    mJob.reset();
    mStamp.clear();
}

void PyramidMaker::make(const QString& stamp, const QString& copy, const QString& target)
{
    stop();
    auto job = std::make_shared<Job>();
    job->stamp = stamp;
    job->copy = copy;
    job->target = target;
    mJob = job;
    mStamp = stamp;
    mThread = QThread::create([this, job] {
        PyramidHooks hooks;
        hooks.cancelled = [job] { return job->cancelled.load(); };
        hooks.preview = [this, job](const QImage& preview) {
            // Queued to this object: dropped when it is gone, ignored when the job was stopped.
            QMetaObject::invokeMethod(this, [this, job, preview] {
                if (job == mJob && !job->cancelled)
                    emit previewReady(job->stamp, preview);
            }, Qt::QueuedConnection);
        };
        try {
            MakePicturePyramid(job->copy, job->target, hooks);
            job->made = true;
        } catch (const StoreError& e) {
            job->failure = e.message();
        }
        QFile::remove(job->copy);
    });
    mThread->setObjectName(QStringLiteral("map tiles"));
    connect(mThread, &QThread::finished, this, [this, job] { finish(job); });
    mThread->start(QThread::LowPriority);
}

void PyramidMaker::finish(const std::shared_ptr<Job>& job)
{
    if (job != mJob || job->cancelled)
        return;
    mThread->wait();
    delete mThread;
    mThread = nullptr;
    mJob.reset();
    mStamp.clear();
    if (job->made)
        emit pyramidReady(job->stamp, job->target);
    else
        emit failed(job->stamp, job->failure);
}
