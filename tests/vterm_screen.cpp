/*
 * Plays a chosen kind of terminal on top of libvterm. Bytes fed in are first rewritten to suit
 * that kind, then parsed by libvterm; cells and cursor are read back from it on demand, while
 * bells, title, cursor visibility and the alternate screen arrive through callbacks. The rewriting
 * remembers colours and an unfinished sequence between feeds, so output may be split anywhere.
 * Callers count columns and rows from 1, libvterm from 0.
 */
#include "tests/vterm_screen.h"

#include "base/cp437.h"

#include <vterm.h>

// A struct, so that one friend declaration lets these C-style callbacks reach the private fields;
// user is the vterm_screen given at registration.
struct vterm_callbacks {
    static int bell(void *user) {
        static_cast<vterm_screen *>(user)->bells_++;
        return 1;
    }
    static int settermprop(VTermProp prop, VTermValue *val, void *user) {
        auto *s = static_cast<vterm_screen *>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) s->visible_ = val->boolean;
        if (prop == VTERM_PROP_ALTSCREEN) s->alt_ = val->boolean;
        if (prop == VTERM_PROP_TITLE && val->string) s->title_ += val->string;
        return 1;
    }
};

// One table serves every screen, since the object comes in as user. It is static because libvterm
// keeps the pointer; entries left null are not called.
static VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks cb = {};
    cb.bell = vterm_callbacks::bell;
    cb.settermprop = vterm_callbacks::settermprop;
    return cb;
}();

vterm_screen::vterm_screen(int rows, int cols, vterm_kind kind)
    : kind_(kind), rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // Set before the reset, so that the properties the reset announces already reach this object.
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // Without this libvterm has no second buffer and ignores a switch to the alternate screen.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

vterm_screen::~vterm_screen() { vterm_free(vt_); }

// The bytes as libvterm would see them from the terminal this one plays:
// CR before each LF; Latin-1 turned into UTF-8; and without bce, every erase
// done in no colours and the pen set again after it.
std::string vterm_screen::rewrite(const std::string &bytes) {
    // kind_ never changes after construction, so on this path partial_ and pen_ stay empty and
    // nothing is lost by skipping them.
    if (kind_.bce && !kind_.crlf && !kind_.latin1) return bytes;
    std::string in = partial_ + bytes, out;
    partial_.clear();
    for (size_t i = 0; i < in.size(); i++) {
        unsigned char b = (unsigned char)in[i];
        if (b == '\n' && kind_.crlf) {
            out += "\r\n";
        } else if (b >= 0x80 && kind_.latin1) {
            char buf[4];
            out.append(buf, utf8_encode(b, buf));
        } else if (b == 0x1b && !kind_.bce) {
            // j is moved to the sequence's final byte: past the parameters after ESC [, otherwise
            // the byte right after ESC.
            size_t j = i + 1;
            if (j < in.size() && in[j] == '[') {
                j++;
                while (j < in.size() &&
                       ((in[j] >= '0' && in[j] <= '9') || in[j] == ';' || in[j] == '?'))
                    j++;
            }
            if (j >= in.size()) { // finish it with the next feed
                partial_ = in.substr(i);
                break;
            }
            std::string seq = in.substr(i, j + 1 - i);
            char final = in[j];
            if (seq.size() > 2 && seq[1] == '[' && seq[2] != '?' && final == 'm') {
                // Keep the pen as a list of SGR since the last reset.
                std::string params = seq.substr(2, seq.size() - 3);
                // A reset empties the list, one with more parameters (0;31) replaces it, and
                // anything else is added, so replaying pen_ gives the current look.
                if (params.empty() || params == "0")
                    pen_.clear();
                else if (params.compare(0, 2, "0;") == 0)
                    pen_ = "\x1b[" + params + "m";
                else
                    pen_ += seq;
                out += seq;
            } else if (seq.size() > 2 && seq[1] == '[' && seq[2] != '?' &&
                       (final == 'K' || final == 'X' || final == 'J')) {
                // With a red background set, ESC [K goes out as ESC [0m, ESC [K, ESC [41m: the
                // erase finds no colours and later text is red again.
                out += "\x1b[0m" + seq + pen_;
            } else {
                out += seq;
            }
            i = j;
        } else {
            out += (char)b;
        }
    }
    return out;
}

