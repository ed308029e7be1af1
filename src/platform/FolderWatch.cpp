/*
 * Turns inotify events for one folder into handler calls on the Qt event loop. A socket notifier
 * wakes readEvents, which drains the queue and reports the whole batch in one call. Once the
 * folder itself is gone, the notifier is switched off and no more calls come.
 */
#include "FolderWatch.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace quillby {

std::unique_ptr<FolderWatch> FolderWatch::open(const QString& path, Handler handler) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // IN_ONLYDIR makes adding the watch fail when the path is not a folder.
    const uint32_t events = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                            IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (inotify_add_watch(fd, QFile::encodeName(path).constData(), events) < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FolderWatch>(new FolderWatch(fd, std::move(handler)));
}

FolderWatch::FolderWatch(int descriptor, Handler handler)
    : descriptor(descriptor), handler(std::move(handler)),
      notifier(new QSocketNotifier(descriptor, QSocketNotifier::Read, this)) {
    connect(notifier, &QSocketNotifier::activated, this, &FolderWatch::readEvents);
}

FolderWatch::~FolderWatch() {
    // Switched off before the close, so the event loop does not poll a closed descriptor.
    notifier->setEnabled(false);
    ::close(descriptor);
}

void FolderWatch::readEvents() {
    alignas(inotify_event) char buffer[16 * 1024];
    bool changed = false;
    bool gone = false;
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        // The descriptor does not block, so read answers -1 once the queue is empty.
        if (count <= 0)
            break;
        for (ssize_t offset = 0; offset < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            changed = true;
            // The kernel sends IN_IGNORED and IN_UNMOUNT without being asked, when the watch or
            // its file system goes away.
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))
                gone = true;
            // Records vary in length: `len` counts the name bytes that follow the fixed part.
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    if (gone) {
        dead = true;
        notifier->setEnabled(false);
    }
    // Called last, so a handler that asks isDead gets the new state.
    if (changed && handler)
        handler(gone);
}

} // namespace quillby
