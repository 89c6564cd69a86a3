#pragma once

#include "fhir/fhirbundle.h"
#include "record/outputfile.h"
#include "record/record.h"

#include <QString>

// The file velumet-measure --fhir appends each measurement's FHIR bundle
// to, one JSON object a line: whole lines under the file's lock, as the
// record sink writes records, so that several runs may share it and a
// failed write leaves no half line behind.
class FhirLines
{
public:
    // identifierSystem: the namespace of the record numbers.
    explicit FhirLines(QString identifierSystem) : m_identifierSystem(std::move(identifierSystem))
    {
    }

    // Opens path for appending; a new file is the user's alone. False with
    // errorString() when it cannot be.
    bool open(const QString &path);
    // The record's bundle for patient; false with errorString() when it
    // could not be written whole.
    bool write(const fhir::Patient &patient, const Record &record);

    const QString &errorString() const { return m_error; }

private:
    bool fail();

    QString m_identifierSystem;
    OutputFile m_file;
    QString m_error;
};
