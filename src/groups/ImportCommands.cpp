#include "ImportCommands.h"

#include "TZentTree.h"
#include "base/Exceptions.h"
#include "store/TransferProgress.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

BusyCursor::BusyCursor()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

void ReloadAndSelect(TZentTree& tree, int group)
{
    tree.ReloadTree();
    for (QTreeWidgetItemIterator it(tree.Tree()); *it; ++it) {
        if (TZentTree::SelfIndexOf(*it) == group) {
            tree.Tree()->setCurrentItem(*it);
            (*it)->setExpanded(true);
            return;
        }
    }
}

bool RunWithProgress(QWidget* parent, const QString& label, const std::function<void(TransferProgress&)>& work,
                     const std::function<void()>& store)
{
    TransferProgress progress;
    std::exception_ptr error;
    bool cancelled = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work(progress);
        } catch (const EAbort&) {
            cancelled = true;
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QProgressDialog dialog(label, QStringLiteral("取消"), 0, 1000, parent);
    dialog.setWindowTitle(QStringLiteral("请稍候"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    // Shown only for work that takes a moment.
    dialog.setMinimumDuration(400);
    const auto cancel = [&] {
        progress.Cancel();
        // Stays up, saying so, until the work has undone what it began.
        dialog.setLabelText(QStringLiteral("正在取消…"));
        if (QPushButton* button = dialog.findChild<QPushButton*>()) {
            button->setEnabled(false);
        }
        dialog.show();
    };
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, cancel);
    // Esc closes the dialog without the cancel signal: it cancels all the same.
    QObject::connect(&dialog, &QDialog::rejected, &dialog, cancel);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &dialog, [&] {
        if (!progress.Cancelled()) {
            dialog.setValue(progress.Permille());
        }
    });
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    // Counts the time to showing from here.
    dialog.setValue(0);
    tick.start(100);
    thread->start();
    loop.exec();
    // The program may be ending (退出 from the tray): the work stops, undone.
    if (thread->isRunning()) {
        progress.Cancel();
    }
    thread->wait();
    tick.stop();
    if (error) {
        std::rethrow_exception(error);
    }
    // Pressed as the reading ended: nothing is stored yet, so it still counts.
    if (cancelled || (store && progress.Cancelled())) {
        return false;
    }
    if (store) {
        // Drawn before the window's thread is taken up by the one transaction.
        dialog.setLabelText(QStringLiteral("正在保存到数据库…"));
        dialog.setValue(1000);
        if (QPushButton* cancel = dialog.findChild<QPushButton*>()) {
            cancel->setEnabled(false);
        }
        dialog.repaint();
        BusyCursor busy;
        store();
    }
    return true;
}
