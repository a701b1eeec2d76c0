#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream(stderr) << "Sentrel: the libraries are built, but the application window is not built yet.\n";
    return 0;
}
