/*
 * Builds a panel of widgets and jacks from a text resource, then steps, draws, searches and saves
 * it. RcReader turns widget records into children that the panel owns, pushed at the front of the
 * list that current points to. Drawing runs from the front and searches run from the back, so the
 * child added first is drawn last, lies on top and is found first. Children are shifted by the
 * panel's place for one drawing or hit test. Messages are queued and handled at the panel's next
 * step, which may redraw the scene.
 */
#include "gfx/zeb_panel.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/fatal.h"
#include "engine/numeric.h"
#include "engine/trace.h"
#include "patchfile/patch_text.h"

int mouse_x = 0;
int mouse_y = 0;

namespace {

// The panel-number prefix of a child name: "12_KNOB" gives 3, "7_KNOB" gives 2.
std::size_t lookup_prefix(const char* name)
{
    // Position 2 is tested before position 1. Without an underscore at either place nothing is
    // stripped, and the whole name is compared.
    const std::size_t length = std::strlen(name);
    if (length > 2 && name[2] == '_')
        return 3;
    if (length > 1 && name[1] == '_')
        return 2;
    return 0;
}

const char* after(const char* name, std::size_t prefix) { return name + std::min(prefix, std::strlen(name)); }

// The list owns the children, so the pointer returned is borrowed. Of several matches the one
// added first is returned; null means none.
template <class F>
SPRITE* find_from_back(const ChildList& list, F matches)
{
    for (auto child = list.rbegin(); child != list.rend(); ++child)
        if (matches(**child))
            return child->get();
    return nullptr;
}

// Moves a child by (dx, dy) for one drawing and puts it back.
template <class F>
void drawn_moved(SPRITE& s, float dx, float dy, F draw)
{
    const float x = s.x, y = s.y;
    s.x += dx;
    s.y += dy;
    draw();
    s.x = x;
    s.y = y;
}

// One resource file read word by word. A record's values outlive it: a record cut short by the end of
// the file, or by a word that is not the number expected, keeps what the previous record left; that word
// is read again as the next keyword, as a scanf-style reader leaves it.
class RcReader {
public:
    RcReader(OBJET& panel, std::FILE* file, const char* path) : panel_(panel), words_(file), path_(path) {}

    void read_all()
    {
        static const struct {
            const char* keyword;
            void (RcReader::*read)();
        } records[] = {{"THIS", &RcReader::settings}, {"SPRITE", &RcReader::sprite}, {"BUTTON", &RcReader::button},
                       {"SLIDER", &RcReader::slider},  {"LABEL", &RcReader::label},   {"JACK", &RcReader::jack}};
        std::string keyword;
        // word also yields a held word. With SPRITE a b 0 10 BUTTON, the missing y holds BUTTON,
        // the sprite is built from x 10 and older values, and this loop then reads BUTTON as a
        // keyword. An unknown word is counted and passed over.
        while (word(keyword)) {
            for (const auto& r : records)
                if (keyword == r.keyword) {
                    (this->*r.read)();
                    break;
                }
            keywords_++;
        }
    }

private:
    bool word(std::string& to)
    {
        if (!held_)
            return words_.next(to);
        to = std::move(pending_);
        held_ = false;
        return true;
    }

    // A decimal integer word in the 32-bit range (colours past 0x7FFFFFFF wrap as the writer prints them).
    bool number(int& to)
    {
        std::string text;
        if (!word(text))
            return false;
        errno = 0;
        char* end = nullptr;
        const long long v = std::strtoll(text.c_str(), &end, 10);
        // The whole word must be consumed, so 12a is refused. 4294967295 passes and becomes -1
        // below. Overflow shows in errno, which is why it is cleared before the call.
        if (end == text.c_str() || *end || errno || v < INT_MIN || v > UINT32_MAX)
            return hold(std::move(text));
        to = static_cast<int>(static_cast<std::uint32_t>(v));
        return true;
    }

    bool real(float& to)
    {
        std::string text;
        if (!word(text))
            return false;
        char* end = nullptr;
        const float v = std::strtof(text.c_str(), &end);
        if (end == text.c_str() || *end)
            return hold(std::move(text));
        to = v;
        return true;
    }

