#pragma once

#include "register/register.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <optional>

// What the register's statements share: one write transaction at a time,
// values bound or read as SQL NULL where they are missing.
namespace registry::sql {

// BEGIN IMMEDIATE takes the write lock at once: a deferred transaction that
// reads first and writes later can meet another writer and fail instead of
// waiting for it. Rolled back unless committed.
class WriteTransaction
{
public:
    explicit WriteTransaction(const QSqlDatabase &database) : m_database(database)
    {
        QSqlQuery begin(m_database);
        m_begun = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (!m_begun) {
            m_error = begin.lastError().text();
            m_busy = isBusy(begin.lastError());
        }
    }
    ~WriteTransaction()
    {
        if (m_begun && !m_committed)
            QSqlQuery(m_database).exec(QStringLiteral("ROLLBACK"));
    }
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;

    bool begun() const { return m_begun; }
    bool commit()
    {
        QSqlQuery commit(m_database);
        m_committed = commit.exec(QStringLiteral("COMMIT"));
        if (!m_committed) {
            m_error = commit.lastError().text();
            m_busy = isBusy(commit.lastError());
        }
        return m_committed;
    }
    const QString &error() const { return m_error; }
    // Another program held the lock for longer than the busy timeout.
    bool busy() const { return m_busy; }

    // SQLITE_BUSY and its extended codes (SQLite's primary code is the
    // low byte of the extended one).
    static bool isBusy(const QSqlError &error)
    {
        bool ok = false;
        const int code = error.nativeErrorCode().toInt(&ok);
        return ok && (code & 0xff) == 5;
    }

private:
    QSqlDatabase m_database;
    bool m_begun = false;
    bool m_committed = false;
    bool m_busy = false;
    QString m_error;
};

inline QVariant value(const std::optional<double> &number)
{
    return number ? QVariant(*number) : QVariant();
}

inline QVariant text(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

inline std::optional<double> number(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional(value.toDouble());
}

inline Problem storage(const QString &what, const QString &why)
{
    return {Problem::Storage, QStringLiteral("%1: %2").arg(what, why)};
}

inline Problem storage(const QString &what, const QSqlQuery &query)
{
    Problem problem = storage(what, query.lastError().text());
    if (WriteTransaction::isBusy(query.lastError()))
        problem.kind = Problem::Busy;
    return problem;
}

inline Problem storage(const QString &what, const WriteTransaction &transaction)
{
    Problem problem = storage(what, transaction.error());
    if (transaction.busy())
        problem.kind = Problem::Busy;
    return problem;
}

} // namespace registry::sql
