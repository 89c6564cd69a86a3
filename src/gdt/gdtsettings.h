#pragma once

#include <QSettings>
#include <QString>

namespace gdt {

// The character set of the answers: the request's, or one fixed.
enum class CharsetChoice { Automatic, Ansi7, Cp437, Latin1, Windows1252, Utf8 };
// The separator in 8420's values.
enum class DecimalSeparator { Comma, Point };

// How the program meets the practice system, kept with the program's
// settings; the command line overrides each.
struct Settings
{
    QString folder;
    QString ourId = QStringLiteral("VELU");
    // Where answers go when not into folder; empty for folder.
    QString answerFolder;
    CharsetChoice charset = CharsetChoice::Automatic;
    DecimalSeparator decimal = DecimalSeparator::Comma;
    // Where reports go, and the same folder as the practice system's
    // computer names it (a drive letter or a UNC path), for 6305.
    QString reportFolder;
    QString reportFolderAsSeen;
    // 8402 where the request gives none.
    QString defaultDeviceTag;
};

// From the group "gdt"; defaults for what is missing.
Settings loadSettings(const QSettings &settings);
void saveSettings(QSettings &settings, const Settings &values);
// Why the values cannot be used, in English; empty when they can.
QString settingsProblem(const Settings &values);

} // namespace gdt
