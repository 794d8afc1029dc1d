// What failure messages say beside a code: the table of descriptions, held
// against the codes the headers declare, and the thread's error detail,
// bounded and free of control characters.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "inet/error_detail.h"
#include "inet/error_text.h"
#include "inet/inet.h"
#include "platform/kernel/last_error.h"

namespace tarvel::inet {
namespace {

// The ERROR_ constants a header declares, by name.
std::map<std::string, DWORD> DeclaredCodes(const std::string& header) {
    std::ifstream file(std::filesystem::path(TARVEL_SOURCE_DIR) / header);
    std::stringstream text;
    text << file.rdbuf();
    const std::string content = text.str();
    std::map<std::string, DWORD> codes;
    const std::regex declaration(R"(constexpr DWORD (ERROR_\w+) = (\d+);)");
    for (std::sregex_iterator it(content.begin(), content.end(), declaration), end; it != end; ++it) {
        codes[(*it)[1].str()] = static_cast<DWORD>(std::stoul((*it)[2].str()));
    }
    return codes;
}

// The number of UTF-8 characters in `text`; -1 when it is not UTF-8.
int Utf8Characters(std::string_view text) {
    int count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || at + length > text.size()) return -1;
        for (std::size_t i = 1; i < length; ++i) {
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return -1;
        }
        at += length;
    }
    return count;
}

TEST(ErrorText, EveryDeclaredCodeHasItsNameAndADescription) {
    for (const char* header : {"inet/inet.h", "platform/kernel/win_types.h"}) {
        SCOPED_TRACE(header);
        const auto codes = DeclaredCodes(header);
        ASSERT_GT(codes.size(), 20u);
        for (const auto& [name, code] : codes) {
            if (name == "ERROR_SUCCESS") continue;  // no failure
            const ErrorText* entry = FindErrorText(code);
            ASSERT_NE(entry, nullptr) << name << " " << code;
            EXPECT_EQ(entry->name, name);
            EXPECT_EQ(ErrorDescription(code), entry->description);
        }
    }
}

TEST(ErrorText, DescriptionsAreShortUtf8Lines) {
    for (const ErrorText& entry : ErrorTexts()) {
        SCOPED_TRACE(std::string(entry.name));
        const int characters = Utf8Characters(entry.description);
        EXPECT_GT(characters, 0);
        EXPECT_LE(characters, static_cast<int>(kMostDescriptionCharacters));
        for (const char byte : entry.description) EXPECT_GE(static_cast<unsigned char>(byte), 0x20);
    }
}

// A local file's errno reaches a message as the kernel layer's system code:
// each one it can give is described.
TEST(ErrorText, EveryErrnoOfALocalFileIsDescribed) {
    for (int err = 1; err < 134; ++err) {
        EXPECT_FALSE(ErrorDescription(tarvel::SystemErrorFromErrno(err)).empty()) << "errno " << err;
    }
    EXPECT_EQ(ErrorDescription(tarvel::SystemErrorFromErrno(ENOSPC)), "磁碟空間不足");
    EXPECT_EQ(ErrorDescription(tarvel::SystemErrorFromErrno(EACCES)), "存取被拒");
    EXPECT_TRUE(ErrorDescription(12345).empty());
    EXPECT_EQ(FindErrorText(0), nullptr);
}

TEST(ErrorDetail, BoundedAndFreeOfControlCharacters) {
    const std::string twoHundredAscii(kMostDetailBytes, 'x');
    const std::string manyCjk = std::string(kMostDetailBytes - 4, 'x') + "憑證憑證";
    struct Case {
        std::string reason;
        std::string kept;
    };
    const Case cases[] = {
        {"certificate has expired", "certificate has expired"},
        {"a\r\nb\tc\x7f", "a  b c "},
        {twoHundredAscii, twoHundredAscii},
        {twoHundredAscii + "y", std::string(kMostDetailBytes - 3, 'x') + "…"},
        // The cut may not split a character: "憑" is three bytes.
        {manyCjk, std::string(kMostDetailBytes - 4, 'x') + "…"},
    };
    for (const Case& c : cases) {
        SetErrorDetail(ERROR_INTERNET_INVALID_CA, c.reason);
        const std::string kept = LastErrorDetail(ERROR_INTERNET_INVALID_CA);
        EXPECT_EQ(kept, c.kept);
        EXPECT_LE(kept.size(), kMostDetailBytes);
    }
}

// A reason belongs to its code and its thread, and an operation forgets it.
TEST(ErrorDetail, OnlyTheLatestFailureOnThisThreadWithItsCode) {
    SetErrorDetail(ERROR_INTERNET_SEC_CERT_DATE_INVALID, "certificate has expired");
    EXPECT_EQ(LastErrorDetail(ERROR_INTERNET_SEC_CERT_DATE_INVALID), "certificate has expired");
    EXPECT_EQ(LastErrorDetail(ERROR_INTERNET_SECURITY_CHANNEL_ERROR), "");
    std::string elsewhere = "unset";
    std::thread([&elsewhere] { elsewhere = LastErrorDetail(ERROR_INTERNET_SEC_CERT_DATE_INVALID); }).join();
    EXPECT_EQ(elsewhere, "");
    EXPECT_EQ(InternetCloseHandle(nullptr), FALSE);  // any operation, even one that fails at once
    EXPECT_EQ(LastErrorDetail(ERROR_INTERNET_SEC_CERT_DATE_INVALID), "");
}

}  // namespace
}  // namespace tarvel::inet
