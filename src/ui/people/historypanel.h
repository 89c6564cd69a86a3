#pragma once

#include "report/historyentry.h"

#include <QWidget>

#include <optional>
#include <vector>

class HistoryModel;
class QPushButton;
class QTableView;

// The chosen person's visits, newest first, each with its analysis. A row
// chosen shows that visit in the window; Remove visit… takes one out of
// the register after a question.
class HistoryPanel : public QWidget
{
    Q_OBJECT

public:
    explicit HistoryPanel(QWidget *parent);
    ~HistoryPanel() override;

    // The visits, oldest first; none chosen.
    void setEntries(std::vector<HistoryEntry> entries);
    const std::vector<HistoryEntry> &entries() const;
    // The visit chosen in the table (an index into entries()), if any.
    std::optional<std::size_t> chosen() const;
    // Chooses none: the window shows the measurement on display again.
    void chooseNone();

signals:
    void chosenChanged();
    // Remove visit… was confirmed for entries()[index].
    void removeConfirmed(std::size_t index);

private:
    void askToRemove();

    HistoryModel *m_model;
    QTableView *m_table;
    QPushButton *m_remove;
};
