// The reply parsers as tables, and each parser over the bytes the reference
// service actually sends.
#include <gtest/gtest.h>

#include "common/Gbk.h"
#include "online/ReplyParsers.h"

namespace zelk {
namespace {

// The first line must be exactly OK, in capitals and without a leading blank; otherwise all fields
// stay empty. An ID that is negative or not a number becomes 0. The code is cut to 16 bytes, so
// the 19 characters of 0123456789abcdefXYZ lose XYZ, and the name to 25, so the 30 letters and
// digits end at y.
TEST(SignInReplyParse, Table) {
    struct Case {
        std::string reply;
        bool ok;
        std::int32_t id;
        std::string code, name;
    } cases[] = {
        {"OK\r\nID=35\r\nCODE=AbCdEfGh12345678\r\nNAME=li\r\n", true, 35, "AbCdEfGh12345678", "li"},
        {"OK", true, 0, "", ""},                                            // signs in with nothing
        {"OK\nid=7\ncode=x\nname=wang", true, 7, "x", "wang"},             // keys without case, LF lines
        {"OK\rID=7\rNAME =x", true, 7, "", ""},                             // CR lines; a space before "="
        {"OK\r\nID=abc\r\n", true, 0, "", ""},
        {"OK\r\nID=-5\r\n", true, 0, "", ""},                               // negative: nobody
        {"OK\r\nID=  12\r\n", true, 12, "", ""},                            // leading blanks
        {"OK\r\nID=12 \r\n", true, 0, "", ""},                              // trailing blank: not a number
        {"OK\r\nCODE=0123456789abcdefXYZ\r\n", true, 0, "0123456789abcdef", ""},
        {"OK\r\nNAME=abcdefghijklmnopqrstuvwxyz0123\r\n", true, 0, "", "abcdefghijklmnopqrstuvwxy"},
        {"OK\r\nID=1\r\nID=2\r\n", true, 2, "", ""},                        // a later line overwrites
        {"FAIL\r\nID=1\r\n", false, 0, "", ""},
        {"ok\r\nID=1\r\n", false, 0, "", ""},
        {" OK\r\n", false, 0, "", ""},
        {"LOCKED\r\n", false, 0, "", ""},
        {"", false, 0, "", ""},
    };
    // The checks are EXPECT, so a failing row prints its reply and the remaining rows still run.
    for (const Case& c : cases) {
        SignInReply r = parseSignInReply(c.reply);
        EXPECT_EQ(r.ok, c.ok) << c.reply;
        EXPECT_EQ(r.memberId, c.id) << c.reply;
        EXPECT_EQ(r.memberCode, c.code) << c.reply;
        EXPECT_EQ(r.memberName, c.name) << c.reply;
    }
}

// The name is 24 + 2 + 2 = 28 bytes. A plain cut at 25 would keep half of the first two-byte
// character, so the parser must stop at 24.
TEST(SignInReplyParse, NameCutKeepsWholeGbkCharacters) {
    std::string name = utf8ToGbkLossy("abcdefghijklmnopqrstuvwx中文");  // 24 ASCII + two 2-byte characters
    SignInReply r = parseSignInReply("OK\r\nNAME=" + name + "\r\n");
    EXPECT_EQ(r.memberName, "abcdefghijklmnopqrstuvwx");
}

// The key is the text between the first < and the next >, compared without case but not trimmed,
// so "< BookID>" is unknown. Text before the tag is skipped, and all that follows it is the value,
// further angle brackets included. An unknown or unclosed tag gives None and an empty value.
TEST(TaggedLineParse, Table) {
    struct Case {
        const char* line;
        CatalogueKey key;
        const char* value;
    } cases[] = {
        {"<TypeName>英语", CatalogueKey::TypeName, "英语"},
        {"<typeid>12", CatalogueKey::TypeID, "12"},
        {"junk <ParentID>0", CatalogueKey::ParentID, "0"},
        {"<BookID>", CatalogueKey::BookID, ""},
        {"<BookName>a <b> c", CatalogueKey::BookName, "a <b> c"},
        {"<BOOKTYPE>3", CatalogueKey::BookType, "3"},
        {"<BookVersion>2", CatalogueKey::BookVersion, "2"},
        {"<BookCurVersion>5.0007", CatalogueKey::BookCurVersion, "5.0007"},
        {"<BookInfoFile>http://h/lists/List0007.zelk", CatalogueKey::BookInfoFile, "http://h/lists/List0007.zelk"},
        {"<Unknown>x", CatalogueKey::None, ""},
        {"<BookID", CatalogueKey::None, ""},
        {"text<", CatalogueKey::None, ""},
        {"", CatalogueKey::None, ""},
        {"< BookID>1", CatalogueKey::None, ""},
    };
    for (const Case& c : cases) {
        TaggedLine t = parseTaggedLine(c.line);
        EXPECT_EQ(t.key, c.key) << c.line;
        EXPECT_EQ(t.value, c.value) << c.line;
    }
}

// The last 16 bytes hold the count and what precedes them is the message, which counts as a banner
// only from 11 bytes up. A reply of 10 + 16 = 26 bytes therefore gives the count alone, and one of
// 27 gives both. Under 16 bytes the count is -1, which differs from the 0 of an unreadable number.
TEST(BannerReplyParse, Table) {
    struct Case {
        std::string reply;
        std::int32_t count;
        std::string banner;
    } cases[] = {
        {std::string(12, ' ') + "1234", 1234, ""},                      // exactly 16 bytes: no banner
        {"0123456789" + std::string(15, ' ') + "7", 7, ""},             // 10 message bytes: no banner
        {"0123456789A" + std::string(15, ' ') + "7", 7, "0123456789A"}, // 11: a banner
        {"1234" + std::string(12, ' '), 0, ""},                         // trailing blanks read as 0
        {std::string(14, ' ') + "-3", -3, ""},
        {"short", -1, ""},
        {"", -1, ""},
        {std::string(16, ' '), 0, ""},
    };
    for (const Case& c : cases) {
        BannerReply b = parseBannerReply(c.reply);
        // The brackets make leading and trailing blanks visible in a failure message.
        EXPECT_EQ(b.visitorCount, c.count) << "[" << c.reply << "]";
        EXPECT_EQ(b.bannerText, c.banner) << "[" << c.reply << "]";
    }
}

// Only a whole decimal number in the signed 32-bit range is accepted, though the result is 64 bits
// wide: 2147483647 passes, and 2147483648 gives the default. Leading blanks and a sign are
// allowed, trailing blanks are not.
TEST(TextToInt, Table) {
    struct Case {
        const char* text;
        std::int64_t value;
    } cases[] = {{"12", 12},  {"  12", 12}, {"+12", 12}, {"-12", -12}, {"12 ", 0},        {"1 2", 0},
                 {"", 0},     {"-", 0},     {"0x1F", 0}, {"2147483647", 2147483647}, {"2147483648", 0},
                 {"-2147483648", -2147483648LL}, {"99999999999999999999", 0}};
    for (const Case& c : cases) EXPECT_EQ(textToIntDefault(c.text, 0), c.value) << c.text;
}

}  // namespace
}  // namespace zelk
