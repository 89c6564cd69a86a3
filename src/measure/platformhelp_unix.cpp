/*
 * Gives the POSIX wording of the help paragraphs that differ between systems, each a fixed string
 * of whole lines without a final line break.
 */
#include "measure/platformhelp.h"

QString platformhelp::ports()
{
    // With no link com1, port 1 thus means /dev/ttyS0.
    return QStringLiteral(
        "Port N is the device the link comN in ~/.config/velumet-display/ports/ points to,\n"
        "else /dev/ttyS<N-1>, the same as in the Velumet Display window. The port stays open for\n"
        "the whole series.");
}

QString platformhelp::stopping()
{
    return QStringLiteral(
        "Ctrl-C, kill (SIGTERM) and a hang-up (SIGHUP) end a series after its last finished\n"
        "record; the measurement in flight gives none, and its answer is waited for as above. A "
        "signal ignored when the program\n"
        "started (nohup) stays ignored.");
}

QString platformhelp::stoppedStatus()
{
    // Ctrl-C sends SIGINT, signal 2, so 128+2 gives the 130 shown; the indent lines it up with the
    // rest of the status list.
    return QStringLiteral(
        "  128+N  a signal N ended the series before its --count was reached (130 for Ctrl-C);\n"
        "       a --count 0 series ends with 0 or 1 by its records");
}

QString platformhelp::newOutputFile()
{
    return QStringLiteral(
        "A new FILE of records that carry a person's data (--person, --gdt, --sex, --age, "
        "--height, --weight) is made for its user alone (mode 0600); a file there already "
        "keeps its mode.");
}
