/*
 * Busy and Gone get German sentences; Storage, Refused and any kind outside the switch fall
 * through to the problem's own message.
 */
#include "ui/common/registerwords.h"

namespace registerwords {

QString reason(const registry::Problem &problem)
{
    switch (problem.kind) {
    case registry::Problem::Busy:
        return QStringLiteral("Ein anderes Programm schreibt gerade in das Register. Bitte "
                              "versuchen Sie es gleich noch einmal.");
    case registry::Problem::Gone:
        return QStringLiteral("Die Person ist nicht mehr im Register: sie wurde von einem anderen "
                              "Programm entfernt.");
    case registry::Problem::Storage:
    case registry::Problem::Refused:
        break;
    }
    return problem.message;
}

} // namespace registerwords
