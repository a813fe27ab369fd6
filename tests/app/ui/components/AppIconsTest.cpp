#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "app/ui/icons/AppIconLoader.h"
#include "app/ui/icons/AppIcons.h"
#include "app/ui/icons/IconDecoder.h"
#include "app/ui/icons/ThemedIcons.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace stdfs = std::filesystem;

QString q(const stdfs::path& path) { return QString::fromStdString(path.string()); }

void writeImage(const stdfs::path& file, QSize size, QColor color, const char* format = "PNG") {
    stdfs::create_directories(file.parent_path());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(q(file), format)) << file;
}

void writeSvg(const stdfs::path& file, const std::string& color, const std::string& extra = {}) {
    test::writeFile(file, "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                          "width='64' height='64'>" +
                              extra + "<rect width='64' height='64' fill='" + color + "'/></svg>");
}

// The colour at the centre of an image, or "none" for a null image.
std::string centre(const QImage& image) {
    if (image.isNull()) return "none";
    return image.pixelColor(image.width() / 2, image.height() / 2).name().toStdString();
}

// Loads on another thread, so that a load that waits for ever fails the
// test instead of stopping it. The guard's time is never what is tested.
QImage loadGuarded(const QString& name, int pixels, const IconSearch& search) {
    auto result = std::make_shared<std::promise<QImage>>();
    auto future = result->get_future();
    std::thread([result, name, pixels, search] { result->set_value(AppIconLoader::load(name, pixels, search)); })
        .detach();
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "loading " << name.toStdString() << " never ended";
        return {};
    }
    return future.get();
}

// Icon names come from desktop entries: any program may install one.
TEST(AppIconsTest, FindsThemeFilesAndPixmapsButNothingOutsideThem) {
    test::TempDir tmp;
    const auto user = tmp / "user";
    const auto system = tmp / "system";
    writeImage(user / "icons/hicolor/16x16/apps/paint.png", {16, 16}, Qt::red);
    writeImage(system / "icons/hicolor/48x48/apps/paint.png", {48, 48}, Qt::green);
    writeSvg(system / "icons/hicolor/scalable/apps/paint.svg", "#0000ff");
    writeImage(system / "pixmaps/legacy.xpm", {32, 32}, Qt::yellow, "XPM");
    test::writeFile(system / "pixmaps/notes.txt", "text");
    writeImage(tmp / "own" / "logo.png", {32, 32}, Qt::magenta);
    test::writeFile(tmp / "own" / "secret.conf", "key");
    const IconSearch search = IconSearch::under({q(user), q(system)});

    struct Case {
        QString name;
        int pixels;
        std::string colour;
    };
    const std::vector<Case> cases{
        {"paint", 16, "#ff0000"},       // the user's, of the size drawn
        {"paint.png", 16, "#ff0000"},   // the suffix some entries add
        {"paint", 48, "#00ff00"},       // the size drawn wins over the user's folder
        {"paint", 200, "#0000ff"},      // scalable where no fixed size is close
        {"legacy", 16, "#ffff00"},      // the pixmaps folder last
        {"notes", 16, "none"},
        {q(tmp / "own" / "logo.png"), 16, "#ff00ff"},
        {q(tmp / "own" / "secret.conf"), 16, "none"},
        {"../../own/logo", 16, "none"},
        {"hicolor/48x48/apps/paint", 16, "none"},
        {".hidden", 16, "none"},
        {"", 16, "none"},
    };
    for (const auto& c : cases) {
        const QImage image = AppIconLoader::load(c.name, c.pixels, search);
        EXPECT_EQ(centre(image), c.colour) << c.name.toStdString() << " at " << c.pixels;
        if (!image.isNull()) {
            EXPECT_EQ(image.size(), QSize(c.pixels, c.pixels)) << c.name.toStdString();
        }
    }
}

