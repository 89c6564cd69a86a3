/*
 * Shows a person's visits in a table, newest visit in the top row, with the measured values and
 * the analysis of each visit. HistoryModel keeps the entries oldest first and turns table rows
 * into entry indices. HistoryDelegate paints every cell as plain text. HistoryPanel wires the
 * table's selection to chosenChanged and to the Remove button. Removing a visit only ends in the
 * removeConfirmed signal after a German confirmation, so whoever receives that signal must take
 * the entry out and call setEntries again.
 */
#include "ui/people/historypanel.h"

#include "report/analysistext.h"
#include "ui/common/messagebox.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

// The visits as rows, newest at the top. A model rather than a table of
// items: a person followed for years has hundreds of visits, and the table
// asks only for the rows it shows.
class HistoryModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // A model reset rather than row inserts: the table drops its selection and asks for every row
    // anew, so stale row numbers cannot outlive the old entries.
    void setEntries(std::vector<HistoryEntry> entries)
    {
        beginResetModel();
        m_entries = std::move(entries);
        endResetModel();
    }
    const std::vector<HistoryEntry> &entries() const { return m_entries; }
    // Rows run newest first, entries oldest first.
    std::size_t entryAt(int row) const { return m_entries.size() - 1 - std::size_t(row); }
    // This is the inverse of entryAt. With 5 entries, entry 4 is row 0 and entry 0 is row 4. The
    // entry must be below the size, or the unsigned arithmetic wraps.
    int rowOf(std::size_t entry) const { return int(m_entries.size() - 1 - entry); }

    int rowCount(const QModelIndex &parent) const override
    {
        // A flat table: only the invisible root has children.
        return parent.isValid() ? 0 : int(m_entries.size());
    }
    int columnCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(std::size(captions));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Sections outside the captions, and vertical headers, fall through to the base class.
        if (orientation == Qt::Horizontal && section >= 0 && section < int(std::size(captions))) {
            if (role == Qt::DisplayRole)
                return QString::fromUtf8(captions[section].shown);
            if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
                return QString::fromUtf8(captions[section].whole);
        }
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return QVariant();
        // Numbers are right-aligned so their decimals line up. The date column returns no
        // alignment, and the delegate then falls back to left.
        if (role == Qt::TextAlignmentRole && index.column() > 0)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return QVariant();
        // The view's row is mapped through entryAt. Row 0 therefore reads the last entry, the
        // newest visit.
        const HistoryEntry &entry = m_entries[entryAt(index.row())];
        const analysis::Analysis &result = entry.analysis;
        // A value that is absent gives an empty cell, not a zero. Every number is shown with one
        // decimal.
        const auto shown = [](const std::optional<double> &value, int decimals) {
            return value ? analysistext::number(*value, decimals) : QString();
        };
        const auto &values = entry.visit.values;
        // The case numbers must follow the order of captions, which also sets the column count.
        switch (index.column()) {
        case 0:
            return entry.visit.time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        case 1:
            return shown(entry.visit.weightKg, 1);
        case 2:
            return shown(values[Measurement::Resistance], 1);
        case 3:
            return shown(values[Measurement::Reactance], 1);
        case 4:
            return shown(values[Measurement::PhaseAngle], 1);
        case 5:
            return shown(result.bmi, 1);
        case 6:
            return shown(result.ffm, 1);
        case 7:
            return shown(result.fatPercent, 1);
        case 8:
            return shown(result.tbw, 1);
        }
        return QVariant();
    }

private:
    // Short, so that every column fits beside the trend; the header's
    // tooltip and the screen reader have the whole name.
    struct Caption
    {
        const char *shown;
        const char *whole;
    };
    // The number of elements here is the number of columns, and their order is the column order
    // used by data().
    static constexpr Caption captions[] = {
        {"Date", "Date and time"},         {"kg", "Weight in kg"},
        {"R Ω", "Resistance in Ω"},        {"Xc Ω", "Reactance in Ω"},
        {"PhA °", "Phase angle in °"},     {"BMI", "BMI in kg/m²"},
        {"FFM kg", "Fat-free mass in kg"}, {"Fat %", "Body fat in %"},
        {"TBW L", "Total body water in L"}};
    std::vector<HistoryEntry> m_entries;
};