    bool hold(std::string text)
    {
        std::printf("RC[%s]: record %d: [%.40s] is not a number, the record ends there\n", path_, keywords_,
                    text.c_str());
        // Room for one word is enough, because number and real take the held word before they can
        // hold another. Returning false lets them end the record.
        pending_ = std::move(text);
        held_ = true;
        return false;
    }

    void name_child(SPRITE& child) const
    {
        // Panel 12 and record KNOB give 12_KNOB, the form from which the lookups and view_RC strip
        // the prefix.
        copy_name(child.NAME, (std::string(panel_.name) + "_" + name_).c_str());
    }

    // Reads fields in order until one is missing.
    template <class... Steps>
    static bool fields(Steps... steps)
    {
        // The fold over && runs left to right and stops at the first failure, so words are
        // consumed in file order and the fields after a missing one keep their values.
        return (steps() && ...);
    }

    bool placement()
    {
        return fields([&] { return number(x_); }, [&] { return number(y_); }, [&] { return number(is_key_); },
                      [&] { return number(key_); }, [&] { return number(additive_); }, [&] { return real(zoom_); },
                      [&] { return number(angle_); });
    }

    void settings();
    void sprite();
    void button();
    void slider();
    void label();
    void jack();

    OBJET& panel_;
    TokenReader words_;
    const char* path_;
    std::string pending_;
    bool held_ = false;
    int keywords_ = 0;
    std::string name_, picture_, mask_, touch_;
    int x_ = 0, y_ = 0, is_key_ = 0, key_ = 0, additive_ = 0, angle_ = 0;
    float zoom_ = 1.0f;
};

void RcReader::settings()
{
    std::string text;
    if (!word(text))
        return;
    // The settings are one word, such as COLOR=255;WIDTH=300; and so hold no blanks. Fewer than
    // two fields leave the panel unchanged.
    const ZSTR_PARSER fields(text.c_str(), ';');
    const int count = fields.get_nbr_champs();
    if (count < 2)
        return;
    for (int i = 0; i < count; i++) {
        const Champ field = fields.get_champ(i);
        if (!field) {
            std::printf("Erreur, au niveau des parametre ligne [%d]\n", keywords_);
            zsy_exit(-1);
        }
        const char* equals = std::strchr(field.get(), '=');
        if (!equals || !equals[1]) {
            std::printf("RC[%s]: setting [%.40s] has no value, it is ignored\n", path_, field.get());
            continue;
        }
        const int v = read_int(equals + 1);
        if (std::strstr(field.get(), "COLOR"))
            panel_.colour = v;
        if (std::strstr(field.get(), "ALPHA"))
            panel_.alpha = v;
        if (std::strstr(field.get(), "WIDTH"))
            panel_.width = panel_.w = static_cast<float>(v);
        if (std::strstr(field.get(), "HEIGHT"))
            panel_.height = panel_.h = static_cast<float>(v);
    }
}

void RcReader::sprite()
{
    // Used when the record ends early; unlike the members, it does not carry over from the
    // previous record.
    int alpha = 255;
    fields([&] { return word(name_); }, [&] { return word(picture_); }, [&] { return word(mask_); },
           [&] { return placement(); }, [&] { return number(alpha); });
    auto child = std::make_unique<SPRITE>(picture_.c_str(), static_cast<int>(static_cast<float>(x_) + panel_.x),
                                          static_cast<int>(static_cast<float>(y_) + panel_.y), is_key_, key_,
                                          additive_, zoom_, angle_, 0);
    // A mask word starting with 0 means no mask; view_RC writes 0 for an empty one so that the
    // number of columns stays the same.
    copy_name(child->MASK_NAME, mask_[0] == '0' ? "" : mask_.c_str());
    child->alpha = alpha;
    name_child(*child);
    panel_.ajoute_en_entree(std::move(child));
}

void RcReader::button()
{
    fields([&] { return word(name_); }, [&] { return word(picture_); }, [&] { return word(mask_); },
           [&] { return word(touch_); }, [&] { return placement(); });
    // The file gives on, off, touch; the widget takes on, touch, off.
    auto child = std::make_unique<BUTTON>(name_.c_str(), picture_.c_str(), touch_.c_str(), mask_.c_str(), nullptr);
    child->is_key = is_key_;
    child->key = static_cast<std::uint32_t>(key_);
    child->additive = additive_;
    child->zoom = zoom_;
    child->angle = angle_;
    child->setxyz(static_cast<float>(x_), static_cast<float>(y_), 0);
    name_child(*child);
    panel_.ajoute_en_entree(std::move(child));
}

void RcReader::slider()
{
    fields([&] { return word(name_); }, [&] { return word(picture_); }, [&] { return placement(); });
    auto child = std::make_unique<SLIDER>(name_.c_str(), picture_.c_str());
    child->is_key = is_key_;
    child->key = static_cast<std::uint32_t>(key_);
    child->additive = additive_;
    child->zoom = zoom_ > 100 ? 1.0f : zoom_;
    child->angle = angle_;
    child->setxyz(static_cast<float>(x_), static_cast<float>(y_), 0);
    name_child(*child);
    panel_.ajoute_en_entree(std::move(child));
}

void RcReader::label()
{
    int font = 0, size = 0, colour = 0;
    // picture_ holds the caption here. view_RC turns blanks into underscores, so a caption's own
    // underscore comes back as a blank.
    fields([&] { return word(name_); }, [&] { return word(picture_); }, [&] { return number(x_); },
           [&] { return number(y_); }, [&] { return number(font); }, [&] { return number(size); },
           [&] { return number(colour); });
    // A caption is one word in the file: its underscores stand for spaces.
    std::replace(picture_.begin(), picture_.end(), '_', ' ');
    auto child = std::make_unique<LABEL>(picture_.c_str(), x_, y_, 50, 50, font, size, colour);
    child->setxyz(static_cast<float>(x_), static_cast<float>(y_), 0);
    name_child(*child);
    panel_.ajoute_en_entree(std::move(child));
}

void RcReader::jack()
{
    std::string side;
    int row = -1;
    // Jacks do not fall back on earlier values: a short record adds nothing.
    if (!fields([&] { return word(name_); }, [&] { return word(side); }, [&] { return number(row); }))
        return;
    // A name ends at a NUL byte, as the other records' names do.
    const std::string name = name_.c_str();
    if (name.size() <= 5 || name.rfind("JACK_", 0) != 0 || (side != "IN" && side != "OUT") || row < 0 ||
        row >= kJackRows) {
        std::printf("RC[%s]: jack [%.40s] needs a JACK_ name, IN or OUT and a row from 0 to %d, it is left out\n",
                    path_, name.c_str(), kJackRows - 1);
        return;
    }
    // A jack named again moves: a panel has one jack a port.
    auto& jacks = panel_.jacks;
    jacks.erase(std::remove_if(jacks.begin(), jacks.end(), [&name](const PANEL_JACK& j) { return j.name == name; }),
                jacks.end());
    jacks.push_back({name, side == "IN", row});
}

} // namespace

