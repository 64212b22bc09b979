// The words of the three switches, said once for every screen that shows them.
#include "screens/screens.h"

// clang-format off
const switch_words switches[switch_count] = {
    /* switch_quoting  */ {"Quoting Default: ",   "SMART",     "REGULAR"},
    /* switch_autosave */ {"Autosave Default: ",  "AUTOMATIC", "MANUAL"},
    /* switch_debug    */ {"Debugging Default: ", "ON",        "OFF"},
};
// clang-format on

const char *switch_word(const switch_words &words, int16_t value) {
    return value ? words.on : words.off;
}
