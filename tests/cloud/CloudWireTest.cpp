/*
 * Feeds hand-written bodies to the decoders of the service's answers, and notes to the encoder,
 * and compares what comes out. A table settles which bodies are taken and which are refused as
 * unreadable. The tests after it check values, the spelling of keys, the text shown for a refusal
 * and the addresses that may be used. The last test turns to CloudChoice, the marks a person's
 * tags get. No connection is opened and no state is shared, so the tests may run in any order.
 */
#include "cloud/CloudWire.h"

#include "cloud/CloudChoice.h"
#include "cloud/CloudRefusal.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace quillby;

namespace {

// Whether the decoder takes the answer; a refusal must be the unreadable one.
bool readable(const std::function<void()>& decode) {
    // Only a CloudRefusal is caught. A decoder that fails in another way lets its exception out of
    // here, which fails the test even in a row that expects a refusal.
    try {
        decode();
        return true;
    } catch (const CloudRefusal& refusal) {
        // EXPECT and not ASSERT, because the ASSERT forms return without a value and so do not
        // compile in a function that answers a bool.
        EXPECT_EQ(refusal, CloudRefusal::unreadable());
        return false;
    }
}

// One row of the table: a body, the decoder it goes to, and whether that decoder must take it.
// `what` serves only to name the row in the test's output.
struct AnswerCase {
    const char* what;
    std::function<void(const QByteArray&)> decode;
    QByteArray body;
    bool readable;
};

// GoogleTest finds this function through the namespace of its argument, so it must stay beside
// AnswerCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.what;
}

class AnswerDecoding : public testing::TestWithParam<AnswerCase> {};

// The decoded value is dropped here. A decoder that takes a body but mixes up its fields is caught
// by the later tests, not by this one.
TEST_P(AnswerDecoding, TakesOnlyWellFormedAnswers) {
    const AnswerCase& c = GetParam();
    EXPECT_EQ(readable([&] { c.decode(c.body); }), c.readable) << c.body.toStdString();
}

// These wrappers drop the decoders' results, so that decoders with different result types fit the
// one function type of a row.
const auto pass = [](const QByteArray& b) { decodePass(b); };
const auto holding = [](const QByteArray& b) { decodeHolding(b); };
const auto changes = [](const QByteArray& b) { decodeChanges(b); };
const auto me = [](const QByteArray& b) { decodeSubscriptionAnswer(b); };
const auto page = [](const QByteArray& b) { decodePageAddress(b); };

