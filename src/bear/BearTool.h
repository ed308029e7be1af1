#pragma once

#include "platform/BearPaths.h"
#include "platform/Failure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace quillby {

struct ChildInput;

// Why Bear did not do what its command-line tool was asked.
class BearRefusal : public Failure {
public:
    enum class Kind { said, bearMissing, noAnswer, noteGone, noteLocked };

    // Bear's own message, the tool's standard error, or the system's message.
    static BearRefusal said(QString text) { return BearRefusal(Kind::said, std::move(text)); }
    static BearRefusal bearMissing() { return BearRefusal(Kind::bearMissing, {}); }
    // The tool did not end within its patience.
    static BearRefusal noAnswer() { return BearRefusal(Kind::noAnswer, {}); }
    static BearRefusal noteGone() { return BearRefusal(Kind::noteGone, {}); }
    static BearRefusal noteLocked() { return BearRefusal(Kind::noteLocked, {}); }
    // The tool's answer could not be read: it may have done its work, and its answer is lost.
    static BearRefusal unreadable() { return said(unreadableText); }
    static inline const QString unreadableText = QStringLiteral("Bear's answer could not be read.");

    Kind kind;
    // Empty but for `said`.
    QString text;

    QString description() const override;
    bool operator==(const BearRefusal& other) const { return kind == other.kind && text == other.text; }
    // Whether the tool may have done what it was asked: it ran out of time, or its answer was unreadable.
    // Every other refusal comes before Bear wrote anything.
    bool outcomeUnknown() const { return kind == Kind::noAnswer || *this == unreadable(); }

private:
    BearRefusal(Kind kind, QString text) : kind(kind), text(std::move(text)) {}
};

// Where Bear keeps a note.
enum class NoteLocation { notes, trash, archive };

// A note's text as Bear's tool reads it, with the hash that a later overwrite names as its base.
struct BearText {
    QString content;
    QString hash;
    bool operator==(const BearText&) const = default;
};

// Every write into Bear. Each call blocks its caller; each throws BearRefusal, and addAttachment also the
// file system's PlatformError for a file it cannot open.
class BearWriting {
public:
    virtual ~BearWriting() = default;

    virtual BearText read(const QString& noteID) = 0;
    virtual void overwrite(const QString& noteID, const QString& baseHash, const QString& text) = 0;
    // File names in Bear's order.
    virtual QStringList attachmentNames(const QString& noteID) = 0;
    virtual void addAttachment(const QString& noteID, const QString& filename, const QString& file) = 0;
    virtual NoteLocation location(const QString& noteID) = 0;
    // Answers the new note's id.
    virtual QString create(const QString& text) = 0;
    virtual void append(const QString& noteID, const QString& text) = 0;
    // Takes the note out of Bear's trash.
    virtual void untrash(const QString& noteID) = 0;
    // Hands a file to Bear's application without a tool run.
    virtual void openWithBear(const QString& file) = 0;
};

// The client of Bear's command-line tool, "Contents/MacOS/bearcli" in Bear's bundle: one run of the tool
// per call, never through a shell, on the calling thread. Keeps nothing between calls.
class BearTool : public BearWriting {
public:
    explicit BearTool(double patience) : patience(patience) {}

    // The longest wait for one run of the tool, in seconds.
    double patience;

    BearText read(const QString& noteID) override;
    void overwrite(const QString& noteID, const QString& baseHash, const QString& text) override;
    QStringList attachmentNames(const QString& noteID) override;
    void addAttachment(const QString& noteID, const QString& filename, const QString& file) override;
    NoteLocation location(const QString& noteID) override;
    QString create(const QString& text) override;
    void append(const QString& noteID, const QString& text) override;
    void untrash(const QString& noteID) override;
    void openWithBear(const QString& file) override;

private:
    // Runs the tool and answers its standard output when it exits with status 0.
    QByteArray run(const QStringList& arguments, const ChildInput& input, bool json) const;
};

// Bear's application bundle, found by its identifier; absent when Bear is not installed.
std::optional<QString> bearAppURL();

// The tool inside an application bundle.
QString bearToolPath(const QString& bundle);

// The tool's standard error as a message: trimmed, without a leading "Error: ".
QString complaintText(const QByteArray& complaint);

} // namespace quillby
