// The icons of installed apps, as their desktop entries name them (a file,
// or a name looked up in the desktop's icon theme, hicolor and the pixmaps
// folders), for the lists that draw them. Nothing is read on the GUI
// thread: the first ask for an icon at a size starts its load on the
// icons' own thread (AppIconLoader checks every candidate) and returns
// nothing; when the image arrives, loaded() tells the views to repaint.
// Answers, found or not, are kept for the rest of the run. GUI thread only.
#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <functional>

#include "app/ui/icons/AppIconLoader.h"

class QThreadPool;
class QWidget;

namespace quarn {

class AppIcons final : public QObject {
    Q_OBJECT

public:
    // Where an icon is looked up and how it is read; the default reads the
    // user's folders through AppIconLoader. Tests hand in their own.
    using Loader = std::function<QImage(const QString& name, int pixels)>;

    explicit AppIcons(Loader loader, QObject* parent = nullptr);
    ~AppIcons() override;

    // The program's one instance, over IconSearch::current().
    static AppIcons& shared();
    // Loads through AppIconLoader from `search`, its themes read once, at
    // the first load (on the icons' thread), and kept.
    static Loader themedLoader(IconSearch search);

    // Qt's own icon lookups (the style's standard icons, such as a search
    // field's clear button) would read the desktop's icon themes on the GUI
    // thread, folders any program may fill. Leaves Qt only its built-in
    // icons: its theme and fallback search paths name no folder on disk.
    // Call once, after the application object is made and before any widget.
    static void keepQtToBuiltInIcons();

    // The icon drawn `size` device-independent pixels square on the shared
    // instance; null while it loads and when there is none.
    static QPixmap pixmap(const QString& name, int size, double devicePixelRatio = 1.0);
    QPixmap icon(const QString& name, int size, double devicePixelRatio = 1.0);
    // Repaints `widget` (a list's viewport that draws icons) whenever an
    // icon of the shared instance arrives, for as long as the widget lives.
    static void repaintOnLoad(QWidget* widget);

signals:
    // An icon asked for has been read (or found missing): repaint.
    void loaded();

private:
    void finished(const QString& key, const QImage& image);

    Loader loader_;
    QThreadPool* pool_;                  // one thread, owned: icons never wait on other work
    QHash<QString, QPixmap> ready_;      // name and pixels -> the icon, null when there is none
    QSet<QString> pending_;
};

}  // namespace quarn
