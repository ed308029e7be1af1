/*
 * Makes the texts of the demo's notes from a fixed table of titles and tags. A few titles have a
 * written body with structure, and the rest get two random everyday lines, so the order and titles
 * are the same on each run while those bodies vary. The same everyday lines serve later edits:
 * DemoCloud.cpp searches notes for them to find a line it can replace.
 */
#include "DemoNotes.h"

#include <QRandomGenerator>

namespace quillby::demo {

namespace {

// Both texts are UTF-8. The tag is written without its mark, which seedTexts() adds, and a slash
// in it makes a nested tag such as home/garden.
struct Topic {
    const char* title;
    const char* tag; // empty: none
};

// In seedTexts() order; the index of "Gift ideas" is lockedNote.
const Topic topics[] = {
    {"Groceries", "home"},
    {"Reading list", "reading"},
    {"Trip to Lisbon", "home/travel"},
    {"Garden plans", "home/garden"},
    {"Weekly review", "work"},
    {"Recipe: dal", "home/kitchen"},
    {"Book notes", "reading"},
    {"Gift ideas", "private"},
    {"Running log", "private"},
    {"Project kickoff", "work"},
    {"Meeting notes", "work/meetings"},
    {"Home repairs", "home"},
    {"Podcast ideas", ""},
    {"Birthday party", "home"},
    {"Learning Rust", "learning"},
    {"Bike maintenance", ""},
    {"Yoga routine", "private"},
    {"Quotes I like", "reading"},
    {"Budget 2026", "work"},
    {"Camping checklist", "home/travel"},
    {"Film club", ""},
    {"Workshop outline", "work"},
    {"Letters to write", "private"},
    {"Language practice", "learning"},
    {"Plant care", "home/garden"},
    {"Photo walk", ""},
    {"Moving house", "home"},
    {"Conference talks", "work"},
    {"Daily journal", "private"},
    {"Someday maybe", ""},
};

// The bodies of the notes that show what the history can render; the others get everyday lines.
QString structuredBody(const QString& title) {
    // Titles are compared letter by letter with the table above, so a topic renamed only there
    // loses its written body and gets everyday lines instead.
    if (title == QLatin1String("Garden plans"))
        return QStringLiteral(
            "## Spring\n- Tomatoes by the south wall\n- Basil and parsley in pots\n\n"
            "## To do\n- [x] Clear the old bed\n- [ ] Order seeds\n- [ ] Fix the water butt\n\n"
            "## Later\n1. Plant the apple tree\n2. Mulch the beds\n");
    if (title == QLatin1String("Learning Rust"))
        return QStringLiteral("Ownership first, then *borrowing*.\n\n```\nfn main() {\n    let name = "
                              "String::from(\"Ada\");\n    println!(\"Hello, {name}!\");\n}\n```\n");
    if (title == QLatin1String("Reading list"))
        return QStringLiteral("- **The Left Hand of Darkness**\n- A Pattern Language\n\nReviews on "
                              "[the library's site](https://example.com/library).\n");
    if (title == QLatin1String("Quotes I like"))
        return QStringLiteral(
            "> Simplicity is prerequisite for reliability.\n\n> Make it work, make it right, "
            "make it fast.\n");
    if (title == QLatin1String("Meeting notes"))
        return QStringLiteral("# Monday\n- Agree the **release date**\n- Ask Sam about the budget\n\n"
                              "# Thursday\n- [ ] Send the minutes\n");
    if (title == QLatin1String("Camping checklist"))
        return QStringLiteral("- [ ] Tent\n- [ ] Sleeping bags\n- [x] Stove\n- [ ] Torch and batteries\n");
    // An empty answer tells seedTexts() to fill in everyday lines.
    return QString();
}

} // namespace

// Keeps the order of the table, on which lockedNote depends: index 7 has to stay "Gift ideas", so
// a topic added before it shifts the number.
std::vector<QString> seedTexts() {
    std::vector<QString> texts;
    for (const Topic& topic : topics) {
        const QString title = QString::fromUtf8(topic.title);
        QString body = structuredBody(title);
        // The two picks are independent and may give the same line twice. Such a note has no line
        // that occurs exactly once, so the demo's AI cannot make a replace from it as seeded.
        if (body.isEmpty())
            body = pick(everydayLines()) + u'\n' + pick(everydayLines()) + u'\n';
        const QString tag = QString::fromUtf8(topic.tag);
        // Bodies end with a line end, so the one before the tag leaves a blank line between them.
        // Groceries may become "Groceries\n\nBuy more coffee.\nCall the shop before
        // noon.\n\n#home"; a topic without a tag ends after its body.
        texts.push_back(title + QStringLiteral("\n\n") + body +
                        (tag.isEmpty() ? QString() : QStringLiteral("\n#") + tag));
    }
    return texts;
}

const QStringList& everydayLines() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. No line should contain another, as the search for a replaceable line counts matches
    // anywhere in the text.
    static const QStringList lines{
        "Remember to check the details again.", "Ask Sam what they think.",     "Buy more coffee.",
        "This one matters more than it looks.", "Look this up in the library.", "Try it the other way round.",
        "Write the first draft by Friday.",     "Call the shop before noon.",   "Keep it short and simple.",
        "Add photos from the weekend.",
    };
    return lines;
}

// The list must not be empty. The upper bound is excluded, so ten lines give an index from 0 to 9.
QString pick(const QStringList& list) {
    return list[QRandomGenerator::global()->bounded(int(list.size()))];
}

} // namespace quillby::demo