// Every candidate passes the same checks, whoever put it there: one that
// fails is skipped and the next candidate drawn; none blocks or is decoded
// at full size.
TEST(AppIconsTest, RefusesHostileCandidatesAndFallsBackToTheNext) {
    test::TempDir tmp;
    const auto user = tmp / "user";
    const auto system = tmp / "system";
    const auto userIcons = user / "icons/hicolor/48x48/apps";
    const auto fallback = [&](const std::string& name) {
        writeImage(system / "icons/hicolor/16x16/apps" / (name + ".png"), {16, 16}, Qt::green);
    };

    // A FIFO would block an open() that waits for a writer.
    stdfs::create_directories(userIcons);
    ASSERT_EQ(::mkfifo((userIcons / "fifoicon.png").c_str(), 0600), 0);
    fallback("fifoicon");
    // A small file of absurd dimensions: 5600 x 5600 would take 120 MB decoded.
    {
        QImage huge(5600, 5600, QImage::Format_Mono);
        huge.fill(0);
        ASSERT_TRUE(huge.save(q(userIcons / "giant.png"), "PNG"));
        ASSERT_LT(stdfs::file_size(userIcons / "giant.png"), 1024u * 1024u);
    }
    fallback("giant");
    // A valid image padded past the size limit.
    writeImage(userIcons / "heavy.png", {48, 48}, Qt::red);
    {
        std::ofstream pad(userIcons / "heavy.png", std::ios::app | std::ios::binary);
        pad << std::string(AppIconLoader::maxFileBytes, '\0');
    }
    fallback("heavy");
    // A link out of the icon folder to a file the icon must not expose.
    writeImage(tmp / "private" / "secret.png", {48, 48}, Qt::red);
    stdfs::create_symlink(tmp / "private" / "secret.png", userIcons / "linkicon.png");
    fallback("linkicon");
    // A folder named like an image.
    stdfs::create_directories(userIcons / "folder.png");
    fallback("folder");
    // An SVG that pulls in another file.
    writeSvg(userIcons / "pulls.svg", "#ff0000", "<image xlink:href='file:///etc/hostname' width='1' height='1'/>");
    fallback("pulls");
    // An absolute name that is a link out of its folder.
    stdfs::create_directories(tmp / "own");
    stdfs::create_symlink(tmp / "private" / "secret.png", tmp / "own" / "link.png");

    const IconSearch search = IconSearch::under({q(user), q(system)});
    for (const char* name : {"fifoicon", "giant", "heavy", "linkicon", "folder", "pulls"}) {
        const auto candidates = AppIconLoader::candidates(name, 48, search);
        ASSERT_FALSE(candidates.empty()) << name;
        EXPECT_EQ(candidates.front().path.toStdString().rfind(q(userIcons).toStdString(), 0), 0u)
            << name << ": the hostile file is tried first";
        EXPECT_TRUE(AppIconLoader::decode(candidates.front(), 48).image.isNull()) << name;
        EXPECT_EQ(centre(loadGuarded(name, 48, search)), "#00ff00") << name;
    }
    EXPECT_TRUE(loadGuarded(q(tmp / "own" / "link.png"), 48, search).isNull());
}

TEST(AppIconsTest, KeepsWhatIsSoundInThemesAndSvg) {
    test::TempDir tmp;
    const auto icons = tmp / "data" / "icons" / "hicolor";
    // A link that stays inside the theme, as themes use for aliases.
    writeImage(icons / "32x32/apps/real.png", {32, 32}, Qt::blue);
    stdfs::create_directories(icons / "48x48/apps");
    stdfs::create_symlink("../../32x32/apps/real.png", icons / "48x48/apps/alias.png");
    // A link to the package's own file in the same data folder, as packages install them.
    writeImage(tmp / "data" / "somepackage" / "logo.png", {64, 64}, Qt::blue);
    stdfs::create_directories(icons / "64x64/apps");
    stdfs::create_symlink(tmp / "data" / "somepackage" / "logo.png", icons / "64x64/apps/packaged.png");
    // An SVG with its own gradient and embedded data.
    writeSvg(icons / "scalable/apps/drawn.svg", "#0000ff",
             "<defs><linearGradient id='g'><stop offset='0' stop-color='#000'/></linearGradient></defs>"
             "<rect id='r' width='1' height='1' fill='url(#g)'/><use xlink:href='#r'/>");
    const IconSearch search = IconSearch::under({q(tmp / "data")});
    EXPECT_EQ(centre(AppIconLoader::load("alias", 48, search)), "#0000ff");
    EXPECT_EQ(centre(AppIconLoader::load("drawn", 48, search)), "#0000ff");
    EXPECT_EQ(centre(AppIconLoader::load("packaged", 64, search)), "#0000ff");
}

TEST(AppIconsTest, DecodesOnlyAtTheSizeDrawnKeepingTheShape) {
    test::TempDir tmp;
    writeImage(tmp / "data/icons/hicolor/512x512/apps/wide.png", {512, 256}, Qt::red);
    const QImage image = AppIconLoader::load("wide", 32, IconSearch::under({q(tmp / "data")}));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(image.pixelColor(16, 16), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(16, 2).alpha(), 0) << "centred on a transparent square, not stretched";
}

