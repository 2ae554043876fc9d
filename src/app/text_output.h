// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// `ritmolek --text FILE`: the text the program reads from a file, written to standard output as
// UTF-8 (a book converted, a plain text decoded from its encoding). Returns the exit code; a file
// that cannot be read is reported on standard error.
int WriteTextOf(const QString& path);
// `ritmolek --contents FILE`: the headings the program finds in the file, one a line as
// OFFSET<TAB>LEVEL<TAB>TITLE in UTF-8. The offset is a place as the reader has it: in the
// converted text of a book (what --text writes), in the file's own bytes for a plain text.
// Errors as WriteTextOf reports them.
int WriteContentsOf(const QString& path);
