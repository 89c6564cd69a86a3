// The floor for velumet-measure --version: a Qt Core program that parses
// its command line as the program does, prints its version and exits.
//
//   version_floor --version

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("0"));
    QCommandLineParser parser;
    const QCommandLineOption version = parser.addVersionOption();
    if (!parser.parse(QCoreApplication::arguments()) || !parser.isSet(version))
        return 2;
    QTextStream(stdout) << "version_floor " << QCoreApplication::applicationVersion() << '\n';
    return 0;
}
