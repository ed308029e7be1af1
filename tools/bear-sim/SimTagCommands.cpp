/*
 * Provides the commands that set, print and rename tag rows directly. Each handler opens a BearSim
 * for a single call, and a missing optional stands for a null title, which is not the same as an
 * empty one.
 */
#include "BearSim.h"
#include "SimCommands.h"

namespace quillby {

std::vector<Command> tagCommands() {
    return {
        {QStringLiteral("tag"),
         QStringLiteral("ID [TITLE...] [--null]"),
         QStringLiteral("Replaces the note's tag rows with one per TITLE, as given (a null title too with "
                        "--null); the text stays."),
         1,
         100,
         {},
         {QStringLiteral("null")},
         [](const Arguments& arguments, CommandContext& context) {
             // The first word is the note's id, so the titles start at the second; the least count
             // of one word keeps begin() + 1 valid. With an ID alone the list is empty and the
             // note is left without tag rows.
             std::vector<std::optional<QString>> titles(arguments.words.begin() + 1, arguments.words.end());
             if (arguments.flag(QStringLiteral("null")))
                 titles.emplace_back(std::nullopt);
             BearSim(context.home).setTags(arguments.words[0], titles);
             return 0;
         }},
        {QStringLiteral("tags"),
         QStringLiteral("ID"),
         QStringLiteral("Prints the titles of the note's tag rows, one a line (\"(null)\" for none)."),
         1,
         1,
         {},
         {},
         [](const Arguments& arguments, CommandContext& context) {
             // A null title prints just like a tag that is really titled "(null)", so the output
             // cannot tell the two apart.
             for (const auto& title : BearSim(context.home).tags(arguments.words[0]))
                 context.out << title.value_or(QStringLiteral("(null)")) << '\n';
             return 0;
         }},
        {QStringLiteral("rename-tag"),
         QStringLiteral("FROM TO"),
         QStringLiteral("Gives the tag rows titled FROM the title TO; the notes' texts stay."),
         2,
         2,
         {},
         {},
         [](const Arguments& arguments, CommandContext& context) {
             BearSim(context.home).renameTag(arguments.words[0], arguments.words[1]);
             return 0;
         }},
    };
}

} // namespace quillby
