// Passwords taken out of INI text (the server's option file, the product's connection
// settings) before it leaves the machine in a support bundle. Only the value of a key that
// names a password changes, to "***"; every other byte of the text stays as it is (sections,
// comments, blank lines, spaces, line ends, keys that merely contain the letters).
#pragma once

#include <string>
#include <string_view>

namespace installer {

// Whether a key (or registry value) name names a password, without regard to case: it holds
// "password", "passwd", "passphrase" or "密码" anywhere ("DbPassword", "ssl_key_password"), or one of
// its words is "pw", "pwd", "pass" or "pword". Words are split at every character that is not
// an ASCII letter or digit and where a lower-case letter meets an upper-case one ("DbPw":
// "Db", "Pw"), so "Power", "Upward" and "Bypass" keep their values.
bool NamesPassword(std::string_view key);

// The text with the value of every "key=value" line whose key names a password replaced by
// "***", in every section, also on a line that a ';' or '#' comments out. The spaces around
// '=' and the line's end (CR LF, LF, or none on the last line) are kept; an empty value
// stays empty (there is nothing to hide, and support sees that none is set). GBK text: a
// double-byte character is never split.
std::string ScrubPasswords(std::string_view iniText);

}  // namespace installer
