#pragma once

#include "history/HistoryModel.h"

namespace quillby {

// Lets a test put a notice on the history page without running a restore.
class HistoryModelTestPeer {
public:
    static void show(HistoryModel& model, const RestoreNotice& notice) { model.show(notice); }
};

} // namespace quillby
