#pragma once

#include "store/HistoryStore.h"
#include "store/SQLiteConnection.h"

#include <mutex>

namespace quillby {

// Lets a test reach the history's connection, to shape or read rows the store has no call for, and its
// lock, to hold the store still.
class HistoryStoreTestPeer {
public:
    static SQLiteConnection& db(const HistoryStore& store) { return *store.db; }
    static std::recursive_mutex& lock(const HistoryStore& store) { return store.lock; }
};

} // namespace quillby
