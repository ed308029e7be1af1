#pragma once

#include "bear/Saver.h"
#include "platform/FolderWatch.h"

namespace quillby {

// Lets a test drive the Saver's own work with its own clocks and look at the state of its passes. The
// queue-only calls must run on the Saver's queue, as the Saver's own do.
class SaverTestPeer {
public:
    static SavingState savePass(Saver& saver, bool fullCheck, const Saver::Progress& progress) {
        return saver.savePass(fullCheck, progress);
    }
    static SavingState historyFailure(Saver& saver, const std::exception& error) {
        return saver.historyFailure(error);
    }
    static void tick(Saver& saver) { saver.tick(); }
    static void fullPass(Saver& saver) { saver.fullPass(); }
    static void watchBearFolder(Saver& saver) { saver.watchBearFolder(); }
    static void publish(Saver& saver, const SavingState& state) { saver.publish(state); }

    static QTimer*& timer(Saver& saver) { return saver.timer; }
    static std::unique_ptr<FolderWatch>& folderWatch(Saver& saver) { return saver.folderWatch; }
    static std::optional<FileStamp>& lastStamp(Saver& saver) { return saver.lastStamp; }
    static QuietGap<FileStamp>& quiet(Saver& saver) { return saver.quiet; }
    static double& lastPass(Saver& saver) { return saver.lastPass; }
    static double& lastFullCheck(Saver& saver) { return saver.lastFullCheck; }
    static SavingState& current(Saver& saver) { return saver.current; }
    static SerialQueue& queue(Saver& saver) { return saver.queue; }
};

} // namespace quillby
