/*
 * Sets up the application and its standard streams, then either exits with the status that parsing
 * the command line chose or runs the request it describes.
 */
#include "common/standardstreams.h"
#include "common/version.h"
#include "registertool/commands.h"
#include "registertool/request.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    standardstreams::openClosedOnNullDevice();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velumet-register"));
    QCoreApplication::setApplicationVersion(velumet::version);
    standardstreams::letWritesFail();
    standardstreams::writeBytesAsTheyAre();

    // An int here means --help, --version or a refused command line, already answered.
    const std::variant<Request, int> parsed = parseRequest(QCoreApplication::arguments());
    if (const int *status = std::get_if<int>(&parsed))
        return *status;
    return run(std::get<Request>(parsed));
}