TEST(AppIconsTest, FollowsTheDesktopThemeAndWhatItInherits) {
    test::TempDir tmp;
    const auto icons = tmp / "data" / "icons";
    test::writeFile(icons / "Tidy/index.theme",
                    "[Icon Theme]\nName=Tidy\nInherits=Base,Tidy\nDirectories=apps/16,apps/64,../escape\n\n"
                    "[apps/16]\nSize=16\nType=Fixed\n\n[apps/64]\nSize=64\nType=Fixed\n\n"
                    "[../escape]\nSize=64\nType=Fixed\n");
    test::writeFile(icons / "Base/index.theme",
                    "[Icon Theme]\nName=Base\nInherits=Tidy\nDirectories=scalable\n\n"
                    "[scalable]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    writeImage(icons / "Tidy/apps/16/one.png", {16, 16}, Qt::blue);
    writeImage(icons / "Tidy/apps/64/one.png", {64, 64}, Qt::green);
    writeImage(icons / "hicolor/64x64/apps/one.png", {64, 64}, Qt::red);
    writeSvg(icons / "Base/scalable/two.svg", "#ffff00");
    writeImage(icons / "hicolor/48x48/apps/three.png", {48, 48}, Qt::cyan);
    writeImage(icons / "escape/four.png", {64, 64}, Qt::red);
    const IconSearch search = IconSearch::under({q(tmp / "data")}, "Tidy");

    EXPECT_EQ(centre(AppIconLoader::load("one", 16, search)), "#0000ff");
    EXPECT_EQ(centre(AppIconLoader::load("one", 64, search)), "#00ff00") << "the theme before hicolor";
    EXPECT_EQ(centre(AppIconLoader::load("two", 64, search)), "#ffff00") << "an inherited theme";
    EXPECT_EQ(centre(AppIconLoader::load("three", 48, search)), "#00ffff") << "hicolor last";
    EXPECT_EQ(centre(AppIconLoader::load("four", 64, search)), "none") << "no folder outside the theme";
}

// Themes are files any program may write: however many themes one
// inherits and however many folders each declares, the walk is bounded in
// total, and hicolor is still searched last.
TEST(AppIconsTest, BoundsTheThemesAndFoldersSearchedInTotal) {
    test::TempDir tmp;
    const auto icons = tmp / "data" / "icons";
    const auto theme = [&](const std::string& name, const std::string& inherits, int folders) {
        std::string directories;
        std::string groups;
        for (int i = 0; i < folders; ++i) {
            const std::string folder = "f" + std::to_string(i) + "/apps";
            directories += (i > 0 ? "," : "") + folder;
            groups += "[" + folder + "]\nSize=" + std::to_string(16 + i % 100) + "\nType=Fixed\n\n";
        }
        test::writeFile(icons / name / "index.theme", "[Icon Theme]\nName=" + name + "\nInherits=" + inherits +
                                                           "\nDirectories=" + directories + "\n\n" + groups);
    };
    std::string parents;
    for (int i = 0; i < 60; ++i) {
        parents += (i > 0 ? "," : "") + std::string("t") + std::to_string(i);
        theme("t" + std::to_string(i), "Top", 400);
    }
    theme("Top", parents, 400);
    writeImage(icons / "Top/f0/apps/one.png", {16, 16}, Qt::blue);
    writeImage(icons / "hicolor/48x48/apps/last.png", {48, 48}, Qt::cyan);

    const IconThemes themes = IconThemes::read(IconSearch::under({q(tmp / "data")}, "Top"));
    const QStringList names = themes.names();
    EXPECT_LE(names.size(), AppIconLoader::maxThemes + 1) << "61 themes declared";
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.front(), "Top");
    EXPECT_EQ(names.back(), "hicolor");
    EXPECT_LE(themes.folderCount(), 2 * AppIconLoader::maxThemeFolders) << "24,400 folders declared";
    EXPECT_EQ(centre(AppIconLoader::load("one", 16, themes)), "#0000ff");
    EXPECT_EQ(centre(AppIconLoader::load("last", 48, themes)), "#00ffff") << "hicolor is not crowded out";
}

