// The floor for a launch: a C++ program that writes one full 80x25 frame (the
// menu's text in two colours) to the terminal and exits.
#include <string>
#include <unistd.h>

int main() {
    std::string f = "\x1b[?1049h\x1b[0m\x1b[H\x1b[2J\x1b[30;47m";
    f += std::string(80, ' ');
    f += "\x1b[37;44m";
    for (int r = 2; r <= 25; r++)
        f += std::string(80, ' ');
    f += "\x1b[18;31H\x1b[30;47mEnter Your Choice: ";
    if (write(1, f.data(), f.size()) < 0) return 1;
    sleep(1);
    return 0;
}
