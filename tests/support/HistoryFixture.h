#pragma once

#include "bear/BearRecords.h"
#include "history/HistoryModel.h"
#include "platform/Paths.h"
#include "store/HistoryStore.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"
#include "support/ZoneTimes.h"
#include "ui/DateLabels.h"

#include <QDateTime>
#include <QSettings>
#include <QStringList>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace quillby::test {

// The notes' titles in their order.
inline QStringList titles(const std::vector<NoteSummary>& notes) {
    QStringList result;
    for (const NoteSummary& note : notes)
        result << note.title;
    return result;
}

// A history store and user defaults in a temporary home, and history models that tell days in Berlin,
// with "now" fixed and their notice timers collected instead of started.
class HistoryFixture : public testing::Test {
protected:
    HistoryFixture() {
        // QSettings keeps the settings folder it found first; point it at this test's home.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           home.file(QStringLiteral(".config")));
        store = HistoryStore::open(joinPath(applicationSupportFolder(), bundleIdentifier));
    }

    struct Saved {
        QString noteID;
        QString text;
        Seconds changed = 0;
        bool trashed = false;
        bool locked = false;
        std::optional<QString> title = std::nullopt; // else the text's first line
    };

    // Saves one version and answers its id.
    int64_t save(const Saved& version) {
        BearNote note;
        note.id = version.noteID;
        note.title = version.title.value_or(version.text.section(QLatin1Char('\n'), 0, 0));
        if (version.locked)
            note.locked =
                LockedCopy{.data = version.text.toUtf8(), .keyID = QStringLiteral("key"), .password = {}};
        else
            note.text = version.text;
        note.created = version.changed;
        note.modified = version.changed;
        note.trashed = version.trashed;
        EXPECT_TRUE(store->save(note, markDigest(version.text), version.changed + 1));
        return store->versionsOfNote(version.noteID).front().id;
    }

    std::unique_ptr<HistoryModel> makeModel() {
        auto model = std::make_unique<HistoryModel>();
        model->clock = [this] { return now; };
        model->calendar = [] { return Calendar(berlinZone, usEnglish); };
        model->noticeTimer = [this](double seconds, std::function<void()> fire) {
            timers.emplace_back(seconds, std::move(fire));
        };
        return model;
    }

    TempHome home;
    std::shared_ptr<HistoryStore> store;
    Seconds now = berlin("2024-06-02 12:00:00");
    std::vector<std::pair<double, std::function<void()>>> timers;
};

} // namespace quillby::test