void vterm_screen::feed(const std::string &bytes) {
    std::string in = rewrite(bytes);
    vterm_input_write(vt_, in.data(), in.size());
    vterm_screen_flush_damage(screen_);
}

void vterm_screen::resize(int rows, int cols) {
    rows_ = rows, cols_ = cols;
    vterm_set_size(vt_, rows, cols);
}

uint32_t vterm_screen::char_at(int col, int row) const {
    VTermScreenCell cell;
    VTermPos pos = {row - 1, col - 1};
    // A position off the screen gives 0, which sets it apart from a blank cell's space.
    if (!vterm_screen_get_cell(screen_, pos, &cell)) return 0;
    return cell.chars[0] ? cell.chars[0] : ' ';
}

std::string vterm_screen::row_text(int row) const {
    std::string s;
    for (int c = 1; c <= cols_; c++) {
        char buf[4];
        s.append(buf, utf8_encode(char_at(c, row), buf));
    }
    return s;
}

int vterm_screen::dos_attr(int col, int row) const {
    // ANSI counts red as 1 and blue as 4, DOS the other way round. Bright red (9) on blue (4)
    // becomes 12 on 1, so 0x1C. Colours given as RGB have no such number and return -1.
    static const int ansi_to_dos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    VTermScreenCell cell;
    VTermPos pos = {row - 1, col - 1};
    vterm_screen_get_cell(screen_, pos, &cell);
    if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) || VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ||
        !VTERM_COLOR_IS_INDEXED(&cell.fg) || !VTERM_COLOR_IS_INDEXED(&cell.bg))
        return -1;
    int fg = cell.fg.indexed.idx, bg = cell.bg.indexed.idx;
    int dos_fg = ansi_to_dos[fg & 7] | ((fg >= 8 || cell.attrs.bold) ? 8 : 0);
    return (ansi_to_dos[bg & 7] << 4) | dos_fg;
}

static VTermScreenCell cell_at(VTermScreen *screen, int col, int row) {
    // Zeroed first, because libvterm leaves the cell alone for a position off the screen; it then
    // reads as a blank without attributes.
    VTermScreenCell cell = {};
    VTermPos pos = {row - 1, col - 1};
    vterm_screen_get_cell(screen, pos, &cell);
    return cell;
}

bool vterm_screen::bold(int col, int row) const { return cell_at(screen_, col, row).attrs.bold; }
bool vterm_screen::reverse(int col, int row) const {
    return cell_at(screen_, col, row).attrs.reverse;
}
bool vterm_screen::underline(int col, int row) const {
    return cell_at(screen_, col, row).attrs.underline != 0;
}

// Bold stays apart from the colour here, unlike in dos_attr: bold red is fg 1 with bold set.
vterm_look vterm_screen::look(int col, int row) const {
    VTermScreenCell cell = cell_at(screen_, col, row);
    vterm_look l;
    l.ch = cell.chars[0] ? cell.chars[0] : ' ';
    l.fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) || !VTERM_COLOR_IS_INDEXED(&cell.fg)
               ? -1
               : cell.fg.indexed.idx;
    l.bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || !VTERM_COLOR_IS_INDEXED(&cell.bg)
               ? -1
               : cell.bg.indexed.idx;
    l.bold = cell.attrs.bold, l.reverse = cell.attrs.reverse, l.underline = cell.attrs.underline;
    return l;
}

int vterm_screen::cursor_col() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

int vterm_screen::cursor_row() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

// What libvterm sends for a key in its current modes; whatever it had to
// send before (answers to the program's queries) is taken first.
static std::string sent_for(VTerm *vt, VTermKey key) {
    char buf[256];
    while (vterm_output_read(vt, buf, sizeof buf) > 0) {
    }
    vterm_keyboard_key(vt, key, VTERM_MOD_NONE);
    size_t n = vterm_output_read(vt, buf, sizeof buf);
    return std::string(buf, n);
}

bool vterm_screen::cursor_keys_application() const {
    // In normal mode the key sends ESC [A instead. Asking also discards any answers still waiting
    // in libvterm's output.
    return sent_for(vt_, VTERM_KEY_UP) == "\x1bOA";
}

bool vterm_screen::keypad_application() const { return sent_for(vt_, VTERM_KEY_KP_1) == "\x1bOq"; }
