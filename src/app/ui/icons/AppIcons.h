// The icons of installed apps, as their desktop entries name them (a file,
// or a name looked up in the desktop's icon theme, hicolor and the pixmaps
// folders), for the lists that draw them. Nothing is read on the GUI
// thread: the first ask for an icon at a size starts its load on the
// icons' own thread (AppIconLoader checks every candidate, the icon worker
// decodes it) and returns nothing; when the image arrives, loaded() tells
// the views to repaint. Answers, found or not, are kept until the icon
// folders change: once an icon has been asked for, their folders' status
// is looked at every few seconds on the icons' thread, and after a change
// (a theme or a program's icon installed) the icons are searched again
// there, the ones kept drawn meanwhile; the views repaint only when an
// answer differs.
// GUI thread only.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

#include "app/ui/icons/AppIconLoader.h"
#include "app/ui/icons/ThemedIcons.h"

class QThreadPool;
class QTimer;
class QWidget;

namespace quarn {

class AppIcons final : public QObject {
    Q_OBJECT

public:
    // Where an icon is looked up and how it is read; the default reads the
    // user's folders through AppIconLoader. Tests hand in their own.
    using Loader = std::function<QImage(const QString& name, int pixels)>;
    // The icons whose answer differs since the loader last looked at the
    // folders it reads (which it now searches anew); run on the icons' thread.
    using Changes = std::function<std::vector<IconRequest>()>;
    // How often the folders are looked at while icons are asked for or shown.
    static constexpr std::chrono::milliseconds changeCheckInterval{5000};

    explicit AppIcons(Loader loader, Changes changes = {},
                      std::chrono::milliseconds checkInterval = changeCheckInterval, QObject* parent = nullptr);
    ~AppIcons() override;

    // The program's one instance, over IconSearch::current().
    static AppIcons& shared();
    // Loads through ThemedIcons from `search`, its themes read at the
    // first load (on the icons' thread) and kept; `changes` (when given)
    // is set to the check of their folders, which reads the themes and
    // searches the icons again after a change.
    static Loader themedLoader(IconSearch search, Changes* changes = nullptr);

    // The icon drawn `size` device-independent pixels square on the shared
    // instance; null while it loads and when there is none.
    static QPixmap pixmap(const QString& name, int size, double devicePixelRatio = 1.0);
    QPixmap icon(const QString& name, int size, double devicePixelRatio = 1.0);
    // Repaints `widget` (a list's viewport that draws icons) whenever an
    // icon of the shared instance arrives, for as long as the widget lives;
    // the icon worker starts meanwhile, unless it runs.
    static void repaintOnLoad(QWidget* widget);

signals:
    // An icon asked for has been read (or found missing): repaint.
    void loaded();

private:
    static QString keyOf(const QString& name, int pixels);
    void startLoad(const QString& key, const QString& name, int pixels);
    void finished(const QString& key, const QImage& image);
    // Looks at the folders on the icons' thread, unless a look is under way;
    // stops the checks once no icon is in sight.
    void checkForChanges();
    // Whether a view that draws icons is shown, or an icon was asked for
    // since the last check.
    bool iconsInSight();

    Loader loader_;
    Changes changes_;
    QTimer* checks_;                     // the periodic look at the folders, owned
    QThreadPool* pool_;                  // one thread, owned: icons never wait on other work
    struct Kept {
        QPixmap pixmap;  // null when there is none
        qint64 source;   // the cache key of the loader's image it was made from
    };
    QHash<QString, Kept> ready_;         // name and pixels -> the icon
    QSet<QString> pending_;
    bool checking_ = false;
    QList<QPointer<QWidget>> viewers_;   // the views repainted on loads
    bool askedSinceCheck_ = false;
};

}  // namespace quarn