// A theme's index.theme is read once, at the first load, not for every
// icon: what replaces it later (here a FIFO) changes nothing.
TEST(AppIconsTest, ReadsEachThemeDescriptionOnce) {
    test::TempDir tmp;
    const auto icons = tmp / "data" / "icons";
    test::writeFile(icons / "Tidy/index.theme",
                    "[Icon Theme]\nName=Tidy\nDirectories=apps/16\n\n[apps/16]\nSize=16\nType=Fixed\n");
    writeImage(icons / "Tidy/apps/16/one.png", {16, 16}, Qt::blue);
    writeImage(icons / "Tidy/apps/16/two.png", {16, 16}, Qt::green);
    const AppIcons::Loader loader = AppIcons::themedLoader(IconSearch::under({q(tmp / "data")}, "Tidy"));
    EXPECT_EQ(centre(loader("one", 16)), "#0000ff");

    stdfs::remove(icons / "Tidy/index.theme");
    ASSERT_EQ(::mkfifo((icons / "Tidy/index.theme").c_str(), 0600), 0);
    EXPECT_EQ(centre(loader("two", 16)), "#00ff00") << "the description read at the first load";
    EXPECT_EQ(centre(loader("one", 16)), "#0000ff");
}

// Sets a folder's modification time, as an installer's touch does, to a
// time no earlier status can hold.
void touch(const stdfs::path& folder, int64_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0) << folder;
}

// Asks `icons` for `name` until its answer is an icon or `asks` answers
// have come back from the icons' thread (a load, or a look at the folders
// that found them changed); between asks, takes what the icons' thread
// sent. The guard's time is never what is tested.
QPixmap askUntilDrawn(AppIcons& icons, const QString& name, int asks = 20) {
    QSignalSpy loaded(&icons, &AppIcons::loaded);
    QElapsedTimer guard;
    guard.start();
    for (;;) {
        const QPixmap pixmap = icons.icon(name, 16);
        if (!pixmap.isNull() || loaded.count() >= asks || guard.elapsed() > 20000) return pixmap;
        loaded.wait(50);
    }
}

// A theme or a program's icon installed while the app runs shows without a
// restart: once an icon has been asked for, the folders' status is looked
// at periodically (here as often as the event loop turns), and after a
// change every kept answer, a missing icon included, is asked again. While
// nothing changes, nothing is read again.
TEST(AppIconsTest, ShowsIconsInstalledWhileItRuns) {
    test::TempDir tmp;
    const auto user = tmp / "home-data";
    const auto system = tmp / "system-data";
    writeImage(system / "icons/hicolor/16x16/apps/present.png", {16, 16}, Qt::blue);
    stdfs::create_directories(user);
    AppIcons::Changes changes;
    AppIcons::Loader loader = AppIcons::themedLoader(IconSearch::under({q(user), q(system)}, "Fresh"), &changes);
    AppIcons icons(loader, changes, std::chrono::milliseconds(0));

    const auto colourOf = [](const QPixmap& pixmap) { return centre(pixmap.toImage()); };
    EXPECT_EQ(colourOf(askUntilDrawn(icons, "present")), "#0000ff");
    EXPECT_TRUE(askUntilDrawn(icons, "newapp", 1).isNull()) << "not installed yet";
    EXPECT_TRUE(askUntilDrawn(icons, "other", 1).isNull()) << "not installed yet";

    // The desktop's theme installed in the user's data folder, with the new
    // program's icon. Nothing asks meanwhile (a row that is not repainted):
    // the periodic look finds the change and has the views repaint.
    QSignalSpy loaded(&icons, &AppIcons::loaded);
    test::writeFile(user / "icons/Fresh/index.theme",
                    "[Icon Theme]\nName=Fresh\nDirectories=apps/16\n\n[apps/16]\nSize=16\nType=Fixed\n");
    writeImage(user / "icons/Fresh/apps/16/newapp.png", {16, 16}, Qt::green);
    EXPECT_TRUE(loaded.wait(10000)) << "no repaint after the change";
    EXPECT_EQ(colourOf(askUntilDrawn(icons, "newapp")), "#00ff00") << "a theme installed while it runs";

    // A program's icon copied into hicolor, whose folder the installer touches.
    loaded.clear();
    writeImage(system / "icons/hicolor/16x16/apps/other.png", {16, 16}, Qt::red);
    touch(system / "icons/hicolor", 1'000'000);
    EXPECT_TRUE(loaded.wait(10000)) << "no repaint after the change";
    EXPECT_EQ(colourOf(askUntilDrawn(icons, "other")), "#ff0000") << "kept as missing, asked again";

    // A description rewritten in place changes no folder: nothing is read
    // again (a loader of its own, which no look from the icons' thread shares).
    AppIcons::Changes direct;
    const AppIcons::Loader directLoader = AppIcons::themedLoader(IconSearch::under({q(user), q(system)}, "Fresh"), &direct);
    EXPECT_TRUE(direct().empty()) << "nothing read yet";
    EXPECT_EQ(centre(directLoader("newapp", 16)), "#00ff00");
    test::writeFile(user / "icons/Fresh/index.theme", "[Icon Theme]\nName=Fresh\nDirectories=\n");
    EXPECT_TRUE(direct().empty());
    EXPECT_EQ(centre(directLoader("newapp", 16)), "#00ff00") << "the description read before";
    touch(user / "icons/Fresh", 2'000'000);
    EXPECT_EQ(direct(), (std::vector<IconRequest>{{"newapp", 16}})) << "the theme's folder touched";
    EXPECT_EQ(centre(directLoader("newapp", 16)), "none") << "read again after the change";
    EXPECT_TRUE(direct().empty()) << "once";
}

