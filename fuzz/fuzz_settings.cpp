// SPDX-License-Identifier: GPL-3.0-or-later
// The settings accessor over arbitrary file contents: every read answers without a fault, a
// written value reads back exactly, and a save keeps every other key as it read before.
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "settings/ini_file.h"
#include "support.h"

namespace {

// Holds bare pointers, so the strings behind both fields must outlive the table. Literals do, and
// so do static buffers.
struct Key {
    const char* Section;
    const char* Name;
};

// The program's own keys, and a few that a hand-edited file might hold.
const std::vector<Key>& Keys() {
    // Built on the first call and unchanged after that, so an index names the same key in every
    // snapshot. The comparison at the end of the target depends on this.
    static const std::vector<Key> keys = [] {
        std::vector<Key> k = {
            {"Global", "SaveStat"},
            {"Global", "SaveSize"},
            {"Global", "OpenStartFile"},
            {"Global", "SaveReestr"},
            {"Global", "SaveINI"},
            {"Files", "PreviousFile"},
            {"Files", "PreviousFilePozic"},
            {"Files", "PreviousFileWWord"},
            {"Files", "FileString"},
            {"Interfeis", "Saund"},
            {"Interfeis", "Ravnen_Status"},
            {"Interfeis", "Regim_skrol"},
            {"Interfeis", "WordsT"},
            {"Interfeis", "LinesT"},
            {"Interfeis", "SimvolT"},
            {"Interfeis", "FonColor"},
            {"Interfeis", "TimePrevedSeans"},
            {"Interfeis", "Pole.interval"},
            {"Interfeis", "Width"},
            {"Interfeis", "Height"},
            {"Interfeis", "FormStartInfo"},
            {"Interfeis", "FileMishen"},
            {"Regim", "Spid"},
            {"Regim", "acceleration"},
            {"Regim", "accelerationRest"},
            {"Font", "Name"},
            {"Font", "Size"},
            {"Font", "Height"},
            {"Font", "Color"},
            {"Font", "fsBold"},
            {"", "Orphan"},
            {"Global", ""},
            {"Files", "previousfile"},
            {"Unknown", "Key"},
        };
        // Static because the keys pushed below keep pointers into these rows after the lambda has
        // returned.
        static char names[9][24];
        for (int i = 1; i <= 9; ++i) {
            snprintf(names[i - 1], sizeof names[i - 1], "PreviousFile%d", i);
            k.push_back({"Files", names[i - 1]});
        }
        return k;
    }();
    return keys;
}

// One key read in three ways. Equality needs all three to agree, so a change that shows in just
// one conversion still counts.
struct Snapshot {
    QString Text;
    int64_t Number;
    bool Flag;
    bool operator==(const Snapshot& o) const {
        return Text == o.Text && Number == o.Number && Flag == o.Flag;
    }
};

// Reads the whole key table through a new accessor and returns the answers in the order of Keys().
// Callers compare two results position by position.
std::vector<Snapshot> ReadAll(const QString& path) {
    TIniFile ini(path);
    std::vector<Snapshot> out;
    for (const Key& k : Keys()) {
        const QString name = QString::fromLatin1(k.Name);
        Snapshot s{ini.ReadString(k.Section, name, QStringLiteral("\x01")),
                   ini.ReadInt64(k.Section, name, -77), ini.ReadBool(k.Section, name, true)};
        // Example: a stored 4294967301 is 2^32 + 5, so the 32-bit read must give 5. The check lets
        // -77 pass on either side, since that is the default handed to both reads.
        const int asInt = ini.ReadInteger(k.Section, name, -77);
        // A 32-bit read is the 64-bit one cut to its low half, as positions are stored.
        FUZZ_CHECK(s.Number == -77 || asInt == int32_t(uint32_t(s.Number)) || asInt == -77,
                   "ReadInteger %d against ReadInt64 %lld for %s", asInt, (long long)s.Number,
                   k.Name);
        out.push_back(s);
    }
    return out;
}

} // namespace

