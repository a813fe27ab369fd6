#include <gtest/gtest.h>

#include "app/ui/icons/AppIcons.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

QString q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Icon names come from desktop entries: any program may install one.
TEST(AppIconsTest, FindsThemeFilesAndPixmapsButNothingOutsideThem) {
    test::TempDir tmp;
    const auto user = tmp / "user";
    const auto system = tmp / "system";
    test::writeFile(system / "icons/hicolor/48x48/apps/paint.png", "png");
    test::writeFile(system / "icons/hicolor/scalable/apps/paint.svg", "<svg/>");
    test::writeFile(user / "icons/hicolor/16x16/apps/paint.png", "png");
    test::writeFile(system / "pixmaps/legacy.xpm", "xpm");
    test::writeFile(system / "pixmaps/notes.txt", "text");
    test::writeFile(tmp / "own" / "logo.png", "png");
    test::writeFile(tmp / "own" / "huge.png", std::string(AppIcons::maxFileBytes + 1, 'x'));
    test::writeFile(tmp / "own" / "secret.conf", "key");
    const QStringList folders{q(user), q(system)};

    struct Case {
        QString name;
        std::optional<std::filesystem::path> expected;
    };
    const std::vector<Case> cases{
        {"paint", user / "icons/hicolor/16x16/apps/paint.png"},  // the user's folder comes first
        {"paint.png", user / "icons/hicolor/16x16/apps/paint.png"},
        {"legacy", system / "pixmaps/legacy.xpm"},
        {"notes", std::nullopt},
        {q(tmp / "own" / "logo.png"), tmp / "own" / "logo.png"},
        {q(tmp / "own" / "huge.png"), std::nullopt},
        {q(tmp / "own" / "secret.conf"), std::nullopt},
        {"../../own/logo", std::nullopt},
        {"hicolor/48x48/apps/paint", std::nullopt},
        {".hidden", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = AppIcons::findFile(c.name, folders);
        if (!c.expected) {
            EXPECT_FALSE(found) << c.name.toStdString();
        } else {
            EXPECT_EQ(found, q(*c.expected)) << c.name.toStdString();
        }
    }
    std::filesystem::remove(user / "icons/hicolor/16x16/apps/paint.png");
    EXPECT_EQ(AppIcons::findFile("paint", folders), q(system / "icons/hicolor/scalable/apps/paint.svg"))
        << "scalable before fixed sizes";
}

}  // namespace
}  // namespace quarn
