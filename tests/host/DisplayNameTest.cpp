// How the client shows names: as shell words (ls), inside lines (errors, notes, progress),
// inside URIs (stat, pwd) and in JSON. A name's text is what the core library gives: on
// POSIX a byte that is not UTF-8 as the three-byte form of U+DC80 + byte, in the Windows
// build an unpaired surrogate in that same form.

#include "host/DisplayName.h"
#include "host/JsonText.h"
#include "host/system/LocalPath.h"

#include <Kelm/Transcoder.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

using namespace OstrelClient;

// The text of a name whose UTF-16 holds this unit alone, as the core library writes it.
std::string loneUnit(wchar_t unit)
{
    return Kelm::Transcoder::asUTF8(std::wstring(1, unit));
}

const char* onEachSystem(const char* posix, const char* windows)
{
    return namesAreBytes() ? posix : windows;
}

struct NameCase {
    std::string name;
    std::string shown;
};

// Each name as `show` shows it.
void expectShown(std::string (*show)(const std::string&), std::initializer_list<NameCase> cases)
{
    for (const NameCase& c : cases)
        EXPECT_EQ(show(c.name), c.shown) << c.name;
}

TEST(DisplayNameShellWord, PlainNamesStayPlainAndOthersAreQuotedAsCoreutilsQuotesThem)
{
    expectShown(shellEscapedName, {
        {"plain.txt", "plain.txt"},
        {"-leading-dash", "-leading-dash"},
        {"a~b#c%d+e,f:g@h=", "'a~b#c%d+e,f:g@h='"},
        {"a~b#c%d+e,f:g@h", "a~b#c%d+e,f:g@h"},
        {"\xc3\xbcmlaut \xe6\x97\xa5\xe6\x9c\xac", "'\xc3\xbcmlaut \xe6\x97\xa5\xe6\x9c\xac'"},
        {"\xc3\xbc\xe6\x97\xa5\xf0\x9f\x98\x80", "\xc3\xbc\xe6\x97\xa5\xf0\x9f\x98\x80"},
        {"", "''"},
        {"space name.txt", "'space name.txt'"},
        {"~tilde", "'~tilde'"},
        {"#hash", "'#hash'"},
        {"star*", "'star*'"},
        {"question?", "'question?'"},
        {"dollar$HOME", "'dollar$HOME'"},
        {"back\\slash", "'back\\slash'"},
        {"a{b,c}d", "'a{b,c}d'"},
        {"semi;amp&pipe|", "'semi;amp&pipe|'"},
        {"it's", "\"it's\""},
        {"'", "\"'\""},
        {"''", "\"''\""},
        {"it's $x", "'it'\\''s $x'"},
        {"it's!", "'it'\\''s!'"},
        {"\"", "'\"'"},
        {"\\", "'\\'"},
    });
}

TEST(DisplayNameShellWord, UnsafeCharactersAreEscapesBetweenQuotedParts)
{
    expectShown(shellEscapedName, {
        {"evil\nfile", "'evil'$'\\n''file'"},
        {"evil\nfile        0  fake.txt", "'evil'$'\\n''file        0  fake.txt'"},
        {"\x1b[2Jx", "$'\\x1b''[2Jx'"},
        {"\x1b]0;title\x07", "$'\\x1b'']0;title'$'\\a'"},
        {"cr\rtab\tbs\bvt\vff\f", "'cr'$'\\r''tab'$'\\t''bs'$'\\b''vt'$'\\v''ff'$'\\f'"},
        {"\x01\x02", "$'\\x01\\x02'"},
        {"del\x7f", "'del'$'\\x7f'"},
        {"c1 \xc2\x9b" "31m", "'c1 '$'\\xc2\\x9b''31m'"},
        {"\xc2\x80\xc2\x9f", "$'\\xc2\\x80\\xc2\\x9f'"},
        {"line\xe2\x80\xa8" "break\xe2\x80\xa9", "'line'$'\\xe2\\x80\\xa8''break'$'\\xe2\\x80\\xa9'"},
        {"txt.\xe2\x80\xae" "exe", "'txt.'$'\\xe2\\x80\\xae''exe'"},
        {"\xe2\x81\xa6" "a\xe2\x81\xa9\xe2\x80\x8f\xd8\x9c",
         "$'\\xe2\\x81\\xa6''a'$'\\xe2\\x81\\xa9\\xe2\\x80\\x8f\\xd8\\x9c'"},
        {"a'\nb", "'a'\\'$'\\n''b'"},
        {"it's\n", "'it'\\''s'$'\\n'"},
        {"x\x1b$y", "'x'$'\\x1b''$y'"},
    });
}

TEST(DisplayNameShellWord, WhatIsNotTextShowsAsTheBytesOrUnitsOfTheName)
{
    expectShown(shellEscapedName, {
        // Bytes that are not UTF-8 as they stand in an argument.
        {"a\xff" "b", "'a'$'\\xff''b'"},
        {"cut \xe6\x97" "a", "'cut '$'\\xe6\\x97''a'"},
        {"\xc3", "$'\\xc3'"},
        {"overlong \xc0\xaf", "'overlong '$'\\xc0\\xaf'"},
        {"\xf4\x90\x80\x80", "$'\\xf4\\x90\\x80\\x80'"},
        {"\xf8\x88\x80\x80\x80", "$'\\xf8\\x88\\x80\\x80\\x80'"},
        // A name listed from the file system: the core library's stand-ins.
        {"a" + loneUnit(0xDCFF) + "b", onEachSystem("'a'$'\\xff''b'", "'a'$'\\udcff''b'")},
        {loneUnit(0xDC80) + loneUnit(0xDCFE), onEachSystem("$'\\x80\\xfe'", "$'\\udc80\\udcfe'")},
        {loneUnit(0xD800) + "x", onEachSystem("$'\\xed\\xa0\\x80''x'", "$'\\ud800''x'")},
        {loneUnit(0xDC00), onEachSystem("$'\\xed\\xb0\\x80'", "$'\\udc00'")},
        // A paired surrogate is the character it encodes.
        {Kelm::Transcoder::asUTF8(L"\xD83D\xDE00"), "\xf0\x9f\x98\x80"},
    });
}