OBJET::OBJET(int x, int y, const char* panel_name) : SPRITE("IMG_001", 100, 100, 0, 0, 0, 1.0f, 0, 0)
{
    if (!panel_name) {
        std::printf("Cannot Create OBJET withouth a name\n");
        zsy_exit(-1);
    }
    angle = 0;
    cached_x = x;
    cached_y = y;
    cached_w = cached_h = 0;
    // Both start at 0, the size the base constructor gave. Draw_Scene takes a w or h of 0 as the
    // sign to work the size out.
    width = w;
    height = h;
    surface = nullptr;
    copy_name(name, panel_name);
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
}

int OBJET::ajoute_message(const MESSAGE& m)
{
    // Pushed at the front and taken from the back in evolue, so messages are handled in the order
    // they came.
    messages.push_front(m);
    return 1;
}

SPRITE* OBJET::ajoute_en_entree(std::unique_ptr<SPRITE> child)
{
    // The child goes into the list in use, which toggle_view_mode can switch to back_children. The
    // pointer returned is borrowed from that list.
    current->push_front(std::move(child));
    return current->front().get();
}

int OBJET::evolue()
{
    int taken = 0;
    while (!messages.empty()) {
        // Copied before the pop destroys the entry. The handlers get the address of this local
        // copy, good for this turn alone, and messages queued on this panel meanwhile are taken in
        // the same loop.
        const MESSAGE m = messages.back();
        messages.pop_back();
        taken++;
        if (auto* button = dynamic_cast<BUTTON*>(m.target))
            button->ajoute_message(&m);
        else if (auto* slider = dynamic_cast<SLIDER*>(m.target))
            slider->ajoute_message(&m);
        else if (!m.target && m.event.type != SDL_USEREVENT)
            trace("ZZZ\n");
    }
    if (taken && find_from_back(*current, [](const SPRITE& s) { return s.changed != 0; }))
        Draw_Scene(nullptr, 1);
    SPRITE::evolue();
    return 0;
}

