/*
 * Reads and writes the GDT settings under the group "gdt", checks them, and derives from them
 * where answers and reports go and which set an answer is written in. Charset choices pass through
 * one table, charsetKeys, in both directions, so the stored text and the enum stay in step.
 * Loading starts from Settings' defaults, so a key missing or not understood keeps its default.
 */
#include "gdt/gdtsettings.h"

#include "gdt/gdtfolder.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <utility>

namespace gdt {

namespace {

// Each name is the stored text; reading compares it in any case, so "UTF-8" is read as "utf-8".
constexpr std::array<std::pair<CharsetChoice, const char *>, 6> charsetKeys{{
    {CharsetChoice::Automatic, "automatic"},
    {CharsetChoice::Ansi7, "ascii"},
    {CharsetChoice::Cp437, "cp437"},
    {CharsetChoice::Latin1, "latin1"},
    {CharsetChoice::Windows1252, "windows-1252"},
    {CharsetChoice::Utf8, "utf-8"},
}};

QString key(const char *name)
{
    // key("ourId") gives "gdt/ourId".
    return QStringLiteral("gdt/") + QLatin1String(name);
}

// A line break or control character would end the GDT line it goes into.
bool fitsALine(const QString &text)
{
    // Below 0x20 takes CR, LF and tab; DEL and the C1 controls are let through.
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
}

} // namespace

QString charsetChoiceKey(CharsetChoice choice)
{
    for (const auto &[value, name] : charsetKeys) {
        if (value == choice)
            return QLatin1String(name);
    }
    // Empty for a choice the table lacks.
    return QString();
}

std::optional<CharsetChoice> charsetChoiceFromKey(QStringView text)
{
    for (const auto &[value, name] : charsetKeys) {
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

Settings loadSettings(const QSettings &settings)
{
    Settings values;
    const auto text = [&settings](const char *name, QString &value) {
        // The current value is passed as the default, so a missing key leaves the struct's default
        // in place.
        value = settings.value(key(name), value).toString();
    };
    text("folder", values.folder);
    text("ourId", values.ourId);
    text("answerFolder", values.answerFolder);
    text("reportFolder", values.reportFolder);
    text("reportFolderAsSeen", values.reportFolderAsSeen);
    text("defaultDeviceTag", values.defaultDeviceTag);
    // A missing or unknown text matches nothing and leaves Automatic.
    if (const std::optional<CharsetChoice> choice =
            charsetChoiceFromKey(settings.value(key("charset")).toString()))
        values.charset = *choice;
    const QString decimal = settings.value(key("decimal")).toString();
    // Only "point" exactly, in that case, selects Point; "comma", anything else and nothing keep
    // Comma.
    if (decimal == u"point")
        values.decimal = DecimalSeparator::Point;
    return values;
}

void saveSettings(QSettings &settings, const Settings &values)
{
    settings.setValue(key("folder"), values.folder);
    settings.setValue(key("ourId"), values.ourId);
    settings.setValue(key("answerFolder"), values.answerFolder);
    // The table's text, so loadSettings reads it back to the same choice.
    settings.setValue(key("charset"), charsetChoiceKey(values.charset));
    settings.setValue(key("decimal"), values.decimal == DecimalSeparator::Point
                                          ? QStringLiteral("point")
                                          : QStringLiteral("comma"));
    settings.setValue(key("reportFolder"), values.reportFolder);
    settings.setValue(key("reportFolderAsSeen"), values.reportFolderAsSeen);
    settings.setValue(key("defaultDeviceTag"), values.defaultDeviceTag);
}

QString settingsProblem(const Settings &values)
{
    if (const QString why = idProblem(values.ourId); !why.isEmpty())
        return why;
    // GDT 2.1 has no 9206 for it: a practice system that reads the answer
    // by its 9206 would take it for another set.
    if (values.charset == CharsetChoice::Utf8)
        return QStringLiteral("GDT 2.1 has no code for UTF-8 in 9206: an answer is written in "
                              "UTF-8 only to a request read in it (character set automatic)");
    if (!fitsALine(values.defaultDeviceTag) || !fitsALine(values.reportFolderAsSeen))
        return QStringLiteral("the device tag and the report folder as the practice system "
                              "sees it are one line each");
    // Counted in UTF-16 units, not in the bytes the answer's set gives.
    if (values.defaultDeviceTag.size() > 60)
        return QStringLiteral("a device tag (8402) has at most 60 characters");
    return QString();
}

Charset answerCharset(const Settings &values, Charset read)
{
    // Automatic and UTF-8 both fall through to the set the request was read in, so a UTF-8 answer
    // goes only to a UTF-8 request.
    switch (values.charset) {
    case CharsetChoice::Ansi7:
        return Charset::Ascii;
    case CharsetChoice::Cp437:
        return Charset::Cp437;
    case CharsetChoice::Latin1:
        return Charset::Latin1;
    case CharsetChoice::Windows1252:
        return Charset::Windows1252;
    case CharsetChoice::Automatic:
    case CharsetChoice::Utf8:
        break;
    }
    return read;
}

QString answerFolderOf(const Settings &values)
{
    // Empty folders fall back in a chain: reports to answers, answers to the exchange folder.
    return values.answerFolder.isEmpty() ? values.folder : values.answerFolder;
}

QString reportFolderOf(const Settings &values)
{
    return values.reportFolder.isEmpty() ? answerFolderOf(values) : values.reportFolder;
}

QString reportPathAsSeen(const Settings &values, const QString &fileName)
{
    const QString &seen = values.reportFolderAsSeen;
    // Absolute path with the system's separators; a relative report folder is resolved against the
    // working directory.
    if (seen.isEmpty())
        return QDir::toNativeSeparators(QDir(reportFolderOf(values)).absoluteFilePath(fileName));
    // The practice system's own form: "P:\Velumet" or "\\server\share"
    // take a backslash, a path with slashes a slash.
    const QChar separator = seen.contains(u'\\') || (seen.size() == 2 && seen.at(1) == u':')
                                ? QChar(u'\\')
                                : QChar(u'/');
    return seen.endsWith(separator) ? seen + fileName : seen + separator + fileName;
}

} // namespace gdt
