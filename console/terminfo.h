// The little the backend asks of terminfo: the colours, and how to enter and
// leave the alternate screen. Kept apart because terminfo's header defines a
// macro for every capability name.
#pragma once

#include <string>

struct terminfo_facts {
    int colours;
    std::string enter_alt, leave_alt; // empty where there is no alternate screen
};

// False when terminfo does not know the terminal.
bool terminfo_query(const char *term, int fd, terminfo_facts &facts);