TEST(DisplayNameShellWord, NoByteOfALongOrHostileNameReachesTheOutputUnescaped)
{
    std::string everyByte;
    for (int byte = 1; byte <= 0xFF; ++byte)
        everyByte += static_cast<char>(byte);
    const std::string names[] = {everyByte, std::string(255, '\x1b'), std::string(255, '\xff'), std::string(300, '\''),
                                 std::string(100, '\\') + "'\"" + std::string(100, '$')};
    for (const std::string& name : names) {
        for (const std::string& shown : {shellEscapedName(name), visibleText(name), visibleUri(name)}) {
            for (unsigned char c : shown)
                ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(c) << " in " << shown;
        }
    }
    EXPECT_EQ(shellEscapedName(std::string(3, '\xff')), "$'\\xff\\xff\\xff'");
}

TEST(DisplayNameVisibleText, EscapesOnlyWhatIsUnsafeWhereItStands)
{
    expectShown(visibleText, {
        {"ostrel: skipped /tmp/a b.txt: not a regular file or folder",
         "ostrel: skipped /tmp/a b.txt: not a regular file or folder"},
        {"cat evil\nfile", "cat evil$'\\n'file"},
        {"get \x07\x1b[2Jdocs/x", "get $'\\a\\x1b'[2Jdocs/x"},
        {"C:\\site\\it's \xc3\xbc", "C:\\site\\it's \xc3\xbc"},
        {"a\xff" "b " + loneUnit(0xDCFE), onEachSystem("a$'\\xff'b $'\\xfe'", "a$'\\xff'b $'\\udcfe'")},
        {"", ""},
    });
}

// A path in a message is one word a shell reads back on POSIX; a Windows path keeps its
// separators and drive plain there, and only what is unsafe is escaped.
TEST(DisplayNameLocalPath, IsOneShellWordOnPosixAndPlainWindowsTextOnWindows)
{
    expectShown(shownLocalPath, {
        {"/tmp/plain.txt", "/tmp/plain.txt"},
        {"/tmp/a b.txt", onEachSystem("'/tmp/a b.txt'", "/tmp/a b.txt")},
        {"C:\\site\\x.txt", onEachSystem("'C:\\site\\x.txt'", "C:\\site\\x.txt")},
        {"/tmp/evil\nfile", onEachSystem("'/tmp/evil'$'\\n''file'", "/tmp/evil$'\\n'file")},
    });
}

TEST(DisplayNameVisibleUri, PercentEncodesWhatIsUnsafeAsTheBytesThatNameIt)
{
    expectShown(visibleUri, {
        {"file:///srv/site/a%20b.txt", "file:///srv/site/a%20b.txt"},
        {"file:///srv/evil\nfile", "file:///srv/evil%0Afile"},
        {"file:///srv/\x1b[2J\x7f", "file:///srv/%1B[2J%7F"},
        {"file:///srv/\xc3\xbc\xc2\x9b\xe2\x80\xae", "file:///srv/\xc3\xbc%C2%9B%E2%80%AE"},
        {"file:///srv/\xff", "file:///srv/%FF"},
        {"file:///srv/" + loneUnit(0xDCFF), onEachSystem("file:///srv/%FF", "file:///srv/%ED%B3%BF")},
    });
}

TEST(DisplayNameForScripts, ANameThatIsNotTextKeepsEveryByteInItsUriForm)
{
    const struct {
        std::string name;
        bool text;
        std::string replaced;
        std::string uri;
    } cases[] = {
        {"plain.txt", true, "plain.txt", "plain.txt"},
        {"a b/c%#?\xc3\xbc", true, "a b/c%#?\xc3\xbc", "a%20b%2Fc%25%23%3F%C3%BC"},
        {"evil\nfile", true, "evil\nfile", "evil%0Afile"},
        {"a\xff" "b", false, "a\xef\xbf\xbd" "b", "a%FFb"},
        {"cut \xe6\x97" "a", false, "cut \xef\xbf\xbd\xef\xbf\xbd" "a", "cut%20%E6%97a"},
        {"x" + loneUnit(0xDCFF), false, "x\xef\xbf\xbd", onEachSystem("x%FF", "x%ED%B3%BF")},
        {loneUnit(0xD800), false, onEachSystem("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", "\xef\xbf\xbd"), "%ED%A0%80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isText(c.name), c.text) << c.name;
        EXPECT_EQ(textOfName(c.name), c.replaced) << c.name;
        EXPECT_EQ(uriEncodedName(c.name), c.uri) << c.name;
    }
}

TEST(DisplayNameForScripts, JsonStringsAreAlwaysValidUnicode)
{
    EXPECT_EQ(jsonString("a\xff" "b"), "\"a\\ufffdb\"");
    EXPECT_EQ(jsonString("x" + loneUnit(0xDCFF)), "\"x\\ufffd\"");
    // A pair in two three-byte forms is not the character it would encode.
    EXPECT_EQ(jsonString(loneUnit(0xDBFF) + loneUnit(0xDFFF)),
              onEachSystem("\"\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\"", "\"\\ufffd\\ufffd\""));
    EXPECT_EQ(jsonString("\x1b\xc2\x9b"), "\"\\u001b\\u009b\"");
}

} // namespace
