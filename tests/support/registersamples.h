#pragma once

#include "common/numbertext.h"
#include "evaluation/evaluation.h"
#include "register/visit.h"

#include <QDateTime>

// A person and a visit of theirs for the register's tests, their values
// those of a woman of 65 measured at R 523 and Xc 60.
inline registry::Person erika()
{
    registry::Person person;
    person.record = QStringLiteral("1001");
    person.name = QStringLiteral("Muster, Erika");
    person.sex = analysis::Sex::Female;
    person.born = QDate(1961, 5, 20);
    person.heightCm = 164.0;
    return person;
}

inline registry::Visit visitAt(const QString &isoTime, double resistance = 523.0)
{
    registry::Visit visit;
    visit.time = QDateTime::fromString(isoTime, Qt::ISODateWithMs);
    visit.port = 3;
    // The phase angle the box's values give, as every measuring path works
    // it out: the register keeps no other.
    const double phase =
        numbertext::roundHalfEven(*evaluation::getPhasenwinkel(resistance, 60.0), 1);
    visit.values = {resistance, 60.0, 400.0, 390.0, phase};
    visit.weightKg = 58.5;
    visit.heightCm = 164.0;
    visit.version = QStringLiteral("0.3.0");
    return visit;
}
