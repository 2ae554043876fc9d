// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// `ritmolek --text FILE`: the text the program reads from a file, written to standard output as
// UTF-8 (a book converted, a plain text decoded from its encoding). Returns the exit code; a file
// that cannot be read is reported on standard error.
int WriteTextOf(const QString& path);
