// The little the backend asks of terminfo: the colours, how the terminal
// erases, how to enter and leave the alternate screen and
// keypad-transmit mode. Kept apart because terminfo's header defines a
// macro for every capability name; what is made of the answers is
// console/term_profile.cpp's.
#pragma once

#include "console/term_profile.h"

// False when terminfo does not know the terminal.
bool terminfo_query(const char *term, int fd, terminfo_facts &facts);
