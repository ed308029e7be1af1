/*
 * Builds the text the command-line program shows: its help, the line for a sign-in code and the
 * listing of an account's notes. The functions only return strings and keep no state; main.cpp
 * does the printing. The listing reads the keys that CloudSim::heldNotes writes (id, title, tags,
 * files, name, size), so a key renamed there has to be renamed here too.
 */
#include "ProgramText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>

namespace quillby::sim {

QString helpText() {
    // The raw string is printed exactly as it stands, its last line end included, so the caller
    // adds none. A closing parenthesis directly followed by a double quote would end the literal
    // early, so the text must not hold that pair. The commands and their argument counts are
    // matched by hand in main.cpp; a change to either has to be made in both places.
    return QStringLiteral(
        R"(cloud-sim: the simulated cloud service, for the demo and the tests. It listens on 127.0.0.1 only.

  cloud-sim serve STATE [--port N] [--pay-at-once] [--cert FILE --key FILE]
      Serves, keeping its state in the folder STATE (made when missing, kept between runs), and prints
      its base address, then each sign-in code it mails: "Sign-in code for EMAIL: CODE". Ends on Ctrl+C.
      --port N       listens on port N, so that the address stays the same between runs (default: any
                     free port, a new one each run)
      --pay-at-once  takes a subscription as soon as the program asks for its pay page, as if paid in the
                     browser at once
      --cert, --key  speaks HTTPS with this certificate and key (PEM files)

The other commands reach the service that runs with the same STATE:
  cloud-sim code STATE EMAIL               prints the last sign-in code mailed to EMAIL
  cloud-sim notes STATE EMAIL              lists what the service holds for EMAIL: each note's id, title
                                           and tags, and its files with their sizes
  cloud-sim add-change STATE EMAIL JSON    adds an AI change for EMAIL (format below), prints its id
  cloud-sim change-ids STATE FROM          numbers the next changes from FROM
  cloud-sim set-limit STATE EMAIL BYTES    sets the storage EMAIL may use (5,000,000,000 bytes until
                                           set)
  cloud-sim set-subscription STATE EMAIL JSON|none
                                           sets or removes EMAIL's subscription, as
                                           {"active": true, "paid_until": 1800000000, "ends_then": false}
                                           with an optional "deleted_on"; times in seconds since 1970
  cloud-sim fault STATE METHOD PATH JSON   answers the requests of METHOD to PATH ("" for any) out of the
                                           ordinary, as {"kind": K, ...} with K one of "answer" ("status",
                                           "body"), "redirect" ("status", "location"), "huge" ("size"),
                                           "silence" ("seconds"), "trickle" ("pieces", "seconds") or "cut";
                                           "once": true drops it after one request
  cloud-sim clear-faults STATE             removes every fault

The change of add-change is a JSON object:
  "kind"     "add" appends "text" to the note; "replace" puts "replace" where the note's text holds "find"
             (exactly once); "create" makes a new note of "text" carrying "tags" (a list of tags without
             "#"); any other kind, or a note that does not sync, becomes a new note tagged #duplicate
  "note_id"  the Bear id of the note it is meant for (see cloud-sim notes)
  "by"       the writer's name, shown in the history as "Changed by ..."; "an AI" when absent
  "title"    carried along, not used; "result" is the text a duplicate is made from, before "text"
For example:
  cloud-sim add-change STATE ada@example.com '{"kind": "add", "note_id": "ID", "text": "\n- ask Sam", "by": "Helper"}'
)");
}

// Carries no line end; the caller adds it. The help quotes this form word for word, so the two
// have to change together.
QString codeLine(const QString& email, const QString& code) {
    return QStringLiteral("Sign-in code for ") + email + QStringLiteral(": ") + code;
}

QString heldNotesText(const QByteArray& answer, const QString& email) {
    // A body that is not JSON, or has no list of notes, gives an empty array here and reads as an
    // account without notes. Refusals do not get this far from main.cpp, where control() exits on
    // a status other than 200.
    const QJsonArray notes =
        QJsonDocument::fromJson(answer).object().value(QStringLiteral("notes")).toArray();
    if (notes.isEmpty())
        return QStringLiteral("The service holds no notes for ") + email + QStringLiteral(".\n");
    QString text;
    for (const QJsonValue& value : notes) {
        const QJsonObject note = value.toObject();
        QStringList tags;
        // Tags come without their mark, so "home/garden" is shown as "#home/garden".
        for (const QJsonValue& tag : note.value(QStringLiteral("tags")).toArray())
            tags.append(u'#' + tag.toString());
        // Two spaces part the columns: a note tagged home and work ends in "#home #work", and one
        // without tags says so, which keeps the third column filled.
        text += note.value(QStringLiteral("id")).toString() + QStringLiteral("  ") +
                note.value(QStringLiteral("title")).toString() + QStringLiteral("  ") +
                (tags.isEmpty() ? QStringLiteral("(no tags)") : tags.join(u' ')) + u'\n';
        for (const QJsonValue& entry : note.value(QStringLiteral("files")).toArray()) {
            const QJsonObject file = entry.toObject();
            // The service leaves the size out until a file's bytes have arrived, so its absence,
            // not a zero, means that the file is still awaited. An empty file that has arrived has
            // the size 0 and is listed as "0 bytes". The C locale writes the number the same way
            // whatever the machine's language.
            const QJsonValue size = file.value(QStringLiteral("size"));
            text += QStringLiteral("    ") + file.value(QStringLiteral("name")).toString() +
                    QStringLiteral("  ") +
                    (size.isDouble() ? QLocale::c().toString(size.toInteger()) + QStringLiteral(" bytes")
                                     : QStringLiteral("not received yet")) +
                    u'\n';
        }
    }
    return text;
}

} // namespace quillby::sim