int OBJET::load_RC(const char* path)
{
    // RC_path is set even when the opening fails. Children are added to those already present, so
    // a second load does not replace the first.
    copy_name(RC_path, path);
    File file = open_regular(path, "r");
    if (!file) {
        std::printf("Failing to Load RC[%s] (cause Fopen())\n", path);
        return -1;
    }
    RcReader(*this, file.get(), RC_path).read_all();
    calcule_lasurfaceoccupee();
    return 1;
}

int OBJET::view_RC(const char* path)
{
    File file(std::fopen(path, "w"));
    if (!file) {
        std::printf("Cannot write RC[%s]\n", path);
        return -1;
    }
    std::FILE* f = file.get();
    // Written without blanks because settings reads this line as a single word.
    std::fprintf(f, "THIS\nCOLOR=%d;WIDTH=%d;HEIGHT=%d;ALPHA=%d;\n", colour, trunc_i32(width), trunc_i32(height),
                 alpha);
    for (const PANEL_JACK& j : jacks)
        std::fprintf(f, "JACK\t%s\t%s\t%d\r\n", j.name.c_str(), j.input ? "IN" : "OUT", j.row);
    if (current->empty())
        return 1;
    // The prefix is read off the front child alone: the panel names all its children alike.
    const char* front = current->front()->NAME;
    // Each index is guarded by the length. 12_KNOB gives 3, 123_KNOB gives 4, 7_KNOB gives 2 and
    // _KNOB gives 1.
    const std::size_t length = std::strlen(front);
    std::size_t prefix = 0;
    if (length > 2 && front[2] == '_')
        prefix = 3;
    else if (length > 3 && front[3] == '_')
        prefix = 4;
    else if (length > 1 && front[1] == '_')
        prefix = 2;
    else if (length > 0 && front[0] == '_')
        prefix = 1;
    else {
        std::printf("ARF stf wrong during save element [%s]\n", front);
        zsy_exit(1);
    }
    // From the back, which is load order: loading pushes each child to the front, so this order
    // rebuilds the same list.
    for (auto it = current->rbegin(); it != current->rend(); ++it) {
        SPRITE& s = **it;
        const char* short_name = after(s.NAME, prefix);
        const int x = static_cast<int>(s.x), y = static_cast<int>(s.y);
        // The derived kinds are asked for first, since a plain SPRITE is what remains in the last
        // branch. Keys and colours go out as signed numbers, which number reads back to the same
        // 32 bits.
        if (auto* l = dynamic_cast<LABEL*>(&s)) {
            std::string caption = l->caption;
            std::replace(caption.begin(), caption.end(), ' ', '_');
            std::fprintf(f, "LABEL\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t\r\n", short_name, caption.c_str(), x, y, l->font,
                         l->size, static_cast<int>(l->colour));
        }
        else if (dynamic_cast<SLIDER*>(&s))
            std::fprintf(f, "SLIDER\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%f\t%d\r\n", short_name, s.sprite_NAME, x, y, s.is_key,
                         static_cast<int>(s.key), s.additive, static_cast<double>(s.zoom), s.angle);
        else if (auto* b = dynamic_cast<BUTTON*>(&s))
            std::fprintf(f, "BUTTON\t%s\t%s\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%f\t%d\r\n", short_name, b->on_image,
                         b->off_image, b->touch_image, x, y, s.is_key, static_cast<int>(s.key), s.additive,
                         static_cast<double>(s.zoom), s.angle);
        else
            std::fprintf(f, "SPRITE\t%s\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%f\t%d\t%d\r\n", short_name, s.sprite_NAME,
                         s.MASK_NAME[0] ? s.MASK_NAME : "0", x, y, s.is_key, static_cast<int>(s.key), s.additive,
                         static_cast<double>(s.zoom), s.angle, s.alpha);
    }
    return 1;
}