// Byte 0 picks the key, byte 1 the type of value, bytes 2 to 5 the number with its low byte first,
// and the rest is the settings file. Missing bytes count as zero. The steps are: snapshot the
// file, write one key, read it back, then compare the other keys with the snapshot.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EnsureApp();
    fuzz::Input in(data, size);
    const uint8_t which = in.Byte();
    const uint8_t kind = in.Byte();
    const int32_t number = int32_t(in.Dword());
    const QByteArray contents = in.Rest();
    const QString path = fuzz::WriteScratch(QStringLiteral("Ritmolek.ini"), contents);

    const std::vector<Snapshot> before = ReadAll(path);
    // The first reading is stable: reading again gives the same answers.
    FUZZ_CHECK(ReadAll(path) == before, "two readings of one file differ");

    // The table has 43 entries, so one byte can reach each of them. A byte of 50 gives index 7,
    // Files/PreviousFileWWord.
    const Key& key = Keys()[which % Keys().size()];
    const QString name = QString::fromLatin1(key.Name);
    // Entries with an empty section or name take part in the two readings above but are not
    // written.
    if (name.isEmpty() || !*key.Section) return 0; // nothing sensible to write
    // Any text, line breaks and NUL included, and any bytes as a file name.
    const QByteArray bytes = contents.left(40);
    // The cut at 40 bytes can split a UTF-8 sequence, and Qt puts replacement characters for
    // invalid bytes. The text case therefore compares with this decoded string and not with the
    // raw bytes.
    const QString text = QString::fromUtf8(bytes);
    {
        // The block ends this accessor's life before the next one opens, so the value is read back
        // through a different object from the one that wrote it.
        TIniFile ini(path);
        // The switch in the next block uses the same kind % 4, and each write case must keep the
        // same number as its matching read.
        switch (kind % 4) {
        case 0:
            ini.WriteInteger(key.Section, name, number);
            break;
        case 1:
            ini.WriteBool(key.Section, name, number & 1);
            break;
        case 2:
            ini.WritePath(key.Section, name, bytes);
            break;
        default:
            ini.WriteString(key.Section, name, text);
            break;
        }
        FUZZ_CHECK(ini.UpdateFile(), "the scratch settings file could not be written");
    }
    {
        TIniFile ini(path);
        switch (kind % 4) {
        case 0:
            FUZZ_CHECK(ini.ReadInteger(key.Section, name, -77) == number, "wrote %d to %s, read %d",
                       number, key.Name, ini.ReadInteger(key.Section, name, -77));
            break;
        case 1:
            // The default is the opposite of what was written, so a lost value cannot pass. With
            // number 6, false is written and the default is true.
            FUZZ_CHECK(ini.ReadBool(key.Section, name, !(number & 1)) == bool(number & 1),
                       "bool %s did not read back", key.Name);
            break;
        case 2: {
            const QByteArray back = ini.ReadPath(key.Section, name, "\x01");
            // A name holds no NUL: such a value is refused and the default applies.
            const QByteArray expected = bytes.contains('\0') ? QByteArray("\x01") : bytes;
            // Printed in hex because the bytes may be unprintable or not valid UTF-8.
            FUZZ_CHECK(back == expected, "wrote path %s to %s, read %s", bytes.toHex().constData(),
                       key.Name, back.toHex().constData());
            break;
        }
        default: {
            const QString back = ini.ReadString(key.Section, name, QStringLiteral("\x01"));
            FUZZ_CHECK(back == text, "wrote '%s' to %s, read '%s'",
                       text.toUtf8().toHex().constData(), key.Name,
                       back.toUtf8().toHex().constData());
            break;
        }
        }
    }
    // Every other key reads as it did before the save.
    const std::vector<Snapshot> after = ReadAll(path);
    // Both snapshots follow the order of Keys(), so index i is the same key before and after.
    for (size_t i = 0; i < Keys().size(); ++i) {
        const Key& k = Keys()[i];
        // Case is ignored, so the two spellings Files/PreviousFile and Files/previousfile count as
        // one key, and writing either skips both.
        if (QString::fromLatin1(k.Name).compare(name, Qt::CaseInsensitive) == 0 &&
            qstricmp(k.Section, key.Section) == 0)
            continue;
        // The comparison covers text, number and flag, but the message prints the text alone. Two
        // equal texts in it mean that the number or the flag changed.
        FUZZ_CHECK(after[i] == before[i], "saving %s/%s changed %s/%s from '%s' to '%s'",
                   key.Section, key.Name, k.Section, k.Name, qPrintable(before[i].Text),
                   qPrintable(after[i].Text));
    }
    return 0;
}
