// The README and the manual in docs/ link to each other's headings; a
// heading renamed or a page moved without its links would leave a reader
// at the top of a page, or at none. Links are resolved as GitHub shows
// them: relative to the page, an anchor made from a heading's text. Web
// addresses are not fetched, since the tests run without a network.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <utility>
#include <vector>

namespace {

struct BrokenLink
{
    QString target;
    QString why;
};

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The lines of a page outside fenced code blocks: a "# comment" in a shell
// example is no heading, and a "[x](y)" in one no link.
QStringList linesOutsideCode(const QString &markdown)
{
    static const QRegularExpression fence(QStringLiteral(R"(^ {0,3}(```|~~~))"));
    QStringList lines;
    bool inFence = false;
    for (const QString &line : markdown.split(QLatin1Char('\n'))) {
        if (fence.match(line).hasMatch()) {
            inFence = !inFence;
            continue;
        }
        if (!inFence)
            lines << line;
    }
    return lines;
}

// GitHub's anchor for a heading: its text as shown, lowercase, each space a
// hyphen, and every other character but letters, digits, '-' and '_'
// dropped.
QString slug(QString heading)
{
    static const QRegularExpression link(QStringLiteral(R"(!?\[([^\]]*)\]\([^)]*\))"));
    heading.replace(link, QStringLiteral("\\1"));
    QString slug;
    for (const QChar c : heading.trimmed().toLower()) {
        if (c == QLatin1Char(' '))
            slug += QLatin1Char('-');
        else if (c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('-') ||
                 c == QLatin1Char('_'))
            slug += c;
    }
    return slug;
}

// The anchors a page's headings give; a heading repeated gets -1, -2, ...
// as on GitHub.
QStringList anchorsOf(const QString &markdown)
{
    static const QRegularExpression heading(QStringLiteral(R"(^ {0,3}#{1,6}\s+(.*?)(\s+#+)?\s*$)"));
    QStringList anchors;
    QHash<QString, int> seen;
    for (const QString &line : linesOutsideCode(markdown)) {
        const QRegularExpressionMatch match = heading.match(line);
        if (!match.hasMatch())
            continue;
        const QString base = slug(match.captured(1));
        const int times = seen.value(base);
        seen.insert(base, times + 1);
        anchors << (times == 0 ? base : base + QLatin1Char('-') + QString::number(times));
    }
    return anchors;
}

// Every link target of a page: inline links and pictures, and reference
// definitions; inline code is left out, as it shows links as text.
QStringList linksOf(const QString &markdown)
{
    // A code span may run over a line break, as a long option in a paragraph does.
    static const QRegularExpression inlineCode(QStringLiteral(R"((`+).*?\1)"),
                                               QRegularExpression::DotMatchesEverythingOption);
    // Not a raw string: moc misreads one that holds a quote and then finds no class.
    static const QRegularExpression inlineLink(
        QStringLiteral("\\]\\(\\s*<?([^)\\s>]+)>?(\\s+\"[^\"]*\")?\\s*\\)"));
    static const QRegularExpression definition(
        QStringLiteral(R"(^ {0,3}\[[^\]]+\]:\s*<?([^\s>]+))"), QRegularExpression::MultilineOption);
    QString prose = linesOutsideCode(markdown).join(QLatin1Char('\n'));
    prose.remove(inlineCode);
    QStringList targets;
    for (const QRegularExpression *pattern : {&inlineLink, &definition}) {
        QRegularExpressionMatchIterator it = pattern->globalMatch(prose);
        while (it.hasNext())
            targets << it.next().captured(1);
    }
    return targets;
}

bool isExternal(const QString &target)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(target).hasMatch();
}

// The links of the page at pagePath that lead nowhere; root is where a
// link starting with '/' begins, the repository's top.
std::vector<BrokenLink> brokenLinks(const QString &pagePath, const QString &root)
{
    const QString page = readText(pagePath);
    std::vector<BrokenLink> broken;
    QHash<QString, QStringList> anchorsByFile;
    for (const QString &target : linksOf(page)) {
        if (isExternal(target))
            continue;
        const qsizetype hash = target.indexOf(QLatin1Char('#'));
        const QString path = QUrl::fromPercentEncoding(target.left(hash).toUtf8());
        const QString anchor =
            hash < 0 ? QString() : QUrl::fromPercentEncoding(target.mid(hash + 1).toUtf8());
        const QString base =
            path.startsWith(QLatin1Char('/')) ? root : QFileInfo(pagePath).absolutePath();
        const QString file =
            path.isEmpty() ? pagePath : QDir::cleanPath(base + QLatin1Char('/') + path);
        if (!QFileInfo::exists(file)) {
            broken.push_back({target, QStringLiteral("no such file")});
            continue;
        }
        if (anchor.isEmpty())
            continue;
        if (!anchorsByFile.contains(file))
            anchorsByFile.insert(file, anchorsOf(readText(file)));
        if (!anchorsByFile.value(file).contains(anchor))
            broken.push_back({target, QStringLiteral("no heading makes this anchor")});
    }
    return broken;
}

} // namespace

