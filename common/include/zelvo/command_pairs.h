#pragma once
// The key/value command line shared by Harbex, Pixmute and Kronvel.Client: the text
// after the program name is cut into tokens at every '/', '=' and space (runs give no
// empty token); tokens are taken as key/value pairs until a key has no value behind it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvo {

using CommandPair = std::pair<std::string, std::string>;

// All complete pairs in order; a trailing key without a value is dropped and ends the
// scan. Keys are returned as written: callers match them exactly, with case, and a
// later pair for the same key overrides an earlier one.
std::vector<CommandPair> SplitCommandPairs(std::string_view text);

// The same, except that the value of each key in `pathKeys` is taken whole, '/' and
// spaces included: after the key's '=' it runs to the next "/key=" of one of
// `pathKeys`, or to the end, less trailing spaces. So "/path=/home/me/a.jpg" works as
// well as "/path=\home\me\a.jpg". An empty value ends the scan like a missing one.
std::vector<CommandPair> SplitCommandPairs(std::string_view text,
                                           const std::vector<std::string_view>& pathKeys);

// Overwrites, in argv itself, every value of `key` with 'x' characters, so that the
// system's view of the command line (/proc/PID/cmdline, ps) no longer shows it. Read
// the command line first (JoinCommandLine); the values are gone afterwards.
void WipeCommandValues(int argc, char** argv, std::string_view key);

// Joins argv[1..argc) with single spaces: the platform's "text after the program name".
std::string JoinCommandLine(int argc, char** argv);

}  // namespace zelvo
