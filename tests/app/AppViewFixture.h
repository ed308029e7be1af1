#pragma once

#include "BerlinDays.h"
#include "app/AppModel.h"
#include "app/AppView.h"
#include "store/HistoryStore.h"
#include "support/CloudModelFakes.h"
#include "support/EnglishTime.h"
#include "support/HistoryFixture.h"
#include "support/HistoryStoreTestPeer.h"
#include "support/ViewActions.h"

#include <QLocale>

namespace quillby::test {

// A main window over the fixture's history, with now fixed at Sunday 2 June 2024, 12:00 in Berlin, where
// days are told.
class AppViewFixture : public HistoryFixture {
protected:
    AppViewFixture() { tellDaysInBerlin(model, now); }
    // Runs while the view and model still exist, as members are destroyed after this body.
    ~AppViewFixture() override { settle(); }

    int64_t save(const char* noteID, const QString& title, const char* berlinTime, bool trashed = false,
                 bool locked = false) {
        // Counts on across tests, so repeated saves under one title still differ in text.
        static int edit = 0;
        return HistoryFixture::save({.noteID = QString::fromLatin1(noteID),
                                     .text = QStringLiteral("# ") + title +
                                             QStringLiteral("\nThe text as it was at edit ") +
                                             QString::number(++edit) + u'.',
                                     .changed = berlin(berlinTime),
                                     .trashed = trashed,
                                     .locked = locked,
                                     .title = title});
    }

    NoteSummary summary(const char* noteID) { return *store->noteSummary(QString::fromLatin1(noteID)); }

    // The window on screen, started on a place.
    AppView& show(AppPlace place, QSize size = {900, 560}) {
        model.start(store, place);
        // A second call replaces the earlier window, and references to the old one must not be
        // used afterwards.
        view = std::make_unique<AppView>(model);
        showActive(*view, size);
        settle();
        return *view;
    }

    // Bear's tags and notes as the cloud page reads them.
    std::shared_ptr<FakeSource> bearTags = std::make_shared<FakeSource>();
    AppModel model{offlineCloudPartsReading(bearTags)};
    std::unique_ptr<AppView> view;
};

} // namespace quillby::test
