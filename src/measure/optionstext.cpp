/*
 * Composes the long description that --help prints for velumet-measure. The base is a fixed text
 * about measuring, timing, formats, writing and exit status. Two paragraphs from this file's
 * helpers (the analysis and the GDT link) and three from platformhelp (ports, stopping and the
 * status a stop gives) go into its placeholders. description() is the only entry point. The
 * helpers are local to this file and only put text together; nothing is measured or checked here.
 */
#include "measure/optionstext.h"

#include "measure/platformhelp.h"

namespace {

// What the subject options add to the records, and what it rests on: a
// paragraph of the description, after the formats.
QString analysisDescription()
{
    // The whole paragraph is one literal. It opens with a newline, so that, set after the formats
    // paragraph (which ends in a newline), it starts after a blank line. The formulas are text
    // only. The example that closes the paragraph works out by the bmi line to 70 / 1.75^2 =
    // 22.857, shown to 0.1 as 22.9. In the JSON shape of a lab's reference, each escaped quote in
    // the source prints as a plain double quote.
    return QStringLiteral(
        "\n"
        "What the measurement means (--sex, --age, --height, --weight):\n"
        "Given any of them, every record also carries the subject and an analysis, after r_foot\n"
        "and before error: sex,age,height,weight,bmi,r_h,xc_h,biva_reference,biva_distance,\n"
        "biva_ellipse,phase_angle_z,phase_angle_class,ffm,fm,fat_percent,tbw,analysis_note\n"
        "(in text, lines under the measurement); json adds biva_reference_n, the number of\n"
        "people of the subject's sex the reference was made from. Whatever an equation or a\n"
        "reference cannot give (an input missing, an age or BMI outside the population it was\n"
        "made for, a failed measurement, a resistance of 0) is empty or null, and analysis_note\n"
        "says why; nothing is extrapolated. H is the height in cm, W the weight in kg, R and Xc\n"
        "in ohms; men 1, women 0.\n"
        "  bmi            W / (H/100)^2\n"
        "  r_h, xc_h      R and Xc over the height in metres, ohm/m\n"
        "  biva_*         BIVA, Piccoli et al. 1994: the distance of (R/H, Xc/H) from the mean\n"
        "                 of the reference population of the same sex, in its standard units,\n"
        "                 and the smallest tolerance ellipse that holds it: 50%, 75%, 95% or\n"
        "                 outside; a note when the age is outside the reference's\n"
        "  phase_angle_*  z of the phase angle against healthy adults of the same sex and age\n"
        "                 band, and below_p5, p5_p95 or above_p95: Barbosa-Silva et al. 2005,\n"
        "                 ages 18-94\n"
        "  ffm            fat-free mass, Kyle et al. 2001, ages 20-94 and BMI 17.0-33.8 (as\n"
        "                 shown, to 0.1): -4.104 + 0.518 H^2/R + 0.231 W + 0.130 Xc + 4.229 sex;\n"
        "                 fm = W - ffm, fat_percent = fm / W 100\n"
        "  tbw            total body water in litres, Sun et al. 2003, Table 5, ages 12-94:\n"
        "                 men 1.203 + 0.449 H^2/R + 0.176 W, women 3.747 + 0.450 H^2/R + 0.113 W\n"
        "bmi, r_h, xc_h, ffm, fm, fat_percent and tbw are rounded to 0.1, biva_distance and\n"
        "phase_angle_z to 0.01. The equations assume whole-body resistance and reactance at\n"
        "50 kHz, hand to foot, measured lying down (supine); R-Hand and R-Foot take no part.\n"
        "The results are population estimates for healthy adults, not a diagnosis.\n"
        "\n"
        "What no body can hold is not given either, and the note says why: a fat-free mass not\n"
        "above 0, not below the weight, or leaving less than the 3% of essential fat (Behnke and\n"
        "Wilmore 1974); total body water above 73.7% of the weight (fat-free mass is at most\n"
        "76% water, Wang et al. 1999). A measurement whose R/H lies outside 80-800 ohm/m, or\n"
        "whose Xc/H is not above 0 or is above 100 ohm/m, is no body's but an electrode's or a\n"
        "cable's: it is recorded, but gives no phase angle comparison and no body composition.\n"
        "\n"
        "A lab's own BIVA reference (--reference-file) is JSON: {\"name\", \"citation\",\n"
        "\"male\" and \"female\": {\"n\" (20 or more), \"r_h_mean\" (80-800), \"r_h_sd\"\n"
        "(10-150), \"xc_h_mean\" (5-100), \"xc_h_sd\" (1.5-25), \"r\" (between -1 and 1)}, and\n"
        "optionally \"age_min\" and \"age_max\"}, R/H and Xc/H in ohm/m with the height in\n"
        "metres; each key once, and a name that is no built-in reference's. A file that is not\n"
        "this, or not a regular file, is refused with status 2 and the reason.\n"
        "--reference and --reference-file need a subject option; give one of them, not both.\n"
        "\n"
        "A CSV file keeps the columns of its header: records with an analysis never go into a\n"
        "file of records without one, nor the other way round; such a file is refused with\n"
        "status 2 before anything is measured, and stays as it was. For instance,\n"
        "velumet-measure --port 3 --sex male --age 40 --height 175 --weight 70 --format json\n"
        "takes one measurement with what it means for a man of 40, 175 cm and 70 kg.\n");
}

// What --gdt does: a paragraph of the description, after the analysis.
QString gdtDescription()
{
    // Opens with a newline for the same blank line as the analysis paragraph, and its last line
    // ends in one. The literal newline after %5 in description() then leaves a blank line before
    // the paragraph on writing records. The four-digit numbers in the text are plain words, not
    // placeholders, since no % stands before them.
    return QStringLiteral(
        "\n"
        "Practice software (GDT 2.1, --gdt FOLDER):\n"
        "Waits for the practice system's requests in FOLDER, named <our id><their id>.GDT or\n"
        "with a counting extension .001, .002, ... in any case (our id is VELU unless --gdt-id\n"
        "gives another), and takes them oldest first. A request is read once whole (its 8100\n"
        "length is the file's size); one that is none (bad line lengths, no 3000, a record type\n"
        "we do not handle, an impossible date, another character set) is left as it is and said\n"
        "once on standard error. A 6302 (new examination) is measured once for its patient: the\n"
        "patient number 3000 is the register's record number; an unknown patient is added from\n"
        "the request, a known one's name, sex, date of birth and height are corrected to the\n"
        "request's, and 3623 gives the weight. Each measurement that gives values is kept in\n"
        "their history, written to the output as usual, and answered: <their id><our\n"
        "id>.GDT, a 6310 with one test per value (8410 R, XC, PHA, RHAND, RFOOT, BMI, RH, XCH,\n"
        "BIVA, PHAZ, FFM, FM, FAT, TBW), the findings in German, and the one-page PDF report\n"
        "velumet-<number>-<yyyyMMdd-HHmmss>.pdf beside it (6305). The answer is written under\n"
        "a name of our own and renamed; one the practice system has not taken yet is never\n"
        "overwritten: the next waits, and says so. The request is then deleted. A failed\n"
        "measurement gives no answer and leaves the request. A 6311 (show examination) is\n"
        "left for the window. --count K answers K requests (0: until interrupted).\n");
}

} // namespace

