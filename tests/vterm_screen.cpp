#include "tests/vterm_screen.h"

#include "base/cp437.h"

#include <vterm.h>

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

static VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks cb = {};
    cb.bell = vterm_callbacks::bell;
    cb.settermprop = vterm_callbacks::settermprop;
    return cb;
}();

vterm_screen::vterm_screen(int rows, int cols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

vterm_screen::~vterm_screen() { vterm_free(vt_); }

void vterm_screen::feed(const std::string &bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

void vterm_screen::resize(int rows, int cols) {
    rows_ = rows, cols_ = cols;
    vterm_set_size(vt_, rows, cols);
}

uint32_t vterm_screen::char_at(int col, int row) const {
    VTermScreenCell cell;
    VTermPos pos = {row - 1, col - 1};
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
