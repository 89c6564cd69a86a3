#pragma once

#include "analysis/reference.h"

#include <QComboBox>

#include <optional>
#include <vector>

// The BIVA reference the analysis compares with: a built-in one by its
// citation, or a lab's own from a JSON file ("From file…"). A file that is
// not one is refused in German with the reason, and the choice before stays.
class ReferenceChooser : public QComboBox
{
    Q_OBJECT

public:
    explicit ReferenceChooser(QWidget *parent);

    const analysis::BivaReference &reference() const
    {
        return m_references.at(std::size_t(m_index));
    }

signals:
    void referenceChanged();

private:
    void addReferenceItem(int at, const analysis::BivaReference &reference);
    void chosen(int index);
    // The reference in a file the user chooses; nothing when cancelled or
    // refused.
    std::optional<analysis::BivaReference> loadFile();

    // Built in first, then the files loaded, in the list's order.
    std::vector<analysis::BivaReference> m_references;
    int m_index = 0;
};