namespace optionstext {

// Returns the text with its five placeholders filled. Every call builds it anew from the helpers
// and from platformhelp.
QString description()
{
    // %4%5 stand before %2 and %3 in the text, but placeholders are filled by number, not by
    // position: the five arguments of the arg call go to %1 to %5 in order. The comment between
    // the literals lies outside the string, and the adjacent literals join into one. The doubled
    // backslash before u001b prints a backslash followed by u for the reader, not an escape
    // character.
    const QString text = QStringLiteral(
        "Takes measurements from the measuring box on serial port N and writes one record per\n"
        "measurement to standard output (or --output FILE): resistance, reactance, phase angle,\n"
        "R-Hand and R-Foot, with the time and the port. Messages go to standard error.\n"
        "\n"
        "%1\n"
        "\n"
        "Measurements start on the beats of the interval, counted from the first. One that\n"
        "overruns its beat (a slow answer, a timeout) is followed at the next beat still ahead:\n"
        "missed beats are skipped, never made up. Before each start command the line must be\n"
        "quiet for 0.05 s, and for the timeout after a failed measurement, so that a late answer\n"
        "is never taken for the next one's; a line that does not fall quiet fails that\n"
        "measurement. The same holds after the port is opened again when the line was lost. A\n"
        "device that cannot be opened is tried again on the first beat a growing pause after\n"
        "the last try started (0.25 s, doubling up to 5 s): at an interval of 5 s or more, on\n"
        "every beat.\n"
        "\n"
        "A run lets the port go only once the answer to its last start command is over, so that\n"
        "no later run, and no window, takes it for its own. A run whose answer came whole exits\n"
        "at once; one whose line end lags behind (a USB adapter's latency timer) waits for it,\n"
        "at most until the line has been quiet for 0.5 s. A run whose last measurement failed,\n"
        "or that was stopped while an answer was on its way, first waits until the line has\n"
        "been quiet for the timeout, at most twice the timeout, and says so; a second stop\n"
        "request ends the wait.\n"
        "\n"
        "Formats:\n"
        "  text  for people: the window's captions, the locale's decimal separator\n"
        "  csv   RFC 4180 with the header time,port,resistance,reactance,phase_angle,r_hand,\n"
        "        r_foot,error (written once into a new or empty file)\n"
        "  json  JSON Lines: one object a line with the same keys; \"error\" only when the\n"
        "        measurement failed; a value the measurement could not give is null\n"
        "csv and json write '.' as the decimal separator in every locale, and the time as\n"
        "ISO 8601 with milliseconds and the UTC offset of the local time zone (TZ sets it). A\n"
        "resistance of 0 is no failure: its phase angle is missing. Seconds on the command line\n"
        "take '.' or the locale's decimal separator (0.5 or, in German, 0,5), never grouping.\n"
        "In csv a text field (an error, a note, a reference's name) that starts with =, +, -,\n"
        "@, a tab or a carriage return gets a leading ', so that a spreadsheet shows it rather\n"
        "than running it as a formula; numbers stay as they are. text shows a control\n"
        "character in such a field as an escape, \\u001b for ESC.\n"
        // What the subject options add, and what --gdt does:
        // analysisDescription(), gdtDescription().
        "%4%5"
        "\n"
        "Each record is on the disk (or handed to the reader) before the next measurement\n"
        "starts; a record that cannot be written whole is not written at all, and ends the\n"
        "series. Several runs may append to one file: each record goes in whole, under the\n"
        "file's lock. A FIFO as FILE needs its reader running first.\n"
        "\n"
        "%2\n"
        "\n"
        "Exit status:\n"
        "  0    every measurement gave a record without error\n"
        "  1    at least one measurement failed (no answer in time, a bad frame, data lost,\n"
        "       the line lost); each failure is a record with an error, and the series goes on;\n"
        "       or a record could not be written, or a measurement is not in the register\n"
        "       (--person; its record is written all the same), or an answer could not be\n"
        "       written into the GDT folder. A --person removed from the register while\n"
        "       the series runs ends it: that measurement's record carries the error \"the\n"
        "       person is no longer in the register\", and nothing is kept for anyone\n"
        "  2    wrong usage, an --output FILE that cannot be opened or whose CSV header has\n"
        "       other columns, a --reference-file that cannot be used, a --person the\n"
        "       register does not know, a register that cannot be opened, or a GDT folder\n"
        "       that is missing\n"
        "  3    the port could not be opened at the start\n"
        "%3\n"
        "\n"
        "Examples:\n"
        "  velumet-measure --port 3 --format json\n"
        "        one measurement as a JSON line\n"
        "  velumet-measure --port 3 --count 0 --interval 60 --format csv --output log.csv\n"
        "        a measurement every minute, appended to log.csv, until Ctrl-C\n"
        "  velumet-measure --port 3 --gdt /srv/gdt --count 0\n"
        "        answers the practice system's requests in /srv/gdt until Ctrl-C\n"
        "  velumet-measure --list-ports\n"
        "        the port numbers that lead to a serial device");
    // The multi-argument QString::arg replaces all placeholders in one pass and does not scan what
    // it inserts. So the percent signs in the analysis paragraph (50%, 3%, 73.7%) and anything in
    // platformhelp's texts stay as they are. Chained single .arg calls would rescan each inserted
    // text, where a % followed by a digit would be taken as a placeholder. Here %1 becomes
    // platformhelp::ports() and %5 becomes gdtDescription().
    return text.arg(platformhelp::ports(), platformhelp::stopping(), platformhelp::stoppedStatus(),
                    analysisDescription(), gdtDescription());
}

} // namespace optionstext