// A folder touched every second (a program that writes there) must not
// decode every icon again: after a change every icon is searched again by
// existence checks alone, and a file that did not change is not decoded
// again. A change of any watched folder finds every icon it can bring,
// wherever the file was put: a watched folder's stamp says nothing of the
// folders below it, nor of the same theme in another data folder.
TEST(AppIconsTest, ReadsAgainOnlyWhatAChangeCanAlter) {
    test::TempDir tmp;
    const auto user = tmp / "user";
    const auto data = tmp / "data";
    const auto icons = data / "icons";
    test::writeFile(icons / "Tidy/index.theme",
                    "[Icon Theme]\nName=Tidy\nInherits=Base\nDirectories=apps/16\n\n[apps/16]\nSize=16\nType=Fixed\n");
    test::writeFile(icons / "Base/index.theme",
                    "[Icon Theme]\nName=Base\nDirectories=apps/16\n\n[apps/16]\nSize=16\nType=Fixed\n");
    stdfs::create_directories(icons / "Base/apps");
    stdfs::create_directories(user / "icons/Tidy/apps/16");
    stdfs::create_directories(user / "pixmaps");
    stdfs::create_directories(data / "pixmaps");
    writeImage(icons / "Tidy/apps/16/first.png", {16, 16}, Qt::blue);
    writeImage(icons / "hicolor/16x16/apps/later.png", {16, 16}, Qt::green);
    writeImage(icons / "hicolor/16x16/apps/better.png", {16, 16}, Qt::green);
    writeSvg(icons / "hicolor/16x16/apps/mended.svg", "#ff0000", "<image xlink:href='file:///etc/hostname' width='1' height='1'/>");
    ThemedIcons themed(IconSearch::under({q(user), q(data)}, "Tidy"));
    const QStringList names{"first", "later", "absent", "better", "copied", "mended", "sized"};
    std::map<QString, QImage> drawn;
    for (const QString& name : names) drawn[name] = themed.load(name, 16);
    ASSERT_EQ(centre(drawn["first"]), "#0000ff");
    ASSERT_EQ(centre(drawn["later"]), "#00ff00");
    ASSERT_EQ(centre(drawn["absent"]), "none");
    ASSERT_EQ(centre(drawn["mended"]), "none");
    EXPECT_TRUE(themed.changes().empty()) << "nothing changed";

    int64_t time = 1'000'000;
    // Each watched folder touched: every icon searched again, none differs, none decoded again.
    for (const char* touched : {"data/icons/Base", "data/icons/Tidy", "user/icons/Tidy", "data/icons/hicolor",
                                "data/pixmaps", "data/icons"}) {
        SCOPED_TRACE(touched);
        touch(tmp / touched, time += 10);
        EXPECT_TRUE(themed.changes().empty());
        for (const QString& name : names) {
            EXPECT_EQ(themed.load(name, 16).cacheKey(), drawn[name].cacheKey()) << name.toStdString() << " decoded again";
        }
        EXPECT_TRUE(themed.changes().empty()) << "once";
    }

    // What a change brings is shown, whichever watched folder it touched.
    struct Case {
        std::string what;
        std::function<void()> change;
        std::string touched;  // below tmp
        QString name;
        std::string colour;
    };
    const std::vector<Case> cases{
        {"an icon copied into a theme's size folder, another folder touched",
         [&] { writeImage(icons / "hicolor/16x16/apps/copied.png", {16, 16}, Qt::yellow); }, "data/pixmaps", "copied",
         "#ffff00"},
        {"a better icon in a theme of one data folder, the theme touched in another",
         [&] { writeImage(user / "icons/Tidy/apps/16/better.png", {16, 16}, Qt::cyan); }, "data/icons/Tidy", "better",
         "#00ffff"},
        {"a refused SVG replaced by a sound one",
         [&] {
             writeSvg(tmp / "mended.svg", "#ff00ff");
             stdfs::rename(tmp / "mended.svg", icons / "hicolor/16x16/apps/mended.svg");
         },
         "user/pixmaps", "mended", "#ff00ff"},
        {"a size folder made in a theme", [&] { writeImage(icons / "Base/apps/16/sized.png", {16, 16}, Qt::red); },
         "user/pixmaps", "sized", "#ff0000"},
        {"an icon installed in a theme searched earlier", [&] { writeImage(icons / "Base/apps/16/later.png", {16, 16}, Qt::yellow); },
         "data/icons/Base", "later", "#ffff00"},
        {"the file drawn replaced",
         [&] {
             stdfs::remove(icons / "Tidy/apps/16/first.png");
             writeImage(icons / "Tidy/apps/16/first.png", {16, 16}, Qt::red);
         },
         "data/icons/Tidy", "first", "#ff0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        touch(tmp / c.touched, time += 10);
        QStringList altered;
        for (const IconRequest& request : themed.changes()) altered.append(request.name);
        EXPECT_EQ(altered, QStringList{c.name});
        EXPECT_EQ(centre(themed.load(c.name, 16)), c.colour);
    }
}

// An icon that no worker could be asked about (none started) is not taken
// for refused: each look at the folders, changed or not, asks again.
TEST(AppIconsTest, AnIconNoWorkerCouldDecodeIsAskedAgain) {
    test::TempDir tmp;
    writeImage(tmp / "data/icons/hicolor/16x16/apps/app.png", {16, 16}, Qt::blue);
    // No worker is ever ready in no time at all.
    IconDecoder never({64ULL << 20, 2, std::chrono::milliseconds(0), std::chrono::seconds(1), {}});
    ThemedIcons themed(IconSearch::under({q(tmp / "data")}), never);
    EXPECT_EQ(centre(themed.load("app", 16)), "none");
    const int started = never.workersStarted();
    ASSERT_GE(started, 1);
    EXPECT_TRUE(themed.changes().empty());
    EXPECT_GT(never.workersStarted(), started) << "asked again";
}

// The GUI thread only asks: the load runs on the icons' thread, and the
// answer (found or not) is kept.
TEST(AppIconsTest, LoadsOffTheGuiThreadAndKeepsTheAnswer) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls = 0;
    std::atomic<bool> onGuiThread = false;
    QThread* gui = QThread::currentThread();
    AppIcons icons([&](const QString& name, int pixels) {
        ++calls;
        if (QThread::currentThread() == gui) onGuiThread = true;
        released.wait();
        if (name == QLatin1String("missing")) return QImage();
        QImage image(pixels, pixels, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    });
    QSignalSpy loaded(&icons, &AppIcons::loaded);

    // The load is held up; the GUI thread gets its answer at once all the same.
    EXPECT_TRUE(icons.icon("app", 16).isNull());
    EXPECT_TRUE(icons.icon("app", 16).isNull()) << "still loading";
    EXPECT_TRUE(icons.icon("missing", 16).isNull());
    release.set_value();
    while (loaded.count() < 2) ASSERT_TRUE(loaded.wait());

    EXPECT_FALSE(icons.icon("app", 16).isNull());
    EXPECT_TRUE(icons.icon("missing", 16).isNull()) << "none found, and not asked again";
    EXPECT_TRUE(icons.icon("app", 16, 2.0).isNull()) << "32 device pixels are another load";
    while (loaded.count() < 3) ASSERT_TRUE(loaded.wait());
    const QPixmap sharp = icons.icon("app", 16, 2.0);
    ASSERT_FALSE(sharp.isNull());
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    EXPECT_EQ(calls, 3) << "app at 16 and 32 pixels and missing, each once";
    EXPECT_FALSE(onGuiThread);
}

}  // namespace
}  // namespace quarn
