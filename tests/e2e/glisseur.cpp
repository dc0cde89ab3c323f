// Another program's window that files are dragged from, as from a file manager: a press
// in it and a move start a real drag of the files named on the command line, which the
// X server carries to whatever window the pointer is released over.
//   glisseur FICHIER...
// Prints "glisse" once the drag has started, then what the window it was dropped on
// answered ("copie", "deplace", or "refuse" when nothing took it). It offers a move or a
// copy, the move first, as a file manager does within one disk: a window that answers
// "moved" would have the files deleted. It stays until it is ended, as a
// file manager does: the window that took the drop fetches the files' names from it after
// the drop.
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <cstdio>

namespace {
class Source : public QLabel {
public:
    explicit Source(QList<QUrl> urls) : urls_(std::move(urls))
    {
        setWindowTitle(QStringLiteral("Glisseur"));
        setText(QStringLiteral("Glisser d'ici"));
        setAlignment(Qt::AlignCenter);
        setFixedSize(200, 100);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { depart_ = e->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!(e->buttons() & Qt::LeftButton) || lance_ ||
            (e->position().toPoint() - depart_).manhattanLength() <
                QApplication::startDragDistance())
            return;
        lance_ = true;
        auto* donnees = new QMimeData;
        donnees->setUrls(urls_);
        auto* drag = new QDrag(this);
        drag->setMimeData(donnees);
        // The script waits for this before it moves the pointer over the target.
        std::puts("glisse");
        std::fflush(stdout);
        const Qt::DropAction fait = drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
        std::puts(fait == Qt::CopyAction ? "copie" : fait == Qt::MoveAction ? "deplace" : "refuse");
        std::fflush(stdout);
    }

private:
    QList<QUrl> urls_;
    QPoint depart_;
    bool lance_ = false;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (const QString& a : app.arguments().mid(1))
        urls << QUrl::fromLocalFile(QFileInfo(a).absoluteFilePath());
    if (urls.isEmpty()) {
        std::fputs("usage: glisseur FICHIER...\n", stderr);
        return 2;
    }
    Source s(urls);
    s.show();
    return app.exec();
}
