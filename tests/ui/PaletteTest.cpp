/*
 * Checks the colours of the light and dark appearance, the watcher that reports a change between
 * them, and the lookup of fonts by face name. The appearance is steered through the window colour
 * of the application palette, which a scoped object sets and puts back, so the nesting of blocks
 * decides which palette is in force and when a change is reported. The font tests adapt to the
 * fonts of the machine, by skipping or by picking an installed face.
 */
#include "ui/Palette.h"

#include "ui/AppFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <gtest/gtest.h>

namespace quillby {
namespace {

// Sets the application palette for one test and puts the old one back.
class ApplicationPalette {
public:
    // Copies the palette in force and changes only its window colour; the other roles keep their
    // values.
    explicit ApplicationPalette(const QColor& window) : saved(QApplication::palette()) {
        QPalette palette = saved;
        palette.setColor(QPalette::Window, window);
        QApplication::setPalette(palette);
    }
    // Puts back the palette found at construction, not a default one, so nested objects have to
    // end in reverse order, as local variables do.
    ~ApplicationPalette() { QApplication::setPalette(saved); }

private:
    QPalette saved;
};

TEST(PaletteTest, BackgroundAndTextResolveToTheirValuesInBothAppearances) {
    EXPECT_EQ(Palette::background.resolve(Appearance::light), QColor("#FFFFFF"));
    EXPECT_EQ(Palette::text.resolve(Appearance::light), QColor("#444444"));
    EXPECT_EQ(Palette::background.resolve(Appearance::dark), QColor("#1D1E1F"));
    EXPECT_EQ(Palette::text.resolve(Appearance::dark), QColor("#DFE0E0"));
}

TEST(PaletteTest, FollowsTheApplicationPalette) {
    {
        ApplicationPalette dark(QColor("#202020"));
        EXPECT_EQ(currentAppearance(), Appearance::dark);
        EXPECT_EQ(Palette::background.current(), QColor("#1D1E1F"));
        EXPECT_EQ(Palette::text.current(), QColor("#DFE0E0"));
    }
    {
        ApplicationPalette light(QColor("#F0F0F0"));
        EXPECT_EQ(Palette::background.current(), QColor("#FFFFFF"));
        EXPECT_EQ(Palette::text.current(), QColor("#444444"));
    }
    // A window colour as near black as white is not dark.
    ApplicationPalette grey(QColor(128, 128, 128));
    EXPECT_EQ(currentAppearance(), Appearance::light);
}

TEST(PaletteTest, TellsViewsWhenTheAppearanceChanges) {
    AppearanceWatcher& watcher = AppearanceWatcher::shared();
    std::vector<Appearance> changes;
    // The lambda refers to the local vector while the watcher is shared beyond this test, so the
    // connection has to end before the vector does.
    const QMetaObject::Connection connection = QObject::connect(
        &watcher, &AppearanceWatcher::appearanceChanged, [&](Appearance now) { changes.push_back(now); });
    {
        ApplicationPalette dark(QColor("#202020"));
        // No event loop runs in between: the change has to be reported by the time the palette is
        // set. The check is fatal because the next line reads the first element.
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0], Appearance::dark);
        ApplicationPalette darker(QColor("#101010"));
        EXPECT_EQ(changes.size(), 1u); // still dark
    }
    QObject::disconnect(connection);
    // At the end of the block the darker palette gives way to #202020, which is still dark and
    // adds nothing; then the original palette returns and adds light. This counts on the original
    // one being light.
    EXPECT_EQ(changes, (std::vector<Appearance>{Appearance::dark, Appearance::light}));
    EXPECT_EQ(watcher.appearance(), Appearance::light);
}

TEST(AppFontTest, NamesTheEightFaces) {
    const struct {
        FontWeight weight;
        bool italic;
        const char* face;
    } cases[] = {
        {FontWeight::regular, false, "AvenirNext-Regular"},
        {FontWeight::regular, true, "AvenirNext-Italic"},
        {FontWeight::medium, false, "AvenirNext-Medium"},
        {FontWeight::medium, true, "AvenirNext-MediumItalic"},
        {FontWeight::demiBold, false, "AvenirNext-DemiBold"},
        {FontWeight::demiBold, true, "AvenirNext-DemiBoldItalic"},
        {FontWeight::bold, false, "AvenirNext-Bold"},
        {FontWeight::bold, true, "AvenirNext-BoldItalic"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(appFontFaceName(c.weight, c.italic), c.face);
}

TEST(AppFontTest, FallsBackToTheSystemFontOfTheWeight) {
    // The fallback can only be seen where the face is missing.
    if (fontNamed("AvenirNext-Regular", 13))
        GTEST_SKIP() << "Avenir Next is installed";
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();

    const QFont demiBold = appFont(FontWeight::demiBold, false, 13);
    EXPECT_EQ(demiBold.family(), system);
    // Without the face, demiBold comes out as Bold, while medium below keeps its own weight.
    EXPECT_EQ(demiBold.weight(), QFont::Bold);
    EXPECT_FALSE(demiBold.italic());
    EXPECT_DOUBLE_EQ(logicalSize(demiBold), 13);

    const QFont medium = appFont(FontWeight::medium, true, 12);
    EXPECT_EQ(medium.weight(), QFont::Medium);
    EXPECT_TRUE(medium.italic());
    EXPECT_DOUBLE_EQ(logicalSize(medium), 12);
}

TEST(AppFontTest, FindsAnInstalledFaceByItsName) {
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    const QString family = families.front();
    const QString style = QFontDatabase::styles(family).value(0);
    // Joins family and style with a hyphen after taking out their spaces: "Some Family" and "Bold
    // Italic" give "SomeFamily-BoldItalic". It works on copies because remove changes the string
    // in place and the family is compared unchanged below.
    const QString face = QString(family).remove(u' ') + u'-' + QString(style).remove(u' ');
    const std::optional<QFont> font = fontNamed(face, 15);
    ASSERT_TRUE(font.has_value()) << qPrintable(face);
    EXPECT_EQ(font->family(), family);
    EXPECT_DOUBLE_EQ(logicalSize(*font), 15);
    // A style the family lacks has to give no font, not the nearest one.
    EXPECT_FALSE(fontNamed(QString(family).remove(u' ') + "-NoSuchStyle", 15).has_value());
}

} // namespace
} // namespace quillby
