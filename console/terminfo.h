// The little the backend asks of terminfo: the colours, how the terminal
// erases and repeats, and how to enter and leave the alternate screen. Kept
// apart because terminfo's header defines a macro for every capability name.
#pragma once

#include <string>

struct terminfo_facts {
    int colours = 0;                  // 0 where terminfo gives none
    bool bce = false;                 // erases in the current background colour
    bool ech = false;                 // erases characters in place
    bool rep = false;                 // repeats a character
    std::string enter_alt, leave_alt; // empty where there is no alternate screen
};

// False when terminfo does not know the terminal.
bool terminfo_query(const char *term, int fd, terminfo_facts &facts);
