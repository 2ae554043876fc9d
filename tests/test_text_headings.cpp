// SPDX-License-Identifier: GPL-3.0-or-later
// The headings of a plain text: which lines are taken, where their places are, their levels, and
// their cache, which knows a changed file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <fcntl.h>
#include <sys/stat.h>

#include "books/books.h"
#include "books/cache_files.h"
#include "books/text_headings.h"
#include "support/engine_env.h"

namespace {

using books::Contents;
using books::FindHeadings;

QByteArray Utf8(const char* s) {
    return QByteArray(s);
}

QStringList Titles(const Contents& c) {
    QStringList out;
    for (const auto& e : c)
        out << e.title;
    return out;
}

TEST(TextHeadings, LinesThatAreAndAreNotHeadings) {
    struct Case {
        const char* line;
        const char* title; // nullptr: no heading
    };
    const Case cases[] = {
        {"Глава 1", "Глава 1"},
        {"Глава 12. Встреча", "Глава 12. Встреча"},
        {"ГЛАВА ПЕРВАЯ", "ГЛАВА ПЕРВАЯ"},
        {"Глава двадцать первая", "Глава двадцать первая"},
        {"Часть II", "Часть II"},
        {"Часть вторая: Осень", "Часть вторая: Осень"},
        {"Глава IV — Буря", "Глава IV — Буря"},
        {"Глава 3 Встреча у реки", "Глава 3 Встреча у реки"},
        {"Глава последняя.", "Глава последняя"},
        {"Пролог", "Пролог"},
        {"Эпилог.", "Эпилог"},
        {"Предисловие автора", nullptr}, // no mark sets the title apart
        {"Предисловие. Зачем эта книга", "Предисловие. Зачем эта книга"},
        {"   Глава 3   ", "Глава 3"},
        {"Chapter 7", "Chapter 7"},
        {"ВОЙНА И МИР", "ВОЙНА И МИР"},
        {"ОГЛАВЛЕНИЕ", "ОГЛАВЛЕНИЕ"},
        {"Глава", nullptr},
        {"глава 1", nullptr},
        {"Глава 5 кончилась на том, что все ушли", nullptr},
        {"Главная мысль", nullptr},
        {"Часть тела болела", nullptr},
        {"Пролог был длинным", nullptr},
        {"Эпилог, как и пролог, короток", nullptr},
        {"Книга лежала на столе.", nullptr},
        {"Глава 1. Встреча ........ 5", nullptr},
        {"Глава 2 … 17", nullptr},
        {"— НЕТ!", nullptr},
        {"НЕТ", nullptr},
        {"СТОЙ!", nullptr},
        {"ЧТО ДЕЛАТЬ?", nullptr},
        {"ОН СКАЗАЛ,", nullptr},
        {"XII", nullptr},
        {"1", nullptr},
        {"12.", nullptr},
        {"* * *", nullptr},
        {"ОЧЕНЬ ДЛИННАЯ СТРОКА ЗАГЛАВНЫМИ БУКВАМИ, КОТОРАЯ ДЛИННЕЕ ЛЮБОГО ЗАГОЛОВКА", nullptr},
        {"NASA и ЦУП", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QByteArray text = Utf8("Абзац перед ним.\n\n") + c.line + "\n\nАбзац после него.\n";
        const Contents found = FindHeadings(text, TextEncoding::Utf8);
        if (!c.title) {
            EXPECT_TRUE(found.empty()) << Titles(found).join(u'|').toStdString();
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(found[0].level, 1);
        // The place is the first byte of the heading's first word.
        const QByteArray first = QByteArray(c.title).split(' ').front();
        EXPECT_EQ(text.mid(found[0].offset, first.size()), first);
        EXPECT_NE(text.at(found[0].offset - 1), first.at(0));
    }
}

TEST(TextHeadings, ALineStandsAloneOrIsNoHeading) {
    struct Case {
        const char* text;
        int found;
    };
    const Case cases[] = {
        // Capitals need empty lines on both sides.
        {"Текст.\nВОЙНА И МИР\nТекст.\n", 0},
        {"Текст.\n\nВОЙНА И МИР\nТекст.\n", 0},
        {"Текст.\nВОЙНА И МИР\n\nТекст.\n", 0},
        {"ВОЙНА И МИР\n\nТекст.\n", 1}, // the file's start and end count as empty lines
        {"Текст.\n\nВОЙНА И МИР", 1},
        // A numbered heading may stand between paragraphs without empty lines...
        {"Конец абзаца.\nГлава 2\nНачало абзаца.\n", 1},
        {"Конец абзаца.\nГлава 2\n— Реплика.\n", 1},
        // ...but not inside a sentence that goes on above or below it.
        {"Об этом сказано в\nГлава 2\nНачало абзаца.\n", 0},
        {"Конец абзаца.\nГлава 2\nкончилась быстро.\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FindHeadings(QByteArray(c.text), TextEncoding::Utf8).size(), size_t(c.found));
    }
}

TEST(TextHeadings, LevelsFollowTheKindsTheTextHasAndACapitalTitleJoinsItsNumber) {
    const QByteArray text = "ПРОЛОГ\n\nТекст.\n\nЧасть 1\n\nГлава 1\n\nВСТРЕЧА\n\nТекст.\n\n"
                            "Глава 2. Разлука\n\nТекст.\n\nЧасть 2\n\nГлава 3\n\nТекст.\n\n"
                            "Эпилог\n\nТекст.\n";
    const Contents c = FindHeadings(text, TextEncoding::Utf8);
    ASSERT_EQ(Titles(c), (QStringList{"ПРОЛОГ", "Часть 1", "Глава 1. ВСТРЕЧА", "Глава 2. Разлука",
                                      "Часть 2", "Глава 3", "Эпилог"}));
    std::vector<int> levels;
    for (const auto& e : c)
        levels.push_back(e.level);
    EXPECT_EQ(levels, (std::vector<int>{1, 1, 2, 2, 1, 2, 1}));
    EXPECT_EQ(c[2].offset, text.indexOf("Глава 1"));

    // Without parts the chapters are on top.
    const Contents chapters =
        FindHeadings("Глава 1\n\nТекст.\n\nГлава 2\n\nТекст.\n", TextEncoding::Utf8);
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[1].level, 1);
}

// The same text in each encoding and line end, fed whole and byte by byte: the same headings at
// the offsets of the file's own bytes.
TEST(TextHeadings, OffsetsAreTheFilesOwnBytesInEveryEncodingLineEndAndBlock) {
    const QString text = QStringLiteral("Книга о море\n\nГЛАВА ПЕРВАЯ\n\nШторм начался ночью.\n"
                                        "Конец главы.\nГлава 2. Штиль\n\nТишина.\n");
    struct Form {
        TextEncoding encoding;
        const char* name;
        const char* lineEnd;
    };
    for (const Form& f :
         {Form{TextEncoding::Utf8, "UTF-8", "\n"}, Form{TextEncoding::Utf8, "UTF-8", "\r\n"},
          Form{TextEncoding::Cp1251, "windows-1251", "\r\n"},
          Form{TextEncoding::Koi8r, "KOI8-R", "\r"}, Form{TextEncoding::Cp866, "IBM866", "\n"}}) {
        SCOPED_TRACE(std::string(f.name) + " " + (f.lineEnd[0] == '\r' ? "CR" : "LF"));
        QStringEncoder encode(f.name);
        const QByteArray bytes = QByteArray(
            encode(QString(text).replace(QStringLiteral("\n"), QString::fromLatin1(f.lineEnd))));
        const Contents whole = FindHeadings(bytes, f.encoding);
        ASSERT_EQ(Titles(whole), (QStringList{"ГЛАВА ПЕРВАЯ", "Глава 2. Штиль"}));
        EXPECT_EQ(whole[0].offset, bytes.indexOf(QByteArray(encode(QStringLiteral("ГЛАВА")))));
        EXPECT_EQ(whole[1].offset, bytes.indexOf(QByteArray(encode(QStringLiteral("Глава 2")))));

        books::HeadingScanner scanner(f.encoding);
        for (char b : bytes)
            scanner.Feed(&b, 1);
        const Contents bytewise = scanner.Finish();
        ASSERT_EQ(bytewise.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(bytewise[i].title, whole[i].title);
            EXPECT_EQ(bytewise[i].offset, whole[i].offset);
        }
    }
}

class PlainContentsCacheTest : public SeamTest {};

// The cache gives back what it kept for the same file (proved by a kept entry changed by hand),
// and never for a file written to since, even with its size and time put back.
TEST_F(PlainContentsCacheTest, KeptOnceAndFoundAgainForAChangedFile) {
    const QByteArray text = "Глава 1\n\nТекст первый.\n\nГлава 2\n\nТекст второй.\n";
    const QString path = WriteFile("book.txt", text);
    const auto first = books::PlainTextContents(path, TextEncoding::Utf8);
    ASSERT_TRUE(first);
    ASSERT_EQ(Titles(*first), (QStringList{"Глава 1", "Глава 2"}));

    const QString cacheDir = books::CacheDir();
    const QStringList kept = QDir(cacheDir).entryList({"contents-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    const QString keptPath = cacheDir + "/" + kept[0];
    EXPECT_EQ(QFileInfo(keptPath).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    ASSERT_TRUE(books::detail::WriteCacheFile(keptPath, "ritmolek-contents 1\n0\t1\tИз кэша\n"));
    const auto second = books::PlainTextContents(path, TextEncoding::Utf8);
    ASSERT_TRUE(second);
    EXPECT_EQ(Titles(*second), QStringList{"Из кэша"}) << "read back, not scanned again";

    // The same size and modification time, other words: found again.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    QByteArray changed = text;
    changed.replace("Глава 2", "Глава 9");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write(changed), changed.size());
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    const auto third = books::PlainTextContents(path, TextEncoding::Utf8);
    ASSERT_TRUE(third);
    EXPECT_EQ(Titles(*third), (QStringList{"Глава 1", "Глава 9"}));
    EXPECT_FALSE(QFile::exists(keptPath)) << "the former text's entry goes";

    // A damaged entry is no contents: the file is read again.
    const QStringList now = QDir(cacheDir).entryList({"contents-*"}, QDir::Files);
    ASSERT_EQ(now.size(), 1);
    ASSERT_TRUE(
        books::detail::WriteCacheFile(cacheDir + "/" + now[0], "ritmolek-contents 1\n99\tx"));
    EXPECT_EQ(Titles(*books::PlainTextContents(path, TextEncoding::Utf8)),
              (QStringList{"Глава 1", "Глава 9"}));
}

TEST_F(PlainContentsCacheTest, AStopAsksForNoHeadingsAndKeepsNone) {
    const QString path = WriteFile("book.txt", "Глава 1\n\nТекст.\n");
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(books::PlainTextContents(path, TextEncoding::Utf8, &stop));
    EXPECT_TRUE(QDir(books::CacheDir()).entryList({"contents-*"}, QDir::Files).isEmpty());
    EXPECT_FALSE(books::PlainTextContents(Path("missing.txt"), TextEncoding::Utf8));
}

} // namespace
