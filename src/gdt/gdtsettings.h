#pragma once

#include "gdt/gdtcharset.h"

#include <QSettings>
#include <QString>

namespace gdt {

// Where the window and velumet-measure keep their settings (the user's
// native store, QSettings(settingsOrganization, settingsApplication)): both
// read the same file whatever each program calls itself.
inline constexpr char settingsOrganization[] = "Velumet";
inline constexpr char settingsApplication[] = "Velumet Display";

// Automatic: as the request was read.
enum class CharsetChoice { Automatic, Ansi7, Cp437, Latin1, Windows1252, Utf8 };
enum class DecimalSeparator { Comma, Point };

// How we meet the practice system: what the user set once, and each program
// may override for a run.
struct Settings
{
    // The exchange folder; empty: none set.
    QString folder;
    QString ourId = QStringLiteral("VELU");
    // Empty: answers go into folder.
    QString answerFolder;
    CharsetChoice charset = CharsetChoice::Automatic;
    // In 8420, 3622 and 3623.
    DecimalSeparator decimal = DecimalSeparator::Comma;
    // Empty: reports go into the answer's folder.
    QString reportFolder;
    // The report folder as the practice system sees it (a drive letter or
    // UNC path), used in 6305; empty: the real path.
    QString reportFolderAsSeen;
    // 8402 when the request gives none; empty: none.
    QString defaultDeviceTag;
};

// From the group "gdt"; a value missing or not understood keeps its default.
Settings loadSettings(const QSettings &settings);
void saveSettings(QSettings &settings, const Settings &values);
// Empty when usable; else why, in English.
QString settingsProblem(const Settings &values);

// "automatic", "ascii", "cp437", "latin1", "windows-1252", "utf-8": as the
// settings and --gdt-charset write it.
QString charsetChoiceKey(CharsetChoice choice);
std::optional<CharsetChoice> charsetChoiceFromKey(QStringView key);

// The set an answer to a request read in read is written in. Windows-1252
// goes out as ISO 8859-1, which 9206 "3" names and practice systems on
// Windows read as their own code page.
Charset answerCharset(const Settings &values, Charset read);
// The folder answers go into, and the one reports go into.
QString answerFolderOf(const Settings &values);
QString reportFolderOf(const Settings &values);
// The report's path as 6305 gives it: under reportFolderAsSeen with its
// own separator where that is set, else the real path with the system's.
QString reportPathAsSeen(const Settings &values, const QString &fileName);

} // namespace gdt