INSTANTIATE_TEST_SUITE_P(
    Wire, AnswerDecoding,
    testing::Values(
        AnswerCase{"pass", pass, R"({"token":"t","email":"e@x","extra":1})", true},
        AnswerCase{"pass with an empty token", pass, R"({"token":"","email":"e@x"})", false},
        AnswerCase{"token of visible ASCII", pass, R"({"token":"a.B-9_~+/=!","email":"e@x"})", true},
        AnswerCase{"token with CR LF", pass, R"({"token":"t\r\nX-Evil: 1","email":"e@x"})", false},
        AnswerCase{"token with a line feed", pass, R"({"token":"t\nx","email":"e@x"})", false},
        AnswerCase{"token with NUL", pass, R"({"token":"t\u0000x","email":"e@x"})", false},
        AnswerCase{"token with a space", pass, R"({"token":"t x","email":"e@x"})", false},
        AnswerCase{"token with a tab", pass, R"({"token":"t\tx","email":"e@x"})", false},
        AnswerCase{"token with DEL", pass, R"({"token":"t\u007fx","email":"e@x"})", false},
        AnswerCase{"token not ASCII", pass, R"({"token":"t\u00e9","email":"e@x"})", false},
        AnswerCase{"pass without email", pass, R"({"token":"t"})", false},
        AnswerCase{"pass with a null email", pass, R"({"token":"t","email":null})", false},
        AnswerCase{"pass as a list", pass, R"([{"token":"t","email":"e"}])", false},
        AnswerCase{"not JSON", pass, "token=t", false},
        AnswerCase{"empty holding", holding, R"({"notes":[],"used":0,"limit":0})", true},
        AnswerCase{"holding without limit", holding, R"({"notes":[],"used":0})", false},
        AnswerCase{"file ids that are numbers", holding,
                   R"({"notes":[{"id":"n","mark":"m","files":[1]}],"used":0,"limit":0})", false},
        AnswerCase{"note id as a number", holding,
                   R"({"notes":[{"id":7,"mark":"m","files":[]}],"used":0,"limit":0})", false},
        AnswerCase{"used with a fraction", holding, R"({"notes":[],"used":1.5,"limit":0})", false},
        AnswerCase{"used beyond int64", holding, R"({"notes":[],"used":9223372036854775808,"limit":0})",
                   false},
        AnswerCase{"changes", changes, R"({"changes":[{"id":1,"kind":"add","surprise":true}]})", true},
        AnswerCase{"no changes key", changes, R"({})", false},
        AnswerCase{"change without kind", changes, R"({"changes":[{"id":1}]})", false},
        AnswerCase{"change id as text", changes, R"({"changes":[{"id":"42","kind":"add"}]})", false},
        AnswerCase{"null optional text", changes, R"({"changes":[{"id":1,"kind":"add","text":null}]})", true},
        AnswerCase{"optional tags of numbers", changes, R"({"changes":[{"id":1,"kind":"add","tags":[1]}]})",
                   false},
        AnswerCase{"empty me", me, R"({})", true},
        AnswerCase{"null subscription", me, R"({"subscription":null})", true},
        AnswerCase{"subscription without deletion day", me,
                   R"({"subscription":{"active":true,"paid_until":1.5,"ends_then":false}})", true},
        AnswerCase{"active as a number", me,
                   R"({"subscription":{"active":1,"paid_until":1,"ends_then":false}})", false},
        AnswerCase{"paid until as text", me,
                   R"({"subscription":{"active":true,"paid_until":"soon","ends_then":false}})", false},
        AnswerCase{"https page", page, R"({"url":"https://pay.example/x"})", true},
        AnswerCase{"loopback http page", page, R"({"url":"http://127.0.0.1:8080/pay"})", true},
        AnswerCase{"empty page address", page, R"({"url":""})", false},
        AnswerCase{"file page", page, R"({"url":"file:///etc/passwd"})", false},
        AnswerCase{"custom-scheme page", page, R"({"url":"x-handler://run"})", false},
        AnswerCase{"plain http page elsewhere", page, R"({"url":"http://pay.example/x"})", false},
        AnswerCase{"page address as a number", page, R"({"url":5})", false}));

TEST(Wire, Int64FieldsSurviveBeyondDoublePrecision) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: read through a double it would
    // come out as 9007199254740992. A decoder that takes its numbers as doubles therefore fails
    // here by one.
    const auto list = decodeChanges(R"({"changes":[{"id":9007199254740993,"kind":"add"}]})");
    // ASSERT ends the test here when the size is wrong, so that list[0] is never read from an
    // empty list.
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].id, 9007199254740993LL);
    const auto held = decodeHolding(R"({"notes":[],"used":9007199254740993,"limit":9223372036854775807})");
    EXPECT_EQ(held.used, 9007199254740993LL);
    EXPECT_EQ(held.limit, std::numeric_limits<qint64>::max());
}

TEST(Wire, ChangeFieldsComeFromTheirKeys) {
    // Every text differs from the others, so two fields read from each other's keys would show.
    // The tag "b/c" must stay one tag and not be split at its slash.
    const auto list = decodeChanges(R"({"changes":[{"id":3,"note_id":"N","kind":"replace","title":"T",
        "text":"x","tags":["a","b/c"],"find":"f","replace":"r","result":"R","by":"Claude"}]})");
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0],
              (CloudChange{3, "N", "replace", "T", "x", QStringList{"a", "b/c"}, "f", "r", "R", "Claude"}));
    // Snake case is turned only in the answer of "me".
    EXPECT_FALSE(decodeChanges(R"({"changes":[{"id":3,"noteId":"N","kind":"add"}]})")[0].noteID);
}

