#pragma once

#include "gdt/gdtsettings.h"

#include <QDialog>

class PracticeLink;
class QComboBox;
class QLineEdit;

// "GDT-Einstellungen…": how the program meets the practice system, for the
// starts with --gdt that give no folder of their own. OK takes only
// settings that can be used, and says why others cannot.
class PracticeSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    PracticeSettingsDialog(const gdt::Settings &values, QWidget *parent);

    gdt::Settings values() const;

    // Shows the dialog over the program's settings and keeps what the user
    // accepts; a window linked to a practice system follows a new folder or
    // id at once.
    static void edit(QWidget *parent, PracticeLink *link);

    void accept() override;

private:
    QLineEdit *m_folder;
    QLineEdit *m_ourId;
    QLineEdit *m_answerFolder;
    QComboBox *m_charset;
    QComboBox *m_decimal;
    QLineEdit *m_reportFolder;
    QLineEdit *m_reportFolderAsSeen;
    QLineEdit *m_deviceTag;
};
