// Expected display-file lines, written out from the layouts of the menu and
// header files: frames, bars and colour codes in their places.
#pragma once

#include <string>

namespace golden {

inline std::string rep(int n, char c) { return std::string(static_cast<size_t>(n), c); }
inline std::string sp(int n) { return rep(n, ' '); }

inline const std::string kTop = "\xD5" + rep(76, '\xCD') + "\xB8";
inline const std::string kSep = "\xC3" + rep(76, '\xC4') + "\xB4";
inline const std::string kBottom = "\xD4" + rep(76, '\xCD') + "\xBE";
inline const std::string kBar = "\xB3";

// The status text of a run started on Tuesday 5 March 1991 at 21:07 (57 bytes).
inline const std::string kStatus = "Last Update: Tue, Mar 05 1991 at 09:07 PM by Tallix v1.03";

inline const std::string kMenuColumns =
    " Dir  Description of Directory                   # Files        Size (Kb)   ";
inline const std::string kFileColumns =
    " File Name     Size     Date    File Description                            ";

}  // namespace golden