SPRITE* OBJET::get_SPRITE_by_name(const char* short_name) const
{
    // Each child's own prefix is stripped, so KNOB finds 12_KNOB. The search covers the list in
    // use, so the answer depends on the view mode.
    return find_from_back(*current, [short_name](const SPRITE& s) {
        return std::strcmp(after(s.NAME, lookup_prefix(s.NAME)), short_name) == 0;
    });
}

SPRITE* OBJET::get_BUTTON_by_name(const char* short_name) const
{
    return find_from_back(*current, [short_name](const SPRITE& s) {
        if (!std::strstr(s.NAME, "BUTTON"))
            return false;
        // The prefix is 3 or 2 here, never 0: 12_BUTTON_A and 7_BUTTON_A both answer to BUTTON_A.
        const std::size_t prefix = std::strlen(s.NAME) > 2 && s.NAME[2] == '_' ? 3 : 2;
        return std::strcmp(after(s.NAME, prefix), short_name) == 0;
    });
}

SPRITE* OBJET::get_pointed_object()
{
    // The reduced view draws no widget.
    if (view_mode == 2)
        return nullptr;
    const BASE probe(static_cast<float>(mouse_x), static_cast<float>(mouse_y), 0);
    SPRITE* found = find_from_back(*current, [this, &probe](SPRITE& s) {
        // Text is no control, and its rectangle is not where it prints: a click goes through to what lies below.
        if (dynamic_cast<LABEL*>(&s))
            return false;
        bool inside = false;
        // The mouse is in screen coordinates, so the child is shifted before SPRITE's own test,
        // which allows for zoom.
        drawn_moved(s, x, y, [&] { inside = s == probe; });
        return inside;
    });
    if (found && found->zoom != 1.0f)
        std::printf("M\n");
    return found;
}

int OBJET::get_nr_object(const SPRITE* s) const
{
    // Counts from the child added first and leaves out names containing BACK. 0 stands for the
    // first child counted and also for one not found.
    int position = 0;
    for (auto child = current->rbegin(); child != current->rend(); ++child) {
        if (std::strstr((*child)->NAME, "BACK"))
            continue;
        if (child->get() == s)
            return position;
        position++;
    }
    return 0;
}

int OBJET::toggle_view_mode(int mode)
{
    switch (mode) {
    case 0:
        // Mode 0 toggles: 1 goes to 2, and any other view, the back view 4 included, goes to 1.
        view_mode = view_mode == 1 ? 2 : 1;
        current = &children;
        break;
    case 1:
    case 2:
        view_mode = mode;
        current = &children;
        break;
    case 4:
        view_mode = 4;
        current = &back_children;
        break;
    default:
        break;
    }
    // The order matters: the list is chosen first because the size comes from its IMAGE_FOND, and
    // the flags are raised before Draw_Scene because it draws just the marked children. An unknown
    // mode keeps the view but still redraws.
    calcule_lasurfaceoccupee();
    toggle_all_draw_flag(1);
    Draw_Scene(nullptr, 1);
    changed = dirty = 1;
    return 1;
}

int OBJET::toggle_all_draw_flag(int v)
{
    for (auto& child : *current)
        child->changed = child->dirty = v;
    return static_cast<int>(current->size());
}

