#pragma once

#include <QString>
#include <QStringList>
#include <mutex>

namespace quillby::test {

// Collects the system log's lines while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();

    QStringList lines() const;

private:
    mutable std::mutex mutex;
    QStringList captured;
};

} // namespace quillby::test
