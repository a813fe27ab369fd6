// Crash files as write() leaves them: name, pretty JSON, escaping, limits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <regex>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/model/CrashFileWriter.h"
#include "app/model/CrashReporter.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Lists every entry of `folder`. The error_code overload makes a missing or unreadable folder give
// an empty list instead of throwing, which the test of a folder that cannot be made relies on.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) files.push_back(entry.path());
    return files;
}

// The one file in `folder`, parsed; fails the test when there is not exactly one.
Json onlyReport(const fs::path& folder) {
    const auto files = filesIn(folder);
    EXPECT_EQ(files.size(), 1u);
    if (files.size() != 1) return {};
    // nlohmann's parse throws on malformed text, so a broken report fails the calling test with an
    // exception instead of a quiet mismatch.
    return Json::parse(test::readFile(files[0]));
}

// Counts Unicode scalars of well-formed UTF-8.
std::size_t characters(const std::string& text) {
    std::size_t count = 0;
    // Counts each byte that is not a continuation byte (bit pattern 10xxxxxx). For "é" as C3 A9:
    // C3 & C0 = C0 counts one, and A9 & C0 = 80 counts zero.
    for (const unsigned char byte : text) count += (byte & 0xC0) != 0x80;
    return count;
}

TEST(CrashFile, IsPrettyJsonNamedByTimeAndToken) {
    test::TempDir folder;
    // Neither "support" nor "Crashes" exists yet, so the write must create the whole chain of
    // folders.
    const fs::path dir = folder / "support" / "Crashes";  // made with its parents
    const auto before = static_cast<int64_t>(::time(nullptr));
    CrashReporter(dir).write("signal 11", "", "frame 0\nframe 1");
    const auto after = static_cast<int64_t>(::time(nullptr));

    const auto files = filesIn(dir);
    ASSERT_EQ(files.size(), 1u);
    std::smatch name;
    const std::string fileName = files[0].filename().string();
    ASSERT_TRUE(std::regex_match(fileName, name, std::regex(R"(crash-(\d+)-([0-9A-F]{8})\.json)"))) << fileName;
    const std::string content = test::readFile(files[0]);
    EXPECT_THAT(content, testing::StartsWith("{\n  \""));  // pretty-printed, one key per line
    const Json report = Json::parse(content);
    EXPECT_EQ(report.size(), 4u);
    EXPECT_EQ(report["signal"], "signal 11");
    EXPECT_EQ(report["message"], "");
    EXPECT_EQ(report["stack"], "frame 0\nframe 1");
    ASSERT_TRUE(report["at"].is_number_integer());
    EXPECT_GE(report["at"].get<int64_t>(), before);
    EXPECT_LE(report["at"].get<int64_t>(), after);
    // The number in the name and "at" are allowed to differ by at most one second.
    EXPECT_NEAR(std::stoll(name[1]), report["at"].get<int64_t>(), 1);
    // Only the owner may read or write the report (mode 0600).
    EXPECT_EQ(fs::status(files[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(CrashFile, TextIsEscapedAndBrokenUTF8Replaced) {
    test::TempDir folder;
    // Mixes quotes, a backslash, a tab, CR/LF, control bytes 01 and 1F, two well-formed three-byte
    // UTF-8 sequences and one lone FF byte.
    const std::string message = "std::runtime_error: \"disk\" \\ at\tC:\r\n\x01\x1f \xE5\x86\x85\xE5\xAD\x98 \xFF end";
    CrashReporter(folder.path()).write("exception", message, "\xE5\x86");

    const Json report = onlyReport(folder.path());
    // Everything survives the JSON round trip unchanged except the FF byte, which becomes EF BF BD
    // (U+FFFD).
    EXPECT_EQ(report["message"],
              "std::runtime_error: \"disk\" \\ at\tC:\r\n\x01\x1f \xE5\x86\x85\xE5\xAD\x98 \xEF\xBF\xBD end");
    // The stack is a three-byte sequence cut after two bytes; each stray byte is replaced on its
    // own, giving two U+FFFD.
    EXPECT_EQ(report["stack"], "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(CrashFile, MessageAndStackAreCutToTheirLimitsInCharacters) {
    test::TempDir folder;
    std::string message;
    // 4100 two-byte characters make 8200 bytes. The limit counts characters, so 4000 whole
    // characters must remain and no sequence may be split.
    for (int i = 0; i < 4100; ++i) message += "\xC3\xA9";  // é, two bytes
    const std::string stack(CrashFileWriter::stackLimit + 5, 'x');
    CrashReporter(folder.path()).write("exception", message, stack);

    const Json report = onlyReport(folder.path());
    EXPECT_EQ(characters(report["message"]), 4000u);
    // The stack is plain ASCII, so bytes equal characters; the expected 200000 is the cut length
    // for an input 5 bytes over stackLimit.
    EXPECT_EQ(report["stack"].get<std::string>().size(), 200000u);
}

TEST(CrashFile, StackReadFromADescriptorLosesOnlyItsLastLineBreak) {
    test::TempDir folder;
    // Long enough that reads split the three-byte characters.
    std::string lines;
    // i = 49, 99, …, 2999 gives 60 line breaks and 2940 characters (8820 bytes). With the extra
    // break added next, the input is 8881 bytes ending in two line breaks.
    for (int i = 0; i < 3000; ++i) lines += i % 50 == 49 ? "\n" : "\xE5\x86\x85";
    lines += "\n";
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Writes on another thread while the writer reads, looping over partial writes. Closing the
    // write end lets the reader see end of file.
    std::thread feeder([&] {
        const char* data = lines.data();
        std::size_t left = lines.size();
        while (left > 0) {
            const ssize_t wrote = ::write(ends[1], data, left);
            if (wrote <= 0) break;
            data += wrote;
            left -= static_cast<std::size_t>(wrote);
        }
        ::close(ends[1]);
    });
    CrashFileWriter::Token token;
    CrashFileWriter::makeToken(token);
    // The stack argument is empty, so the stack can only come from the pipe's read end.
    const bool written = CrashFileWriter(folder.path()).write("signal 6", "", {}, ends[0], token);
    // The feeder is joined before the read end is closed, so it never writes to a closed pipe.
    feeder.join();
    ::close(ends[0]);

    ASSERT_TRUE(written);
    // Only the final line break is dropped; the one ending the last line stays.
    EXPECT_EQ(onlyReport(folder.path())["stack"], lines.substr(0, lines.size() - 1));
}

TEST(CrashFile, FolderThatCannotBeMadeWritesNothingAndThrowsNothing) {
    test::TempDir folder;
    // A regular file sits where the parent of Crashes must be, so the folder cannot be created.
    test::writeFile(folder / "file", "not a folder");
    EXPECT_NO_THROW(CrashReporter(folder / "file" / "Crashes").write("signal 11", "", ""));
    // Only "file" remains, so nothing was written anywhere under the temporary folder.
    EXPECT_EQ(filesIn(folder.path()).size(), 1u);

    CrashFileWriter::Token token;
    CrashFileWriter::makeToken(token);
    // The lower-level writer reports the failure by returning false; -1 means there is no stack
    // descriptor.
    EXPECT_FALSE(CrashFileWriter(folder / "file" / "Crashes").write("signal 11", "", "", -1, token));
    // A folder path one byte over maxFolderBytes makes the writer unusable before anything is
    // attempted.
    EXPECT_FALSE(CrashFileWriter(fs::path(std::string(CrashFileWriter::maxFolderBytes + 1, 'a'))).usable());
}

}  // namespace
}  // namespace quarn
