/*
 * Lets a pretended AI change one note through the cloud service. It reads the service's saved
 * state straight from disk, keeps the notes that both an eligible account and the simulated Bear
 * library hold, and picks one at random. It then builds a change from that note's present text and
 * hands it to the cloud-sim program, which passes it to the running service. The state file is
 * only read here.
 */
#include "DemoCloud.h"

#include "DemoNotes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

namespace quillby::demo {

namespace {

// One note that may be changed, joined from two sources: the account and the tags come from the
// service's state, the title from the Bear library. The id is the same in both.
struct HeldNote {
    QString email;
    QString id;
    QString title;
    QJsonArray tags;
};

const QStringList writers{"Writing helper", "Research assistant", "Planning aide"};

const QStringList additions{
    "- Next step: put a date on this.",
    "> Summary: the points above are all there is; nothing is missing.",
    "- [ ] Follow up on this next week",
    "Two things stand out here: keep it short, and ask for help early.",
};

// The service keeps its state in state.json, written whole after each request.
QJsonObject serviceState(const QString& state) {
    QFile file(QDir(state).filePath(QStringLiteral("state.json")));
    // Without a file there is nothing to change yet. The empty object, which a file that does not
    // parse gives too, leads to no accounts and so to no change.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Needs a signed-in account, an active subscription whose paid time lies ahead, and no change
// waiting, so that changes do not pile up between syncs. Missing keys read as false or 0 and rule
// the account out. A paidUntil equal to the present second counts as over.
bool mayChange(const QJsonObject& account, const QString& email, const QSet<QString>& signedIn) {
    const QJsonObject subscription = account.value(QStringLiteral("subscription")).toObject();
    return signedIn.contains(email) && subscription.value(QStringLiteral("active")).toBool() &&
           subscription.value(QStringLiteral("paidUntil")).toDouble() > QDateTime::currentSecsSinceEpoch() &&
           account.value(QStringLiteral("changes")).toArray().isEmpty();
}

// The notes that sync and that Bear holds, writable, for the accounts that an AI may change now.
std::vector<HeldNote> heldNotes(BearSim& sim, const QJsonObject& state) {
    // The state maps each token to an email address; the set folds several sign-ins of one account
    // into one entry.
    QSet<QString> signedIn;
    const QJsonObject tokens = state.value(QStringLiteral("tokens")).toObject();
    for (auto it = tokens.begin(); it != tokens.end(); ++it)
        signedIn.insert(it.value().toString());
    std::vector<HeldNote> found;
    const QJsonObject accounts = state.value(QStringLiteral("accounts")).toObject();
    for (auto it = accounts.begin(); it != accounts.end(); ++it) {
        const QJsonObject account = it.value().toObject();
        if (!mayChange(account, it.key(), signedIn))
            continue;
        const QJsonObject notes = account.value(QStringLiteral("notes")).toObject();
        for (auto note = notes.begin(); note != notes.end(); ++note) {
            const QJsonObject body = note.value().toObject().value(QStringLiteral("body")).toObject();
            const auto listing = sim.note(note.key());
            // An empty body means that the service holds no content for the note. The library has
            // to know the note as well, and a locked or trashed one is passed over because the
            // change is meant to be written into it.
            if (body.isEmpty() || !listing || listing->locked || listing->trashed)
                continue;
            found.push_back(
                {it.key(), note.key(), listing->title, body.value(QStringLiteral("tags")).toArray()});
        }
    }
    return found;
}

// A line of the note that a replace can find exactly once, or none.
QString replaceableLine(const QString& text) {
    // A replace is applied only when its text stands in the note exactly once. A line that occurs
    // twice is therefore skipped and the next one tried; the first fit in list order wins.
    for (const QString& line : everydayLines())
        if (text.count(line) == 1)
            return line;
    return QString();
}

// Builds the JSON that the add-change command takes. The roll is 0, 1 or 2: 1 makes a replace, 2 a
// new note, 0 an add. A roll of 1 on a note without a replaceable line becomes an add too, so that
// adds are the fallback.
QJsonObject changeFor(BearSim& sim, const HeldNote& note) {
    QJsonObject change{{QStringLiteral("note_id"), note.id},
                       {QStringLiteral("title"), note.title},
                       {QStringLiteral("by"), pick(writers)}};
    const int roll = QRandomGenerator::global()->bounded(3);
    const QString line = replaceableLine(sim.noteText(note.id));
    if (roll == 1 && !line.isEmpty()) {
        change.insert(QStringLiteral("kind"), QStringLiteral("replace"));
        change.insert(QStringLiteral("find"), line);
        // Strikes the line out and keeps it readable: "Buy more coffee." becomes "~~Buy more
        // coffee.~~ Done."
        change.insert(QStringLiteral("replace"), QStringLiteral("~~") + line + QStringLiteral("~~ Done."));
    } else if (roll == 2) {
        change.insert(QStringLiteral("kind"), QStringLiteral("create"));
        change.insert(QStringLiteral("text"), QStringLiteral("Ideas after reading “") + note.title +
                                                  QStringLiteral("”\n\n- ") + pick(additions) + u'\n');
        // The new note takes over the tags of the note it came from, so it appears beside it.
        change.insert(QStringLiteral("tags"), note.tags);
    } else {
        change.insert(QStringLiteral("kind"), QStringLiteral("add"));
        // The text is appended to the note, so the leading line end keeps it from running on from
        // the last line.
        change.insert(QStringLiteral("text"), u'\n' + pick(additions));
    }
    return change;
}

} // namespace

void addAIChange(BearSim& sim, const QString& state, const QString& cloudSim, QTextStream& out) {
    const std::vector<HeldNote> notes = heldNotes(sim, serviceState(state));
    if (notes.empty())
        return;
    // The empty case has returned above, so the bound is at least 1 and the index lies within the
    // list.
    const HeldNote& note = notes[size_t(QRandomGenerator::global()->bounded(int(notes.size())))];
    const QJsonObject change = changeFor(sim, note);
    QProcess adding;
    // The arguments are passed as a list without a shell, so the quotes in the JSON need no
    // escaping.
    adding.start(cloudSim, {QStringLiteral("add-change"), state, note.email,
                            QString::fromUtf8(QJsonDocument(change).toJson(QJsonDocument::Compact))});
    // The wait also fails when the program cannot be started, not only after ten seconds. A crash
    // and a non-zero exit code count as failures as well, and the message carries what cloud-sim
    // wrote to stderr.
    if (!adding.waitForFinished(10000) || adding.exitStatus() != QProcess::NormalExit ||
        adding.exitCode() != 0)
        throw BearSimError(QStringLiteral("The demo's service took no AI change: ") +
                           QString::fromUtf8(adding.readAllStandardError()).trimmed());
    out << "An AI (" << change.value(QStringLiteral("by")).toString() << ") made a change of kind \""
        << change.value(QStringLiteral("kind")).toString() << "\" to “" << note.title
        << "” at the demo's service; Quillby brings it into Bear at its next sync.\n";
}

} // namespace quillby::demo