void OBJET::calcule_lasurfaceoccupee()
{
    // A size read as the largest int is 2^31 as a float: truncated as the processor does it.
    int sw = trunc_i32(width), sh = trunc_i32(height);
    // The background's picture, when there is one, overrides width and height. The reduced view
    // then halves the result in whole pixels: 301 becomes 150.
    if (SPRITE* background = get_SPRITE_by_name("IMAGE_FOND"))
        if (SDL_Surface* picture = background->get_SDL_Surface()) {
            sw = picture->w;
            sh = picture->h;
        }
    if (view_mode == 2) {
        sw /= 2;
        sh /= 2;
    }
    w = static_cast<float>(sw);
    h = static_cast<float>(sh);
}

void OBJET::blit_background(SPRITE& picture)
{
    // A background not stepped yet still has no size; the half-size view needs it for its shift.
    if (SDL_Surface* pic = picture.get_SDL_Surface()) {
        picture.w = static_cast<float>(pic->w);
        picture.h = static_cast<float>(pic->h);
    }
    const float zoom_before = picture.zoom;
    float dx = x, dy = y;
    if (view_mode == 2) {
        // Zoom shrinks about the centre, so the picture must move back by a quarter: 400 wide at 0
        // would cover 100 to 300, and the shift of 100 puts it at 0 to 200.
        picture.zoom = 0.5f;
        dx -= picture.w / 4;
        dy -= picture.h / 4;
    }
    drawn_moved(picture, dx, dy, [&] { picture.SPRITE::blit(nullptr); });
    picture.zoom = zoom_before;
}

void OBJET::Draw_Scene(SDL_Surface*, int full)
{
    if (w <= 0)
        calcule_lasurfaceoccupee();
    if (h <= 0)
        calcule_lasurfaceoccupee();
    // A full drawing repaints the background, yet the loop below draws just marked children;
    // toggle_all_draw_flag(1) beforehand marks them all.
    if (full) {
        if (SPRITE* background = get_SPRITE_by_name("IMAGE_FOND")) {
            blit_background(*background);
            width = background->w;
            height = background->h;
        } else {
            // Alpha replaces the top byte: colour 0x102030 with alpha 128 becomes 0x80102030.
            colour = static_cast<int>((static_cast<unsigned>(colour) & 0xFFFFFFu) |
                                      (static_cast<unsigned>(alpha) << 24));
            FillRect(static_cast<int>(x), static_cast<int>(y), trunc_i32(width), trunc_i32(height), colour);
        }
    }
    bool drawn = false;
    for (auto& child : *current) {
        SPRITE& s = *child;
        const float at_x = s.x, at_y = s.y;
        // Stepped before the test, since evolue may mark the child or refresh its size. The
        // reduced view steps children without drawing them.
        s.evolue();
        if (s.changed == 1 && view_mode != 2) {
            if (auto* label = dynamic_cast<LABEL*>(&s)) {
                drawn_moved(s, x - static_cast<float>(offsx), y - static_cast<float>(offsy),
                            [&] { label->blit(nullptr); });
                drawn = true;
            } else {
                if (std::strstr(s.sprite_NAME, "POWER"))
                    trace("buttno\n");
                // Pictures with FOND in their name are skipped: a background added first would be
                // drawn last here and cover the widgets.
                if (!std::strstr(s.sprite_NAME, "FOND")) {
                    drawn_moved(s, x, y, [&] { s.SPRITE::blit(nullptr); });
                    // blit has cached the shifted place, so on a panel away from 0, 0 the next
                    // evolue sees a move and marks the child again.
                    s.changed = 0;
                    drawn = true;
                }
            }
        }
        s.x = at_x;
        s.y = at_y;
    }
    if (drawn)
        changed = 1;
}

SPRITE* OBJET::Draw_Shadow()
{
    // Takes the same path as the background, so the reduced view halves it too. Returns null when
    // the list has no FOND_MASK.
    SPRITE* shadow = get_SPRITE_by_name("FOND_MASK");
    if (shadow)
        blit_background(*shadow);
    return shadow;
}

void OBJET::Draw_Scene_into_buffer(SDL_Surface* s)
{
    if (!surface || !s)
        return;
    // SDL takes the size from the source surface, so the zero width and height have no effect.
    SDL_Rect at = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_BlitSurface(surface, nullptr, s, &at);
}
