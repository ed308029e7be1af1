#pragma once

#include "platform/Time.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace quillby {

// The sign-in pass: the answer of the sign-in and the value kept in the secret store.
struct CloudPass {
    QString token;
    QString email;
    bool operator==(const CloudPass&) const = default;
};

// The account's subscription as the service reports it. Times are seconds since 1970.
struct CloudSubscription {
    bool active = false;
    Seconds paidUntil = 0;
    // The subscription ends at paidUntil instead of renewing.
    bool endsThen = false;
    // After the subscription ended: the day the service deletes its copy of the notes.
    std::optional<Seconds> deletedOn;
    bool operator==(const CloudSubscription&) const = default;
};

// One change an AI made at the service.
struct CloudChange {
    qint64 id = 0;
    std::optional<QString> noteID;
    // "create", "add" or "replace"; any other text makes the change a duplicate note.
    QString kind;
    std::optional<QString> title;
    std::optional<QString> text;
    std::optional<QStringList> tags;
    std::optional<QString> find;
    std::optional<QString> replace;
    std::optional<QString> result;
    // The AI's name.
    std::optional<QString> by;
    bool operator==(const CloudChange&) const = default;
};

// One note the service holds.
struct CloudHeld {
    QString id;
    // The mark it was last sent with; it begins with "waiting:" while attachments are missing.
    QString mark;
    // Ids of the attachments the service holds for it.
    QStringList files;
    bool operator==(const CloudHeld&) const = default;
};

// What the service holds for the account; sizes in bytes.
struct CloudHolding {
    QList<CloudHeld> notes;
    qint64 used = 0;
    qint64 limit = 0;
    bool operator==(const CloudHolding&) const = default;
};

// The note that is uploaded.
struct CloudNote {
    struct File {
        QString id;
        QString name;
        bool operator==(const File&) const = default;
    };

    QString mark;
    QString title;
    QString text;
    QStringList tags;
    // Seconds since 1970; left out of the upload when absent.
    std::optional<Seconds> created;
    std::optional<Seconds> modified;
    bool archived = false;
    QList<File> files;
    bool operator==(const CloudNote&) const = default;
};

enum class CloudPlan { monthly, yearly };

// "monthly" or "yearly", as the service takes it.
QString planText(CloudPlan plan);

} // namespace quillby
