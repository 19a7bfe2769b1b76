// The yardsticks of the start-up benchmark: an empty Qt Widgets window of the
// program's size, started the same way; with "tabs", the same window holding
// nothing but a tab bar with the program's three tab titles, the least a window
// of the program must lay out and draw (its first Chinese text loads the font
// configuration, the fallback fonts and a CJK font).
#include <QApplication>
#include <QMainWindow>
#include <QTabWidget>
#include <cstring>

int main(int argc, char** argv)
{
    const bool tabs = argc > 1 && std::strcmp(argv[1], "tabs") == 0;
    QApplication app(argc, argv);
    QMainWindow window;
    if (tabs) {
        auto* pages = new QTabWidget(&window);
        for (const QString& title :
             {QStringLiteral("记事本"), QStringLiteral("定时提醒"), QStringLiteral("网址管理")}) {
            pages->addTab(new QWidget(pages), title);
        }
        window.setCentralWidget(pages);
    }
    window.resize(792, 486);
    window.show();
    return app.exec();
}
