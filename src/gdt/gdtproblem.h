#pragma once

#include <QString>

#include <variant>

// The link to practice software through GDT 2.1 files in a shared folder:
// the records, the requests that come in, the answers that go out and the
// folder they meet in.
namespace gdt {

// Why a file was no request we take, or why an answer could not be
// written. The message is English and names no file: the faces say which
// file and translate by kind for the window.
struct Problem
{
    enum Kind {
        // Bytes that are no GDT record: a line whose length lies, a line
        // without a line feed, 8000 not first or 8100 not second, an 8100
        // that disagrees with the bytes, two records in one.
        Malformed,
        // A 9206 we do not know, or a byte that is no character of the set
        // the record names: most likely written in another one.
        Charset,
        // More bytes than any request has: refused without being read.
        TooLarge,
        // A whole record of a type we do not handle.
        NotOurs,
        // A request whose patient data cannot be taken: no 3000, a date that
        // is none, a sex we cannot read, a control character in the name.
        BadContent,
        // What GDT cannot carry: a line over 999 bytes, a line break inside
        // a field, a record over 99999 bytes, a path the character set
        // cannot spell.
        Unwritable,
        // The folder is missing, no folder or read-only, or a file in it
        // cannot be read, written, renamed or removed.
        Storage,
        // The 8100 promises more bytes than the file has, and the file has
        // stopped growing: the sender broke off or counted wrong.
        Unfinished,
        // Another program held the register while the request's patient was
        // looked up or added: the same request can be taken again shortly.
        RegisterBusy,
    };
    Kind kind;
    QString message;
};

template <typename T> using Result = std::variant<T, Problem>;

} // namespace gdt
