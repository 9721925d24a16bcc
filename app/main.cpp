#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("GlimoraVideo"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("GlimoraVideo"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
