/*
 * Builds each box on the stack with the program's name as caption and runs it modally, returning
 * once the user answers.
 */
#include "ui/common/messagebox.h"

#include <QPushButton>

namespace messagebox {

namespace {

QString caption()
{
    return QStringLiteral("Velumet Display");
}

} // namespace

void tell(QWidget *parent, const QString &text, QMessageBox::Icon icon)
{
    QMessageBox box(icon, caption(), text, QMessageBox::Ok, parent);
    box.exec();
}

bool confirm(QWidget *parent, const QString &question)
{
    // The question is German; its answers must not be English beside it.
    return confirm(parent, question, QStringLiteral("Ja"), QStringLiteral("Nein"));
}

bool confirm(QWidget *parent, const QString &question, const QString &yes, const QString &no)
{
    QMessageBox box(QMessageBox::Question, caption(), question, QMessageBox::Yes | QMessageBox::No,
                    parent);
    // Only the labels change; the result is still compared with the Yes button, so the first
    // answer always means yes.
    box.button(QMessageBox::Yes)->setText(yes);
    box.button(QMessageBox::No)->setText(no);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace messagebox