TEST(Wire, SubscriptionKeysAreTurnedFromSnakeCase) {
    const auto subscription = decodeSubscriptionAnswer(
        R"({"subscription":{"active":false,"paid_until":1700000000.25,"ends_then":true,"deleted_on":1800000000}})");
    ASSERT_TRUE(subscription);
    // Comparing doubles exactly is right here: a quarter has an exact binary form, so
    // 1700000000.25 survives parsing unchanged. The whole number given for "deleted_on" must also
    // arrive as a double.
    EXPECT_EQ(*subscription, (CloudSubscription{false, 1700000000.25, true, 1800000000.0}));
    EXPECT_FALSE(
        decodeSubscriptionAnswer(R"({"subscription":{"active":true,"paid_until":1,"ends_then":false}})")
            ->deletedOn);

    // An underscore at the start or the end stays, while a run of them inside the name counts as
    // one break, so "a__b" gives "aB". Words are put in lower case before the capitals are set:
    // "URL_PATH" becomes "url" and "Path", joined as "urlPath".
    struct {
        const char* snake;
        const char* camel;
    } keys[] = {{"paid_until", "paidUntil"}, {"active", "active"}, {"_private_key", "_privateKey"},
                {"ends_then_", "endsThen_"}, {"a__b", "aB"},       {"URL_PATH", "urlPath"}};
    for (const auto& key : keys)
        EXPECT_EQ(camelFromSnake(key.snake), key.camel) << key.snake;
}

TEST(Wire, NoteLeavesAbsentDatesOutAndRefusesEndlessOnes) {
    // The two empty values are the dates. They must leave no key at all in the JSON, not a key
    // with null.
    CloudNote note{"m", "Title", "Text", {"t"}, std::nullopt, std::nullopt, true, {{"F1", "a.png"}}};
    const QJsonObject sent = QJsonDocument::fromJson(encodeNote(note)).object();
    EXPECT_FALSE(sent.contains("created"));
    EXPECT_FALSE(sent.contains("modified"));
    // Parsed objects are compared instead of bytes, so the order in which the encoder writes its
    // keys does not matter. A surplus key would still fail.
    EXPECT_EQ(sent, QJsonDocument::fromJson(R"({"mark":"m","title":"Title","text":"Text","tags":["t"],
        "archived":true,"files":[{"id":"F1","name":"a.png"}]})")
                        .object());

    note.created = 1.5;
    EXPECT_EQ(QJsonDocument::fromJson(encodeNote(note)).object().value("created").toDouble(), 1.5);
    // JSON has no form for infinity or NaN, and Qt's writer would put null in their place. The
    // encoder has to refuse them before that. `created` is still 1.5 here, so the refusal can only
    // come from `modified`.
    for (double endless :
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        note.modified = endless;
        EXPECT_THROW(encodeNote(note), CloudRefusal);
    }
}

TEST(Wire, RefusalMessageIsANonEmptyDetail) {
    EXPECT_EQ(refusalMessage(R"({"detail":"No such note."})"), "No such note.");
    // Whatever holds no usable detail ends in the generic text: an empty detail, an empty body,
    // text that is not JSON, a list, a number, a missing key. None of them may throw, since this
    // text is wanted when a request has already failed.
    for (const char* body : {R"({"detail":""})", "", "not json", R"(["detail"])", R"({"detail":5})", R"({})"})
        EXPECT_EQ(refusalMessage(body), CloudRefusal::genericText) << body;
}

