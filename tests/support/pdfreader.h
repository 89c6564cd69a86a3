#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

// A PDF as its reader sees it, through poppler's pdfinfo and pdftotext.
namespace pdfreader {

// The text, as pdftotext gives it with these options; empty if it fails.
inline QString text(const QString &pdf, const QStringList &options = {})
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), options + QStringList{pdf, QStringLiteral("-")});
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The number of pages, -1 if pdfinfo cannot tell.
inline int pages(const QString &pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (!info.waitForFinished(20000))
        return -1;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)\\n"))
            .match(QString::fromUtf8(info.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// A word on the page and its box, in points, y downwards.
struct Word
{
    QString text;
    double left;
    double top;
    double right;
    double bottom;
};

// The words in the order pdftotext reads them.
inline std::vector<Word> words(const QString &pdf)
{
    std::vector<Word> placed;
    const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    auto it = word.globalMatch(text(pdf, {QStringLiteral("-bbox")}));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        placed.push_back({match.captured(5), match.captured(1).toDouble(),
                          match.captured(2).toDouble(), match.captured(3).toDouble(),
                          match.captured(4).toDouble()});
    }
    return placed;
}

} // namespace pdfreader
