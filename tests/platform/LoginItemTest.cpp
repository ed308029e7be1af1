/*
 * Checks the desktop entry that starts the program at login: how its path is escaped, which old
 * settings survive a rewrite, and how failures show. The temporary home receives the entry, so
 * each expected text can be compared with a real file.
 */
#include "platform/LoginItem.h"

#include "platform/PlatformError.h"
#include "support/TempHome.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace quillby {
namespace {

using test::readFile;
using test::TempHome;
using test::writeFile;

// Two escapings follow each other. A quote first becomes \" and then, as the backslash is doubled,
// \\". A single backslash becomes two and then four. A percent sign is doubled, as it would
// otherwise begin a field code.
TEST(LoginItem, ExecArgumentsAreQuotedAndThenEscapedAsAString) {
    const struct {
        QString path;
        QString exec;
    } cases[] = {
        {"/opt/Quillby.app/Contents/MacOS/quillby", R"("/opt/Quillby.app/Contents/MacOS/quillby")"},
        {"/home/a b/quillby", R"("/home/a b/quillby")"},
        {R"(/home/say "hi"/quillby)", R"("/home/say \\"hi\\"/quillby")"},
        {"/home/$HOME/quillby", R"("/home/\\$HOME/quillby")"},
        {"/home/`id`/quillby", R"("/home/\\`id\\`/quillby")"},
        {"/home/100%/quillby", R"("/home/100%%/quillby")"},
        {R"(/home/back\slash/quillby)", R"("/home/back\\\\slash/quillby")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktopEntryExecArgument(c.path), c.exec) << c.path.toStdString();
    EXPECT_EQ(desktopEntryExecArgument("/home/new\nline/quillby"), std::nullopt);
    EXPECT_EQ(desktopEntryExecArgument(QStringLiteral("/home/tab\t/quillby")), std::nullopt);
}

TEST(LoginItem, WritesTheEntryAndKeepsTheUsersSwitchOff) {
    TempHome home;
    const QString entry = home.file(".config/autostart/com.quorvath.quillkit.desktop");
    EXPECT_EQ(autostartEntryPath(), entry);

    writeAutostartEntry("/opt/a b/quillby");
    EXPECT_EQ(readFile(entry), "[Desktop Entry]\nType=Application\nName=Quillby\n"
                               "Exec=\"/opt/a b/quillby\" --at-login\n");

    // Only the two switches are carried over, placed after the fresh lines. The old Exec and Name
    // are replaced.
    writeFile(entry, "[Desktop Entry]\nExec=old\nHidden=true\nX-GNOME-Autostart-enabled=false\nName=Old\n");
    writeAutostartEntry("/opt/quillby");
    EXPECT_EQ(readFile(entry),
              "[Desktop Entry]\nType=Application\nName=Quillby\n"
              "Exec=\"/opt/quillby\" --at-login\nHidden=true\nX-GNOME-Autostart-enabled=false\n");
}

TEST(LoginItem, AFolderThatCannotBeWrittenOrAControlCharacterFails) {
    TempHome home;
    // A file where the folder should be stops even a program running as root.
    writeFile(home.file(".config/autostart"), "not a folder");
    EXPECT_THROW(writeAutostartEntry("/opt/quillby"), PlatformError);

    TempHome other;
    EXPECT_THROW(writeAutostartEntry("/opt/new\nline"), PlatformError);
    // The path is refused before an entry is created, so no partial file is left.
    EXPECT_FALSE(QFileInfo::exists(autostartEntryPath()));
}

} // namespace
} // namespace quillby