// Cells as plain text: the style's own item painting lays every cell's text
// out anew, and a history's table is repainted with each visit chosen.
// Columns are wide enough for any value, so nothing needs eliding.
class HistoryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The colour group follows whether the window is active, so a selected row dims like other
        // views when focus leaves.
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group =
            option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        if (selected)
            painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
        painter->setPen(
            option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        // Without a widget to ask its style, a fixed margin of 3 pixels is used.
        const int margin = option.widget
                               ? option.widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin,
                                                                     nullptr, option.widget) +
                                     1
                               : 3;
        const QVariant alignment = index.data(Qt::TextAlignmentRole);
        // The text is clipped to the cell and never elided, since the column widths below are
        // meant to fit every value.
        painter->drawText(option.rect.adjusted(margin, 0, -margin, 0),
                          alignment.isValid() ? alignment.toInt()
                                              : int(Qt::AlignLeft | Qt::AlignVCenter),
                          index.data(Qt::DisplayRole).toString());
    }
};

HistoryPanel::HistoryPanel(QWidget *parent)
    : QWidget(parent), m_model(new HistoryModel(this)), m_table(new QTableView(this)),
      m_remove(new QPushButton(QStringLiteral("Re&move visit…"), this))
{
    m_table->setAccessibleName(QStringLiteral("History"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new HistoryDelegate(m_table));
    // With whole rows and only one at a time selectable, chosen() can rely on selectedRows()
    // holding at most one row.
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // Widths from the widest text a column can hold, not from its rows:
    // measuring hundreds of rows would cost more than reading them.
    QHeaderView *header = m_table->horizontalHeader();
    // For each column, the width is the wider of a sample value and its short caption. For
    // example, the kg column measures "0000.0" against "kg", and the date column measures
    // "0000-00-00 00:00".
    for (int column = 0; column < m_model->columnCount(QModelIndex()); ++column) {
        const QString sample =
            column == 0 ? QStringLiteral("0000-00-00 00:00") : QStringLiteral("0000.0");
        const int text =
            std::max(m_table->fontMetrics().horizontalAdvance(sample),
                     header->fontMetrics().horizontalAdvance(
                         m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()));
        // Three average character widths are added as padding around the text.
        header->resizeSection(column, text + 3 * m_table->fontMetrics().averageCharWidth());
    }
    header->setStretchLastSection(true);
    // Every row is one line: a uniform height spares measuring hundreds.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The button stays disabled until a row is chosen. The selection lambda below keeps it in step
    // after that.
    m_remove->setEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_remove);
    layout->addLayout(buttons);

    // Every selection change, including a cleared one, re-checks the button and tells listeners a
    // different visit, or none, is chosen.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        m_remove->setEnabled(chosen().has_value());
        emit chosenChanged();
    });
    connect(m_remove, &QPushButton::clicked, this, &HistoryPanel::askToRemove);
}

HistoryPanel::~HistoryPanel() = default;

void HistoryPanel::setEntries(std::vector<HistoryEntry> entries)
{
    // The reset clears the selection. Blocking the selection model keeps that from emitting
    // chosenChanged, so a new list of entries does not read as a user's choice.
    const QSignalBlocker blocker(m_table->selectionModel());
    m_model->setEntries(std::move(entries));
    // Set by hand, because the blocked signal cannot run the lambda that would do it.
    m_remove->setEnabled(false);
}

const std::vector<HistoryEntry> &HistoryPanel::entries() const
{
    return m_model->entries();
}

std::optional<std::size_t> HistoryPanel::chosen() const
{
    // selectedRows() lists only rows whose every column is selected, which the row-wise selection
    // guarantees.
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    // The selected row is turned back into an index into entries().
    return m_model->entryAt(rows.first().row());
}

void HistoryPanel::chooseNone()
{
    // Clearing goes through the selection model, so chosenChanged is emitted and the Remove button
    // is disabled.
    m_table->clearSelection();
}

void HistoryPanel::askToRemove()
{
    const std::optional<std::size_t> index = chosen();
    if (!index)
        return;
    // The chosen index is looked up before the dialog, so the question names the visit that was
    // selected when the button was pressed.
    const registry::Visit &visit = entries()[*index].visit;
    if (!messagebox::confirm(this, QStringLiteral("Soll die Messung vom %1 um %2 Uhr aus dem "
                                                  "Register entfernt werden?")
                                       .arg(visit.time.toString(QStringLiteral("dd.MM.yyyy")),
                                            visit.time.toString(QStringLiteral("HH:mm")))))
        return;
    // The panel removes nothing itself: the index goes out with the signal, and the list only
    // changes when setEntries is called.
    emit removeConfirmed(*index);
}
