// The one error type the store raises; its text says what failed and why.
#pragma once

#include <QString>
#include <stdexcept>

class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString& message)
        : std::runtime_error(message.toStdString()), mMessage(message) {}
    QString message() const { return mMessage; }

private:
    QString mMessage;
};
