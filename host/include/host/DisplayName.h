#ifndef OSTREL_HOST_DISPLAYNAME_H
#define OSTREL_HOST_DISPLAYNAME_H

#include <string>

namespace OstrelClient {

// How the client shows a name (of the site or a local one) and the texts that hold names,
// so that what a person reads is what is there: no name can move the cursor, colour the
// screen, reorder a line or forge one.
//
// A name's text is UTF-8 as the core library gives it, which is not always text: on POSIX a
// byte of a name that is not UTF-8 arrives as the three-byte form of U+DC80 + byte; in the
// Windows build a name is UTF-16 and an unpaired surrogate arrives in that same three-byte
// form (WTF-8); and an argument may hold bytes that are not UTF-8 at all. Each of these is
// shown as what it is on this system: a byte as \xHH, a UTF-16 unit as \uHHHH.
//
// Unsafe to print as they are: those bytes and units, the control characters (C0, DEL, C1),
// the line and paragraph separators U+2028 and U+2029, and the bidirectional controls,
// which reorder what follows them on the line.

// The name as one word that a POSIX shell reads back as the same name, as coreutils
// `ls --quoting-style=shell-escape` shows it: a plain name as it is; one with characters
// that a shell would split, expand or take specially in '...' (in "..." when it holds a
// single quote and nothing that "..." expands); unsafe characters as $'\n', $'\x1b',
// $'\xff', between quoted parts: 'evil'$'\n''file'. Braces are quoted too (bash expands
// a{b,c}); an empty name is ''.
std::string shellEscapedName(const std::string& name);

// A line that holds names among other words (an error, a note, a progress label): safe
// characters as they are, each run of unsafe ones as $'...', as in shellEscapedName.
std::string visibleText(const std::string& text);

// A URI's text with each unsafe character, byte and unit percent-encoded as the bytes that
// name it (a control character by its UTF-8, a byte as itself, a unit by its three-byte
// form): the same URI, safe to print and valid UTF-8.
std::string visibleUri(const std::string& uriText);

// Whether the name is text: valid UTF-8 without the stand-in of a byte or a unit.
bool isText(const std::string& name);

// The name as valid UTF-8: U+FFFD in the place of each byte or unit that is not text.
std::string textOfName(const std::string& name);

// The name as one percent-encoded path segment of a URI, of its exact bytes: on POSIX the
// bytes of the file system's name (%FF for the byte 0xFF), in the Windows build the UTF-8
// of its UTF-16 with an unpaired surrogate in its three-byte form (%ED%B3%BF for U+DCFF).
std::string uriEncodedName(const std::string& name);

// A local path in a message: on POSIX as shellEscapedName shows it, one word that a shell
// reads back; on Windows, whose paths are not pasted into a POSIX shell and hold `\` and
// `:` as a matter of course, as visibleText shows it.
std::string shownLocalPath(const std::string& path);

} // namespace OstrelClient

#endif
