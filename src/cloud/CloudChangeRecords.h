#pragma once

#include "platform/Time.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <set>

class QSettings;

namespace quillby {

// What the program remembers of one account's AI changes, in the user defaults under that account's
// e-mail address, so that an id is only ever reported with the token it was applied under: the ids written
// into Bear and not yet reported done, the ids whose writing began with the time the first try began, and
// how many cycles Bear refused each change on. A record stored in a form that cannot be read reads as none,
// never as empty. Main thread only, as its settings.
class CloudChangeRecords {
public:
    CloudChangeRecords(std::shared_ptr<QSettings> defaults, const QString& email);

    std::optional<std::set<qint64>> applied() const;
    void storeApplied(const std::set<qint64>& ids);
    std::optional<std::map<qint64, Seconds>> applying() const;
    void storeApplying(const std::map<qint64, Seconds>& began);
    std::optional<std::map<qint64, int>> refusals() const;
    void storeRefusals(const std::map<qint64, int>& refusals);

    // Whether the records may hold less than was written: one cannot be read, or the settings file was
    // found cut short, which may have taken records with it.
    bool unsure() const;
    // Writes the three records afresh for a service that lists these changes: every listed change not
    // recorded as applied counts as begun at an unknown time, so that it is looked for before it is
    // written again.
    void settle(const std::set<qint64>& listed);

    // Moves the records that earlier versions kept for no account in particular to this account, unless
    // it has its own.
    void adoptUnkeyed();

    // The settings key of one record of the account.
    static QString keyFor(const QString& email, const QString& record);
    // Marks the records of every account unsure until that account, with changes listed, settles its own:
    // a file cut short may have taken any account's records with it.
    static void markUnsure(QSettings& defaults);
    // Whether the settings file lacks the line end that its writer always puts last. Reads the file, so
    // it must come before anything writes the settings again.
    static bool cutShort(const QSettings& defaults);

    static inline const QString appliedRecord = QStringLiteral("changesApplied");
    static inline const QString applyingRecord = QStringLiteral("changesApplying");
    static inline const QString refusalsRecord = QStringLiteral("changeRefusals");

private:
    std::shared_ptr<QSettings> defaults;
    QString email;
};

} // namespace quillby