class TestDocLinks : public QObject
{
    Q_OBJECT

private slots:
    void linksResolve_data();
    void linksResolve();
    void findsBrokenLinks_data();
    void findsBrokenLinks();
};

void TestDocLinks::linksResolve_data()
{
    QTest::addColumn<QString>("path");
    const QDir root(QStringLiteral(VELUMET_SOURCE_DIR));
    QTest::newRow("README.md") << root.filePath(QStringLiteral("README.md"));
    const QDir docs(root.filePath(QStringLiteral("docs")));
    const QStringList pages = docs.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    for (const QString &page : pages) {
        const QByteArray name = QStringLiteral("docs/%1").arg(page).toUtf8();
        QTest::newRow(name.constData()) << docs.filePath(page);
    }
}

void TestDocLinks::linksResolve()
{
    QFETCH(QString, path);
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    QStringList messages;
    for (const BrokenLink &link : brokenLinks(path, QStringLiteral(VELUMET_SOURCE_DIR)))
        messages << QStringLiteral("(%1): %2").arg(link.target, link.why);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

// The check itself, on pages made for it: a checker that found no links, or
// made anchors otherwise than GitHub, would let every page pass.
void TestDocLinks::findsBrokenLinks_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QStringList>("broken");
    const QString plainOther = QStringLiteral("# Other\n\n## Notes\n");
    QTest::newRow("page that exists") << "[x](other.md)" << plainOther << QStringList();
    QTest::newRow("page that is missing") << "[x](gone.md)" << plainOther << QStringList{"gone.md"};
    QTest::newRow("picture that is missing")
        << "![x](gone.png)" << plainOther << QStringList{"gone.png"};
    QTest::newRow("link text over two lines")
        << "[two\nlines](gone.md)" << plainOther << QStringList{"gone.md"};
    QTest::newRow("reference definition") << "[x]: gone.md" << plainOther << QStringList{"gone.md"};
    QTest::newRow("anchor no heading makes")
        << "[x](other.md#nowhere)" << plainOther << QStringList{"other.md#nowhere"};
    QTest::newRow("anchor on the same page")
        << "# Top\n\n[x](#top) [y](#bottom)" << plainOther << QStringList{"#bottom"};
    QTest::newRow("heading with punctuation")
        << "[x](other.md#connecting-to-practice-software-gdt)"
        << "## Connecting to practice software (GDT)" << QStringList();
    QTest::newRow("heading with code and a colon")
        << "[x](other.md#without-a-box-velumet-box)"
        << "## Without a box: `velumet-box`" << QStringList();
    QTest::newRow("heading with letters beyond ASCII") << "[x](other.md#größe-und-maße_neu)"
                                                       << "## Größe und Maße_neu" << QStringList();
    QTest::newRow("heading repeated") << "[x](other.md#notes-1) [y](other.md#notes-2)"
                                      << "## Notes\n\n## Notes" << QStringList{"other.md#notes-2"};
    QTest::newRow("comment in code is no heading")
        << "[x](other.md#not-a-heading)"
        << "```sh\n# not a heading\n```" << QStringList{"other.md#not-a-heading"};
    QTest::newRow("link in a code block is no link")
        << "```\n[x](gone.md)\n```" << plainOther << QStringList();
    QTest::newRow("link in inline code is no link")
        << "`[x](gone.md)`" << plainOther << QStringList();
    QTest::newRow("web address not fetched")
        << "[x](https://example.invalid/gone) [y](http://example.invalid/)" << plainOther
        << QStringList();
}

void TestDocLinks::findsBrokenLinks()
{
    QFETCH(QString, page);
    QFETCH(QString, other);
    QFETCH(QStringList, broken);
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const auto &[name, text] : {std::pair{QStringLiteral("page.md"), page},
                                     std::pair{QStringLiteral("other.md"), other}}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray bytes = text.toUtf8();
        QCOMPARE(file.write(bytes), bytes.size());
    }
    QStringList found;
    for (const BrokenLink &link : brokenLinks(dir.filePath(QStringLiteral("page.md")), dir.path()))
        found << link.target;
    QCOMPARE(found, broken);
}

QTEST_GUILESS_MAIN(TestDocLinks)
#include "tst_doclinks.moc"
