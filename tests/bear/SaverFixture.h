/*
 * Gives the Saver tests printers for their states and a fixture that joins a temporary home, a
 * simulated Bear and a Saver. The functions handed to the Saver read the fixture's fields on each
 * call, so a test changes the time, the access answer or the free space by assigning a field
 * between passes. Work goes through the Saver's queue and is waited for, so its results can be
 * checked as soon as the call returns.
 */
#pragma once

#include "BearSim.h"
#include "bear/Saver.h"
#include "platform/BearPaths.h"
#include "store/HistoryStore.h"
#include "support/HistoryStoreTestPeer.h"
#include "support/SaverTestPeer.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace quillby {

// Lies in the same namespace as the type, where googletest finds it by argument-dependent lookup.
inline std::ostream& operator<<(std::ostream& out, const BearAccess& access) {
    out << "BearAccess(" << int(access.kind);
    if (access.isReady())
        out << ", " << access.notes;
    if (!access.message.isEmpty())
        out << ", " << access.message.toStdString();
    return out << ")";
}

// Reads access only for cannotReadBear and stop only for stopped, as these optional parts belong
// to those kinds alone.
inline std::ostream& operator<<(std::ostream& out, const SavingState& state) {
    switch (state.kind) {
    case SavingState::Kind::cannotReadBear:
        return out << "cannotReadBear(" << *state.access << ")";
    case SavingState::Kind::firstSave:
        return out << "firstSave(" << state.saved << " of " << state.of << ")";
    case SavingState::Kind::saving:
        return out << "saving(" << std::fixed << state.asOf << ", held back " << state.heldBack << ")";
    case SavingState::Kind::stopped:
        return out << "stopped(" << int(state.stop->kind) << ", " << state.stop->message.toStdString() << ")";
    case SavingState::Kind::checking:
        return out << "checking";
    }
    return out;
}

namespace test {

// A simulated Bear under a temporary home and a Saver on it whose clocks, access check and free space the
// test sets. The Saver's timer is not started: tests drive its work on its queue.
struct SaverFixture : testing::Test {
    TempHome home;
    Seconds now = 1'700'000'000.0;
    // How far the wall clock moves on each reading.
    Seconds clockStep = 0;
    double monotonic = 5000.0;
    std::optional<uint64_t> freeSpace = uint64_t(1) << 40;
    std::function<BearAccess()> access = [] { return BearAccess::ready(0); };
    // Atomic because the Saver's queue counts while the test thread reads.
    std::atomic<int> checks = 0;
    std::optional<BearSim> sim{std::in_place, home.path(), [this] { return now; }};
    // Declared last, so it is built after the home it needs and destroyed before the fields its
    // functions refer to.
    std::shared_ptr<Saver> saver = makeSaver();

    std::shared_ptr<Saver> makeSaver() {
        SaverSetup setup;
        setup.bear = BearLibrary(bearDataFolder(home.path()));
        setup.historyFolder = HistoryStore::defaultFolder();
        setup.check = [this] {
            ++checks;
            return access();
        };
        // Returns the time from before the step: with a clockStep of 2, two readings give
        // 1700000000 and then 1700000002.
        setup.clock = [this] {
            const Seconds reading = now;
            now += clockStep;
            return reading;
        };
        setup.monotonicClock = [this] { return monotonic; };
        setup.capacity = [this](const QString&) { return freeSpace; };
        return Saver::make(std::move(setup));
    }

    // Runs on the Saver's queue, where all its own work runs.
    template <typename Body> auto onQueue(Body body) { return saver->queue.sync(body); }

    // Runs a pass directly, past the rules that decide when one is due. The final state is
    // returned; the states reported on the way go to progress if it is given.
    SavingState pass(bool fullCheck = false, std::vector<SavingState>* progress = nullptr) {
        return onQueue([&] {
            return SaverTestPeer::savePass(*saver, fullCheck, [&](const SavingState& state) {
                if (progress)
                    progress->push_back(state);
            });
        });
    }

    // How many passes ran while `body` did.
    template <typename Body> int passesDuring(Body body) {
        // Each access check counts as one pass, so a pass that fails at its check is counted too.
        const int before = checks;
        onQueue(body);
        return checks - before;
    }

    std::shared_ptr<HistoryStore> history() { return saver->store(); }

    std::vector<QString> column(const QString& sql) {
        auto store = history();
        std::lock_guard guard(HistoryStoreTestPeer::lock(*store));
        return HistoryStoreTestPeer::db(*store).rows(sql, {},
                                                     [](const SQLiteRow& row) { return row.textOrEmpty(0); });
    }

    std::optional<QString> status(const QString& key) {
        auto store = history();
        std::lock_guard guard(HistoryStoreTestPeer::lock(*store));
        return store->status(key);
    }
};

} // namespace test
} // namespace quillby
