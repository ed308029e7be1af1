#pragma once

#include "history/HistoryModel.h"
#include "store/HistoryStore.h"
#include "support/EnglishTime.h"
#include "support/TempHome.h"
#include "support/ViewActions.h"
#include "ui/DateLabels.h"
#include "ui/Palette.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QSettings>
#include <QStringList>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace quillby::test {

// Friday, 15 March 2024, 15:00:00 UTC: "now" in every view test.
inline constexpr Seconds fixedNow = 1710514800.0;
inline constexpr Seconds hour = 3600.0;
inline constexpr Seconds day = 86400.0;

inline Calendar testCalendar() {
    return Calendar(QStringLiteral("UTC"), QStringLiteral("en_US"));
}

// A moment on a day relative to the fixed now: daysBack days before, at a time of day in UTC.
inline Seconds daysAgo(int daysBack, int hours, int minutes, int seconds = 0) {
    return 1710460800.0 - daysBack * day + hours * hour + minutes * 60.0 + seconds;
}

// A long note of prose, then a 40-row table with `crop` late in it, then a few lines: the table is taller
// than its few characters suggest, which is what a layout that estimates by characters gets wrong.
inline QString harvestNote(const QString& crop) {
    QStringList text{QStringLiteral("# Harvest")};
    for (int i = 0; i < 100; ++i)
        text << QStringLiteral("What the beds gave this year, and what to sow again, line %1.").arg(i);
    text << QStringLiteral("| Bed | Crop |") << QStringLiteral("|---|---|");
    for (int i = 0; i < 40; ++i)
        text << QStringLiteral("| Bed %1 | %2 |").arg(i).arg(i == 36 ? crop : QStringLiteral("Beans"));
    for (int i = 0; i < 20; ++i)
        text << QStringLiteral("Notes on the harvest, line %1.").arg(i);
    return text.join(u'\n');
}

// A small real history in a temporary home, and a history model over it with a fixed now.
class ViewFixture : public testing::Test {
protected:
    void SetUp() override {
        // QSettings keeps the settings folder it found first; point it at this test's home.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           home.file(QStringLiteral(".config")));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        model = std::make_unique<HistoryModel>();
        model->clock = [] { return fixedNow; };
        model->calendar = testCalendar;
        // Notices stay until the test says otherwise.
        model->noticeTimer = [this](double, std::function<void()> fire) {
            noticeTimers.push_back(std::move(fire));
        };
    }
    void TearDown() override {
        model.reset();
        settle();
    }

    // Saves one version of a note, changed at a moment.
    void save(const QString& id, const QString& title, const std::optional<QString>& text, Seconds changed,
              bool trashed = false, std::vector<BearFile> files = {}) {
        BearNote note;
        note.files = std::move(files);
        note.id = id;
        note.title = title;
        note.text = text;
        if (!text)
            note.locked = LockedCopy{QByteArray("sealed") + QByteArray::number(changed),
                                     QStringLiteral("key"), std::nullopt};
        note.created = daysAgo(30, 9, 0);
        note.modified = changed;
        note.trashed = trashed;
        if (trashed)
            note.trashedAt = changed;
        ASSERT_TRUE(store->save(note, QStringLiteral("mark"), changed + 5));
    }

    // Waits for a restore, put back or undo to come back to the main thread.
    void waitForRestore() {
        QElapsedTimer waited;
        waited.start();
        while (model->restoring() && waited.elapsed() < 10000) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        ASSERT_FALSE(model->restoring());
        settle();
    }

    TempHome home;
    std::shared_ptr<HistoryStore> store = HistoryStore::open(home.file(QStringLiteral("history")));
    std::unique_ptr<HistoryModel> model;
    std::vector<std::function<void()>> noticeTimers;
};

} // namespace quillby::test
