/* What the bench's own harness costs a launch: a program linked statically
 * against the C library alone that writes nothing but the text a launch
 * waits for, then waits for a line on standard input and exits. Its launch
 * time is the pseudo-terminal, the fork and exec and the reading back, which
 * every launch measured pays; it is taken out of the launch figures. */
#include <unistd.h>

int main(void) {
    static const char ready[] = "Enter Your Choice:";
    char c;
    if (write(1, ready, sizeof ready - 1) < 0) return 1;
    while (read(0, &c, 1) == 1 && c != '\r' && c != '\n') {
    }
    return 0;
}
