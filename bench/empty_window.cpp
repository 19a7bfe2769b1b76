// The yardsticks of the start-up benchmark, each a Qt Widgets window of the
// program's size started the same way:
//   (none)  an empty window;
//   tabs    the window holding nothing but a tab bar with the program's three tab
//           titles, the least a window of the program must lay out and draw (its
//           first Chinese text loads the font configuration, the fallback fonts and
//           a CJK font);
//   notes   the tabs window whose first tab holds a tree beside a plain text box, as
//           the program's notes tab; once it is drawn, the tree gets 10,000 nodes in
//           chains of 50, a tree on the third tab 1,000 in chains of 10, and the box
//           a 1 MB note, the large data set's, and it logs "trees and root note shown"
//           as the program does: what the toolkit alone needs for that milestone.
#include <QApplication>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <utility>

namespace {

// Node i (from 1) hangs under node i-1 within runs of `depth`.
void fillTree(QTreeWidget* tree, int nodes, int depth)
{
    QList<QTreeWidgetItem*> made;
    QList<QTreeWidgetItem*> topLevel;
    made.reserve(nodes);
    for (int i = 1; i <= nodes; ++i) {
        auto* node = new QTreeWidgetItem(QStringList{QStringLiteral("分组 %1").arg(i)});
        if ((i - 1) % depth == 0) {
            topLevel.append(node);
        } else {
            made.last()->addChild(node);
        }
        made.append(node);
    }
    auto* root = new QTreeWidgetItem(tree, QStringList{QStringLiteral("根目录")});
    root->addChildren(topLevel);
    root->setExpanded(true);
}

// Runs a job once, after the first drawing of a window.
class AfterFirstDrawing : public QObject
{
public:
    AfterFirstDrawing(QWindow* window, std::function<void()> job) : QObject(window), m_job(std::move(job))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && m_job) {
            QTimer::singleShot(0, this, std::exchange(m_job, {}));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_job;
};

// The large data set's root note, made here so that the yardstick links nothing of
// the program's.
QString bigNote()
{
    const QString line = QStringLiteral("记事本里的一行 note line with some words 0123456789\n");
    const qsizetype lineBytes = line.toUtf8().size();
    QString text;
    for (qsizetype size = 0; size + lineBytes <= (1 << 20); size += lineBytes) {
        text += line;
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray kind = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const QString note = kind == "notes" ? bigNote() : QString();
    QApplication app(argc, argv);
    QMainWindow window;
    if (kind == "tabs" || kind == "notes") {
        auto* pages = new QTabWidget(&window);
        const QStringList titles{QStringLiteral("记事本"), QStringLiteral("定时提醒"), QStringLiteral("网址管理")};
        if (kind == "tabs") {
            for (const QString& title : titles) {
                pages->addTab(new QWidget(pages), title);
            }
        } else {
            auto* notes = new QSplitter(pages);
            auto* noteTree = new QTreeWidget(notes);
            noteTree->setHeaderHidden(true);
            auto* box = new QPlainTextEdit(notes);
            auto* urls = new QSplitter(pages);
            auto* urlTree = new QTreeWidget(urls);
            urlTree->setHeaderHidden(true);
            pages->addTab(notes, titles[0]);
            pages->addTab(new QWidget(pages), titles[1]);
            pages->addTab(urls, titles[2]);
            // After the first drawing, as the program fills its views; the note goes
            // in the quicker way the program's note box uses.
            window.winId();
            new AfterFirstDrawing(window.windowHandle(), [=] {
                fillTree(urlTree, 1000, 10);
                fillTree(noteTree, 10000, 50);
                noteTree->setCurrentItem(noteTree->topLevelItem(0));
                box->document()->setPlainText(note);
                std::fprintf(stderr, "trees and root note shown\n");
            });
        }
        window.setCentralWidget(pages);
    }
    window.resize(792, 486);
    window.show();
    return app.exec();
}