TEST(Wire, ARefusalIsShownCutToAReadableLengthWithoutControlCharacters) {
    // The body is built by Qt's JSON writer, which escapes the control characters. They thus reach
    // refusalMessage inside valid JSON.
    const auto detailBody = [](const QString& detail) {
        return QJsonDocument(QJsonObject{{"detail", detail}}).toJson(QJsonDocument::Compact);
    };
    const QString ellipsis = QString::fromUtf8("\u2026");
    // Made from refusalLength, like the rows below, so the cases stay at the edge if that limit
    // changes.
    const QString thousand(refusalLength, u'a');
    // A pair of UTF-16 units that a cut must not split.
    const QString clef = QString::fromUtf8("\U0001D11E");
    struct Row {
        const char* what;
        QString detail;
        QString shown;
    };
    // The order of the steps shows in "long once its controls are gone": controls are dropped
    // before the length is measured, so "short" survives whole. Each line break or tab becomes a
    // space, hence two spaces for "\r\n". A text one unit too long keeps refusalLength - 1 units
    // plus the ellipsis. In the last row that cut would fall between the clef's two units, so the
    // whole clef goes and the result is one unit shorter than the limit.
    const Row rows[] = {
        {"control characters",
         QString("No") + QChar(0) + " such" + QChar(0x1b) + "[31m note" + QChar(0x7f) + QChar(0x85) + ".",
         "No such[31m note."},
        {"line breaks and tabs part words", "Not\r\nnow,\tlater.", "Not  now, later."},
        {"only control characters", QChar(7) + QString("\n") + QChar(0), CloudRefusal::genericText},
        {"exactly the length", thousand, thousand},
        {"one more", thousand + "b", QString(refusalLength - 1, u'a') + ellipsis},
        {"20 MB", QString(20 * 1000 * 1000, u'x'), QString(refusalLength - 1, u'x') + ellipsis},
        {"long once its controls are gone", QString(refusalLength, u'\u0001') + "short", "short"},
        {"a pair at the cut", QString(refusalLength - 2, u'a') + clef + "tail",
         QString(refusalLength - 2, u'a') + ellipsis},
    };
    for (const Row& row : rows) {
        const QString shown = refusalMessage(detailBody(row.detail));
        EXPECT_EQ(shown, row.shown) << row.what;
        // size() counts UTF-16 units, the same measure the cut uses: the ellipsis is one, the clef
        // two.
        EXPECT_LE(shown.size(), refusalLength) << row.what;
    }
}

TEST(Wire, AddressesThatMayBeUsed) {
    struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://cloud.example", true}, {"http://127.0.0.1:8080", true}, {"http://127.1.2.3", true},
        {"http://[::1]:9", true},        {"http://cloud.example", false}, {"http://localhost", false},
        {"http://10.0.0.1", false},      {"ftp://127.0.0.1", false},      {"file:///tmp", false}};
    for (const auto& c : cases)
        EXPECT_EQ(allowedAddress(QUrl(c.address)), c.allowed) << c.address;
}

TEST(Choice, MarksAndJSON) {
    // The first list is for sync, the second for exclude. "both" stands in each, and sync wins.
    // Upper and lower case do not matter. "work/other" gets no mark although "Work" is listed, so
    // a tag does not take over the mark of its parent.
    const CloudChoice choice{{"Work", "both"}, {"work/private", "Both", "Straße"}};
    EXPECT_EQ(choice.markFor("WORK"), CloudMark::sync);
    EXPECT_EQ(choice.markFor("both"), CloudMark::sync);
    EXPECT_EQ(choice.markFor("Work/Private"), CloudMark::exclude);
    EXPECT_EQ(choice.markFor("work/other"), std::nullopt);
    // Canonically equivalent texts are one tag: "é" composed and decomposed.
    EXPECT_EQ((CloudChoice{{QString::fromUtf8("caf\u00e9")}, {}}).markFor(QString::fromUtf8("cafe\u0301")),
              CloudMark::sync);

    EXPECT_EQ(CloudChoice::fromJSON(choice.json()), choice);
    // Both lists are required and may hold only texts. Anything else answers none and does not
    // throw.
    for (const char* bad : {R"({"sync":["a"]})", R"({"sync":["a"],"exclude":[1]})", "[]", "x"})
        EXPECT_EQ(CloudChoice::fromJSON(bad), std::nullopt) << bad;
}

} // namespace
