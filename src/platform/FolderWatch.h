#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace quillby {

// Watches one folder for writes, deletion and renaming, on the thread that made it (inotify).
// After the folder itself was deleted or moved the watch is dead: make a new one for the path.
class FolderWatch : public QObject {
    Q_OBJECT
public:
    // `gone` is true when the folder itself was deleted or moved.
    using Handler = std::function<void(bool gone)>;

    // Absent when the folder cannot be watched (missing, no access).
    static std::unique_ptr<FolderWatch> open(const QString& path, Handler handler);
    ~FolderWatch() override;

    bool isDead() const { return dead; }

private:
    FolderWatch(int descriptor, Handler handler);
    void readEvents();

    int descriptor;
    Handler handler;
    QSocketNotifier* notifier;
    bool dead = false;
};

} // namespace quillby
